#pragma once

#include "oracle/oracle_types.h"
#include "oracle/oracle_variables.h"

#include <memory>
#include <optional>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariant>

namespace vesk::oracle {

class TOracleSession;

namespace detail {
class BackendCursor;
struct QueryAccess;
struct ColumnInfo;
struct DbValue;
} // namespace detail

// One statement on a session: SQL as lines, named variables in and out, and
// for a query its rows one at a time.
class TOracleQuery : public QObject
{
    Q_OBJECT

public:
    explicit TOracleQuery(QObject* parent = nullptr);
    ~TOracleQuery() override;

    TOracleSession* Session() const { return session_; }
    void setSession(TOracleSession* session) { session_ = session; }

    // The statement as lines; a line may hold CR LF.
    QStringList& SQL() { return sql_; }
    const QStringList& SQL() const { return sql_; }
    void setSQL(const QStringList& lines) { sql_ = lines; }
    // Replaces line `index`, adding empty lines up to it when the text is shorter.
    void setSQLLine(int index, const QString& line);
    // The text as sent to the server (lines joined with CR LF).
    QString SQLText() const;

    void DeclareVariable(const QString& name, TOracleVariableType type);
    void SetVariable(const QString& name, const QVariant& value);
    QVariant GetVariable(const QString& name) const;
    // A cursor variable: after Execute, `target` fetches the rows of the cursor.
    void SetComplexVariable(const QString& name, TOracleQuery* target);
    void DeleteVariable(const QString& name) { variables_.remove(name); }
    void DeleteVariables() { variables_.clear(); }
    int VariableCount() const { return variables_.count(); }
    QString VariableName(int index) const { return variables_.at(index).name; }
    OracleVariables& Variables() { return variables_; }

    bool Debug() const { return debug_; }
    // When set, every Execute first emits debugPreview with the statement and its variables.
    void setDebug(bool on) { debug_ = on; }

    // EOracleError on failure; ErrorLine/ErrorPosition keep where it failed.
    void Execute();
    int RowsProcessed() const { return static_cast<int>(rowsProcessed_); }
    int ErrorLine() const { return errorLine_; }
    int ErrorPosition() const { return errorPosition_; }
    // "Success with compilation error" of stored code: not an exception.
    bool HasWarning() const { return warning_.has_value(); }
    QString WarningMessage() const { return warning_.value_or(QString()); }

    // Rows of a query (or of a cursor variable's target).
    bool Eof() const { return eof_; }
    void Next();
    void Close();
    bool Active() const { return cursor_ != nullptr; }

    int FieldCount() const;
    QString FieldName(int index) const;
    TFieldType FieldType(int index) const;
    // -1 when the result has no such column (names compare without case).
    int FieldIndex(const QString& name) const;
    QVariant Field(const QString& name) const;
    QVariant Field(int index) const;
    bool FieldIsNull(const QString& name) const;
    QString FieldAsString(const QString& name) const;
    qint64 FieldAsInteger(const QString& name) const;
    double FieldAsFloat(const QString& name) const;
    QDateTime FieldAsDate(const QString& name) const;
    bool FieldAsBoolean(const QString& name) const;

signals:
    void debugPreview(const QString& text);

private:
    friend struct detail::QueryAccess;
    void attachCursor(std::shared_ptr<detail::BackendCursor> cursor);
    void fetchRow();
    int requireField(const QString& name) const;
    const detail::DbValue& cell(int index) const;

    TOracleSession* session_ = nullptr;
    QStringList sql_;
    OracleVariables variables_;
    bool debug_ = false;
    int64_t rowsProcessed_ = 0;
    int errorLine_ = 0;
    int errorPosition_ = 0;
    std::optional<QString> warning_;
    std::shared_ptr<detail::BackendCursor> cursor_;
    struct Row;
    std::unique_ptr<Row> row_;
    bool eof_ = true;
};

} // namespace vesk::oracle
