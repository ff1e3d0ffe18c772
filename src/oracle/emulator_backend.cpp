#include "oracle/backend.h"
#include "oracle/oracle_error.h"

#if __has_include("emulator/cursor.h")
#define VESK_HAVE_EMULATOR_CURSOR 1
#include "emulator/cursor.h"
#include "emulator/instance.h"
#include "emulator/ora_error.h"
#include "emulator/packages/dbms_output.h"
#include "emulator/session.h"
#endif

namespace vesk::oracle::detail {

#if VESK_HAVE_EMULATOR_CURSOR

namespace {

[[noreturn]] void rethrow(const emu::OraError& e)
{
    throw EOracleError(e.code(), QString::fromStdString(e.message()), e.line(), e.column());
}

ColumnKind kindOf(const emu::DataType& t)
{
    switch (t.type) {
    case emu::OraType::Number:
    case emu::OraType::Float:
        return ColumnKind::Number;
    case emu::OraType::Date:
        return ColumnKind::Date;
    case emu::OraType::Long:
    case emu::OraType::Clob:
        return ColumnKind::Long;
    case emu::OraType::Blob:
    case emu::OraType::Raw:
        return ColumnKind::Blob;
    case emu::OraType::Rowid:
        return ColumnKind::RowId;
    default:
        return ColumnKind::Text;
    }
}

DbValue::Kind kindOf(emu::SqlValue::Kind kind)
{
    switch (kind) {
    case emu::SqlValue::Kind::Null:
        return DbValue::Kind::Null;
    case emu::SqlValue::Kind::Integer:
        return DbValue::Kind::Integer;
    case emu::SqlValue::Kind::Real:
        return DbValue::Kind::Real;
    case emu::SqlValue::Kind::Text:
        return DbValue::Kind::Text;
    case emu::SqlValue::Kind::Date:
        return DbValue::Kind::Date;
    case emu::SqlValue::Kind::Blob:
        return DbValue::Kind::Blob;
    }
    return DbValue::Kind::Null;
}

void assign(DbValue& out, const emu::SqlValue& v)
{
    switch (v.kind) {
    case emu::SqlValue::Kind::Null:
        out.kind = DbValue::Kind::Null;
        break;
    case emu::SqlValue::Kind::Integer:
        out.kind = DbValue::Kind::Integer;
        out.integer = v.integer;
        break;
    case emu::SqlValue::Kind::Real:
        out.kind = DbValue::Kind::Real;
        out.real = v.real;
        break;
    case emu::SqlValue::Kind::Text:
        out.kind = DbValue::Kind::Text;
        out.text.assign(v.text);
        break;
    case emu::SqlValue::Kind::Date:
        out.kind = DbValue::Kind::Date;
        out.text.assign(v.text);
        break;
    case emu::SqlValue::Kind::Blob:
        out.kind = DbValue::Kind::Blob;
        out.text.assign(v.text);
        break;
    }
}

emu::SqlValue toSql(const DbValue& v)
{
    switch (v.kind) {
    case DbValue::Kind::Null:
        return emu::SqlValue::null();
    case DbValue::Kind::Integer:
        return emu::SqlValue::fromInteger(v.integer);
    case DbValue::Kind::Real:
        return emu::SqlValue::fromReal(v.real);
    case DbValue::Kind::Text:
        return emu::SqlValue::fromText(v.text);
    case DbValue::Kind::Date:
        return emu::SqlValue::fromDate(v.text);
    case DbValue::Kind::Blob:
        return emu::SqlValue::fromBlob(v.text);
    }
    return {};
}

// A cursor keeps its session alive: the engine's cursor must not outlive it.
class EmulatorCursor final : public BackendCursor
{
public:
    EmulatorCursor(std::shared_ptr<emu::Session> session, std::shared_ptr<emu::Cursor> cursor)
        : session_(std::move(session)), cursor_(std::move(cursor))
    {
        if (cursor_->isQuery()) {
            for (const auto& c : cursor_->columns())
                columns_.push_back(
                    {QString::fromStdString(c.name), kindOf(c.type), c.type.length.value_or(0)});
        }
    }
    ~EmulatorCursor() override
    {
        try {
            cursor_->close();
        } catch (...) {
        }
    }

    bool isQuery() const override { return cursor_->isQuery(); }
    const std::vector<ColumnInfo>& columns() const override { return columns_; }
    bool fetch(std::vector<DbValue>& row) override
    {
        try {
            if (!cursor_->next())
                return false;
            row.resize(columns_.size());
            for (size_t i = 0; i < columns_.size(); ++i)
                assign(row[i], cursor_->value(i));
            return true;
        } catch (const emu::OraError& e) {
            rethrow(e);
        }
    }
    int fetchRows(int maxRows, const std::function<void(std::vector<CellView>&)>& row) override
    {
        try {
            views_.resize(columns_.size());
            engineViews_.resize(columns_.size());
            return static_cast<int>(cursor_->nextRows(static_cast<size_t>(maxRows), [&](emu::Cursor& c) {
                c.viewRow(engineViews_.data());
                for (size_t i = 0; i < views_.size(); ++i) {
                    const emu::Cursor::ValueView& v = engineViews_[i];
                    views_[i] = {kindOf(v.kind), v.integer, v.real, v.bytes};
                }
                row(views_);
            }));
        } catch (const emu::OraError& e) {
            rethrow(e);
        }
    }
    int64_t rowsProcessed() const override { return cursor_->rowsProcessed(); }
    std::optional<QString> warning() const override
    {
        if (!cursor_->compiledWithErrors())
            return std::nullopt;
        return QStringLiteral("ORA-24344: success with compilation error");
    }

private:
    std::shared_ptr<emu::Session> session_;
    std::shared_ptr<emu::Cursor> cursor_;
    std::vector<ColumnInfo> columns_;
    std::vector<CellView> views_;
    std::vector<emu::Cursor::ValueView> engineViews_;
};

class EmulatorBackend final : public Backend
{
public:
    EmulatorBackend(std::shared_ptr<emu::Instance> instance, std::shared_ptr<emu::Session> session)
        : instance_(std::move(instance)), session_(std::move(session))
    {
    }

    std::unique_ptr<BackendCursor> execute(const std::string& sql, std::vector<Bind>& binds) override
    {
        emu::BindSet set;
        for (const Bind& b : binds) {
            if (b.isCursor)
                set.setCursor(b.name);
            else
                set.set(b.name, toSql(b.value), emu::BindDirection::InOut);
        }
        try {
            lastInsertRowId_.reset();
            std::unique_ptr<emu::Cursor> cursor = session_->execute(sql, set.empty() ? nullptr : &set);
            for (Bind& b : binds) {
                auto* v = set.find(b.name);
                if (!v)
                    continue;
                if (b.isCursor) {
                    b.cursor = v->cursor ? std::make_shared<EmulatorCursor>(session_, std::move(v->cursor))
                                         : nullptr;
                } else {
                    assign(b.value, v->value);
                }
            }
            lastInsertRowId_ = cursor->insertedRowid();
            return std::make_unique<EmulatorCursor>(session_, std::move(cursor));
        } catch (const emu::OraError& e) {
            rethrow(e);
        }
    }
    std::optional<std::string> lastInsertRowId() const override { return lastInsertRowId_; }
    void enableOutput(std::optional<int> bufferSize) override
    {
        session_->dbmsOutput().enable(bufferSize ? std::optional<int64_t>(*bufferSize) : std::nullopt);
    }
    void disableOutput() override { session_->dbmsOutput().disable(); }
    std::optional<std::string> outputLine() override { return session_->dbmsOutput().getLine(); }
    void commit() override
    {
        try {
            session_->commit();
        } catch (const emu::OraError& e) {
            rethrow(e);
        }
    }
    void rollback() override
    {
        try {
            session_->rollback();
        } catch (const emu::OraError& e) {
            rethrow(e);
        }
    }
    bool inTransaction() const noexcept override { return session_->inTransaction(); }
    void cancel() noexcept override { session_->cancel(); }
    QString nlsDateFormat() const override { return QString::fromStdString(session_->nlsDateFormat()); }

private:
    std::shared_ptr<emu::Instance> instance_;
    std::shared_ptr<emu::Session> session_;
    std::optional<std::string> lastInsertRowId_;
};

} // namespace

std::unique_ptr<Backend> connectEmulator(const LogonRequest& request)
{
    try {
        if (request.database.trimmed().isEmpty())
            throw EOracleError::make(
                ora::UnknownAlias, QStringLiteral("TNS:could not resolve the connect identifier specified"));
        auto instance = emu::Instance::open(request.database.toStdString());
        std::shared_ptr<emu::Session> session = instance->logon(
            request.user.toStdString(), request.password.toStdString(),
            request.mode == TConnectAs::caSYSDBA ? emu::LogonMode::SysDba : emu::LogonMode::Normal);
        return std::make_unique<EmulatorBackend>(std::move(instance), std::move(session));
    } catch (const emu::OraError& e) {
        rethrow(e);
    }
}

#else

std::unique_ptr<Backend> connectEmulator(const LogonRequest&)
{
    // The instance's statement interface is not built into this tree yet.
    throw EOracleError::make(ora::UnknownAlias,
                             QStringLiteral("TNS:could not resolve the connect identifier specified"));
}

#endif

} // namespace vesk::oracle::detail
