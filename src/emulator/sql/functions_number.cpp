// Numeric functions, and ROUND/TRUNC which Oracle also has for dates.

#include "emulator/ora_error.h"
#include "emulator/sql/function_support.h"
#include "emulator/values/oracle_date.h"

#include <cmath>

namespace vesk::emu::functions {

namespace {

double normalized(const Call& call, int i)
{
    return normalizeReal(call.real(i)).asDouble();
}

void absolute(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    SqlNumber n = call.number(0);
    if (n.isInteger && n.integer != INT64_MIN)
        return call.setInteger(n.integer < 0 ? -n.integer : n.integer);
    call.setReal(std::fabs(n.asDouble()));
}

void ceiling(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    SqlNumber n = call.number(0);
    if (n.isInteger)
        return call.setNumber(n);
    call.setReal(std::ceil(normalized(call, 0)));
}

void floorOf(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    SqlNumber n = call.number(0);
    if (n.isInteger)
        return call.setNumber(n);
    call.setReal(std::floor(normalized(call, 0)));
}

void sign(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    double value = normalized(call, 0);
    call.setInteger(value > 0 ? 1 : value < 0 ? -1 : 0);
}

void modulo(const Call& call)
{
    if (call.anyNull())
        return call.setNull();
    SqlNumber a = call.number(0);
    SqlNumber b = call.number(1);
    if (b.asDouble() == 0)
        return call.setNumber(a);
    if (a.isInteger && b.isInteger)
        return call.setInteger(b.integer == -1 ? 0 : a.integer % b.integer);
    double x = normalizeReal(a.asDouble()).asDouble();
    double y = normalizeReal(b.asDouble()).asDouble();
    double quotient = normalizeReal(x / y).asDouble();
    call.setReal(x - y * std::trunc(quotient));
}

void power(const Call& call)
{
    if (call.anyNull())
        return call.setNull();
    SqlNumber base = call.number(0);
    SqlNumber exponent = call.number(1);
    double x = base.asDouble();
    double y = normalizeReal(exponent.asDouble()).asDouble();
    if (x < 0 && y != std::trunc(y))
        throwOutOfRange(call.textOf(0));
    if (x == 0 && y < 0)
        throw oraError(1476, "divisor is equal to zero");
    if (base.isInteger && exponent.isInteger && exponent.integer >= 0) {
        if (base.integer == 0 || base.integer == 1)
            return call.setInteger(exponent.integer == 0 ? 1 : base.integer);
        if (base.integer == -1)
            return call.setInteger(exponent.integer % 2 ? -1 : 1);
        // Any other base overflows 64 bits within 63 steps.
        int64_t result = 1;
        bool overflow = false;
        for (int64_t k = 0; k < exponent.integer && !overflow; ++k)
            overflow = __builtin_mul_overflow(result, base.integer, &result);
        if (!overflow)
            return call.setInteger(result);
    }
    double result = std::pow(x, y);
    if (!std::isfinite(result))
        throw oraError(1426, "numeric overflow");
    call.setReal(result);
}

void squareRoot(const Call& call)
{
    if (call.isNull(0))
        return call.setNull();
    double value = normalized(call, 0);
    if (value < 0)
        throwOutOfRange(call.textOf(0));
    call.setReal(std::sqrt(value));
}

int places(const Call& call)
{
    if (call.count() < 2)
        return 0;
    int64_t value = call.integer(1);
    return int(std::clamp<int64_t>(value, -200, 200));
}

void roundNumber(const Call& call)
{
    if (call.anyNull())
        return call.setNull();
    call.setDecimal(roundDecimal(call.decimal(0), places(call)));
}

void truncNumber(const Call& call)
{
    if (call.anyNull())
        return call.setNull();
    call.setDecimal(truncDecimal(call.decimal(0), places(call)));
}

std::string_view dateModel(const Call& call)
{
    return call.count() > 1 ? call.text(1) : std::string_view("DD");
}

void roundDateOf(const Call& call)
{
    if (call.anyNull())
        return call.setNull();
    call.setDate(roundDate(call.date(0), dateModel(call)));
}

void truncDateOf(const Call& call)
{
    if (call.anyNull())
        return call.setNull();
    call.setDate(truncDate(call.date(0), dateModel(call)));
}

void roundAny(const Call& call)
{
    if (call.isDate(0))
        return roundDateOf(call);
    roundNumber(call);
}

void truncAny(const Call& call)
{
    if (call.isDate(0))
        return truncDateOf(call);
    truncNumber(call);
}

} // namespace

void registerNumberFunctions(sqlite3* db, const std::shared_ptr<Shared>& shared)
{
    define(db, shared, "ora_abs", 1, absolute, Pure);
    define(db, shared, "ora_ceil", 1, ceiling, Pure);
    define(db, shared, "ora_floor", 1, floorOf, Pure);
    define(db, shared, "ora_sign", 1, sign, Pure);
    define(db, shared, "ora_mod", 2, modulo, Pure);
    define(db, shared, "ora_power", 2, power, Pure);
    define(db, shared, "ora_sqrt", 1, squareRoot, Pure);
    for (int argc = 1; argc <= 2; ++argc) {
        define(db, shared, "ora_round", argc, roundAny, Session);
        define(db, shared, "ora_trunc", argc, truncAny, Session);
        define(db, shared, "ora_round_number", argc, roundNumber, Pure);
        define(db, shared, "ora_trunc_number", argc, truncNumber, Pure);
        define(db, shared, "ora_round_date", argc, roundDateOf, Session);
        define(db, shared, "ora_trunc_date", argc, truncDateOf, Session);
    }
}

} // namespace vesk::emu::functions
