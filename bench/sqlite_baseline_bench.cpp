#include <benchmark/benchmark.h>
#include <sqlite3.h>

// The raw SQLite figure every engine benchmark is compared against.
static void BM_RawSqlitePointSelect(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "create table t(id integer primary key, v text)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "insert into t values(1,'a')", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "select v from t where id = ?", -1, &stmt, nullptr);
    for (auto _ : state) {
        sqlite3_bind_int(stmt, 1, 1);
        sqlite3_step(stmt);
        benchmark::DoNotOptimize(sqlite3_column_text(stmt, 0));
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}
BENCHMARK(BM_RawSqlitePointSelect);

BENCHMARK_MAIN();
