// The small session packages: DBMS_LOCK.SLEEP, DBMS_APPLICATION_INFO and DBMS_UTILITY.
#include "emulator/catalog/dynamic_views_live.h"
#include "emulator/packages/native_package.h"
#include "emulator/plsql/plsql_value.h"
#include "emulator/session.h"

#include <chrono>
#include <cmath>

namespace vesk::emu::plsql {

namespace {

// What DBMS_APPLICATION_INFO keeps when there is no engine session to show it.
struct ApplicationInfo
{
    std::string module;
    std::string action;
    std::string clientInfo;
};

// Oracle truncates these texts to a number of bytes, never splitting a character.
std::string truncated(const std::optional<std::string>& text, size_t bytes)
{
    if (!text)
        return {};
    if (text->size() <= bytes)
        return *text;
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>((*text)[end]) & 0xC0) == 0x80)
        --end;
    return text->substr(0, end);
}

PlValue textOrNull(const std::string& text)
{
    return text.empty() ? PlValue() : PlValue::fromText(text);
}

void changeInfo(NativeCall& call, const std::function<void(std::string&, std::string&, std::string&)>& change)
{
    NativeContext& context = call.context();
    ApplicationInfo& own = context.sessionState<ApplicationInfo>();
    if (Session* session = context.session()) {
        session->instance().sessionRegistry().update(session->sid(), [&](LiveSession& live) {
            change(live.module, live.action, live.clientInfo);
            own = ApplicationInfo{live.module, live.action, live.clientInfo};
        });
        return;
    }
    change(own.module, own.action, own.clientInfo);
}

ApplicationInfo readInfo(NativeCall& call)
{
    NativeContext& context = call.context();
    if (Session* session = context.session())
        if (auto live = session->instance().sessionRegistry().find(session->sid()))
            return ApplicationInfo{live->module, live->action, live->clientInfo};
    return context.sessionState<ApplicationInfo>();
}

void registerDbmsLock(NativePackageRegistry& registry)
{
    NativePackage& p = registry.add("DBMS_LOCK");
    p.procedure("SLEEP", {in("SECONDS", NativeBase::Number)}, [](NativeCall& call) {
        auto seconds = call.number(0);
        if (!seconds)
            raiseOra(6502, "PL/SQL: numeric or value error");
        if (*seconds > 0)
            call.context().sleep(std::chrono::milliseconds(int64_t(std::llround(*seconds * 1000))));
        else
            call.context().checkCancel();
        return PlValue();
    });
}

void registerDbmsApplicationInfo(NativePackageRegistry& registry)
{
    using B = NativeBase;
    NativePackage& p = registry.add("DBMS_APPLICATION_INFO");
    p.procedure("SET_MODULE", {in("MODULE_NAME", B::Varchar2), in("ACTION_NAME", B::Varchar2)},
                [](NativeCall& call) {
                    std::string module = truncated(call.text(0), 48);
                    std::string action = truncated(call.text(1), 32);
                    changeInfo(call, [&](std::string& m, std::string& a, std::string&) {
                        m = module;
                        a = action;
                    });
                    return PlValue();
                });
    p.procedure("SET_ACTION", {in("ACTION_NAME", B::Varchar2)}, [](NativeCall& call) {
        std::string action = truncated(call.text(0), 32);
        changeInfo(call, [&](std::string&, std::string& a, std::string&) { a = action; });
        return PlValue();
    });
    p.procedure("SET_CLIENT_INFO", {in("CLIENT_INFO", B::Varchar2)}, [](NativeCall& call) {
        std::string info = truncated(call.text(0), 64);
        changeInfo(call, [&](std::string&, std::string&, std::string& c) { c = info; });
        return PlValue();
    });
    p.procedure("READ_MODULE", {out("MODULE_NAME", B::Varchar2), out("ACTION_NAME", B::Varchar2)},
                [](NativeCall& call) {
                    ApplicationInfo info = readInfo(call);
                    call.setOut(0, textOrNull(info.module));
                    call.setOut(1, textOrNull(info.action));
                    return PlValue();
                });
    p.procedure("READ_CLIENT_INFO", {out("CLIENT_INFO", B::Varchar2)}, [](NativeCall& call) {
        call.setOut(0, textOrNull(readInfo(call).clientInfo));
        return PlValue();
    });
}

// Schema objects COMPILE_SCHEMA recompiles, in an order that compiles what
// others depend on first.
constexpr const char* kCompilable = R"(
SELECT OBJECT_NAME, OBJECT_TYPE FROM ALL_OBJECTS
WHERE OWNER = :SCHEMA AND OBJECT_TYPE IN ('PACKAGE', 'PACKAGE BODY', 'PROCEDURE', 'FUNCTION', 'TRIGGER', 'VIEW')
  AND (:ALL_OBJECTS = 1 OR STATUS <> 'VALID')
ORDER BY DECODE(OBJECT_TYPE, 'VIEW', 1, 'PACKAGE', 2, 'FUNCTION', 3, 'PROCEDURE', 4, 'PACKAGE BODY', 5, 6),
  OBJECT_NAME)";

std::string quotedName(const std::string& name)
{
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

void registerDbmsUtility(NativePackageRegistry& registry)
{
    using B = NativeBase;
    NativePackage& p = registry.add("DBMS_UTILITY");
    p.function("FORMAT_ERROR_STACK", {}, B::Varchar2, [](NativeCall& call) {
        const PlException* e = call.context().handledException();
        if (!e)
            return PlValue();
        return PlValue::fromText(e->message + "\n");
    });
    p.function("FORMAT_ERROR_BACKTRACE", {}, B::Varchar2, [](NativeCall& call) {
        const PlException* e = call.context().handledException();
        if (!e || e->stack.empty())
            return PlValue();
        std::string text;
        for (const auto& line : e->stack)
            text += line + "\n";
        return PlValue::fromText(text);
    });
    p.function("FORMAT_CALL_STACK", {}, B::Varchar2, [](NativeCall&) {
        return PlValue::fromText("----- PL/SQL Call Stack -----\n"
                                 "  object      line  object\n"
                                 "  handle    number  name\n");
    });
    p.function("GET_TIME", {}, B::Integer, [](NativeCall&) {
        // Hundredths of a second from an arbitrary start; callers only subtract.
        auto since = std::chrono::steady_clock::now().time_since_epoch();
        int64_t hundredths = std::chrono::duration_cast<std::chrono::milliseconds>(since).count() / 10;
        return PlValue::fromInteger(hundredths % 2147483647);
    });
    p.procedure(
        "COMPILE_SCHEMA",
        {in("SCHEMA", B::Varchar2), inDefault("COMPILE_ALL", B::Boolean, PlValue::fromBoolean(true)),
         inDefault("REUSE_SETTINGS", B::Boolean, PlValue::fromBoolean(false))},
        [](NativeCall& call) {
            PlsqlHost& host = call.context().host();
            std::string schema = call.text(0).value_or("");
            auto exists = host.query("SELECT 1 FROM ALL_USERS WHERE USERNAME = :S",
                                     {NamedValue{"S", PlValue::fromText(schema)}});
            std::vector<PlValue> row;
            if (schema.empty() || !exists->next(row))
                raiseOra(20000, "You have insufficient privileges for an object in this schema.");
            auto objects = host.query(
                kCompilable,
                {NamedValue{"SCHEMA", PlValue::fromText(schema)},
                 NamedValue{"ALL_OBJECTS", PlValue::fromInteger(call.boolean(1).value_or(true) ? 1 : 0)}});
            std::vector<std::pair<std::string, std::string>> list;
            while (objects->next(row))
                list.emplace_back(toText(row[0]).value_or(""), toText(row[1]).value_or(""));
            for (const auto& [name, type] : list) {
                call.context().checkCancel();
                std::string target = quotedName(schema) + "." + quotedName(name);
                std::string sql = type == "PACKAGE BODY" ? "ALTER PACKAGE " + target + " COMPILE BODY"
                                  : type == "PACKAGE"    ? "ALTER PACKAGE " + target + " COMPILE"
                                                         : "ALTER " + type + " " + target + " COMPILE";
                // Oracle goes on past units that stay invalid: their errors are in ALL_ERRORS.
                try {
                    host.execute(sql, {});
                } catch (const OraError& error) {
                    if (error.code() == 1013)
                        throw;
                }
            }
            return PlValue();
        });
}

} // namespace

void registerSessionPackages(NativePackageRegistry& registry)
{
    registerDbmsLock(registry);
    registerDbmsApplicationInfo(registry);
    registerDbmsUtility(registry);
}

} // namespace vesk::emu::plsql
