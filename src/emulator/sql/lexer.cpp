#include "emulator/sql/lexer.h"

#include "emulator/ora_error.h"

#include <cctype>

namespace vesk::emu {

namespace {

bool isIdentStart(unsigned char c)
{
    return std::isalpha(c) || c >= 0x80;
}

bool isIdentPart(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80;
}

std::string upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

class Lexer
{
public:
    explicit Lexer(std::string_view text) : text_(text) {}

    std::vector<Token> run()
    {
        std::vector<Token> tokens;
        for (;;) {
            skipBlanksAndComments();
            Token token;
            token.pos = {line_, column_};
            token.offset = at_;
            if (at_ >= text_.size()) {
                token.kind = TokenKind::End;
                tokens.push_back(std::move(token));
                return tokens;
            }
            readToken(token);
            token.length = at_ - token.offset;
            tokens.push_back(std::move(token));
        }
    }

private:
    char peek(size_t ahead = 0) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }

    void advance()
    {
        const unsigned char c = static_cast<unsigned char>(text_[at_++]);
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column_;
        }
    }

    void skipBlanksAndComments()
    {
        while (at_ < text_.size()) {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                advance();
            } else if (c == '-' && peek(1) == '-') {
                while (at_ < text_.size() && peek() != '\n')
                    advance();
            } else if (c == '/' && peek(1) == '*') {
                const SourcePos start{line_, column_};
                advance();
                advance();
                while (at_ < text_.size() && !(peek() == '*' && peek(1) == '/'))
                    advance();
                if (at_ >= text_.size())
                    throw oraError(1742, "comment not terminated properly", start.line, start.column);
                advance();
                advance();
            } else {
                return;
            }
        }
    }

    void readToken(Token& token)
    {
        const unsigned char c = static_cast<unsigned char>(peek());
        if ((c == 'q' || c == 'Q') && peek(1) == '\'') {
            advance();
            readQuotedAlternative(token);
        } else if ((c == 'n' || c == 'N') && peek(1) == '\'') {
            advance();
            readString(token);
        } else if ((c == 'n' || c == 'N') && (peek(1) == 'q' || peek(1) == 'Q') && peek(2) == '\'') {
            advance();
            advance();
            readQuotedAlternative(token);
        } else if (isIdentStart(c)) {
            const size_t start = at_;
            while (at_ < text_.size() && isIdentPart(static_cast<unsigned char>(peek())))
                advance();
            token.kind = TokenKind::Word;
            token.text = upper(text_.substr(start, at_ - start));
        } else if (std::isdigit(c) || (c == '.' && std::isdigit(static_cast<unsigned char>(peek(1))))) {
            readNumber(token);
        } else if (c == '\'') {
            readString(token);
        } else if (c == '"') {
            token.kind = TokenKind::Quoted;
            token.text = readQuotedIdentifier();
        } else if (c == ':' && peek(1) != '=') {
            readBind(token);
        } else {
            readSymbol(token);
        }
    }

    void readNumber(Token& token)
    {
        const size_t start = at_;
        while (std::isdigit(static_cast<unsigned char>(peek())))
            advance();
        if (peek() == '.' && peek(1) != '.') {
            advance();
            while (std::isdigit(static_cast<unsigned char>(peek())))
                advance();
        }
        if ((peek() == 'e' || peek() == 'E') &&
            (std::isdigit(static_cast<unsigned char>(peek(1))) ||
             ((peek(1) == '+' || peek(1) == '-') && std::isdigit(static_cast<unsigned char>(peek(2)))))) {
            advance();
            if (peek() == '+' || peek() == '-')
                advance();
            while (std::isdigit(static_cast<unsigned char>(peek())))
                advance();
        }
        token.kind = TokenKind::Number;
        token.text = std::string(text_.substr(start, at_ - start));
    }

    void readString(Token& token)
    {
        const SourcePos start{line_, column_};
        advance(); // opening quote
        std::string value;
        for (;;) {
            if (at_ >= text_.size())
                throw oraError(1756, "quoted string not properly terminated", start.line, start.column);
            if (peek() == '\'') {
                if (peek(1) == '\'') {
                    value += '\'';
                    advance();
                    advance();
                    continue;
                }
                advance();
                break;
            }
            value += peek();
            advance();
        }
        token.kind = TokenKind::String;
        token.text = std::move(value);
    }

    // q'[...]', q'{...}', q'<...>', q'(...)' or q'X...X'
    void readQuotedAlternative(Token& token)
    {
        const SourcePos start{line_, column_};
        advance(); // the quote
        if (at_ >= text_.size())
            throw oraError(1756, "quoted string not properly terminated", start.line, start.column);
        char close = peek();
        switch (close) {
        case '[':
            close = ']';
            break;
        case '{':
            close = '}';
            break;
        case '<':
            close = '>';
            break;
        case '(':
            close = ')';
            break;
        default:
            break;
        }
        advance();
        std::string value;
        for (;;) {
            if (at_ >= text_.size())
                throw oraError(1756, "quoted string not properly terminated", start.line, start.column);
            if (peek() == close && peek(1) == '\'') {
                advance();
                advance();
                break;
            }
            value += peek();
            advance();
        }
        token.kind = TokenKind::String;
        token.text = std::move(value);
    }

    std::string readQuotedIdentifier()
    {
        const SourcePos start{line_, column_};
        advance();
        std::string value;
        for (;;) {
            if (at_ >= text_.size() || peek() == '\n')
                throw oraError(1740, "missing double quote in identifier", start.line, start.column);
            if (peek() == '"') {
                advance();
                break;
            }
            value += peek();
            advance();
        }
        if (value.empty())
            throw oraError(1741, "illegal zero-length identifier", start.line, start.column);
        return value;
    }

    void readBind(Token& token)
    {
        const SourcePos start{line_, column_};
        advance(); // ':'
        token.kind = TokenKind::Bind;
        const unsigned char c = static_cast<unsigned char>(peek());
        if (c == '"') {
            token.text = readQuotedIdentifier();
            token.quotedBind = true;
        } else if (isIdentStart(c) || std::isdigit(c)) {
            const size_t begin = at_;
            while (at_ < text_.size() && isIdentPart(static_cast<unsigned char>(peek())))
                advance();
            token.text = upper(text_.substr(begin, at_ - begin));
        } else {
            throw oraError(911, "invalid character", start.line, start.column);
        }
    }

    void readSymbol(Token& token)
    {
        static constexpr std::string_view twoChar[] = {
            "||", "<>", "!=", "^=", "~=", "<=", ">=", "=>", ":=", ".."};
        token.kind = TokenKind::Symbol;
        const std::string_view rest = text_.substr(at_);
        for (std::string_view s : twoChar) {
            if (rest.substr(0, 2) == s) {
                token.text = (s == "!=" || s == "^=" || s == "~=") ? std::string("<>") : std::string(s);
                advance();
                advance();
                return;
            }
        }
        const char c = peek();
        static constexpr std::string_view single = "()+-*/,.;=<>@%";
        if (single.find(c) == std::string_view::npos || c == '\0')
            throw oraError(911, "invalid character", line_, column_);
        token.text = std::string(1, c);
        advance();
    }

    std::string_view text_;
    size_t at_ = 0;
    int line_ = 1;
    int column_ = 1;
};

} // namespace

std::vector<Token> tokenize(std::string_view text)
{
    return Lexer(text).run();
}

} // namespace vesk::emu
