#pragma once

#include "emulator/sql/ast.h"

#include <string>
#include <string_view>
#include <vector>

namespace vesk::emu {

enum class TokenKind
{
    Word,   // identifier or keyword; text upper-cased
    Quoted, // "Quoted Identifier"; text exact, without the quotes
    Number, // 12, 1.5, .5, 1e-3
    String, // 'text' or q'[text]'; text without quotes, '' unescaped
    Bind,   // :name or :1; text upper-cased unless the name was quoted
    Symbol, // ( ) , . ; + - * / || = <> != ^= < <= > >= (+) @ :=
    End,
};

struct Token
{
    TokenKind kind = TokenKind::End;
    std::string text;
    SourcePos pos;
    size_t offset = 0; // byte offset of the token in the statement text
    size_t length = 0; // bytes the token covers in the statement text
    bool quotedBind = false;

    bool isWord(std::string_view upper) const { return kind == TokenKind::Word && text == upper; }
    bool isSymbol(std::string_view s) const { return kind == TokenKind::Symbol && text == s; }
};

// Splits one statement into tokens. Comments (-- and /* */) and hints are skipped;
// line and column are 1-based and count characters (UTF-8 sequences count once).
// Throws OraError: ORA-01756 for an unterminated string, ORA-01740 for an
// unterminated quoted identifier, ORA-00911 for a character SQL does not use.
std::vector<Token> tokenize(std::string_view text);

} // namespace vesk::emu
