// Date functions and the session's values (SYSDATE, USER, UID, USERENV,
// SYS_CONTEXT, sequences).

#include "emulator/ora_error.h"
#include "emulator/sql/function_support.h"
#include "emulator/values/oracle_text.h"

namespace vesk::emu::functions {

namespace {

void addMonthsOf(const Call& call)
{
    if (call.anyNull())
        return call.setNull();
    call.setDate(addMonths(call.date(0), call.integer(1)));
}

void monthsBetweenOf(const Call& call)
{
    if (call.anyNull())
        return call.setNull();
    call.setReal(monthsBetween(call.date(0), call.date(1)));
}

void lastDayOf(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    call.setDate(lastDay(call.date(0)));
}

void nextDayOf(const Call& call)
{
    if (call.anyNull())
        return call.setNull();
    int weekday = weekdayFromName(call.textOf(1));
    if (weekday == 0)
        throw oraError(1846, "not a valid day of the week");
    call.setDate(nextDay(call.date(0), weekday));
}

void sysdate(const Call& call)
{
    call.setDate(call.shared().now());
}

void user(const Call& call)
{
    SessionContext* session = call.shared().session();
    if (!session)
        return call.setNull();
    call.setText(session->sessionUser());
}

void uid(const Call& call)
{
    SessionContext* session = call.shared().session();
    if (!session)
        return call.setNull();
    call.setInteger(session->sessionUserId());
}

void userenv(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    std::string parameter = upperText(call.textOf(0));
    SessionContext* session = call.shared().session();
    if (parameter == "LANGUAGE")
        return call.setText("AMERICAN_AMERICA.AL32UTF8");
    if (parameter == "LANG")
        return call.setText("US");
    if (parameter == "SCHEMAID" || parameter == "SESSIONID" || parameter == "SID" || parameter == "ENTRYID" ||
        parameter == "INSTANCE" || parameter == "TERMINAL" || parameter == "ISDBA" ||
        parameter == "CLIENT_INFO") {
        if (!session)
            return call.setNull();
        if (parameter == "SCHEMAID")
            return call.setInteger(session->currentSchemaId());
        if (parameter == "SID")
            return call.setInteger(session->sid());
        if (parameter == "INSTANCE")
            return call.setInteger(1);
        std::optional<std::string> value = session->sysContext("USERENV", parameter);
        if (parameter == "SESSIONID" || parameter == "ENTRYID") {
            if (value) {
                std::optional<Decimal> number = parseDecimal(*value);
                if (number)
                    return call.setDecimal(*number);
            }
            return call.setInteger(parameter == "SESSIONID" ? session->sid() : 0);
        }
        if (!value && parameter == "ISDBA")
            return call.setText("FALSE");
        return value ? call.setText(*value) : call.setNull();
    }
    throw oraError(2003, "invalid USERENV parameter");
}

void sysContext(const Call& call)
{
    if (call.isNull(0) || call.isNull(1))
        return call.setNull();
    std::string ns = upperText(call.textOf(0));
    std::string parameter = upperText(call.textOf(1));
    Shared& shared = call.shared();
    SessionContext* session = shared.session();
    std::optional<std::string> value;
    if (ns == "USERENV" && parameter == "NLS_DATE_FORMAT") {
        value = shared.nlsDateFormat();
    } else if (session) {
        if (ns != "USERENV")
            value = session->sysContext(ns, parameter);
        else if (parameter == "SESSION_USER")
            value = session->sessionUser();
        else if (parameter == "CURRENT_SCHEMA")
            value = session->currentSchema();
        else if (parameter == "CURRENT_SCHEMAID")
            value = std::to_string(session->currentSchemaId());
        else if (parameter == "SESSION_USERID")
            value = std::to_string(session->sessionUserId());
        else if (parameter == "SID")
            value = std::to_string(session->sid());
        else
            value = session->sysContext(ns, parameter);
    }
    if (!value)
        return call.setNull();
    // The optional third argument limits the length (Oracle's default is 256).
    int64_t limit = call.count() > 2 && !call.isNull(2) ? std::clamp<int64_t>(call.integer(2), 1, 4000) : 256;
    std::u32string wide = decodeUtf8(*value);
    if (int64_t(wide.size()) > limit)
        wide.resize(size_t(limit));
    call.setText(encodeUtf8(wide));
}

[[noreturn]] void throwNoSequence()
{
    throw oraError(2289, "sequence does not exist");
}

void nextval(const Call& call)
{
    SessionContext* session = call.shared().session();
    if (!session || call.anyNull())
        throwNoSequence();
    call.setInteger(session->sequenceNextval(call.textOf(0), call.textOf(1)));
}

// A point where DML ends its own statement when the call was cancelled.
void cancelPoint(const Call& call)
{
    SessionContext* session = call.shared().session();
    if (session && session->cancelRequested())
        throw oraError(1013, "user requested cancel of current operation");
    call.setInteger(1);
}

void currval(const Call& call)
{
    SessionContext* session = call.shared().session();
    if (!session || call.anyNull())
        throwNoSequence();
    call.setInteger(session->sequenceCurrval(call.textOf(0), call.textOf(1)));
}

} // namespace

void registerDateFunctions(sqlite3* db, const std::shared_ptr<Shared>& shared)
{
    define(db, shared, "ora_add_months", 2, addMonthsOf, Session);
    define(db, shared, "ora_months_between", 2, monthsBetweenOf, Session);
    define(db, shared, "ora_last_day", 1, lastDayOf, Session);
    define(db, shared, "ora_next_day", 2, nextDayOf, Session);
}

void registerSessionFunctions(sqlite3* db, const std::shared_ptr<Shared>& shared)
{
    define(db, shared, "ora_sysdate", 0, sysdate, Session);
    define(db, shared, "ora_user", 0, user, Session);
    define(db, shared, "ora_uid", 0, uid, Session);
    define(db, shared, "ora_userenv", 1, userenv, Session);
    define(db, shared, "ora_sys_context", 2, sysContext, Session);
    define(db, shared, "ora_sys_context", 3, sysContext, Session);
    define(db, shared, "ora_nextval", 2, nextval, Session);
    define(db, shared, "ora_currval", 2, currval, Session);
    define(db, shared, "ora_cancel_point", 0, cancelPoint, Session);
}

} // namespace vesk::emu::functions
