#pragma once

// Built-in packages written in C++ (DBMS_OUTPUT, DBMS_PIPE, UTL_FILE, ...).
//
// A package registers its procedures and functions under their Oracle names
// with Oracle's signatures: parameter names, modes, types and defaults, and
// overloads (told apart by the number of arguments, the names used and the
// types of the values). The interpreter binds a call's positional and named
// (=>) arguments to the parameters, converts IN values to the declared types,
// runs the body, and writes OUT and IN OUT values back when the body returns
// (as Oracle copies them back only on success). Constants (DBMS_SQL.NATIVE),
// types (UTL_FILE.FILE_TYPE) and exceptions (UTL_FILE.INVALID_PATH) are
// reachable as PACKAGE.NAME, with or without the SYS prefix.
//
// Registration is explicit (registerBuiltinPackages in builtin_packages.cpp):
// a static library drops object files that nothing refers to, so packages
// cannot register themselves from static initialisers.

#include "emulator/instance_services.h"
#include "emulator/plsql/plsql_ast.h"
#include "emulator/plsql/plsql_errors.h"
#include "emulator/plsql/plsql_host.h"
#include "emulator/plsql/plsql_interpreter.h"
#include "emulator/plsql/plsql_value.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::emu {
class Session;
}

namespace vesk::emu::plsql {

using NativeBase = TypeInfo::Base;

struct NativeParam
{
    std::string name; // upper case, as callers name it with =>
    ParamMode mode = ParamMode::In;
    NativeBase type = NativeBase::Any;   // Any: the body takes what it is given
    std::optional<PlValue> defaultValue; // set: the argument may be left out
};

// What a native routine runs in: the session's PL/SQL host, the engine session
// (null for hosts without one, such as the interpreter's tests), and the
// services shared by every session of the instance.
class NativeContext
{
public:
    explicit NativeContext(PlsqlHost& host);

    PlsqlHost& host() const { return host_; }
    // The engine session behind the host; nullptr when there is none.
    Session* session() const { return session_; }
    // The instance's shared services; a process-wide set for hosts without a session.
    InstanceServices& services() const;
    // What the package keeps for this session, default-constructed on first use.
    template <class T> T& sessionState() const { return sessionNatives().get<T>(); }
    // Throws ORA-01013 when the running call was cancelled.
    void checkCancel() const { host_.checkCancel(); }

    // Session identity for the packages that need it (pipes, UNIQUE_SESSION_NAME).
    int64_t sid() const;
    int64_t userId() const;
    std::string userName() const;

    // Sleeps up to `duration`, looking for a cancel every kCancelSlice: a
    // cancel ends the sleep promptly with ORA-01013.
    void sleep(std::chrono::steady_clock::duration duration) const;
    static constexpr std::chrono::milliseconds kCancelSlice{10};

    // True when the running call was cancelled (for waits that end with a return code).
    bool cancelRequested() const;

    // The exception whose handler runs the call (DBMS_UTILITY.FORMAT_ERROR_STACK); null outside handlers.
    const PlException* handledException() const { return handled_; }
    void setHandledException(const PlException* handled) { handled_ = handled; }

private:
    InstanceServices& sessionNatives() const;

    PlsqlHost& host_;
    Session* session_;
    const PlException* handled_ = nullptr;
};

// One argument as the body sees it.
struct NativeArg
{
    PlValue value;         // IN and IN OUT: the value passed (converted); OUT: what the body writes
    bool supplied = false; // false: left out (the default is in `value`)
    TypeP declared;        // the caller's variable for OUT and IN OUT (null for host binds)
};

struct NativeSubprogram;

// One call of a native routine.
class NativeCall
{
public:
    NativeCall(NativeContext& context, const NativeSubprogram& sub, std::vector<NativeArg> args)
        : context_(context), sub_(sub), args_(std::move(args))
    {
    }

    NativeContext& context() const { return context_; }
    const NativeSubprogram& subprogram() const { return sub_; }
    size_t size() const { return args_.size(); }
    NativeArg& arg(size_t i) { return args_.at(i); }
    const PlValue& value(size_t i) const { return args_.at(i).value; }
    // Sets an OUT or IN OUT argument.
    void setOut(size_t i, PlValue value) { args_.at(i).value = std::move(value); }

    // Typed reads of IN arguments (NULL: nullopt).
    std::optional<std::string> text(size_t i) const;
    std::optional<double> number(size_t i) const;
    std::optional<int64_t> integer(size_t i) const; // rounded as Oracle binds a number to an integer
    std::optional<bool> boolean(size_t i) const;

    std::vector<NativeArg>& args() { return args_; }

private:
    NativeContext& context_;
    const NativeSubprogram& sub_;
    std::vector<NativeArg> args_;
};

// A procedure's body returns nothing useful; a function's its result.
using NativeBody = std::function<PlValue(NativeCall&)>;

struct NativeSubprogram
{
    std::string name;
    std::vector<NativeParam> params;
    std::optional<NativeBase> returns; // set: a function
    NativeBody body;

    bool isFunction() const { return returns.has_value(); }
};

struct NativeException
{
    int code = 0;        // ORA code, as PRAGMA EXCEPTION_INIT gives it
    std::string message; // without "ORA-nnnnn: "
};

class NativePackage
{
public:
    explicit NativePackage(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }

    NativeSubprogram& procedure(std::string name, std::vector<NativeParam> params, NativeBody body);
    NativeSubprogram& function(std::string name, std::vector<NativeParam> params, NativeBase returns,
                               NativeBody body);
    void constant(std::string name, PlValue value);
    void type(std::string name, TypeP type);
    void exception(std::string name, int code, std::string message);

    // Every overload of a routine; null when the package has no such routine.
    const std::vector<NativeSubprogram>* routines(std::string_view name) const;
    const PlValue* findConstant(std::string_view name) const;
    TypeP findType(std::string_view name) const;
    const NativeException* findException(std::string_view name) const;
    // Whether the package declares the name at all (routine, constant, type or exception).
    bool declares(std::string_view name) const;

private:
    std::string name_;
    std::map<std::string, std::vector<NativeSubprogram>, std::less<>> routines_;
    std::map<std::string, PlValue, std::less<>> constants_;
    std::map<std::string, TypeP, std::less<>> types_;
    std::map<std::string, NativeException, std::less<>> exceptions_;
};

class NativePackageRegistry
{
public:
    // Every built-in package, registered once per process; SYS owns them all.
    static const NativePackageRegistry& builtin();

    NativePackage& add(std::string name);
    const NativePackage* find(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, std::unique_ptr<NativePackage>, std::less<>> packages_;
};

// Registers every built-in package (builtin_packages.cpp holds the list).
void registerBuiltinPackages(NativePackageRegistry& registry);

// Shorthands for signatures.
inline NativeParam in(std::string name, NativeBase type = NativeBase::Any)
{
    return {std::move(name), ParamMode::In, type, std::nullopt};
}
inline NativeParam inDefault(std::string name, NativeBase type, PlValue defaultValue)
{
    return {std::move(name), ParamMode::In, type, std::move(defaultValue)};
}
inline NativeParam out(std::string name, NativeBase type = NativeBase::Any)
{
    return {std::move(name), ParamMode::Out, type, std::nullopt};
}
inline NativeParam inOut(std::string name, NativeBase type = NativeBase::Any)
{
    return {std::move(name), ParamMode::InOut, type, std::nullopt};
}

// The package a type or name qualifier names: PKG or SYS.PKG; null when not built in.
const NativePackage* nativePackageOf(const std::vector<std::string>& qualifier);
// A package exception by its dotted name (PKG.NAME, SYS.PKG.NAME); null when none.
const NativeException* nativeException(std::string_view dottedName);
// The exception as a raised error, ready to throw.
PlException raised(const NativeException& exception);

// A built-in function called from SQL (ora_plsql_call of a SYS package), with
// its arguments by position; nullopt when `package` is not built in. Throws
// CompileError for an unknown member or arguments that fit no overload.
std::optional<PlValue> callNativeFunction(PlsqlHost& host, const std::string& package, const std::string& name,
                                          const std::vector<PlValue>& args);
// Whether the session may run a built-in package: SYS, EXECUTE ANY PROCEDURE,
// or EXECUTE granted to the user, PUBLIC or one of its roles (PUBLIC has it
// unless someone revoked it).
bool mayExecuteBuiltin(PlsqlHost& host, const std::string& package);

// Raises an Oracle error from a native routine: "ORA-nnnnn: text".
[[noreturn]] void raiseOra(int code, const std::string& text);

} // namespace vesk::emu::plsql
