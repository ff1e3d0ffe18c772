#pragma once

// The seam between the client layer and the instance it talks to. Private to
// src/oracle (and its tests): sessions, queries and data sets speak only this,
// and one adapter maps it onto the embedded instance.

#include "oracle/db_value.h"
#include "oracle/oracle_types.h"

#include <functional>
#include <memory>
#include <optional>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::oracle::detail {

enum class ColumnKind : uint8_t
{
    Number,
    Text,
    Date,
    Long,
    Blob,
    RowId
};

struct ColumnInfo
{
    QString name; // upper case as the instance reports it
    ColumnKind kind = ColumnKind::Text;
    int size = 0; // characters of a text column, 0 when unknown
};

class BackendCursor
{
public:
    virtual ~BackendCursor() = default;
    virtual bool isQuery() const = 0;
    virtual const std::vector<ColumnInfo>& columns() const = 0;
    // The next row, one value per column; false after the last.
    virtual bool fetch(std::vector<DbValue>& row) = 0;
    // Up to maxRows rows as one call, each handed to `row` as views (which the
    // receiver may narrow, never keep); returns the rows fetched, fewer than
    // maxRows only after the last. The default goes through fetch().
    virtual int fetchRows(int maxRows, const std::function<void(std::vector<CellView>&)>& row);
    virtual int64_t rowsProcessed() const = 0;
    // "Success with compilation error" of stored code: the warning's text.
    virtual std::optional<QString> warning() const { return std::nullopt; }
};

struct Bind
{
    std::string name; // upper case, no colon
    DbValue value;
    bool isCursor = false;
    std::shared_ptr<BackendCursor> cursor; // out: a cursor the statement opened
};

class Backend
{
public:
    virtual ~Backend() = default;
    // Runs one statement; binds are read and, for out binds, written back.
    // Throws EOracleError with line and position inside `sql`.
    virtual std::unique_ptr<BackendCursor> execute(const std::string& sql, std::vector<Bind>& binds) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Both may be called from any thread while another thread runs a call.
    virtual bool inTransaction() const noexcept = 0;
    virtual void cancel() noexcept = 0;
    virtual QString nlsDateFormat() const = 0;
    // The ROWID of the row the last INSERT of this session stored, when known.
    virtual std::optional<std::string> lastInsertRowId() const { return std::nullopt; }

    // DBMS_OUTPUT of the session. The defaults call the package; an instance
    // that shares the buffer with the client reads it directly.
    virtual void enableOutput(std::optional<int> bufferSize);
    virtual void disableOutput();
    // The oldest complete line; nullopt when none is left.
    virtual std::optional<std::string> outputLine();
};

struct LogonRequest
{
    QString user;
    QString password;
    QString database;
    TConnectAs mode = TConnectAs::caNormal;
};

using BackendFactory = std::function<std::unique_ptr<Backend>(const LogonRequest&)>;

// The embedded instance serves logons unless a test installs its own factory.
void setBackendFactory(BackendFactory factory);
std::unique_ptr<Backend> connectBackend(const LogonRequest& request);
// The embedded instance's adapter (emulator_backend.cpp).
std::unique_ptr<Backend> connectEmulator(const LogonRequest& request);

} // namespace vesk::oracle::detail
