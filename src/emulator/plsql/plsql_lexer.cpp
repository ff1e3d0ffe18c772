#include "emulator/plsql/plsql_lexer.h"

#include "emulator/plsql/plsql_errors.h"

#include <cctype>

namespace vesk::emu::plsql {

namespace {

class Scanner
{
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    std::vector<Tok> run()
    {
        std::vector<Tok> tokens;
        for (;;) {
            skipBlanksAndComments();
            Tok tok;
            tok.line = line_;
            tok.column = column_;
            tok.offset = pos_;
            if (pos_ >= text_.size()) {
                tok.kind = TokKind::End;
                tokens.push_back(tok);
                return tokens;
            }
            scanOne(tok);
            tok.length = pos_ - tok.offset;
            tokens.push_back(std::move(tok));
        }
    }

private:
    char peek(size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

    void advance()
    {
        unsigned char c = static_cast<unsigned char>(text_[pos_++]);
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else if (c == '\r') {
            // CR LF is one line end; a lone CR counts as a blank.
            if (peek() != '\n')
                ++column_;
        } else if ((c & 0xC0) != 0x80) {
            ++column_;
        }
    }

    void skipBlanksAndComments()
    {
        for (;;) {
            char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                advance();
            } else if (c == '-' && peek(1) == '-') {
                while (pos_ < text_.size() && peek() != '\n')
                    advance();
            } else if (c == '/' && peek(1) == '*') {
                advance();
                advance();
                while (pos_ < text_.size() && !(peek() == '*' && peek(1) == '/'))
                    advance();
                if (pos_ < text_.size()) {
                    advance();
                    advance();
                }
            } else {
                return;
            }
        }
    }

    static bool isNameChar(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' ||
               (static_cast<unsigned char>(c) & 0x80);
    }

    void scanOne(Tok& tok)
    {
        char c = peek();
        if (std::isalpha(static_cast<unsigned char>(c)) || (static_cast<unsigned char>(c) & 0x80)) {
            if ((c == 'q' || c == 'Q') && peek(1) == '\'') {
                scanQuotedString(tok);
                return;
            }
            if ((c == 'n' || c == 'N') && peek(1) == '\'') {
                advance();
                scanString(tok);
                return;
            }
            tok.kind = TokKind::Word;
            while (pos_ < text_.size() && isNameChar(peek())) {
                char ch = peek();
                tok.text += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                advance();
            }
            return;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && std::isdigit(static_cast<unsigned char>(peek(1))))) {
            scanNumber(tok);
            return;
        }
        if (c == '\'') {
            scanString(tok);
            return;
        }
        if (c == '"') {
            tok.kind = TokKind::Quoted;
            advance();
            while (pos_ < text_.size() && peek() != '"') {
                tok.text += peek();
                advance();
            }
            if (pos_ >= text_.size())
                throw CompileError{tok.line, tok.column, "PLS-00112: end-of-line in quoted identifier"};
            advance();
            return;
        }
        if (c == ':' && peek(1) != '=') {
            char n = peek(1);
            if (std::isalnum(static_cast<unsigned char>(n)) || n == '_' || n == '"') {
                tok.kind = TokKind::Bind;
                advance();
                if (peek() == '"') {
                    advance();
                    while (pos_ < text_.size() && peek() != '"') {
                        tok.text += peek();
                        advance();
                    }
                    if (pos_ < text_.size())
                        advance();
                } else {
                    while (pos_ < text_.size() && isNameChar(peek())) {
                        tok.text += static_cast<char>(std::toupper(static_cast<unsigned char>(peek())));
                        advance();
                    }
                }
                return;
            }
        }
        static const char* const twoChar[] = {
            ":=", "=>", "..", "||", "<>", "!=", "^=", "~=", "<=", ">=", "**"};
        tok.kind = TokKind::Symbol;
        for (const char* s : twoChar) {
            if (c == s[0] && peek(1) == s[1]) {
                tok.text = s;
                advance();
                advance();
                return;
            }
        }
        tok.text = std::string(1, c);
        advance();
    }

    void scanNumber(Tok& tok)
    {
        tok.kind = TokKind::Number;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            tok.text += peek();
            advance();
        }
        // "1..10" is a range, not the number "1."
        if (peek() == '.' && peek(1) != '.') {
            tok.text += '.';
            advance();
            while (std::isdigit(static_cast<unsigned char>(peek()))) {
                tok.text += peek();
                advance();
            }
        }
        if ((peek() == 'e' || peek() == 'E') &&
            (std::isdigit(static_cast<unsigned char>(peek(1))) ||
             ((peek(1) == '+' || peek(1) == '-') && std::isdigit(static_cast<unsigned char>(peek(2)))))) {
            tok.text += 'E';
            advance();
            tok.text += peek();
            advance();
            while (std::isdigit(static_cast<unsigned char>(peek()))) {
                tok.text += peek();
                advance();
            }
        }
    }

    void scanString(Tok& tok)
    {
        tok.kind = TokKind::String;
        advance();
        for (;;) {
            if (pos_ >= text_.size())
                throw CompileError{tok.line, tok.column, "PLS-00103: Encountered the symbol \"end-of-file\""};
            if (peek() == '\'') {
                if (peek(1) == '\'') {
                    tok.text += '\'';
                    advance();
                    advance();
                    continue;
                }
                advance();
                return;
            }
            tok.text += peek();
            advance();
        }
    }

    void scanQuotedString(Tok& tok)
    {
        tok.kind = TokKind::String;
        advance();
        advance();
        char open = peek();
        char close = open == '[' ? ']' : open == '{' ? '}' : open == '(' ? ')' : open == '<' ? '>' : open;
        advance();
        for (;;) {
            if (pos_ >= text_.size())
                throw CompileError{tok.line, tok.column, "PLS-00103: Encountered the symbol \"end-of-file\""};
            if (peek() == close && peek(1) == '\'') {
                advance();
                advance();
                return;
            }
            tok.text += peek();
            advance();
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 1;
    int column_ = 1;
};

} // namespace

std::vector<Tok> tokenizePlsql(std::string_view text)
{
    return Scanner(text).run();
}

} // namespace vesk::emu::plsql
