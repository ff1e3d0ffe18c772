// TO_CHAR, TO_DATE, TO_NUMBER, the implicit conversions, and the coercions of
// values written into columns.

#include "emulator/ora_error.h"
#include "emulator/sql/function_support.h"
#include "emulator/values/number_format.h"
#include "emulator/values/oracle_text.h"

#include <algorithm>
#include <cstdio>

namespace vesk::emu::functions {

namespace {

// Compiled models are kept on the call's argument while the statement runs
// with the same model text.
template <typename Format> const Format& cachedFormat(const Call& call, int argument)
{
    auto* cached = static_cast<Format*>(sqlite3_get_auxdata(call.context(), argument));
    if (cached)
        return *cached;
    auto* compiled = new Format(Format::compile(call.text(argument)));
    sqlite3_set_auxdata(call.context(), argument, compiled, [](void* p) { delete static_cast<Format*>(p); });
    // set_auxdata may have dropped the pointer already (out of memory); ask again.
    cached = static_cast<Format*>(sqlite3_get_auxdata(call.context(), argument));
    if (!cached)
        throw std::bad_alloc();
    return *cached;
}

std::string numberToChar(const Call& call, const Decimal& value)
{
    if (call.count() < 2)
        return formatDecimal(value);
    return cachedFormat<NumberFormat>(call, 1).format(value);
}

std::string dateToChar(const Call& call, const OraDate& date)
{
    if (call.count() < 2)
        return call.shared().nlsFormat().format(date);
    return cachedFormat<DateFormat>(call, 1).format(date);
}

bool modelIsNull(const Call& call)
{
    return call.count() > 1 && call.isNull(1);
}

void toChar(const Call& call)
{
    if (call.isNull(0) || modelIsNull(call))
        return call.setNull();
    if (call.isNumber(0))
        return call.setText(numberToChar(call, call.decimal(0)));
    if (call.isDate(0))
        return call.setText(dateToChar(call, call.date(0)));
    if (call.count() < 2)
        return call.setText(call.textOf(0));
    call.setText(numberToChar(call, call.decimal(0)));
}

void toCharNumber(const Call& call)
{
    if (call.isNull(0) || modelIsNull(call))
        return call.setNull();
    call.setText(numberToChar(call, call.decimal(0)));
}

void toCharDate(const Call& call)
{
    if (call.isNull(0) || modelIsNull(call))
        return call.setNull();
    call.setText(dateToChar(call, call.date(0)));
}

void toDate(const Call& call)
{
    if (call.isNull(0) || modelIsNull(call))
        return call.setNull();
    Shared& shared = call.shared();
    std::string text = call.textOf(0);
    if (call.count() < 2) {
        // A DATE given to TO_DATE goes through its text form, as in Oracle.
        OraDate date;
        if (parseCanonicalDate(text, date))
            text = shared.nlsFormat().format(date);
        return call.setDate(shared.nlsFormat().parse(text, shared.now()));
    }
    call.setDate(cachedFormat<DateFormat>(call, 1).parse(text, shared.now()));
}

void asDate(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    call.setDate(call.date(0));
}

void toNumber(const Call& call)
{
    if (call.isNull(0) || modelIsNull(call))
        return call.setNull();
    if (call.isNumber(0))
        return call.setNumber(call.number(0));
    if (call.count() < 2)
        return call.setDecimal(call.decimal(0));
    call.setDecimal(cachedFormat<NumberFormat>(call, 1).parse(call.textOf(0)));
}

void numberText(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    call.setText(formatDecimal(call.decimal(0)));
}

[[noreturn]] void throwTooLarge(const Call& call, int columnArgument, int64_t actual, int64_t maximum)
{
    std::string column = call.count() > columnArgument ? call.textOf(columnArgument) : std::string();
    char counts[64];
    std::snprintf(counts, sizeof counts, " (actual: %lld, maximum: %lld)", static_cast<long long>(actual),
                  static_cast<long long>(maximum));
    throw oraError(12899, "value too large for column " + column + counts);
}

void storeNumber(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    bool hasPrecision = call.count() > 1 && !call.isNull(1);
    bool hasScale = call.count() > 2 && !call.isNull(2);
    int64_t precision = hasPrecision ? call.integer(1) : 38;
    int64_t scale = hasScale ? call.integer(2) : 0;
    if (sqlite3_value_type(call.value(0)) == SQLITE_INTEGER && scale >= 0) {
        // The common case, a whole number: only its digit count matters.
        int64_t whole = sqlite3_value_int64(call.value(0));
        int64_t room = precision - scale;
        if ((!hasPrecision && !hasScale) || room >= 19)
            return call.setInteger(whole);
        uint64_t magnitude = whole < 0 ? uint64_t(0) - uint64_t(whole) : uint64_t(whole);
        uint64_t limit = 1;
        for (int64_t k = 0; k < room; ++k)
            limit *= 10;
        if (magnitude >= limit)
            throw oraError(1438, "value larger than specified precision allowed for this column");
        return call.setInteger(whole);
    }
    Decimal value = call.decimal(0);
    if (!hasPrecision && !hasScale)
        return call.setDecimal(roundSignificant(value, 38));
    Decimal rounded = roundDecimal(value, int(std::clamp<int64_t>(scale, -200, 200)));
    if (!rounded.isZero() && rounded.exponent > precision - scale)
        throw oraError(1438, "value larger than specified precision allowed for this column");
    call.setDecimal(rounded);
}

void storeInteger(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    call.setDecimal(roundDecimal(call.decimal(0), 0));
}

void storeVarchar2(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    const bool limited = call.count() > 1 && !call.isNull(1);
    if (sqlite3_value_type(call.value(0)) == SQLITE_TEXT) {
        // Text that fits passes as it is: no more characters than bytes.
        std::string_view raw = call.text(0);
        if (!limited || int64_t(raw.size()) <= call.integer(1))
            return call.setValue(0);
    }
    std::string text = call.textOf(0);
    if (limited) {
        int64_t maximum = call.integer(1);
        int64_t actual = characterCount(text);
        if (actual > maximum)
            throwTooLarge(call, 2, actual, maximum);
    }
    call.setText(text);
}

void storeChar(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    std::string text = call.textOf(0);
    int64_t length = call.count() > 1 && !call.isNull(1) ? call.integer(1) : 1;
    int64_t actual = characterCount(text);
    if (actual > length)
        throwTooLarge(call, 2, actual, length);
    text.append(size_t(length - actual), ' ');
    call.setText(text);
}

void storeText(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    if (sqlite3_value_type(call.value(0)) == SQLITE_TEXT)
        return call.setValue(0);
    call.setText(call.textOf(0));
}

void storeDate(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    call.setDate(call.date(0));
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void storeRaw(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    std::string bytes;
    if (sqlite3_value_type(call.value(0)) == SQLITE_BLOB) {
        bytes.assign(static_cast<const char*>(sqlite3_value_blob(call.value(0))),
                     size_t(sqlite3_value_bytes(call.value(0))));
    } else {
        std::string hex = call.textOf(0);
        if (hex.size() % 2)
            hex.insert(hex.begin(), '0');
        for (size_t i = 0; i < hex.size(); i += 2) {
            int high = hexDigit(hex[i]);
            int low = hexDigit(hex[i + 1]);
            if (high < 0 || low < 0)
                throw oraError(1465, "invalid hex number");
            bytes += char(high * 16 + low);
        }
    }
    if (call.count() > 1 && !call.isNull(1)) {
        int64_t maximum = call.integer(1);
        if (int64_t(bytes.size()) > maximum)
            throwTooLarge(call, 2, int64_t(bytes.size()), maximum);
    }
    if (bytes.empty())
        return call.setNull();
    sqlite3_result_blob(call.context(), bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
}

} // namespace

void registerConversionFunctions(sqlite3* db, const std::shared_ptr<Shared>& shared)
{
    for (int argc = 1; argc <= 3; ++argc) {
        define(db, shared, "ora_to_char", argc, toChar, Session);
        define(db, shared, "ora_to_char_number", argc, toCharNumber, Pure);
        define(db, shared, "ora_to_char_date", argc, toCharDate, Session);
        define(db, shared, "ora_to_date", argc, toDate, Session);
        define(db, shared, "ora_to_number", argc, toNumber, Pure);
    }
    define(db, shared, "ora_as_date", 1, asDate, Session);
    define(db, shared, "ora_number_text", 1, numberText, Pure);
    define(db, shared, "ora_store_number", 3, storeNumber, Pure);
    define(db, shared, "ora_store_integer", 1, storeInteger, Pure);
    define(db, shared, "ora_store_varchar2", 3, storeVarchar2, Pure);
    define(db, shared, "ora_store_char", 3, storeChar, Pure);
    define(db, shared, "ora_store_text", 1, storeText, Pure);
    define(db, shared, "ora_store_date", 1, storeDate, Session);
    define(db, shared, "ora_store_raw", 3, storeRaw, Pure);
}

} // namespace vesk::emu::functions
