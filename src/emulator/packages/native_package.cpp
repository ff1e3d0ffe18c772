/*
 * Holds the runtime side of the C++ built-in packages: a registry built once per process by
 * registerBuiltinPackages, per-package maps of overloads, constants, types and exceptions, typed
 * readers of call arguments, and the context that gives a body its host, session and shared
 * services. SQL calls go through callNativeFunction, which finds the package, picks the first
 * function overload whose IN parameters fit the positional arguments, and runs its body in a fresh
 * NativeContext. Hosts without an engine session fall back to one static services set, sid 1, user
 * id 0 and the host's current schema. mayExecuteBuiltin checks EXECUTE rights against SYS
 * dictionary tables through the session's SQLite connection.
 */
#include "emulator/packages/native_package.h"

#include "emulator/catalog/catalog_schema.h"
#include "emulator/ora_error.h"
#include "emulator/plsql/plsql_session_state.h"
#include "emulator/session.h"
#include "emulator/sqlite_util.h"

#include <cmath>
#include <mutex>
#include <thread>

namespace vesk::emu::plsql {

namespace {

// Hosts without an engine session (the interpreter's own tests) share one set.
InstanceServices& detachedServices()
{
    // Function-local static: created on first use and shared by every session-less host in the
    // process.
    static InstanceServices services;
    return services;
}

} // namespace

NativeContext::NativeContext(PlsqlHost& host) : host_(host), session_(host.engineSession()) {}

InstanceServices& NativeContext::services() const
{
    return session_ ? session_->instance().services() : detachedServices();
}

InstanceServices& NativeContext::sessionNatives() const
{
    // Per-session native state kept in the host's PL/SQL state, which is where sessionState<T>
    // finds its objects.
    return host_.plsqlState().natives;
}

bool NativeContext::cancelRequested() const
{
    if (session_)
        return session_->cancelRequested();
    // Without a session, the host's checkCancel is the only signal. Any exception it throws is
    // read as a cancel.
    try {
        host_.checkCancel();
    } catch (...) {
        return true;
    }
    return false;
}

int64_t NativeContext::sid() const
{
    return session_ ? session_->sid() : 1;
}

int64_t NativeContext::userId() const
{
    return session_ ? session_->userId() : 0;
}

std::string NativeContext::userName() const
{
    return session_ ? session_->userName() : host_.currentSchema();
}

void NativeContext::sleep(std::chrono::steady_clock::duration duration) const
{
    // Sleeps in slices of at most kCancelSlice, checking for a cancel before each slice. A 25 ms
    // sleep, for example, runs as 10 + 10 + 5 ms.
    auto deadline = std::chrono::steady_clock::now() + duration;
    for (;;) {
        checkCancel();
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return;
        auto left = deadline - now;
        std::this_thread::sleep_for(left < kCancelSlice ? left : kCancelSlice);
    }
}

std::optional<std::string> NativeCall::text(size_t i) const
{
    return toText(value(i));
}

std::optional<double> NativeCall::number(size_t i) const
{
    const PlValue& v = value(i);
    if (v.isNull())
        return std::nullopt;
    if (v.kind == PlValue::Kind::Number)
        return v.asDouble();
    // Text is converted with parseNumber. Unparsable text and any other non-null kind raise
    // ORA-06502.
    if (v.kind == PlValue::Kind::Text)
        if (auto parsed = parseNumber(v.text))
            return parsed->asDouble();
    throw makeException(6502, "PL/SQL: numeric or value error: character to number conversion error");
}

std::optional<int64_t> NativeCall::integer(size_t i) const
{
    auto n = number(i);
    if (!n)
        return std::nullopt;
    // Rounds half away from zero: 2.5 binds as 3 and -2.5 as -3.
    return int64_t(std::llround(*n));
}

std::optional<bool> NativeCall::boolean(size_t i) const
{
    const PlValue& v = value(i);
    if (v.isNull())
        return std::nullopt;
    // Non-boolean values count as TRUE when their numeric value is nonzero.
    return v.kind == PlValue::Kind::Boolean ? v.boolean : v.asDouble() != 0;
}

NativeSubprogram& NativePackage::procedure(std::string name, std::vector<NativeParam> params, NativeBody body)
{
    // Overloads of one name collect in registration order, which is the order callNativeFunction
    // tries them.
    auto& list = routines_[name];
    list.push_back(NativeSubprogram{std::move(name), std::move(params), std::nullopt, std::move(body)});
    return list.back();
}

NativeSubprogram& NativePackage::function(std::string name, std::vector<NativeParam> params,
                                          NativeBase returns, NativeBody body)
{
    auto& list = routines_[name];
    list.push_back(NativeSubprogram{std::move(name), std::move(params), returns, std::move(body)});
    return list.back();
}

void NativePackage::constant(std::string name, PlValue value)
{
    // Registering a name again replaces the earlier constant. The same holds for types and
    // exceptions.
    constants_[std::move(name)] = std::move(value);
}

void NativePackage::type(std::string name, TypeP type)
{
    types_[std::move(name)] = std::move(type);
}

void NativePackage::exception(std::string name, int code, std::string message)
{
    exceptions_[std::move(name)] = NativeException{code, std::move(message)};
}

const std::vector<NativeSubprogram>* NativePackage::routines(std::string_view name) const
{
    auto it = routines_.find(name);
    return it == routines_.end() ? nullptr : &it->second;
}

const PlValue* NativePackage::findConstant(std::string_view name) const
{
    auto it = constants_.find(name);
    return it == constants_.end() ? nullptr : &it->second;
}

TypeP NativePackage::findType(std::string_view name) const
{
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : it->second;
}

const NativeException* NativePackage::findException(std::string_view name) const
{
    auto it = exceptions_.find(name);
    return it == exceptions_.end() ? nullptr : &it->second;
}

bool NativePackage::declares(std::string_view name) const
{
    // True for a routine, constant, type or exception of that name.
    return routines(name) || findConstant(name) || findType(name) || findException(name);
}

const NativePackageRegistry& NativePackageRegistry::builtin()
{
    // The registry is built once, on first use, through a function-local static, which the
    // language initialises only once even with concurrent callers.
    static const NativePackageRegistry registry = [] {
        NativePackageRegistry r;
        registerBuiltinPackages(r);
        return r;
    }();
    return registry;
}

NativePackage& NativePackageRegistry::add(std::string name)
{
    // Adding an existing name returns the same package, so registrations under one name merge.
    auto& slot = packages_[name];
    if (!slot)
        slot = std::make_unique<NativePackage>(std::move(name));
    return *slot;
}

const NativePackage* NativePackageRegistry::find(std::string_view name) const
{
    auto it = packages_.find(name);
    return it == packages_.end() ? nullptr : it->second.get();
}

std::vector<std::string> NativePackageRegistry::names() const
{
    std::vector<std::string> out;
    for (const auto& [name, package] : packages_)
        out.push_back(name);
    return out;
}

const NativePackage* nativePackageOf(const std::vector<std::string>& qualifier)
{
    // ["SYS","DBMS_SQL"] and ["DBMS_SQL"] both find DBMS_SQL. ["X","Y"] and longer qualifiers give
    // null.
    size_t at = qualifier.size() == 2 && qualifier[0] == "SYS" ? 1 : 0;
    if (qualifier.size() != at + 1)
        return nullptr;
    return NativePackageRegistry::builtin().find(qualifier[at]);
}

const NativeException* nativeException(std::string_view dottedName)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = dottedName.find('.', start);
        // Splits on every dot. "SYS.UTL_FILE.INVALID_PATH" becomes three parts: the last is the
        // exception and the rest is the package qualifier.
        parts.emplace_back(dottedName.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (parts.size() < 2)
        return nullptr;
    std::string name = parts.back();
    parts.pop_back();
    const NativePackage* package = nativePackageOf(parts);
    return package ? package->findException(name) : nullptr;
}

PlException raised(const NativeException& exception)
{
    return makeException(exception.code, exception.message);
}

std::optional<PlValue> callNativeFunction(PlsqlHost& host, const std::string& package,
                                          const std::string& name, const std::vector<PlValue>& args)
{
    const NativePackage* native = NativePackageRegistry::builtin().find(package);
    if (!native)
        return std::nullopt;
    // A constant answers only a call without arguments. With arguments the lookup falls through to
    // the routines.
    if (const PlValue* constant = native->findConstant(name); constant && args.empty())
        return *constant;
    const auto* routines = native->routines(name);
    if (!routines)
        throw CompileError{0, 0, "PLS-00302: component '" + name + "' must be declared", true};
    for (const auto& sub : *routines) {
        // Procedures and overloads with fewer parameters than arguments are skipped.
        if (!sub.isFunction() || args.size() > sub.params.size())
            continue;
        bool fits = true;
        std::vector<NativeArg> bound(sub.params.size());
        for (size_t i = 0; i < sub.params.size() && fits; ++i) {
            const NativeParam& param = sub.params[i];
            // Any OUT or IN OUT parameter rules out the overload, since SQL has nowhere to write
            // it back.
            if (param.mode != ParamMode::In) {
                fits = false;
            } else if (i < args.size()) {
                bound[i].value = args[i];
                bound[i].supplied = true;
            } else if (param.defaultValue) {
                // For example, EXECUTE_AND_FETCH(c) from SQL binds EXACT to its default FALSE with
                // `supplied` left false.
                bound[i].value = *param.defaultValue;
            } else {
                fits = false;
            }
        }
        if (!fits)
            continue;
        // Each call gets its own context, so no handled exception is visible to the body.
        NativeContext context(host);
        NativeCall call(context, sub, std::move(bound));
        return sub.body(call);
    }
    // Reached when no overload fits, including when every overload is a procedure.
    throw CompileError{0, 0, "PLS-00306: wrong number or types of arguments in call to '" + name + "'", true};
}

bool mayExecuteBuiltin(PlsqlHost& host, const std::string& package)
{
    Session* session = host.engineSession();
    // No engine session, SYS itself or SYSDBA: always allowed.
    if (!session || session->userId() == catalog::sysUserId || session->isSysDba())
        return true;
    sqlite3* db = session->connection();
    SqliteStatement object(
        db, R"(SELECT "OBJ#" FROM "SYS.OBJ$" WHERE "OWNER#" = 0 AND NAME = ?1 AND "TYPE#" = 9)");
    object.bind(1, package);
    // A package the dictionary does not list yet is open to all, as its grant would be.
    if (!object.step())
        return true;
    // EXECUTE on the package, granted to any grantee listed in SYS.ORA$GRANTEES.
    SqliteStatement granted(db, R"(SELECT 1 FROM "SYS.OBJAUTH$" WHERE "OBJ#" = ?1 AND PRIVILEGE = 'EXECUTE'
                                   AND "GRANTEE#" IN (SELECT "GRANTEE#" FROM "SYS.ORA$GRANTEES"))");
    granted.bind(1, object.integer(0));
    // The object grant is checked first; the system privilege is consulted only when no grant row
    // exists.
    return granted.step() || session->hasSystemPrivilege("EXECUTE ANY PROCEDURE");
}

void raiseOra(int code, const std::string& text)
{
    throw makeException(code, text);
}

} // namespace vesk::emu::plsql
