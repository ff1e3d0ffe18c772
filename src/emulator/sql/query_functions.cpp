// Functions the translator emits for ROWNUM filters and Oracle's statistical
// aggregates (registered by registerRowidFunctions, declared in sql/rowid.h).

#include "emulator/sql/rowid.h"

#include <cmath>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <unordered_map>

namespace vesk::emu {
namespace {

// ------------------------------------------------------------ ROWNUM filters
// A ROWNUM condition is decided row by row: a row gets the number after the
// last one accepted, and only an accepted row moves the count on. The count of
// one execution of a statement belongs to the call site of ora_rownum_take (its
// auxiliary data, which SQLite drops when the statement is reset); the
// ora_rownum_peek call sites of the same condition find it by its token.
struct RownumCounters;

struct RownumCounter
{
    int64_t accepted = 0;
    std::shared_ptr<RownumCounters> owner;
    std::string token;
};

struct RownumCounters
{
    std::unordered_map<std::string, RownumCounter*> active;
};

void dropCounter(void* p)
{
    auto* counter = static_cast<RownumCounter*>(p);
    auto it = counter->owner->active.find(counter->token);
    if (it != counter->owner->active.end() && it->second == counter)
        counter->owner->active.erase(it);
    delete counter;
}

RownumCounters& countersOf(sqlite3_context* ctx)
{
    return **static_cast<std::shared_ptr<RownumCounters>*>(sqlite3_user_data(ctx));
}

std::string tokenOf(sqlite3_value* value)
{
    const unsigned char* text = sqlite3_value_text(value);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

// ora_rownum_peek(token): the number the row at hand would get.
void rownumPeek(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    RownumCounters& counters = countersOf(ctx);
    auto it = counters.active.find(tokenOf(argv[0]));
    // No counter yet: the first row of this execution.
    sqlite3_result_int64(ctx, (it == counters.active.end() ? 0 : it->second->accepted) + 1);
}

// ora_rownum_take(token, accepted, ...): counts the row when accepted is true and
// returns it. The further arguments only name every source of the block, so that
// SQLite evaluates the call once per joined row.
void rownumTake(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* counter = static_cast<RownumCounter*>(sqlite3_get_auxdata(ctx, 0));
    if (!counter) {
        auto* fresh = new RownumCounter;
        fresh->owner = *static_cast<std::shared_ptr<RownumCounters>*>(sqlite3_user_data(ctx));
        fresh->token = tokenOf(argv[0]);
        fresh->owner->active[fresh->token] = fresh;
        sqlite3_set_auxdata(ctx, 0, fresh, dropCounter);
        counter = static_cast<RownumCounter*>(sqlite3_get_auxdata(ctx, 0));
        if (!counter) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
    }
    const bool accepted = sqlite3_value_type(argv[1]) != SQLITE_NULL && sqlite3_value_double(argv[1]) != 0.0;
    if (accepted)
        ++counter->accepted;
    sqlite3_result_int(ctx, accepted ? 1 : 0);
}

void dropCountersHandle(void* p)
{
    delete static_cast<std::shared_ptr<RownumCounters>*>(p);
}

// ------------------------------------------------------------ statistics
// Welford's running mean and sum of squared deviations.
struct Moments
{
    int64_t count = 0;
    double mean = 0;
    double m2 = 0;
};

void momentsStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    auto* m = static_cast<Moments*>(sqlite3_aggregate_context(ctx, sizeof(Moments)));
    if (!m)
        return;
    const double x = sqlite3_value_double(argv[0]);
    ++m->count;
    const double delta = x - m->mean;
    m->mean += delta / static_cast<double>(m->count);
    m->m2 += delta * (x - m->mean);
}

enum class Statistic
{
    Variance,   // VARIANCE: sample variance, 0 for one row
    StdDev,     // STDDEV: its square root
    VarSamp,    // VAR_SAMP: NULL for one row
    StdDevSamp, // STDDEV_SAMP
    VarPop,     // VAR_POP
    StdDevPop   // STDDEV_POP
};

void momentsFinal(sqlite3_context* ctx)
{
    auto* m = static_cast<Moments*>(sqlite3_aggregate_context(ctx, 0));
    const auto which = static_cast<Statistic>(reinterpret_cast<intptr_t>(sqlite3_user_data(ctx)));
    if (!m || m->count == 0) {
        sqlite3_result_null(ctx);
        return;
    }
    double variance = 0;
    switch (which) {
    case Statistic::Variance:
    case Statistic::StdDev:
        variance = m->count == 1 ? 0.0 : m->m2 / static_cast<double>(m->count - 1);
        break;
    case Statistic::VarSamp:
    case Statistic::StdDevSamp:
        if (m->count == 1) {
            sqlite3_result_null(ctx);
            return;
        }
        variance = m->m2 / static_cast<double>(m->count - 1);
        break;
    case Statistic::VarPop:
    case Statistic::StdDevPop:
        variance = m->m2 / static_cast<double>(m->count);
        break;
    }
    if (variance < 0)
        variance = 0; // rounding of a constant column
    const bool root =
        which == Statistic::StdDev || which == Statistic::StdDevSamp || which == Statistic::StdDevPop;
    const double value = root ? std::sqrt(variance) : variance;
    // 15 significant digits, whole values as INTEGER (as the ora_* functions give them).
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    const double rounded = std::strtod(text, nullptr);
    if (std::fabs(rounded) < 9.2e18 && rounded == std::floor(rounded))
        sqlite3_result_int64(ctx, static_cast<int64_t>(rounded));
    else
        sqlite3_result_double(ctx, rounded);
}

} // namespace

void registerQueryFunctions(sqlite3* db)
{
    auto counters = std::make_shared<RownumCounters>();
    sqlite3_create_function_v2(db, "ora_rownum_peek", 1, SQLITE_UTF8,
                               new std::shared_ptr<RownumCounters>(counters), rownumPeek, nullptr, nullptr,
                               dropCountersHandle);
    sqlite3_create_function_v2(db, "ora_rownum_take", -1, SQLITE_UTF8,
                               new std::shared_ptr<RownumCounters>(counters), rownumTake, nullptr, nullptr,
                               dropCountersHandle);
    const std::pair<const char*, Statistic> statistics[] = {
        {"ora_variance", Statistic::Variance}, {"ora_stddev", Statistic::StdDev},
        {"ora_var_samp", Statistic::VarSamp},  {"ora_stddev_samp", Statistic::StdDevSamp},
        {"ora_var_pop", Statistic::VarPop},    {"ora_stddev_pop", Statistic::StdDevPop},
    };
    for (const auto& [name, which] : statistics)
        sqlite3_create_function(db, name, 1, SQLITE_UTF8,
                                reinterpret_cast<void*>(static_cast<intptr_t>(which)), nullptr, momentsStep,
                                momentsFinal);
}

} // namespace vesk::emu
