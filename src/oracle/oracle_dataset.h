#pragma once

#include "oracle/oracle_types.h"
#include "oracle/oracle_variables.h"

#include <functional>
#include <memory>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

namespace vesk::oracle {

class TOracleSession;
class TOracleDataSet;

namespace detail {
class RowStore;
struct DataSetState;
} // namespace detail

// One field of a data set's current row (or of its criteria row in
// query-by-example), as the windows read and write it.
class TOracleField
{
public:
    TOracleField(TOracleDataSet* dataSet, int index) : dataSet_(dataSet), index_(index) {}

    int Index() const { return index_; }
    QString FieldName() const;
    QString DisplayLabel() const;
    TFieldType DataType() const;
    int Size() const;

    bool IsNull() const;
    QVariant Value() const;
    QString AsString() const;
    qint64 AsInteger() const;
    double AsFloat() const;
    QDateTime AsDateTime() const;
    bool AsBoolean() const;
    // The text a grid shows: numbers and dates the Oracle way.
    QString DisplayText() const;

    // Only in edit or insert state (or query-by-example for criteria).
    void setValue(const QVariant& value);
    void setAsString(const QString& text) { setValue(text); }
    void Clear() { setValue(QVariant()); }

private:
    TOracleDataSet* dataSet_;
    int index_;
};

// A query whose rows are fetched on demand into a buffer that grids show and
// edit. Rows selected with their ROWID can be edited: each post sends the
// UPDATE, INSERT or DELETE by ROWID at once (committing by default), or with
// cached updates keeps them until ApplyUpdates.
class TOracleDataSet : public QObject
{
    Q_OBJECT

public:
    explicit TOracleDataSet(QObject* parent = nullptr);
    ~TOracleDataSet() override;

    // ---- settings
    TOracleSession* Session() const { return session_; }
    void setSession(TOracleSession* session) { session_ = session; }
    QStringList& SQL() { return sql_; }
    const QStringList& SQL() const { return sql_; }
    void setSQL(const QStringList& lines) { sql_ = lines; }
    void setSQLLine(int index, const QString& line);
    QString SQLText() const;

    void DeclareVariable(const QString& name, TOracleVariableType type) { variables_.declare(name, type); }
    void SetVariable(const QString& name, const QVariant& value) { variables_.set(name, value); }
    QVariant GetVariable(const QString& name) const { return variables_.get(name); }
    void DeleteVariable(const QString& name) { variables_.remove(name); }
    void DeleteVariables() { variables_.clear(); }
    int VariableCount() const { return variables_.count(); }
    QString VariableName(int index) const { return variables_.at(index).name; }
    OracleVariables& Variables() { return variables_; }

    // Rows fetched per batch (at least 1).
    int ReadBuffer() const { return readBuffer_; }
    void setReadBuffer(int rows) { readBuffer_ = rows < 1 ? 1 : rows; }
    bool QueryAllRecords() const { return queryAllRecords_; }
    void setQueryAllRecords(bool on) { queryAllRecords_ = on; }
    bool CachedUpdates() const { return cachedUpdates_; }
    // Switching cached updates off drops nothing: pending changes stay until applied or cancelled.
    void setCachedUpdates(bool on) { cachedUpdates_ = on; }
    bool CommitOnPost() const { return commitOnPost_; }
    void setCommitOnPost(bool on) { commitOnPost_ = on; }
    TLockingMode LockingMode() const { return lockingMode_; }
    void setLockingMode(TLockingMode mode) { lockingMode_ = mode; }
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool on) { readOnly_ = on; }
    // The table edits go to when the query's FROM is not a single table ("TRAL.PR107PAR").
    QString UpdatingTable() const { return updatingTable_; }
    void setUpdatingTable(const QString& table) { updatingTable_ = table; }
    bool RefreshAfterInsert() const { return refreshAfterInsert_; }
    void setRefreshAfterInsert(bool on) { refreshAfterInsert_ = on; }
    bool RefreshAfterUpdate() const { return refreshAfterUpdate_; }
    void setRefreshAfterUpdate(bool on) { refreshAfterUpdate_ = on; }

    // Master-detail: on each row change of the master, the values of its
    // MasterFields go into this data set's variables named by DetailFields
    // (the same names when DetailFields is empty) and this data set reopens.
    TOracleDataSet* Master() const { return master_; }
    void setMaster(TOracleDataSet* master);
    QString MasterFields() const { return masterFields_; }
    void setMasterFields(const QString& fields) { masterFields_ = fields; }
    QString DetailFields() const { return detailFields_; }
    void setDetailFields(const QString& fields) { detailFields_ = fields; }

    // Hooks that may refuse: return false and the post (or delete) does not happen.
    std::function<bool(TOracleDataSet&)> BeforePost;
    std::function<bool(TOracleDataSet&)> BeforeDelete;

    // ---- opening and fetching
    // Executes the statement; a query fetches its first batch (or every row),
    // any other statement just runs. EOracleError on failure.
    void Open();
    void Close();
    // Reopens with the same variables and keeps the current row where it can.
    void Refresh();
    bool Active() const;
    TDataSetState State() const { return state_; }
    int ErrorLine() const { return errorLine_; }
    int ErrorPosition() const { return errorPosition_; }
    int RowsProcessed() const { return static_cast<int>(rowsProcessed_); }

    // Fetches the next batch; returns the rows added (0 at the end).
    int FetchMore();
    bool AllFetched() const;
    // Rows fetched so far (with inserted rows, without deleted ones).
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }

    // ---- fields
    int FieldCount() const;
    QString FieldName(int index) const;
    TFieldType FieldType(int index) const;
    int FieldSize(int index) const;
    QString DisplayLabel(int index) const;
    void setDisplayLabel(int index, const QString& label);
    // -1 when there is no such field (names compare without case).
    int FieldIndex(const QString& name) const;
    // EOracleError when there is no such field.
    TOracleField FieldByName(const QString& name);
    TOracleField Fields(int index) { return TOracleField(this, index); }
    // The value of a row's field as stored (the edit buffer for the row being edited).
    QVariant FieldValue(int row, int field) const;
    bool FieldIsNull(int row, int field) const;
    QString DisplayText(int row, int field) const;

    // ---- navigation (rows count from 0)
    int RecNo() const { return current_; }
    void setRecNo(int row);
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    void First();
    void Last(); // fetches every row
    void Next();
    void Prior();
    // Moves by `distance` rows (fetching as needed); returns how far it moved.
    int MoveBy(int distance);
    using TBookmark = quint32;
    TBookmark GetBookmark() const;
    // False when the row is gone.
    bool GotoBookmark(TBookmark bookmark);

    // ---- editing
    bool CanModify() const;
    void Edit();
    void Insert(); // before the current row
    void Append(); // after the last row
    void Delete();
    // Stores the pending edit; false when BeforePost refused it (the state stays).
    bool Post();
    void Cancel();
    bool UpdatesPending() const;
    // Sends every cached change (deletes, updates and inserts in posting order)
    // and commits when asked; on failure nothing is applied (rolled back to
    // the state before) and the changes stay cached.
    void ApplyUpdates(bool commit = true);
    // Forgets the cached changes as applied.
    void CommitUpdates();
    // Throws the cached changes away and shows the rows as fetched.
    void CancelUpdates();

    // ---- query by example
    // The data set shows one criteria row; each non-empty cell becomes a
    // condition: "col = v", "col like v" when v holds %, or the operator v
    // starts with (>, <, =, >=, <=, <>).
    void EnterQBE();
    void ExecuteQBE();
    void CancelQBE();
    QString QBECriterion(int field) const;
    void setQBECriterion(int field, const QString& text);
    // The conditions in force (with binds :QBE_1, ...), empty when none.
    QString QBEWhere() const;

    // For the grid model: the rows as stored.
    std::shared_ptr<const detail::RowStore> rowStore() const;
    QString nlsDateFormat() const;

signals:
    void AfterOpen();
    void AfterClose();
    void AfterScroll();
    void AfterInsert();
    void AfterEdit();
    void AfterPost();
    void AfterCancel();
    void AfterDelete();
    void StateChange();
    // For models: the rows changed wholesale (open, close, refresh, cancel of cached updates).
    void rowsReset();
    void rowsAppended(int first, int count);
    void rowInserted(int row);
    void rowRemoved(int row);
    void rowChanged(int row);

private:
    friend class TOracleField;
    QVariant currentValue(int field) const;
    void setCurrentValue(int field, const QVariant& value);
    void setState(TDataSetState state);
    void scrolled();
    void requireBrowse(const char* what);
    int fetchRows(int maxRows);
    QString effectiveSql() const;
    void masterScrolled();
    void requireModifiable();
    void lockCurrentRow();

    TOracleSession* session_ = nullptr;
    QStringList sql_;
    OracleVariables variables_;
    int readBuffer_ = 25;
    bool queryAllRecords_ = false;
    bool cachedUpdates_ = false;
    bool commitOnPost_ = true;
    TLockingMode lockingMode_ = TLockingMode::lmImmediate;
    bool readOnly_ = false;
    QString updatingTable_;
    bool refreshAfterInsert_ = false;
    bool refreshAfterUpdate_ = false;
    QPointer<TOracleDataSet> master_;
    QMetaObject::Connection masterScroll_;
    QMetaObject::Connection masterOpen_;
    QString masterFields_;
    QString detailFields_;

    TDataSetState state_ = TDataSetState::dsInactive;
    int current_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    int errorLine_ = 0;
    int errorPosition_ = 0;
    int64_t rowsProcessed_ = 0;
    QStringList qbeCriteria_;
    TDataSetState stateBeforeQbe_ = TDataSetState::dsInactive;

    std::unique_ptr<detail::DataSetState> d;
};

} // namespace vesk::oracle
