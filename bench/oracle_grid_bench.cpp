// Streaming a large result from a data set into the grid model, against a
// loop that reads the same rows with raw SQLite. The data set here reads a
// plain SQLite cursor through the client layer's backend seam, so the figure
// is the client layer's own cost (fetch, compact row store, model batches).

#include "oracle/backend.h"
#include "oracle/oracle_dataset.h"
#include "oracle/oracle_grid_model.h"
#include "oracle/oracle_query.h"
#include "oracle/oracle_session.h"
#include "oracle/row_store.h"

#include <benchmark/benchmark.h>
#include <QDir>
#include <QTemporaryDir>
#include <sqlite3.h>

#if __has_include("emulator/cursor.h")
#include "emulator/instance.h"
#endif

using namespace vesk::oracle;
using namespace vesk::oracle::detail;

namespace {

constexpr int rowTotal = 1'000'000;
const char* const selectSql = "select ID, NAME, D, AMOUNT, NOTE from T";

QString databaseFile()
{
    static QTemporaryDir dir;
    static const QString file = [] {
        const QString f = dir.filePath("bench.db");
        sqlite3* db = nullptr;
        sqlite3_open(f.toUtf8().constData(), &db);
        sqlite3_exec(db,
                     "create table T (ID NUMBER, NAME VARCHAR2, D DATE, AMOUNT NUMBER, NOTE VARCHAR2);"
                     "with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000000) "
                     "insert into T select x, 'name ' || x, '2026-01-01 10:00:00', x * 1.5, "
                     "printf('%040d', x) from c;",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return f;
    }();
    return file;
}

class PlainCursor final : public BackendCursor
{
public:
    PlainCursor(sqlite3* db, sqlite3_stmt* stmt) : stmt_(stmt)
    {
        static const ColumnKind kinds[] = {ColumnKind::Number, ColumnKind::Text, ColumnKind::Date,
                                           ColumnKind::Number, ColumnKind::Text};
        for (int i = 0; i < 5; ++i)
            columns_.push_back({QString::fromUtf8(sqlite3_column_name(stmt, i)), kinds[i], 0});
        (void)db;
    }
    ~PlainCursor() override { sqlite3_finalize(stmt_); }
    bool isQuery() const override { return true; }
    const std::vector<ColumnInfo>& columns() const override { return columns_; }
    bool fetch(std::vector<DbValue>& row) override
    {
        if (sqlite3_step(stmt_) != SQLITE_ROW)
            return false;
        row.resize(5);
        for (int i = 0; i < 5; ++i) {
            DbValue& v = row[static_cast<size_t>(i)];
            switch (sqlite3_column_type(stmt_, i)) {
            case SQLITE_INTEGER:
                v.kind = DbValue::Kind::Integer;
                v.integer = sqlite3_column_int64(stmt_, i);
                break;
            case SQLITE_FLOAT:
                v.kind = DbValue::Kind::Real;
                v.real = sqlite3_column_double(stmt_, i);
                break;
            case SQLITE_NULL:
                v.kind = DbValue::Kind::Null;
                break;
            default:
                v.kind = i == 2 ? DbValue::Kind::Date : DbValue::Kind::Text;
                v.text.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i)),
                              static_cast<size_t>(sqlite3_column_bytes(stmt_, i)));
            }
        }
        ++rows_;
        return true;
    }
    int64_t rowsProcessed() const override { return rows_; }

private:
    sqlite3_stmt* stmt_;
    std::vector<ColumnInfo> columns_;
    int64_t rows_ = 0;
};

class PlainBackend final : public Backend
{
public:
    PlainBackend()
    {
        sqlite3_open_v2(databaseFile().toUtf8().constData(), &db_, SQLITE_OPEN_READONLY, nullptr);
    }
    ~PlainBackend() override { sqlite3_close_v2(db_); }
    std::unique_ptr<BackendCursor> execute(const std::string& sql, std::vector<Bind>&) override
    {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
        return std::make_unique<PlainCursor>(db_, stmt);
    }
    void commit() override {}
    void rollback() override {}
    bool inTransaction() const noexcept override { return false; }
    void cancel() noexcept override { sqlite3_interrupt(db_); }
    QString nlsDateFormat() const override { return QStringLiteral("DD.MM.YYYY"); }

private:
    sqlite3* db_ = nullptr;
};

void BM_RawSqliteReadRows(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(databaseFile().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, selectSql, -1, &stmt, nullptr);
        int64_t sum = 0;
        int64_t rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            sum += sqlite3_column_int64(stmt, 0);
            sum += sqlite3_column_bytes(stmt, 1);
            sum += sqlite3_column_bytes(stmt, 2);
            sum += static_cast<int64_t>(sqlite3_column_double(stmt, 3));
            sum += sqlite3_column_bytes(stmt, 4);
            ++rows;
        }
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(sum);
        state.SetItemsProcessed(state.items_processed() + rows);
    }
    sqlite3_close(db);
}

void BM_DataSetIntoGridModel(benchmark::State& state)
{
    databaseFile();
    setBackendFactory([](const LogonRequest&) { return std::make_unique<PlainBackend>(); });
    TOracleSession session;
    session.LogOn("bench", "bench", "BENCH");
    double bytesPerRow = 0;
    for (auto _ : state) {
        TOracleDataSet ds;
        ds.setSession(&session);
        ds.SQL() << selectSql;
        ds.setReadBuffer(static_cast<int>(state.range(0)));
        TOracleGridModel model;
        model.setDataSet(&ds);
        ds.Open();
        while (model.canFetchMore(QModelIndex()))
            model.fetchMore(QModelIndex());
        if (model.rowCount() != rowTotal)
            state.SkipWithError("rows missing");
        bytesPerRow = static_cast<double>(ds.rowStore()->memoryBytes()) / model.rowCount();
        state.SetItemsProcessed(state.items_processed() + model.rowCount());
    }
    state.counters["bytes_per_row"] = bytesPerRow;
    session.LogOff();
    setBackendFactory({});
}

#if __has_include("emulator/cursor.h")

// The same rows from a table of the embedded instance, through its SQL.
void BM_EngineDataSetIntoGridModel(benchmark::State& state)
{
    static QTemporaryDir root;
    qputenv("VESK_INSTANCES", root.path().toUtf8());
    static const bool made = [] {
        vesk::emu::Instance::create("BENCH", "Sys_Bench1", "System_Bench1");
        TOracleSession s;
        s.LogOn("system", "System_Bench1", "BENCH");
        TOracleQuery q;
        q.setSession(&s);
        q.SQL() << "create table T (ID NUMBER, NAME VARCHAR2(30), D DATE, AMOUNT NUMBER, NOTE VARCHAR2(40))";
        q.Execute();
        s.LogOff();
        // Bulk rows straight into the instance file: the table is "SYSTEM.T" there.
        sqlite3* db = nullptr;
        sqlite3_open((root.path() + "/BENCH.db").toUtf8().constData(), &db);
        sqlite3_exec(db,
                     "with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000000) "
                     "insert into \"SYSTEM.T\" select x, 'name ' || x, '2026-01-01 10:00:00', x * 1.5, "
                     "printf('%040d', x) from c;",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return true;
    }();
    (void)made;
    TOracleSession session;
    session.LogOn("system", "System_Bench1", "BENCH");
    double bytesPerRow = 0;
    for (auto _ : state) {
        TOracleDataSet ds;
        ds.setSession(&session);
        ds.SQL() << selectSql;
        ds.setReadBuffer(static_cast<int>(state.range(0)));
        TOracleGridModel model;
        model.setDataSet(&ds);
        ds.Open();
        while (model.canFetchMore(QModelIndex()))
            model.fetchMore(QModelIndex());
        if (model.rowCount() != rowTotal)
            state.SkipWithError("rows missing");
        bytesPerRow = static_cast<double>(ds.rowStore()->memoryBytes()) / model.rowCount();
        state.SetItemsProcessed(state.items_processed() + model.rowCount());
    }
    state.counters["bytes_per_row"] = bytesPerRow;
}
BENCHMARK(BM_EngineDataSetIntoGridModel)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

#endif

} // namespace

BENCHMARK(BM_RawSqliteReadRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DataSetIntoGridModel)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
