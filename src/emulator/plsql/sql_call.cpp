/*
 * Exposes stored PL/SQL functions to SQL as the SQLite function ora_plsql_call(owner, package,
 * name, args...). registerPlsqlCall attaches a PlsqlHost as the function's user data, so the host
 * must outlive the connection's use of it. plsqlCall converts the SQLite arguments to PlValues,
 * calls callStoredFunction, and turns the result or an OraError back into a SQLite result.
 * callStoredFunction tries native SYS package functions first, then the interpreter, and maps
 * compile errors and PL/SQL exceptions to Oracle error codes.
 */
#include "emulator/plsql/sql_call.h"

#include "emulator/packages/native_package.h"
#include "emulator/plsql/plsql_interpreter.h"
#include "emulator/plsql/plsql_session_state.h"

namespace vesk::emu::plsql {

namespace {

// Any type other than integer, float or null, including a blob, is read as text of its byte
// length.
PlValue fromSqlite(sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return PlValue::fromInteger(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return PlValue::fromDouble(sqlite3_value_double(value));
    case SQLITE_NULL:
        return {};
    default:
        return PlValue::fromText(std::string(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                                             size_t(sqlite3_value_bytes(value))));
    }
}

std::string argText(sqlite3_value* value)
{
    // A NULL argument becomes the empty string.
    const unsigned char* text = sqlite3_value_text(value);
    return text ? reinterpret_cast<const char*>(text) : "";
}

void plsqlCall(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    auto* host = static_cast<PlsqlHost*>(sqlite3_user_data(context));
    // The first three arguments are owner, package and name, and the remaining arguments are
    // passed to the function.
    if (argc < 3) {
        sqlite3_result_error(context, "ORA-00909: invalid number of arguments", -1);
        return;
    }
    std::vector<PlValue> args;
    for (int i = 3; i < argc; ++i)
        args.push_back(fromSqlite(argv[i]));
    try {
        PlValue result =
            callStoredFunction(*host, argText(argv[0]), argText(argv[1]), argText(argv[2]), args);
        switch (result.kind) {
        case PlValue::Kind::Null:
            sqlite3_result_null(context);
            break;
        case PlValue::Kind::Number:
            if (result.isInteger)
                sqlite3_result_int64(context, result.integer);
            else
                sqlite3_result_double(context, result.real);
            break;
        case PlValue::Kind::Text:
        case PlValue::Kind::Date:
            // SQLITE_TRANSIENT makes SQLite copy the text, since result is destroyed on return.
            // Other kinds, such as BOOLEAN, fall to the error branch.
            sqlite3_result_text(context, result.text.c_str(), int(result.text.size()), SQLITE_TRANSIENT);
            break;
        default:
            sqlite3_result_error(context, "ORA-06553: PLS-382: expression is of wrong type", -1);
        }
    } catch (const OraError& error) {
        sqlite3_result_error(context, error.message().c_str(), -1);
    }
}

} // namespace

PlValue callStoredFunction(PlsqlHost& host, const std::string& owner, const std::string& package,
                           const std::string& name, const std::vector<PlValue>& args)
{
    Unit empty;
    // The interpreter runs over an empty Unit with no client binds.
    Interpreter interpreter(host, empty, nullptr);
    try {
        // Native functions are tried only for SYS with a package name; a nullopt result falls
        // through to stored code.
        if (owner == "SYS" && !package.empty())
            if (auto value = callNativeFunction(host, package, name, args))
                return *value;
        return interpreter.callStoredFunction(owner, package, name, args);
    } catch (const CompileError& error) {
        // SQL reports code that stays invalid as ORA-06575, anything else that
        // does not compile as ORA-06553 with the PLS text.
        if (error.text.rfind("PLS-00905", 0) == 0)
            throw oraError(6575, "Package or function " + (package.empty() ? name : package) +
                                     " is in an invalid state");
        std::string text = error.text;
        // Leading zeros are dropped from the PLS number: "PLS-00201: x" becomes "PLS-201: x".
        if (text.rfind("PLS-", 0) == 0 && text.size() > 9 && text[4] == '0')
            text = "PLS-" + std::to_string(std::stoi(text.substr(4, 5))) + text.substr(9);
        throw oraError(6553, text);
    } catch (const PlException& e) {
        // A user-defined exception with no error number surfaces as ORA-06510.
        if (e.user && e.code == 0) {
            PlException unhandled = e;
            unhandled.message = oraMessage(6510, "PL/SQL: unhandled user-defined exception");
            throw OraError(6510, unhandled.fullText());
        }
        throw OraError(e.code, e.fullText());
    }
}

void registerPlsqlCall(sqlite3* db, PlsqlHost* host)
{
    sqlite3_create_function_v2(db, "ora_plsql_call", -1, SQLITE_UTF8, host, plsqlCall, nullptr, nullptr,
                               nullptr);
}

} // namespace vesk::emu::plsql
