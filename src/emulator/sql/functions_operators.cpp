// Operators whose SQLite meaning differs from Oracle's: ||, arithmetic with
// dates and real division, LIKE, comparisons, and the NULL and choice functions.

#include "emulator/ora_error.h"
#include "emulator/sql/function_support.h"
#include "emulator/values/oracle_text.h"

#include <cmath>
#include <cstring>
#include <new>

namespace vesk::emu::functions {

namespace {

int compareNumbers(const SqlNumber& a, const SqlNumber& b)
{
    if (a.isInteger && b.isInteger)
        return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
    double x = normalizeReal(a.asDouble()).asDouble();
    double y = normalizeReal(b.asDouble()).asDouble();
    return x < y ? -1 : x > y ? 1 : 0;
}

// Oracle's comparison of two non-NULL values: numbers when either side is a
// number (the other converted), else text (binary order, as NLS_COMP=BINARY).
int compareValues(const Call& call, int i, int j)
{
    if (call.isNumber(i) || call.isNumber(j))
        return compareNumbers(call.number(i), call.number(j));
    std::string a = call.textOf(i);
    std::string b = call.textOf(j);
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool decodeEquals(const Call& call, int i, int j)
{
    bool nullI = call.isNull(i);
    bool nullJ = call.isNull(j);
    if (nullI || nullJ)
        return nullI && nullJ;
    return compareValues(call, i, j) == 0;
}

void concat(const Call& call)
{
    std::string result;
    for (int i = 0; i < call.count(); ++i) {
        if (call.isNull(i))
            continue;
        if (call.isText(i))
            result.append(call.text(i));
        else
            result += call.textOf(i);
    }
    call.setText(result);
}

void setSum(const Call& call, const SqlNumber& a, const SqlNumber& b, bool subtract)
{
    if (a.isInteger && b.isInteger) {
        int64_t result = 0;
        bool overflow = subtract ? __builtin_sub_overflow(a.integer, b.integer, &result)
                                 : __builtin_add_overflow(a.integer, b.integer, &result);
        if (!overflow) {
            call.setInteger(result);
            return;
        }
    }
    call.setReal(subtract ? a.asDouble() - b.asDouble() : a.asDouble() + b.asDouble());
}

void add(const Call& call)
{
    if (call.anyNull())
        return call.setNull();
    bool dateA = call.isDate(0);
    bool dateB = call.isDate(1);
    if (dateA && dateB)
        throw oraError(975, "date + date not allowed");
    if (dateA)
        return call.setDate(addDays(call.date(0), call.real(1)));
    if (dateB)
        return call.setDate(addDays(call.date(1), call.real(0)));
    setSum(call, call.number(0), call.number(1), false);
}

void subtract(const Call& call)
{
    if (call.anyNull())
        return call.setNull();
    bool dateA = call.isDate(0);
    bool dateB = call.isDate(1);
    if (dateA && dateB)
        return call.setReal(daysBetween(call.date(0), call.date(1)));
    if (dateA)
        return call.setDate(addDays(call.date(0), -call.real(1)));
    if (dateB)
        throw oraError(932, "inconsistent datatypes: expected NUMBER got DATE");
    setSum(call, call.number(0), call.number(1), true);
}

void multiply(const Call& call)
{
    if (call.anyNull())
        return call.setNull();
    SqlNumber a = call.number(0);
    SqlNumber b = call.number(1);
    int64_t result = 0;
    if (a.isInteger && b.isInteger && !__builtin_mul_overflow(a.integer, b.integer, &result))
        return call.setInteger(result);
    call.setReal(a.asDouble() * b.asDouble());
}

void divide(const Call& call)
{
    if (call.anyNull())
        return call.setNull();
    SqlNumber a = call.number(0);
    SqlNumber b = call.number(1);
    if (b.asDouble() == 0)
        throw oraError(1476, "divisor is equal to zero");
    if (a.isInteger && b.isInteger && b.integer != -1 && a.integer % b.integer == 0)
        return call.setInteger(a.integer / b.integer);
    call.setReal(a.asDouble() / b.asDouble());
}

void negate(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    SqlNumber a = call.number(0);
    if (a.isInteger && a.integer != INT64_MIN)
        return call.setInteger(-a.integer);
    call.setReal(-a.asDouble());
}

void dateAdd(const Call& call)
{
    if (call.anyNull())
        return call.setNull();
    call.setDate(addDays(call.date(0), call.real(1)));
}

void dateSubtract(const Call& call)
{
    if (call.anyNull())
        return call.setNull();
    call.setDate(addDays(call.date(0), -call.real(1)));
}

void dateDiff(const Call& call)
{
    if (call.anyNull())
        return call.setNull();
    call.setReal(daysBetween(call.date(0), call.date(1)));
}

// One element of a LIKE pattern.
struct PatternItem
{
    enum Kind
    {
        Literal,
        One,
        Any
    } kind;
    char32_t c;
};

std::vector<PatternItem> compilePattern(std::u32string_view pattern, std::optional<char32_t> escape)
{
    std::vector<PatternItem> items;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char32_t c = pattern[i];
        if (escape && c == *escape) {
            if (i + 1 >= pattern.size() ||
                (pattern[i + 1] != U'%' && pattern[i + 1] != U'_' && pattern[i + 1] != *escape))
                throw oraError(1424, "missing or illegal character following the escape character");
            items.push_back({PatternItem::Literal, pattern[++i]});
        } else if (c == U'%') {
            if (items.empty() || items.back().kind != PatternItem::Any)
                items.push_back({PatternItem::Any, 0});
        } else if (c == U'_') {
            items.push_back({PatternItem::One, 0});
        } else {
            items.push_back({PatternItem::Literal, c});
        }
    }
    return items;
}

bool matches(std::u32string_view text, const std::vector<PatternItem>& items)
{
    // Greedy with backtracking to the last %: linear for most patterns.
    size_t t = 0;
    size_t p = 0;
    size_t starItem = std::string::npos;
    size_t starText = 0;
    while (t < text.size()) {
        if (p < items.size() && items[p].kind == PatternItem::Any) {
            starItem = p++;
            starText = t;
        } else if (p < items.size() && (items[p].kind == PatternItem::One ||
                                        (items[p].kind == PatternItem::Literal && items[p].c == text[t]))) {
            ++p;
            ++t;
        } else if (starItem != std::string::npos) {
            p = starItem + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < items.size() && items[p].kind == PatternItem::Any)
        ++p;
    return p == items.size();
}

// A compiled LIKE pattern, kept on a constant pattern argument for the
// statement's run.
struct CompiledPattern
{
    std::optional<char32_t> escape;
    std::vector<PatternItem> items;
};

const std::vector<PatternItem>& patternOf(const Call& call, std::optional<char32_t> escape)
{
    auto* cached = static_cast<CompiledPattern*>(sqlite3_get_auxdata(call.context(), 1));
    if (cached && cached->escape == escape)
        return cached->items;
    auto* compiled = new CompiledPattern{escape, compilePattern(decodeUtf8(call.textOf(1)), escape)};
    sqlite3_set_auxdata(call.context(), 1, compiled,
                        [](void* p) { delete static_cast<CompiledPattern*>(p); });
    cached = static_cast<CompiledPattern*>(sqlite3_get_auxdata(call.context(), 1));
    if (!cached)
        throw std::bad_alloc();
    return cached->items;
}

void like(const Call& call)
{
    std::optional<char32_t> escape;
    if (call.count() > 2) {
        if (call.isNull(2))
            return call.setNull();
        std::u32string escapeText = decodeUtf8(call.textOf(2));
        if (escapeText.size() != 1)
            throw oraError(1425, "escape character must be character string of length 1");
        escape = escapeText[0];
    }
    if (call.isNull(0) || call.isNull(1))
        return call.setNull();
    const std::vector<PatternItem>& items = patternOf(call, escape);
    call.setInteger(matches(decodeUtf8(call.textOf(0)), items) ? 1 : 0);
}

void decodeEq(const Call& call)
{
    call.setInteger(decodeEquals(call, 0, 1) ? 1 : 0);
}

void decode(const Call& call)
{
    if (call.count() < 3)
        throw oraError(938, "not enough arguments for function");
    int i = 1;
    for (; i + 1 < call.count(); i += 2) {
        if (decodeEquals(call, 0, i))
            return call.setValue(i + 1);
    }
    if (i < call.count())
        return call.setValue(i);
    call.setNull();
}

void compare(const Call& call)
{
    if (call.anyNull())
        return call.setNull();
    call.setInteger(compareValues(call, 0, 1));
}

void nvl(const Call& call)
{
    if (!call.isNull(0))
        return call.setValue(0);
    if (call.isNull(1))
        return call.setNull();
    call.setValue(1);
}

void coalesce(const Call& call)
{
    for (int i = 0; i < call.count(); ++i) {
        if (!call.isNull(i))
            return call.setValue(i);
    }
    call.setNull();
}

void nvl2(const Call& call)
{
    int chosen = call.isNull(0) ? 2 : 1;
    if (call.isNull(chosen))
        return call.setNull();
    call.setValue(chosen);
}

void nullIf(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    if (!call.isNull(1) && compareValues(call, 0, 1) == 0)
        return call.setNull();
    call.setValue(0);
}

void extreme(const Call& call, int wanted)
{
    if (call.count() < 1)
        throw oraError(938, "not enough arguments for function");
    if (call.anyNull())
        return call.setNull();
    if (call.isNumber(0)) {
        SqlNumber best = call.number(0);
        for (int i = 1; i < call.count(); ++i) {
            SqlNumber candidate = call.number(i);
            if (compareNumbers(candidate, best) == wanted)
                best = candidate;
        }
        return call.setNumber(best);
    }
    // A DATE first: the others are dates too (text through NLS_DATE_FORMAT),
    // and canonical date texts compare in time order.
    bool dates = call.isDate(0);
    auto valueOf = [&](int i) { return dates ? canonicalDateText(call.date(i)) : call.textOf(i); };
    std::string best = valueOf(0);
    for (int i = 1; i < call.count(); ++i) {
        std::string candidate = valueOf(i);
        int c = candidate.compare(best);
        if ((c < 0 ? -1 : c > 0 ? 1 : 0) == wanted)
            best = std::move(candidate);
    }
    call.setText(best);
}

void greatest(const Call& call)
{
    extreme(call, 1);
}

void least(const Call& call)
{
    extreme(call, -1);
}

} // namespace

void registerOperatorFunctions(sqlite3* db, const std::shared_ptr<Shared>& shared)
{
    define(db, shared, "ora_concat", -1, concat, Pure);
    define(db, shared, "ora_add", 2, add, Session);
    define(db, shared, "ora_sub", 2, subtract, Session);
    define(db, shared, "ora_mul", 2, multiply, Pure);
    define(db, shared, "ora_div", 2, divide, Pure);
    define(db, shared, "ora_neg", 1, negate, Pure);
    define(db, shared, "ora_date_add", 2, dateAdd, Session);
    define(db, shared, "ora_date_sub", 2, dateSubtract, Session);
    define(db, shared, "ora_date_diff", 2, dateDiff, Session);
    define(db, shared, "ora_like", 2, like, Pure);
    define(db, shared, "ora_like", 3, like, Pure);
    define(db, shared, "ora_decode_eq", 2, decodeEq, Pure);
    define(db, shared, "ora_decode", -1, decode, Pure);
    define(db, shared, "ora_cmp", 2, compare, Pure);
    define(db, shared, "ora_nvl", 2, nvl, Pure);
    define(db, shared, "ora_nvl2", 3, nvl2, Pure);
    define(db, shared, "ora_coalesce", -1, coalesce, Pure);
    define(db, shared, "ora_nullif", 2, nullIf, Pure);
    define(db, shared, "ora_greatest", -1, greatest, Pure);
    define(db, shared, "ora_least", -1, least, Pure);
}

} // namespace vesk::emu::functions
