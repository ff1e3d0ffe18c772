#pragma once

// What the ora_* function bodies share: reading arguments the Oracle way,
// setting results, and registering a body with its error handling. Internal to
// the functions' own sources (functions*.cpp).

#include "emulator/session_context.h"
#include "emulator/values/date_format.h"
#include "emulator/values/oracle_date.h"
#include "emulator/values/oracle_number.h"

#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>

namespace vesk::emu::functions {

// One per connection: the session and what is worth keeping between calls.
class Shared
{
public:
    explicit Shared(SessionContext* session) : session_(session) {}

    SessionContext* session() const { return session_; }
    std::string nlsDateFormat() const;
    // The session's NLS_DATE_FORMAT compiled (kept until it changes).
    const DateFormat& nlsFormat();
    // SYSDATE: the session's clock, or the local clock without a session.
    OraDate now() const;

private:
    SessionContext* session_;
    std::string compiledText_;
    std::optional<DateFormat> compiled_;
};

// One call of a function: its arguments and result.
class Call
{
public:
    Call(sqlite3_context* context, int argc, sqlite3_value** argv)
        : context_(context), argc_(argc), argv_(argv)
    {
    }

    int count() const { return argc_; }
    sqlite3_value* value(int i) const { return argv_[i]; }
    Shared& shared() const;
    sqlite3_context* context() const { return context_; }

    // NULL, or text of length zero (Oracle's '' is NULL).
    bool isNull(int i) const;
    bool anyNull() const;
    bool isNumber(int i) const; // INTEGER or REAL
    bool isText(int i) const;
    // The argument is TEXT in the canonical date form.
    bool isDate(int i) const;

    std::string_view text(int i) const; // raw TEXT bytes
    std::string textOf(int i) const;    // any value as Oracle text
    SqlNumber number(int i) const;      // ORA-01722 for text that is no number
    Decimal decimal(int i) const;
    int64_t integer(int i) const; // truncated towards zero
    double real(int i) const;
    OraDate date(int i) const; // canonical date or text through NLS

    void setNull() const { sqlite3_result_null(context_); }
    void setText(std::string_view text) const; // '' becomes NULL
    void setNumber(const SqlNumber& value) const;
    void setInteger(int64_t value) const { sqlite3_result_int64(context_, value); }
    void setReal(double value) const; // 15 digits, INTEGER when whole
    void setDecimal(const Decimal& value) const { setNumber(toSqlNumber(value)); }
    void setDate(const OraDate& date) const;
    void setValue(int i) const { sqlite3_result_value(context_, argv_[i]); }

private:
    sqlite3_context* context_;
    int argc_;
    sqlite3_value** argv_;
};

using Body = void (*)(const Call&);

enum Flags
{
    Pure = 1,
    Session = 2
};

// Registers body under name for argc arguments (-1: any number); errors thrown
// as OraError become the function's error message.
void define(sqlite3* db, const std::shared_ptr<Shared>& shared, const char* name, int argc, Body body,
            int flags);

[[noreturn]] void throwInvalidNumber();
[[noreturn]] void throwOutOfRange(std::string_view argument);

void registerOperatorFunctions(sqlite3* db, const std::shared_ptr<Shared>& shared);
void registerConversionFunctions(sqlite3* db, const std::shared_ptr<Shared>& shared);
void registerTextFunctions(sqlite3* db, const std::shared_ptr<Shared>& shared);
void registerNumberFunctions(sqlite3* db, const std::shared_ptr<Shared>& shared);
void registerDateFunctions(sqlite3* db, const std::shared_ptr<Shared>& shared);
void registerSessionFunctions(sqlite3* db, const std::shared_ptr<Shared>& shared);

} // namespace vesk::emu::functions
