#include "sqlite_test_backend.h"

#include "oracle/net_aliases.h"
#include "oracle/oracle_error.h"

#include <atomic>
#include <QDir>
#include <QFile>
#include <sqlite3.h>

namespace vesk::test {

using oracle::EOracleError;
using namespace oracle::detail;

namespace {

QString fileOf(const QString& name)
{
    return QDir(oracle::instanceRoot()).filePath(name.toUpper() + QStringLiteral(".testdb"));
}

// ORA text with the position of `token` inside the statement, when found.
[[noreturn]] void fail(sqlite3* db, int rc, const std::string& sql)
{
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
    if (rc == SQLITE_INTERRUPT)
        throw EOracleError::make(1013, QStringLiteral("user requested cancel of current operation"));
    if (rc == SQLITE_BUSY)
        throw EOracleError::make(
            54, QStringLiteral("resource busy and acquire with NOWAIT specified or timeout expired"));
    int code = 900;
    QString token;
    if (msg.startsWith(QLatin1String("no such table: "))) {
        code = 942;
        token = msg.mid(15);
    } else if (msg.startsWith(QLatin1String("no such column: "))) {
        code = 904;
        token = msg.mid(16);
    } else if (msg.contains(QLatin1String("UNIQUE"))) {
        code = 1;
    }
    int line = 0, pos = 0;
    if (!token.isEmpty()) {
        const QString text = QString::fromStdString(sql);
        const qsizetype at = text.indexOf(token, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            const QString before = text.left(at);
            line = static_cast<int>(before.count(QLatin1Char('\n'))) + 1;
            pos = static_cast<int>(at - (before.lastIndexOf(QLatin1Char('\n')) + 1)) + 1;
        }
    }
    throw EOracleError::make(code, msg, line, pos);
}

class TestCursor final : public BackendCursor
{
public:
    TestCursor(sqlite3* db, sqlite3_stmt* stmt, std::string sql) : db_(db), stmt_(stmt), sql_(std::move(sql))
    {
        const int n = sqlite3_column_count(stmt);
        for (int i = 0; i < n; ++i) {
            const QString name = QString::fromUtf8(sqlite3_column_name(stmt, i)).toUpper();
            const QString decl = QString::fromUtf8(sqlite3_column_decltype(stmt, i)).toUpper();
            ColumnKind kind = ColumnKind::Text;
            if (name == QLatin1String("ROWID"))
                kind = ColumnKind::RowId;
            else if (decl.startsWith(QLatin1String("NUMBER")) || decl == QLatin1String("INTEGER"))
                kind = ColumnKind::Number;
            else if (decl == QLatin1String("DATE"))
                kind = ColumnKind::Date;
            else if (decl == QLatin1String("LONG"))
                kind = ColumnKind::Long;
            columns_.push_back({name, kind, 0});
        }
    }
    ~TestCursor() override { sqlite3_finalize(stmt_); }
    bool isQuery() const override { return true; }
    const std::vector<ColumnInfo>& columns() const override { return columns_; }
    bool fetch(std::vector<DbValue>& row) override
    {
        if (done_)
            return false;
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_DONE) {
            done_ = true;
            return false;
        }
        if (rc != SQLITE_ROW)
            fail(db_, rc, sql_);
        ++rows_;
        row.resize(columns_.size());
        for (size_t i = 0; i < columns_.size(); ++i) {
            DbValue& v = row[i];
            const int c = static_cast<int>(i);
            switch (sqlite3_column_type(stmt_, c)) {
            case SQLITE_NULL:
                v.kind = DbValue::Kind::Null;
                break;
            case SQLITE_INTEGER:
                v.kind = DbValue::Kind::Integer;
                v.integer = sqlite3_column_int64(stmt_, c);
                break;
            case SQLITE_FLOAT:
                v.kind = DbValue::Kind::Real;
                v.real = sqlite3_column_double(stmt_, c);
                break;
            default:
                v.kind = columns_[i].kind == ColumnKind::Date ? DbValue::Kind::Date : DbValue::Kind::Text;
                v.text.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c)),
                              static_cast<size_t>(sqlite3_column_bytes(stmt_, c)));
            }
        }
        return true;
    }
    int64_t rowsProcessed() const override { return rows_; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_;
    std::string sql_;
    std::vector<ColumnInfo> columns_;
    bool done_ = false;
    int64_t rows_ = 0;
};

class DoneCursor final : public BackendCursor
{
public:
    explicit DoneCursor(int64_t rows) : rows_(rows) {}
    bool isQuery() const override { return false; }
    const std::vector<ColumnInfo>& columns() const override { return columns_; }
    bool fetch(std::vector<DbValue>&) override { return false; }
    int64_t rowsProcessed() const override { return rows_; }

private:
    std::vector<ColumnInfo> columns_;
    int64_t rows_;
};

class TestBackend final : public Backend
{
public:
    explicit TestBackend(const QString& file)
    {
        sqlite3_open_v2(file.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    }
    ~TestBackend() override
    {
        if (inTransaction_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
    }

    std::unique_ptr<BackendCursor> execute(const std::string& text, std::vector<Bind>& binds) override
    {
        std::string sql = text;
        QString upper = QString::fromStdString(text).trimmed().toUpper();
        const bool forUpdate = upper.contains(QLatin1String("FOR UPDATE"));
        if (forUpdate) {
            sql = text.substr(
                0, static_cast<size_t>(QString::fromStdString(text).toUpper().indexOf("FOR UPDATE")));
        }
        if (upper.startsWith(QLatin1String("BEGIN")))
            throw EOracleError::make(6550, QStringLiteral("PL/SQL is not served by the test instance"));
        const bool dml = upper.startsWith(QLatin1String("INSERT")) ||
                         upper.startsWith(QLatin1String("UPDATE")) ||
                         upper.startsWith(QLatin1String("DELETE"));
        if ((dml || forUpdate) && !inTransaction_) {
            sqlite3_busy_timeout(db_, 0);
            const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK)
                fail(db_, rc, text);
            inTransaction_ = true;
        }
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
        if (rc != SQLITE_OK)
            fail(db_, rc, text);
        for (int i = 1; i <= sqlite3_bind_parameter_count(stmt); ++i) {
            const char* n = sqlite3_bind_parameter_name(stmt, i);
            const std::string name = n ? QString::fromUtf8(n + 1).toUpper().toStdString() : std::string();
            for (const Bind& b : binds) {
                if (b.name != name)
                    continue;
                const DbValue& v = b.value;
                switch (v.kind) {
                case DbValue::Kind::Null:
                    sqlite3_bind_null(stmt, i);
                    break;
                case DbValue::Kind::Integer:
                    sqlite3_bind_int64(stmt, i, v.integer);
                    break;
                case DbValue::Kind::Real:
                    sqlite3_bind_double(stmt, i, v.real);
                    break;
                default:
                    sqlite3_bind_text(stmt, i, v.text.c_str(), static_cast<int>(v.text.size()),
                                      SQLITE_TRANSIENT);
                }
            }
        }
        if (sqlite3_column_count(stmt) > 0)
            return std::make_unique<TestCursor>(db_, stmt, text);
        rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            fail(db_, rc, text);
        if (upper.startsWith(QLatin1String("CREATE")) || upper.startsWith(QLatin1String("DROP")))
            commit();
        return std::make_unique<DoneCursor>(dml ? sqlite3_changes(db_) : 0);
    }
    void commit() override
    {
        if (inTransaction_)
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        inTransaction_ = false;
    }
    void rollback() override
    {
        if (inTransaction_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        inTransaction_ = false;
    }
    bool inTransaction() const noexcept override { return inTransaction_; }
    void cancel() noexcept override { sqlite3_interrupt(db_); }
    QString nlsDateFormat() const override { return QStringLiteral("DD.MM.YYYY"); }
    std::optional<std::string> lastInsertRowId() const override
    {
        return std::to_string(sqlite3_last_insert_rowid(db_));
    }

private:
    sqlite3* db_ = nullptr;
    std::atomic<bool> inTransaction_{false};
};

} // namespace

SqliteTestBackend::SqliteTestBackend()
{
    setBackendFactory([](const LogonRequest& r) -> std::unique_ptr<Backend> {
        const QString file = fileOf(r.database);
        if (r.database.isEmpty() || !QFile::exists(file))
            throw EOracleError::make(
                12154, QStringLiteral("TNS:could not resolve the connect identifier specified"));
        if (r.password == QLatin1String("wrong"))
            throw EOracleError::make(1017, QStringLiteral("invalid username/password; logon denied"));
        return std::make_unique<TestBackend>(file);
    });
}

SqliteTestBackend::~SqliteTestBackend()
{
    setBackendFactory({});
}

void SqliteTestBackend::createDatabase(const QString& name, const QStringList& statements)
{
    sqlite3* db = nullptr;
    sqlite3_open(fileOf(name).toUtf8().constData(), &db);
    for (const QString& s : statements)
        sqlite3_exec(db, s.toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace vesk::test
