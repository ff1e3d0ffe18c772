// Calls of the built-in packages written in C++ (packages/native_package.h):
// binding positional and named arguments to the registered signatures,
// choosing among overloads, and writing OUT arguments back.
#include "emulator/packages/native_package.h"
#include "emulator/plsql/plsql_interpreter.h"

#include <limits>

namespace vesk::emu::plsql {

namespace {

using B = TypeInfo::Base;

enum class Family
{
    Unknown,
    Number,
    Text,
    Date,
    Boolean,
    Record,
    Table,
    Cursor,
};

Family familyOf(B base)
{
    switch (base) {
    case B::Number:
    case B::Integer:
        return Family::Number;
    case B::Varchar2:
    case B::Char:
        return Family::Text;
    case B::Date:
        return Family::Date;
    case B::Boolean:
        return Family::Boolean;
    case B::Record:
        return Family::Record;
    case B::Table:
        return Family::Table;
    case B::RefCursor:
        return Family::Cursor;
    default:
        return Family::Unknown;
    }
}

Family familyOf(const PlValue& value)
{
    switch (value.kind) {
    case PlValue::Kind::Number:
        return Family::Number;
    case PlValue::Kind::Text:
        return Family::Text;
    case PlValue::Kind::Date:
        return Family::Date;
    case PlValue::Kind::Boolean:
        return Family::Boolean;
    case PlValue::Kind::Record:
        return Family::Record;
    case PlValue::Kind::Table:
        return Family::Table;
    case PlValue::Kind::Cursor:
        return Family::Cursor;
    default:
        return Family::Unknown;
    }
}

constexpr int kNoMatch = std::numeric_limits<int>::min() / 4;

// How well an actual argument fits a parameter: 2 exactly, 1 when either side
// is open, 0 by implicit conversion among NUMBER, text and DATE, kNoMatch otherwise.
int fit(Family param, Family actual)
{
    if (param == Family::Unknown || actual == Family::Unknown)
        return 1;
    if (param == actual)
        return 2;
    auto scalar = [](Family f) { return f == Family::Number || f == Family::Text || f == Family::Date; };
    return scalar(param) && scalar(actual) ? 0 : kNoMatch;
}

bool isScalar(B base)
{
    return base == B::Number || base == B::Integer || base == B::Varchar2 || base == B::Char ||
           base == B::Date || base == B::Boolean;
}

} // namespace

bool Interpreter::callPackage(const std::string& package, const NamePart& member, Scope& scope,
                              PlValue* result)
{
    const NativePackage* pkg = NativePackageRegistry::builtin().find(package);
    if (!pkg || findVariable(package, scope))
        return false;
    const std::string& m = member.name;
    if (const PlValue* constant = pkg->findConstant(m)) {
        if (!result || member.hasArgs)
            throw CompileError{member.line, member.column,
                               "PLS-00221: '" + m + "' is not a procedure or is undefined", true};
        *result = *constant;
        return true;
    }
    const auto* routines = pkg->routines(m);
    if (!routines)
        throw CompileError{member.line, member.column, "PLS-00302: component '" + m + "' must be declared",
                           true};

    // Each actual is evaluated once, whichever overload wins.
    std::map<const Expr*, PlValue> values;
    std::map<const Expr*, TypeP> declared;
    auto valueOf = [&](const Expr* e) -> const PlValue& {
        auto it = values.find(e);
        if (it == values.end())
            it = values.emplace(e, eval(*e, scope)).first;
        return it->second;
    };
    auto declaredOf = [&](const Expr* e) -> TypeP {
        auto it = declared.find(e);
        if (it == declared.end())
            it = declared.emplace(e, target(*e, scope).type).first;
        return it->second;
    };

    const NativeSubprogram* chosen = nullptr;
    std::vector<const Expr*> chosenActual;
    int bestScore = kNoMatch;
    bool kindMismatch = false;
    for (const auto& sub : *routines) {
        if (bool(result) != sub.isFunction()) {
            kindMismatch = true;
            continue;
        }
        std::vector<const Expr*> actual(sub.params.size(), nullptr);
        bool bound = true;
        size_t positional = 0;
        for (const auto& arg : member.args) {
            if (arg.name.empty()) {
                if (positional >= sub.params.size()) {
                    bound = false;
                    break;
                }
                actual[positional++] = arg.value.get();
                continue;
            }
            bool found = false;
            for (size_t i = 0; i < sub.params.size(); ++i)
                if (sub.params[i].name == arg.name && !actual[i]) {
                    actual[i] = arg.value.get();
                    found = true;
                }
            if (!found) {
                bound = false;
                break;
            }
        }
        for (size_t i = 0; bound && i < sub.params.size(); ++i)
            if (!actual[i] && !sub.params[i].defaultValue)
                bound = false;
        if (!bound)
            continue;
        int score = 0;
        for (size_t i = 0; i < sub.params.size() && score > kNoMatch; ++i) {
            if (!actual[i])
                continue;
            const NativeParam& param = sub.params[i];
            Family actualFamily = Family::Unknown;
            if (param.mode == ParamMode::In) {
                actualFamily = familyOf(valueOf(actual[i]));
            } else {
                if (actual[i]->kind != ExprKind::Name && actual[i]->kind != ExprKind::Bind)
                    throw CompileError{actual[i]->line, actual[i]->column,
                                       "PLS-00363: expression cannot be used as an assignment target", true};
                if (TypeP type = declaredOf(actual[i]))
                    actualFamily = familyOf(type->base);
                else if (param.mode == ParamMode::InOut)
                    actualFamily = familyOf(valueOf(actual[i]));
            }
            score += fit(familyOf(param.type), actualFamily);
        }
        if (score > bestScore) {
            bestScore = score;
            chosen = &sub;
            chosenActual = actual;
        }
    }
    if (!chosen) {
        if (kindMismatch && result)
            throw CompileError{member.line, member.column,
                               "PLS-00222: no function with name '" + m + "' exists in this scope", true};
        if (kindMismatch && !result)
            throw CompileError{member.line, member.column,
                               "PLS-00221: '" + m + "' is not a procedure or is undefined", true};
        throw CompileError{member.line, member.column,
                           "PLS-00306: wrong number or types of arguments in call to '" + m + "'", true};
    }

    std::vector<NativeArg> args(chosen->params.size());
    for (size_t i = 0; i < chosen->params.size(); ++i) {
        const NativeParam& param = chosen->params[i];
        NativeArg& arg = args[i];
        const Expr* actual = chosenActual[i];
        if (!actual) {
            arg.value = *param.defaultValue;
            continue;
        }
        arg.supplied = true;
        if (param.mode != ParamMode::In)
            arg.declared = declaredOf(actual);
        if (param.mode == ParamMode::Out)
            continue;
        const PlValue& given = valueOf(actual);
        arg.value = isScalar(param.type) ? coerce(given, *scalarType(param.type)) : copyOf(given);
    }
    NativeContext context(host_);
    if (!handling_.empty())
        context.setHandledException(&handling_.back());
    NativeCall call(context, *chosen, std::move(args));
    PlValue value = chosen->body(call);
    for (size_t i = 0; i < chosen->params.size(); ++i)
        if (chosen->params[i].mode != ParamMode::In && chosenActual[i])
            assign(*chosenActual[i], call.arg(i).value, scope);
    if (result)
        *result = isScalar(*chosen->returns) ? coerce(value, *scalarType(*chosen->returns)) : value;
    return true;
}

} // namespace vesk::emu::plsql
