// The engine against raw SQLite on the same file and tables: a point SELECT by
// primary key, a 100k-row scan, and 10k inserts in one transaction. The
// engine's figures include parsing (cached), binding by name, the Oracle
// coercions of written values and the conversion of fetched values.

#include "emulator/catalog/user_admin.h"
#include "emulator/cursor.h"
#include "emulator/instance.h"
#include "emulator/session.h"
#include "emulator/sql/functions.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <string>

namespace {

using namespace vesk::emu;

constexpr int scanRows = 100000;
constexpr int insertRows = 10000;

struct Fixture
{
    std::filesystem::path dir;
    std::shared_ptr<Instance> instance;
    std::unique_ptr<Session> session;
    sqlite3* raw = nullptr;

    Fixture()
    {
        char pattern[] = "/tmp/vesk_bench_XXXXXX";
        dir = mkdtemp(pattern);
        setenv("VESK_INSTANCES", dir.c_str(), 1);
        Instance::create("BENCH", "BenchSys1", "BenchSystem1");
        instance = Instance::open("BENCH");
        {
            auto admin = instance->logonLocalSysdba();
            admin->runDdl([&] {
                catalog::NewUser user;
                user.name = "TRAL";
                user.password = "BenchTral1";
                catalog::createUser(admin->connection(), user, instance->now());
                catalog::grantPrivilegeOrRole(admin->connection(), "CONNECT", "TRAL", false);
                catalog::grantPrivilegeOrRole(admin->connection(), "RESOURCE", "TRAL", false);
            });
        }
        session = instance->logon("TRAL", "BenchTral1");
        session->execute("create table t (id number primary key, v varchar2(100))");
        session->execute("create table t2 (id number primary key, v varchar2(100))");
        BindSet binds;
        for (int i = 1; i <= scanRows; ++i) {
            binds.set("ID", SqlValue::fromInteger(i));
            binds.set("V", SqlValue::fromText("value number " + std::to_string(i)));
            session->execute("insert into t values (:id, :v)", &binds);
        }
        session->commit();
        sqlite3_open_v2(instance->file().c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(raw, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    ~Fixture()
    {
        sqlite3_close_v2(raw);
        session.reset();
        instance.reset();
        std::filesystem::remove_all(dir);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_SessionPointSelect(benchmark::State& state)
{
    auto& f = fixture();
    BindSet binds;
    int64_t id = 1;
    for (auto _ : state) {
        binds.set("ID", SqlValue::fromInteger(id));
        auto cursor = f.session->execute("select v from t where id = :id", &binds);
        cursor->next();
        benchmark::DoNotOptimize(cursor->value(0).text.data());
        id = id % scanRows + 1;
    }
}
BENCHMARK(BM_SessionPointSelect);

void BM_RawPointSelect(benchmark::State& state)
{
    auto& f = fixture();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(f.raw, R"(SELECT V FROM "TRAL.T" WHERE ID = ?)", -1, &stmt, nullptr);
    int64_t id = 1;
    for (auto _ : state) {
        sqlite3_bind_int64(stmt, 1, id);
        sqlite3_step(stmt);
        benchmark::DoNotOptimize(sqlite3_column_text(stmt, 0));
        sqlite3_reset(stmt);
        id = id % scanRows + 1;
    }
    sqlite3_finalize(stmt);
}
BENCHMARK(BM_RawPointSelect);

void BM_SessionScan100k(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state) {
        auto cursor = f.session->execute("select id, v from t");
        int64_t sum = 0;
        while (cursor->next()) {
            sum += cursor->value(0).integer;
            benchmark::DoNotOptimize(cursor->value(1).text.size());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * scanRows);
}
BENCHMARK(BM_SessionScan100k)->Unit(benchmark::kMillisecond);

void BM_RawScan100k(benchmark::State& state)
{
    auto& f = fixture();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(f.raw, R"(SELECT ID, V FROM "TRAL.T")", -1, &stmt, nullptr);
    for (auto _ : state) {
        int64_t sum = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            sum += sqlite3_column_int64(stmt, 0);
            std::string v(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                          static_cast<size_t>(sqlite3_column_bytes(stmt, 1)));
            benchmark::DoNotOptimize(v.size());
        }
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(stmt);
    state.SetItemsProcessed(state.iterations() * scanRows);
}
BENCHMARK(BM_RawScan100k)->Unit(benchmark::kMillisecond);

void BM_SessionInsert10k(benchmark::State& state)
{
    auto& f = fixture();
    BindSet binds;
    for (auto _ : state) {
        for (int i = 1; i <= insertRows; ++i) {
            binds.set("ID", SqlValue::fromInteger(i));
            binds.set("V", SqlValue::fromText("inserted value"));
            f.session->execute("insert into t2 values (:id, :v)", &binds);
        }
        f.session->commit();
        state.PauseTiming();
        f.session->execute("delete from t2");
        f.session->commit();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * insertRows);
}
BENCHMARK(BM_SessionInsert10k)->Unit(benchmark::kMillisecond);

void BM_RawInsert10k(benchmark::State& state)
{
    auto& f = fixture();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(f.raw, R"(INSERT INTO "TRAL.T2" (ID, V) VALUES (?, ?))", -1, &stmt, nullptr);
    for (auto _ : state) {
        sqlite3_exec(f.raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 1; i <= insertRows; ++i) {
            sqlite3_bind_int64(stmt, 1, i);
            sqlite3_bind_text(stmt, 2, "inserted value", -1, SQLITE_TRANSIENT);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_exec(f.raw, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_exec(f.raw, R"(DELETE FROM "TRAL.T2")", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    sqlite3_finalize(stmt);
    state.SetItemsProcessed(state.iterations() * insertRows);
}
BENCHMARK(BM_RawInsert10k)->Unit(benchmark::kMillisecond);

// The engine's own SQL on a raw connection: what the Oracle coercions of the
// written values cost, apart from the session around them.
void BM_RawTranslatedInsert10k(benchmark::State& state)
{
    auto& f = fixture();
    sqlite3* db = nullptr;
    sqlite3_open_v2(f.instance->file().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    registerOracleFunctions(db, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       R"(INSERT INTO "TRAL.T2" ("ID", "V") VALUES (ora_store_number(?1, NULL, NULL),
                          ora_store_varchar2(?2, 100, '"TRAL"."T2"."V"')))",
                       -1, &stmt, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 1; i <= insertRows; ++i) {
            sqlite3_bind_int64(stmt, 1, i);
            sqlite3_bind_text(stmt, 2, "inserted value", -1, SQLITE_TRANSIENT);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_exec(db, R"(DELETE FROM "TRAL.T2")", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    state.SetItemsProcessed(state.iterations() * insertRows);
}
BENCHMARK(BM_RawTranslatedInsert10k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
