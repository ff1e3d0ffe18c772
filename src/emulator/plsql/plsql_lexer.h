#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesk::emu::plsql {

enum class TokKind
{
    Word,   // identifier or keyword, upper-cased
    Quoted, // "Name", exact
    Number,
    String, // without quotes, '' unescaped
    Bind,   // :name, upper-cased unless quoted
    Symbol, // := => .. || <> != ^= ~= <= >= ** and single characters
    End,
};

struct Tok
{
    TokKind kind = TokKind::End;
    std::string text;
    int line = 1;
    int column = 1;
    size_t offset = 0;
    size_t length = 0;

    bool is(std::string_view word) const { return kind == TokKind::Word && text == word; }
    bool sym(std::string_view s) const { return kind == TokKind::Symbol && text == s; }
    bool isName() const { return kind == TokKind::Word || kind == TokKind::Quoted; }
};

// Splits PL/SQL text into tokens; comments are skipped. Lines and columns are
// 1-based and count characters; CR LF ends a line once. Throws CompileError for
// an unterminated string or quoted name.
std::vector<Tok> tokenizePlsql(std::string_view text);

} // namespace vesk::emu::plsql
