// Character functions. Positions and lengths count characters; every result
// that would be '' is NULL.

#include "emulator/ora_error.h"
#include "emulator/sql/function_support.h"
#include "emulator/values/oracle_text.h"

namespace vesk::emu::functions {

namespace {

constexpr int64_t kLongestText = 32767;

bool isAscii(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

void upper(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    call.setText(upperText(call.textOf(0)));
}

void lower(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    call.setText(lowerText(call.textOf(0)));
}

void initcap(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    call.setText(initcapText(call.textOf(0)));
}

void substr(const Call& call)
{
    if (call.anyNull())
        return call.setNull();
    std::string text = call.textOf(0);
    int64_t position = call.integer(1);
    bool ascii = isAscii(text);
    std::u32string wide = ascii ? std::u32string() : decodeUtf8(text);
    int64_t length = ascii ? int64_t(text.size()) : int64_t(wide.size());
    int64_t start = position > 0 ? position : position == 0 ? 1 : length + position + 1;
    if (start < 1 || start > length)
        return call.setNull();
    int64_t count = length - start + 1;
    if (call.count() > 2) {
        int64_t wanted = call.integer(2);
        if (wanted < 1)
            return call.setNull();
        count = std::min(count, wanted);
    }
    if (ascii)
        return call.setText(std::string_view(text).substr(size_t(start - 1), size_t(count)));
    call.setText(encodeUtf8(std::u32string_view(wide).substr(size_t(start - 1), size_t(count))));
}

void instr(const Call& call)
{
    if (call.anyNull())
        return call.setNull();
    std::u32string text = decodeUtf8(call.textOf(0));
    std::u32string sought = decodeUtf8(call.textOf(1));
    int64_t position = call.count() > 2 ? call.integer(2) : 1;
    int64_t occurrence = call.count() > 3 ? call.integer(3) : 1;
    if (occurrence < 1)
        throwOutOfRange(std::to_string(occurrence));
    int64_t length = int64_t(text.size());
    int64_t needle = int64_t(sought.size());
    if (position == 0 || needle > length)
        return call.setInteger(0);
    if (position > 0) {
        size_t from = size_t(position - 1);
        while (from <= text.size()) {
            size_t found = text.find(sought, from);
            if (found == std::u32string::npos)
                break;
            if (--occurrence == 0)
                return call.setInteger(int64_t(found) + 1);
            from = found + 1;
        }
        return call.setInteger(0);
    }
    // Backwards: the match may start at most at the position counted from the end.
    int64_t from = length + position;
    if (from < 0)
        return call.setInteger(0);
    from = std::min(from, length - needle);
    while (from >= 0) {
        size_t found = text.rfind(sought, size_t(from));
        if (found == std::u32string::npos)
            break;
        if (--occurrence == 0)
            return call.setInteger(int64_t(found) + 1);
        from = int64_t(found) - 1;
    }
    call.setInteger(0);
}

void length(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    if (call.isText(0))
        return call.setInteger(characterCount(call.text(0)));
    call.setInteger(characterCount(call.textOf(0)));
}

void pad(const Call& call, bool left)
{
    if (call.anyNull())
        return call.setNull();
    std::u32string text = decodeUtf8(call.textOf(0));
    int64_t width = call.integer(1);
    std::u32string filler = call.count() > 2 ? decodeUtf8(call.textOf(2)) : std::u32string(U" ");
    if (width < 1)
        return call.setNull();
    // No text value is longer than PL/SQL's VARCHAR2 limit.
    width = std::min<int64_t>(width, kLongestText);
    if (int64_t(text.size()) >= width)
        return call.setText(encodeUtf8(std::u32string_view(text).substr(0, size_t(width))));
    std::u32string padding;
    size_t missing = size_t(width) - text.size();
    while (padding.size() < missing)
        padding += filler;
    padding.resize(missing);
    call.setText(encodeUtf8(left ? padding + text : text + padding));
}

void lpad(const Call& call)
{
    pad(call, true);
}

void rpad(const Call& call)
{
    pad(call, false);
}

std::string trimSet(std::string_view text, std::u32string_view set, bool leading, bool trailing)
{
    std::u32string wide = decodeUtf8(text);
    size_t first = 0;
    size_t last = wide.size();
    if (leading) {
        while (first < last && set.find(wide[first]) != std::u32string_view::npos)
            ++first;
    }
    if (trailing) {
        while (last > first && set.find(wide[last - 1]) != std::u32string_view::npos)
            --last;
    }
    return encodeUtf8(std::u32string_view(wide).substr(first, last - first));
}

void ltrim(const Call& call)
{
    if (call.anyNull())
        return call.setNull();
    std::u32string set = call.count() > 1 ? decodeUtf8(call.textOf(1)) : std::u32string(U" ");
    call.setText(trimSet(call.textOf(0), set, true, false));
}

void rtrim(const Call& call)
{
    if (call.anyNull())
        return call.setNull();
    std::u32string set = call.count() > 1 ? decodeUtf8(call.textOf(1)) : std::u32string(U" ");
    call.setText(trimSet(call.textOf(0), set, false, true));
}

void trim(const Call& call)
{
    if (call.anyNull())
        return call.setNull();
    bool leading = true;
    bool trailing = true;
    if (call.count() > 1) {
        std::string mode = upperText(call.textOf(1));
        if (mode == "LEADING")
            trailing = false;
        else if (mode == "TRAILING")
            leading = false;
        else if (mode != "BOTH")
            throw oraError(907, "missing right parenthesis");
    }
    std::u32string set = U" ";
    if (call.count() > 2) {
        set = decodeUtf8(call.textOf(2));
        if (set.size() != 1)
            throw oraError(30001, "trim set should have only one character");
    }
    call.setText(trimSet(call.textOf(0), set, leading, trailing));
}

void replace(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    std::string text = call.textOf(0);
    if (call.isNull(1))
        return call.setText(text);
    std::string from = call.textOf(1);
    std::string to = call.count() > 2 && !call.isNull(2) ? call.textOf(2) : std::string();
    std::string result;
    size_t at = 0;
    while (true) {
        size_t found = text.find(from, at);
        if (found == std::string::npos)
            break;
        result.append(text, at, found - at);
        result += to;
        at = found + from.size();
    }
    result.append(text, at, std::string::npos);
    call.setText(result);
}

void translate(const Call& call)
{
    if (call.anyNull())
        return call.setNull();
    std::u32string text = decodeUtf8(call.textOf(0));
    std::u32string from = decodeUtf8(call.textOf(1));
    std::u32string to = decodeUtf8(call.textOf(2));
    std::u32string result;
    for (char32_t c : text) {
        size_t index = from.find(c);
        if (index == std::u32string::npos)
            result += c;
        else if (index < to.size())
            result += to[index];
    }
    call.setText(encodeUtf8(result));
}

void chr(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    int64_t code = call.integer(0);
    if (code < 0 || code > 0x10FFFF)
        throw oraError(1428, "argument '" + std::to_string(code) + "' is out of range");
    std::string text;
    appendUtf8(text, char32_t(code));
    // CHR(0) is one character, not the empty string.
    sqlite3_result_text(call.context(), text.data(), int(text.size()), SQLITE_TRANSIENT);
}

void ascii(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    std::u32string text = decodeUtf8(call.textOf(0));
    call.setInteger(text.empty() ? 0 : int64_t(text[0]));
}

} // namespace

void registerTextFunctions(sqlite3* db, const std::shared_ptr<Shared>& shared)
{
    define(db, shared, "ora_upper", 1, upper, Pure);
    define(db, shared, "ora_lower", 1, lower, Pure);
    define(db, shared, "ora_initcap", 1, initcap, Pure);
    define(db, shared, "ora_substr", 2, substr, Pure);
    define(db, shared, "ora_substr", 3, substr, Pure);
    for (int argc = 2; argc <= 4; ++argc)
        define(db, shared, "ora_instr", argc, instr, Pure);
    define(db, shared, "ora_length", 1, length, Pure);
    for (int argc = 2; argc <= 3; ++argc) {
        define(db, shared, "ora_lpad", argc, lpad, Pure);
        define(db, shared, "ora_rpad", argc, rpad, Pure);
        define(db, shared, "ora_replace", argc, replace, Pure);
    }
    for (int argc = 1; argc <= 2; ++argc) {
        define(db, shared, "ora_ltrim", argc, ltrim, Pure);
        define(db, shared, "ora_rtrim", argc, rtrim, Pure);
    }
    for (int argc = 1; argc <= 3; ++argc)
        define(db, shared, "ora_trim", argc, trim, Pure);
    define(db, shared, "ora_translate", 3, translate, Pure);
    define(db, shared, "ora_chr", 1, chr, Pure);
    define(db, shared, "ora_ascii", 1, ascii, Pure);
}

} // namespace vesk::emu::functions
