#include "emulator/sql/functions.h"

#include "emulator/ora_error.h"
#include "emulator/sql/function_support.h"

#include <cmath>
#include <ctime>
#include <new>

namespace vesk::emu {

namespace functions {

namespace {

constexpr const char* kDefaultDateFormat = "DD-MON-RR";

struct Entry
{
    std::shared_ptr<Shared> shared;
    Body body;
};

void trampoline(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    auto* entry = static_cast<Entry*>(sqlite3_user_data(context));
    try {
        entry->body(Call(context, argc, argv));
    } catch (const OraError& error) {
        sqlite3_result_error(context, error.message().c_str(), int(error.message().size()));
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    } catch (const std::exception& error) {
        sqlite3_result_error(context, error.what(), -1);
    }
}

void destroyEntry(void* entry)
{
    delete static_cast<Entry*>(entry);
}

} // namespace

std::string Shared::nlsDateFormat() const
{
    return session_ ? session_->nlsDateFormat() : std::string(kDefaultDateFormat);
}

const DateFormat& Shared::nlsFormat()
{
    std::string text = nlsDateFormat();
    if (!compiled_ || text != compiledText_) {
        compiled_ = DateFormat::compile(text);
        compiledText_ = std::move(text);
    }
    return *compiled_;
}

OraDate Shared::now() const
{
    OraDate date;
    if (session_) {
        if (parseCanonicalDate(session_->sysdate(), date))
            return date;
    }
    std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    date.year = local.tm_year + 1900;
    date.month = local.tm_mon + 1;
    date.day = local.tm_mday;
    date.hour = local.tm_hour;
    date.minute = local.tm_min;
    date.second = std::min(local.tm_sec, 59);
    return date;
}

Shared& Call::shared() const
{
    return *static_cast<Entry*>(sqlite3_user_data(context_))->shared;
}

bool Call::isNull(int i) const
{
    int type = sqlite3_value_type(argv_[i]);
    if (type == SQLITE_NULL)
        return true;
    // Oracle has no empty text and no empty RAW: both are NULL.
    return (type == SQLITE_TEXT || type == SQLITE_BLOB) && sqlite3_value_bytes(argv_[i]) == 0;
}

bool Call::anyNull() const
{
    for (int i = 0; i < argc_; ++i) {
        if (isNull(i))
            return true;
    }
    return false;
}

bool Call::isNumber(int i) const
{
    int type = sqlite3_value_type(argv_[i]);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

bool Call::isText(int i) const
{
    return sqlite3_value_type(argv_[i]) == SQLITE_TEXT;
}

bool Call::isDate(int i) const
{
    if (!isText(i) || sqlite3_value_bytes(argv_[i]) != 19)
        return false;
    OraDate date;
    return parseCanonicalDate(text(i), date);
}

std::string_view Call::text(int i) const
{
    const unsigned char* bytes = sqlite3_value_text(argv_[i]);
    if (!bytes)
        return {};
    return std::string_view(reinterpret_cast<const char*>(bytes), size_t(sqlite3_value_bytes(argv_[i])));
}

std::string Call::textOf(int i) const
{
    switch (sqlite3_value_type(argv_[i])) {
    case SQLITE_INTEGER:
        return std::to_string(sqlite3_value_int64(argv_[i]));
    case SQLITE_FLOAT:
        return formatNumber(sqlite3_value_double(argv_[i]));
    case SQLITE_BLOB: {
        // RAW as text is its hexadecimal form.
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_value_blob(argv_[i]));
        int size = sqlite3_value_bytes(argv_[i]);
        std::string hex;
        hex.reserve(size_t(size) * 2);
        for (int k = 0; k < size; ++k) {
            hex += "0123456789ABCDEF"[bytes[k] >> 4];
            hex += "0123456789ABCDEF"[bytes[k] & 15];
        }
        return hex;
    }
    case SQLITE_NULL:
        return {};
    default:
        return std::string(text(i));
    }
}

SqlNumber Call::number(int i) const
{
    SqlNumber result;
    switch (sqlite3_value_type(argv_[i])) {
    case SQLITE_INTEGER:
        result.integer = sqlite3_value_int64(argv_[i]);
        return result;
    case SQLITE_FLOAT:
        result.isInteger = false;
        result.real = sqlite3_value_double(argv_[i]);
        return result;
    case SQLITE_TEXT: {
        std::optional<Decimal> value = parseDecimal(text(i));
        if (!value)
            throwInvalidNumber();
        return toSqlNumber(*value);
    }
    default:
        throwInvalidNumber();
    }
}

Decimal Call::decimal(int i) const
{
    if (sqlite3_value_type(argv_[i]) == SQLITE_TEXT) {
        std::optional<Decimal> value = parseDecimal(text(i));
        if (!value)
            throwInvalidNumber();
        return *value;
    }
    return toDecimal(number(i));
}

int64_t Call::integer(int i) const
{
    SqlNumber value = number(i);
    if (value.isInteger)
        return value.integer;
    double truncated = std::trunc(normalizeReal(value.real).asDouble());
    if (!(std::fabs(truncated) < 9.2e18))
        throw oraError(1426, "numeric overflow");
    return int64_t(truncated);
}

double Call::real(int i) const
{
    return number(i).asDouble();
}

OraDate Call::date(int i) const
{
    if (isNumber(i))
        throw oraError(932, "inconsistent datatypes: expected DATE got NUMBER");
    if (sqlite3_value_type(argv_[i]) == SQLITE_BLOB)
        throw oraError(932, "inconsistent datatypes: expected DATE got BINARY");
    std::string_view value = text(i);
    OraDate date;
    if (parseCanonicalDate(value, date))
        return date;
    Shared& state = shared();
    return state.nlsFormat().parse(value, state.now());
}

void Call::setText(std::string_view text) const
{
    if (text.empty())
        sqlite3_result_null(context_);
    else
        sqlite3_result_text(context_, text.data(), int(text.size()), SQLITE_TRANSIENT);
}

void Call::setNumber(const SqlNumber& value) const
{
    if (value.isInteger)
        sqlite3_result_int64(context_, value.integer);
    else
        sqlite3_result_double(context_, value.real);
}

void Call::setReal(double value) const
{
    setNumber(normalizeReal(value));
}

void Call::setDate(const OraDate& date) const
{
    setText(canonicalDateText(date));
}

void define(sqlite3* db, const std::shared_ptr<Shared>& shared, const char* name, int argc, Body body,
            int flags)
{
    int textFlags = SQLITE_UTF8;
    if (flags & Pure)
        textFlags |= SQLITE_DETERMINISTIC;
    auto* entry = new Entry{shared, body};
    int rc = sqlite3_create_function_v2(db, name, argc, textFlags, entry, trampoline, nullptr, nullptr,
                                        destroyEntry);
    if (rc != SQLITE_OK)
        throw oraError(600, std::string("internal error code, arguments: [registerOracleFunctions], [") +
                                name + "]");
}

void throwInvalidNumber()
{
    throw oraError(1722, "invalid number");
}

void throwOutOfRange(std::string_view argument)
{
    throw oraError(1428, "argument '" + std::string(argument) + "' is out of range");
}

} // namespace functions

void registerOracleFunctions(sqlite3* db, SessionContext* context)
{
    auto shared = std::make_shared<functions::Shared>(context);
    functions::registerOperatorFunctions(db, shared);
    functions::registerConversionFunctions(db, shared);
    functions::registerTextFunctions(db, shared);
    functions::registerNumberFunctions(db, shared);
    functions::registerDateFunctions(db, shared);
    functions::registerSessionFunctions(db, shared);
}

} // namespace vesk::emu
