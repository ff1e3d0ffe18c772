#include "oracle/oracle_dataset.h"

#include "oracle/backend.h"
#include "oracle/field_values.h"
#include "oracle/oracle_display.h"
#include "oracle/oracle_error.h"
#include "oracle/oracle_session.h"
#include "oracle/row_store.h"
#include "oracle/session_call.h"
#include "oracle/sql_text.h"
#include "oracle/statement_binds.h"

#include <climits>

namespace vesk::oracle {

namespace detail {

struct PendingChange
{
    enum class Kind
    {
        Update,
        Insert,
        Delete
    };
    Kind kind;
    uint32_t id;
    std::vector<DbValue> original; // Update, Delete: the row as fetched
    int position = 0;              // Delete: where the row stood
};

struct DataSetState
{
    std::shared_ptr<RowStore> store = std::make_shared<RowStore>(0);
    std::vector<ColumnInfo> columns;
    QStringList labels;
    std::unique_ptr<BackendCursor> cursor; // open while rows remain to fetch
    bool active = false;
    std::vector<DbValue> editBuffer;
    std::vector<DbValue> scratch;
    int rowIdColumn = -1;
    std::vector<PendingChange> pending;
    QString qbeWhere;
    std::vector<std::pair<std::string, DbValue>> qbeBinds;
    std::vector<DbValue> lastMasterValues;
};

namespace {

// Binds of one of our own statements: the data set's variables and QBE
// values, plus the extra binds the statement adds.
std::vector<Bind> bindsFor(const QString& text, const OracleVariables& variables,
                           const std::vector<std::pair<std::string, DbValue>>& extra)
{
    std::vector<Bind> binds;
    for (const QString& name : bindNamesOf(text)) {
        const std::string key = name.toStdString();
        Bind b;
        b.name = key;
        bool found = false;
        for (const auto& [n, v] : extra) {
            if (n == key) {
                b.value = v;
                found = true;
                break;
            }
        }
        if (!found) {
            const OracleVariables::Variable* var = variables.find(name);
            if (!var)
                throw EOracleError::make(ora::NotAllVariablesBound,
                                         QStringLiteral("not all variables bound"));
            b.isCursor = var->type == otCursor;
            if (!b.isCursor)
                b.value = toDbValue(var->value);
        }
        binds.push_back(std::move(b));
    }
    return binds;
}

bool sameValue(const DbValue& a, const DbValue& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case DbValue::Kind::Null:
        return true;
    case DbValue::Kind::Integer:
        return a.integer == b.integer;
    case DbValue::Kind::Real:
        return a.real == b.real;
    default:
        return a.text == b.text;
    }
}

} // namespace
} // namespace detail

using detail::DbValue;
using detail::PendingChange;

// ---------------------------------------------------------------- TOracleField

QString TOracleField::FieldName() const
{
    return dataSet_->FieldName(index_);
}

QString TOracleField::DisplayLabel() const
{
    return dataSet_->DisplayLabel(index_);
}

TFieldType TOracleField::DataType() const
{
    return dataSet_->FieldType(index_);
}

int TOracleField::Size() const
{
    return dataSet_->FieldSize(index_);
}

QVariant TOracleField::Value() const
{
    return dataSet_->currentValue(index_);
}

bool TOracleField::IsNull() const
{
    const QVariant v = Value();
    return v.isNull() || !v.isValid();
}

QString TOracleField::AsString() const
{
    if (dataSet_->State() == TDataSetState::dsQBE)
        return dataSet_->QBECriterion(index_);
    return detail::valueAsString(detail::toDbValue(Value()), dataSet_->nlsDateFormat());
}

qint64 TOracleField::AsInteger() const
{
    return detail::valueAsInteger(detail::toDbValue(Value()));
}

double TOracleField::AsFloat() const
{
    return detail::valueAsFloat(detail::toDbValue(Value()));
}

QDateTime TOracleField::AsDateTime() const
{
    const QVariant v = Value();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    return detail::valueAsDate(detail::toDbValue(v));
}

bool TOracleField::AsBoolean() const
{
    return detail::valueAsBoolean(detail::toDbValue(Value()));
}

QString TOracleField::DisplayText() const
{
    return dataSet_->DisplayText(dataSet_->RecNo(), index_);
}

void TOracleField::setValue(const QVariant& value)
{
    dataSet_->setCurrentValue(index_, value);
}

// ---------------------------------------------------------------- TOracleDataSet

TOracleDataSet::TOracleDataSet(QObject* parent) : QObject(parent), d(std::make_unique<detail::DataSetState>())
{
}

TOracleDataSet::~TOracleDataSet() = default;

void TOracleDataSet::setSQLLine(int index, const QString& line)
{
    while (sql_.size() <= index)
        sql_.push_back(QString());
    sql_[index] = line;
}

QString TOracleDataSet::SQLText() const
{
    return joinSqlLines(sql_);
}

QString TOracleDataSet::effectiveSql() const
{
    const QString text = SQLText();
    if (d->qbeWhere.isEmpty())
        return text;
    return addWhereCondition(text, d->qbeWhere);
}

std::shared_ptr<const detail::RowStore> TOracleDataSet::rowStore() const
{
    return d->store;
}

QString TOracleDataSet::nlsDateFormat() const
{
    return session_ ? session_->NlsDateFormat() : QStringLiteral("DD.MM.YYYY");
}

bool TOracleDataSet::Active() const
{
    return d->active;
}

void TOracleDataSet::setState(TDataSetState state)
{
    if (state_ == state)
        return;
    state_ = state;
    emit StateChange();
}

void TOracleDataSet::scrolled()
{
    emit AfterScroll();
}

void TOracleDataSet::Open()
{
    if (d->active)
        Close();
    errorLine_ = 0;
    errorPosition_ = 0;
    rowsProcessed_ = 0;
    const QString text = effectiveSql();
    auto store = std::make_shared<detail::RowStore>(0);
    std::vector<detail::ColumnInfo> columns;
    try {
        detail::SessionCall call(session_);
        std::vector<detail::Bind> binds = detail::bindsFor(text, variables_, d->qbeBinds);
        std::unique_ptr<detail::BackendCursor> cursor = call.backend().execute(text.toStdString(), binds);
        detail::readBackBinds(binds, variables_);
        rowsProcessed_ = cursor->rowsProcessed();
        if (cursor->isQuery()) {
            columns = cursor->columns();
            store = std::make_shared<detail::RowStore>(static_cast<int>(columns.size()));
            d->cursor = std::move(cursor);
        }
    } catch (const EOracleError& e) {
        errorLine_ = e.ErrorLine();
        errorPosition_ = e.ErrorPosition();
        throw;
    }
    d->store = std::move(store);
    if (d->columns.size() != columns.size() ||
        !std::equal(columns.begin(), columns.end(), d->columns.begin(),
                    [](const auto& a, const auto& b) { return a.name == b.name; })) {
        d->labels.clear();
        for (const auto& c : columns)
            d->labels.push_back(c.name);
    }
    d->columns = std::move(columns);
    d->rowIdColumn = FieldIndex(QStringLiteral("ROWID"));
    d->pending.clear();
    d->active = true;
    try {
        if (d->cursor)
            fetchRows(queryAllRecords_ ? INT_MAX : readBuffer_);
    } catch (const EOracleError& e) {
        d->cursor.reset();
        d->active = false;
        d->store = std::make_shared<detail::RowStore>(0);
        errorLine_ = e.ErrorLine();
        errorPosition_ = e.ErrorPosition();
        throw;
    }
    current_ = d->store->rowCount() > 0 ? 0 : -1;
    bof_ = true;
    eof_ = current_ < 0;
    state_ = TDataSetState::dsInactive;
    setState(TDataSetState::dsBrowse);
    emit rowsReset();
    emit AfterOpen();
    scrolled();
}

void TOracleDataSet::Close()
{
    const bool was = d->active || state_ != TDataSetState::dsInactive;
    d->cursor.reset();
    d->active = false;
    d->store = std::make_shared<detail::RowStore>(0);
    d->editBuffer.clear();
    d->pending.clear();
    current_ = -1;
    eof_ = bof_ = true;
    setState(TDataSetState::dsInactive);
    if (was) {
        emit rowsReset();
        emit AfterClose();
    }
}

void TOracleDataSet::Refresh()
{
    const int keep = current_;
    Open();
    if (keep > 0)
        setRecNo(keep);
}

int TOracleDataSet::fetchRows(int maxRows)
{
    if (!d->cursor)
        return 0;
    detail::SessionCall call(session_);
    detail::RowStore& store = *d->store;
    const std::vector<detail::ColumnInfo>& columns = d->columns;
    const int n = d->cursor->fetchRows(maxRows, [&](std::vector<detail::CellView>& row) {
        detail::trimTrailingBlanks(row, columns);
        store.append(row);
    });
    if (n < maxRows)
        d->cursor.reset();
    return n;
}

int TOracleDataSet::FetchMore()
{
    if (!d->cursor)
        return 0;
    const int first = d->store->rowCount();
    const int n = fetchRows(queryAllRecords_ ? INT_MAX : readBuffer_);
    if (n > 0)
        emit rowsAppended(first, n);
    return n;
}

bool TOracleDataSet::AllFetched() const
{
    return d->cursor == nullptr;
}

int TOracleDataSet::RecordCount() const
{
    return state_ == TDataSetState::dsQBE ? 1 : d->store->rowCount();
}

// ---- fields

int TOracleDataSet::FieldCount() const
{
    return static_cast<int>(d->columns.size());
}

QString TOracleDataSet::FieldName(int index) const
{
    return d->columns.at(static_cast<size_t>(index)).name;
}

TFieldType TOracleDataSet::FieldType(int index) const
{
    return detail::fieldTypeOf(d->columns.at(static_cast<size_t>(index)).kind);
}

int TOracleDataSet::FieldSize(int index) const
{
    return d->columns.at(static_cast<size_t>(index)).size;
}

QString TOracleDataSet::DisplayLabel(int index) const
{
    return d->labels.value(index);
}

void TOracleDataSet::setDisplayLabel(int index, const QString& label)
{
    if (index >= 0 && index < d->labels.size())
        d->labels[index] = label;
}

int TOracleDataSet::FieldIndex(const QString& name) const
{
    const QString key = name.trimmed();
    for (size_t i = 0; i < d->columns.size(); ++i) {
        if (d->columns[i].name.compare(key, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

TOracleField TOracleDataSet::FieldByName(const QString& name)
{
    const int i = FieldIndex(name);
    if (i < 0)
        throw EOracleError(0, QStringLiteral("%1: Field '%2' not found").arg(objectName(), name));
    return TOracleField(this, i);
}

QVariant TOracleDataSet::FieldValue(int row, int field) const
{
    if (field < 0 || field >= FieldCount())
        return {};
    if (row == current_ && (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert))
        return detail::toVariant(d->editBuffer.at(static_cast<size_t>(field)));
    if (row < 0 || row >= d->store->rowCount())
        return {};
    return detail::toVariant(d->store->value(row, field));
}

bool TOracleDataSet::FieldIsNull(int row, int field) const
{
    return FieldValue(row, field).isNull();
}

QString TOracleDataSet::DisplayText(int row, int field) const
{
    if (state_ == TDataSetState::dsQBE)
        return QBECriterion(field);
    const QVariant v = FieldValue(row, field);
    if (v.isNull())
        return {};
    switch (FieldType(field)) {
    case TFieldType::Memo:
        return shortenedLongText(v.toString());
    case TFieldType::Blob:
        return QStringLiteral("(BLOB)");
    default:
        return detail::valueAsString(detail::toDbValue(v), nlsDateFormat());
    }
}

QVariant TOracleDataSet::currentValue(int field) const
{
    if (state_ == TDataSetState::dsQBE)
        return QBECriterion(field);
    return FieldValue(current_, field);
}

void TOracleDataSet::setCurrentValue(int field, const QVariant& value)
{
    if (state_ == TDataSetState::dsQBE) {
        setQBECriterion(field, value.toString());
        return;
    }
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        throw EOracleError(0, QStringLiteral("%1: Dataset not in edit or insert mode").arg(objectName()));
    if (field < 0 || field >= FieldCount())
        return;
    d->editBuffer[static_cast<size_t>(field)] =
        detail::valueForColumn(value, d->columns[static_cast<size_t>(field)].kind);
    emit rowChanged(current_);
}

// ---- navigation

void TOracleDataSet::requireBrowse(const char*)
{
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        if (!Post())
            throw EOracleError(0, QStringLiteral("%1: the record was not posted").arg(objectName()));
    }
}

void TOracleDataSet::setRecNo(int row)
{
    if (!d->active)
        return;
    requireBrowse("setRecNo");
    while (row >= d->store->rowCount() && FetchMore() > 0) {
    }
    const int count = d->store->rowCount();
    if (count == 0)
        return;
    const int target = std::clamp(row, 0, count - 1);
    if (target == current_)
        return;
    current_ = target;
    bof_ = eof_ = false;
    scrolled();
}

void TOracleDataSet::First()
{
    if (!d->active)
        return;
    requireBrowse("First");
    const int old = current_;
    current_ = d->store->rowCount() > 0 ? 0 : -1;
    bof_ = true;
    eof_ = current_ < 0;
    if (old != current_)
        scrolled();
}

void TOracleDataSet::Last()
{
    if (!d->active)
        return;
    requireBrowse("Last");
    while (FetchMore() > 0) {
    }
    const int old = current_;
    current_ = d->store->rowCount() - 1;
    eof_ = true;
    bof_ = current_ < 0;
    if (old != current_)
        scrolled();
}

void TOracleDataSet::Next()
{
    MoveBy(1);
}

void TOracleDataSet::Prior()
{
    MoveBy(-1);
}

int TOracleDataSet::MoveBy(int distance)
{
    if (!d->active || distance == 0)
        return 0;
    requireBrowse("MoveBy");
    int moved = 0;
    if (distance > 0) {
        bof_ = false;
        while (moved < distance) {
            if (current_ + 1 >= d->store->rowCount() && FetchMore() == 0) {
                eof_ = true;
                break;
            }
            ++current_;
            ++moved;
        }
    } else {
        eof_ = false;
        while (moved > distance) {
            if (current_ <= 0) {
                bof_ = true;
                break;
            }
            --current_;
            --moved;
        }
    }
    if (moved != 0)
        scrolled();
    return moved;
}

TOracleDataSet::TBookmark TOracleDataSet::GetBookmark() const
{
    if (current_ < 0 || current_ >= d->store->rowCount())
        return 0;
    return d->store->id(current_);
}

bool TOracleDataSet::GotoBookmark(TBookmark bookmark)
{
    const int row = d->store->indexOfId(bookmark);
    if (row < 0)
        return false;
    setRecNo(row);
    return true;
}

// ---- editing

bool TOracleDataSet::CanModify() const
{
    return d->active && !readOnly_ && d->rowIdColumn >= 0;
}

void TOracleDataSet::requireModifiable()
{
    if (!CanModify())
        throw EOracleError(0, QStringLiteral("%1: Cannot modify a read-only dataset").arg(objectName()));
}

namespace {

QString updateTableOf(const QString& updatingTable, const QString& sql)
{
    QString table = updatingTable.trimmed();
    if (table.isEmpty())
        table = singleFromTable(sql);
    if (table.isEmpty())
        throw EOracleError(0, QStringLiteral("Cannot determine the table to update"));
    return table;
}

} // namespace

void TOracleDataSet::lockCurrentRow()
{
    const DbValue rowId = d->store->value(current_, d->rowIdColumn);
    if (rowId.isNull())
        return;
    const QString table = updateTableOf(updatingTable_, SQLText());
    const std::string sql = "select * from " + table.toStdString() + " where rowid = :RID for update nowait";
    detail::SessionCall call(session_);
    std::vector<detail::Bind> binds{{"RID", rowId, false, nullptr}};
    auto cursor = call.backend().execute(sql, binds);
    std::vector<DbValue> row;
    if (cursor->isQuery() && !cursor->fetch(row))
        throw EOracleError(0, QStringLiteral("Record has been deleted by another user"));
}

void TOracleDataSet::Edit()
{
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        return;
    requireModifiable();
    if (current_ < 0) {
        Insert();
        return;
    }
    if (lockingMode_ == TLockingMode::lmImmediate &&
        d->store->status(current_) != detail::RowStatus::Inserted)
        lockCurrentRow();
    d->editBuffer = d->store->values(current_);
    setState(TDataSetState::dsEdit);
    emit AfterEdit();
}

void TOracleDataSet::Insert()
{
    requireModifiable();
    requireBrowse("Insert");
    const int at = current_ < 0 ? 0 : current_;
    d->editBuffer.assign(d->columns.size(), DbValue());
    d->store->insert(at, d->editBuffer, detail::RowStatus::Inserted);
    current_ = at;
    bof_ = eof_ = false;
    emit rowInserted(at);
    setState(TDataSetState::dsInsert);
    emit AfterInsert();
}

void TOracleDataSet::Append()
{
    requireModifiable();
    requireBrowse("Append");
    while (FetchMore() > 0) {
    }
    const int at = d->store->rowCount();
    d->editBuffer.assign(d->columns.size(), DbValue());
    d->store->insert(at, d->editBuffer, detail::RowStatus::Inserted);
    current_ = at;
    bof_ = eof_ = false;
    emit rowInserted(at);
    setState(TDataSetState::dsInsert);
    emit AfterInsert();
}

namespace {

struct DmlTarget
{
    QString table;
    const std::vector<detail::ColumnInfo>* columns;
    int rowIdColumn;
};

bool editableColumn(const DmlTarget& t, size_t i)
{
    return static_cast<int>(i) != t.rowIdColumn && (*t.columns)[i].kind != detail::ColumnKind::RowId;
}

int64_t runDml(detail::Backend& backend, const QString& sql, std::vector<detail::Bind>& binds)
{
    return backend.execute(sql.toStdString(), binds)->rowsProcessed();
}

void runUpdate(detail::Backend& backend, const DmlTarget& t, const std::vector<DbValue>& original,
               const std::vector<DbValue>& now)
{
    QStringList sets;
    std::vector<detail::Bind> binds;
    for (size_t i = 0; i < now.size(); ++i) {
        if (!editableColumn(t, i) || detail::sameValue(original[i], now[i]))
            continue;
        const std::string name = "V" + std::to_string(binds.size() + 1);
        sets.push_back(sqlName((*t.columns)[i].name) + QStringLiteral(" = :") + QString::fromStdString(name));
        binds.push_back({name, now[i], false, nullptr});
    }
    if (sets.isEmpty())
        return;
    binds.push_back({"RID", original[static_cast<size_t>(t.rowIdColumn)], false, nullptr});
    const QString sql = QStringLiteral("update ") + t.table + QStringLiteral(" set ") +
                        sets.join(QStringLiteral(", ")) + QStringLiteral(" where rowid = :RID");
    if (runDml(backend, sql, binds) == 0)
        throw EOracleError(0, QStringLiteral("Record has been changed or deleted by another user"));
}

void runInsert(detail::Backend& backend, const DmlTarget& t, std::vector<DbValue>& row)
{
    QStringList cols;
    QStringList values;
    std::vector<detail::Bind> binds;
    for (size_t i = 0; i < row.size(); ++i) {
        if (!editableColumn(t, i) || row[i].isNull())
            continue;
        const std::string name = "V" + std::to_string(binds.size() + 1);
        cols.push_back(sqlName((*t.columns)[i].name));
        values.push_back(QStringLiteral(":") + QString::fromStdString(name));
        binds.push_back({name, row[i], false, nullptr});
    }
    if (cols.isEmpty()) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (editableColumn(t, i)) {
                cols.push_back(sqlName((*t.columns)[i].name));
                values.push_back(QStringLiteral("null"));
                break;
            }
        }
    }
    const QString sql = QStringLiteral("insert into ") + t.table + QStringLiteral(" (") +
                        cols.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
                        values.join(QStringLiteral(", ")) + QStringLiteral(")");
    runDml(backend, sql, binds);
    if (auto rid = backend.lastInsertRowId())
        row[static_cast<size_t>(t.rowIdColumn)] = DbValue::fromText(*rid);
}

void runDelete(detail::Backend& backend, const DmlTarget& t, const std::vector<DbValue>& original)
{
    const DbValue& rid = original[static_cast<size_t>(t.rowIdColumn)];
    if (rid.isNull())
        return;
    std::vector<detail::Bind> binds{{"RID", rid, false, nullptr}};
    const QString sql = QStringLiteral("delete from ") + t.table + QStringLiteral(" where rowid = :RID");
    if (runDml(backend, sql, binds) == 0)
        throw EOracleError(0, QStringLiteral("Record has been changed or deleted by another user"));
}

} // namespace

bool TOracleDataSet::Post()
{
    if (state_ == TDataSetState::dsQBE) {
        ExecuteQBE();
        return true;
    }
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        return true;
    if (BeforePost && !BeforePost(*this))
        return false;
    const int row = current_;
    const bool inserting = state_ == TDataSetState::dsInsert;
    const uint32_t id = d->store->id(row);
    if (cachedUpdates_) {
        if (inserting) {
            d->pending.push_back({PendingChange::Kind::Insert, id, {}, row});
        } else if (d->store->status(row) == detail::RowStatus::Unchanged) {
            d->pending.push_back({PendingChange::Kind::Update, id, d->store->values(row), row});
            d->store->setStatus(row, detail::RowStatus::Modified);
        }
        d->store->replace(row, d->editBuffer);
    } else {
        const DmlTarget target{updateTableOf(updatingTable_, SQLText()), &d->columns, d->rowIdColumn};
        {
            detail::SessionCall call(session_);
            if (inserting) {
                runInsert(call.backend(), target, d->editBuffer);
            } else {
                runUpdate(call.backend(), target, d->store->values(row), d->editBuffer);
            }
            if (commitOnPost_)
                call.backend().commit();
        }
        d->store->replace(row, d->editBuffer);
        d->store->setStatus(row, detail::RowStatus::Unchanged);
        if ((inserting && refreshAfterInsert_) || (!inserting && refreshAfterUpdate_)) {
            const DbValue rid = d->editBuffer[static_cast<size_t>(d->rowIdColumn)];
            if (!rid.isNull()) {
                const QString sql = addWhereCondition(effectiveSql(), QStringLiteral("rowid = :VESK_RID"));
                auto extra = d->qbeBinds;
                extra.emplace_back("VESK_RID", rid);
                detail::SessionCall call(session_);
                std::vector<detail::Bind> binds = detail::bindsFor(sql, variables_, extra);
                auto cursor = call.backend().execute(sql.toStdString(), binds);
                std::vector<DbValue> fresh;
                if (cursor->isQuery() && cursor->fetch(fresh) && fresh.size() == d->columns.size()) {
                    detail::trimTrailingBlanks(fresh, d->columns);
                    d->store->replace(row, fresh);
                }
            }
        }
    }
    d->editBuffer.clear();
    setState(TDataSetState::dsBrowse);
    emit rowChanged(row);
    emit AfterPost();
    return true;
}

void TOracleDataSet::Cancel()
{
    if (state_ == TDataSetState::dsQBE) {
        CancelQBE();
        return;
    }
    if (state_ == TDataSetState::dsInsert) {
        const int row = current_;
        d->store->remove(row);
        d->editBuffer.clear();
        if (current_ >= d->store->rowCount())
            current_ = d->store->rowCount() - 1;
        emit rowRemoved(row);
        setState(TDataSetState::dsBrowse);
        emit AfterCancel();
        scrolled();
        return;
    }
    if (state_ == TDataSetState::dsEdit) {
        d->editBuffer.clear();
        setState(TDataSetState::dsBrowse);
        emit rowChanged(current_);
        emit AfterCancel();
    }
}

void TOracleDataSet::Delete()
{
    if (state_ == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    requireModifiable();
    if (state_ == TDataSetState::dsEdit)
        Cancel();
    if (current_ < 0)
        throw EOracleError(
            0, QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(objectName()));
    if (BeforeDelete && !BeforeDelete(*this))
        return;
    const int row = current_;
    const uint32_t id = d->store->id(row);
    if (cachedUpdates_) {
        if (d->store->status(row) == detail::RowStatus::Inserted) {
            std::erase_if(d->pending, [&](const PendingChange& p) { return p.id == id; });
        } else {
            std::vector<DbValue> original = d->store->values(row);
            // A row edited before its delete goes back to what was fetched.
            for (auto it = d->pending.begin(); it != d->pending.end(); ++it) {
                if (it->id == id && it->kind == PendingChange::Kind::Update) {
                    original = it->original;
                    d->pending.erase(it);
                    break;
                }
            }
            d->pending.push_back({PendingChange::Kind::Delete, id, std::move(original), row});
        }
    } else {
        if (lockingMode_ == TLockingMode::lmImmediate)
            lockCurrentRow();
        const DmlTarget target{updateTableOf(updatingTable_, SQLText()), &d->columns, d->rowIdColumn};
        detail::SessionCall call(session_);
        runDelete(call.backend(), target, d->store->values(row));
        if (commitOnPost_)
            call.backend().commit();
    }
    d->store->remove(row);
    if (current_ >= d->store->rowCount())
        current_ = d->store->rowCount() - 1;
    eof_ = current_ < 0;
    emit rowRemoved(row);
    emit AfterDelete();
    scrolled();
}

bool TOracleDataSet::UpdatesPending() const
{
    return !d->pending.empty();
}

void TOracleDataSet::ApplyUpdates(bool commit)
{
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
        if (!Post())
            return;
    }
    if (d->pending.empty()) {
        if (commit && session_ && session_->Connected())
            session_->Commit();
        return;
    }
    const DmlTarget target{updateTableOf(updatingTable_, SQLText()), &d->columns, d->rowIdColumn};
    detail::SessionCall call(session_);
    std::vector<detail::Bind> none;
    bool savepoint = true;
    try {
        call.backend().execute("savepoint VESK_APPLY_UPDATES", none);
    } catch (const EOracleError&) {
        savepoint = false;
    }
    std::vector<std::pair<int, std::vector<DbValue>>> insertedRows;
    try {
        for (const PendingChange& p : d->pending) {
            const int row = d->store->indexOfId(p.id);
            switch (p.kind) {
            case PendingChange::Kind::Update:
                if (row >= 0)
                    runUpdate(call.backend(), target, p.original, d->store->values(row));
                break;
            case PendingChange::Kind::Insert:
                if (row >= 0) {
                    std::vector<DbValue> values = d->store->values(row);
                    runInsert(call.backend(), target, values);
                    insertedRows.emplace_back(row, std::move(values));
                }
                break;
            case PendingChange::Kind::Delete:
                runDelete(call.backend(), target, p.original);
                break;
            }
        }
        if (commit)
            call.backend().commit();
    } catch (const EOracleError&) {
        if (savepoint) {
            try {
                call.backend().execute("rollback to savepoint VESK_APPLY_UPDATES", none);
            } catch (const EOracleError&) {
            }
        }
        throw;
    }
    for (auto& [row, values] : insertedRows)
        d->store->replace(row, values);
    CommitUpdates();
}

void TOracleDataSet::CommitUpdates()
{
    for (int i = 0; i < d->store->rowCount(); ++i)
        d->store->setStatus(i, detail::RowStatus::Unchanged);
    d->pending.clear();
    emit rowsReset();
}

void TOracleDataSet::CancelUpdates()
{
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        Cancel();
    if (d->pending.empty())
        return;
    for (auto it = d->pending.rbegin(); it != d->pending.rend(); ++it) {
        const int row = d->store->indexOfId(it->id);
        switch (it->kind) {
        case PendingChange::Kind::Update:
            if (row >= 0) {
                d->store->replace(row, it->original);
                d->store->setStatus(row, detail::RowStatus::Unchanged);
            }
            break;
        case PendingChange::Kind::Insert:
            if (row >= 0)
                d->store->remove(row);
            break;
        case PendingChange::Kind::Delete:
            d->store->insert(std::min(it->position, d->store->rowCount()), it->original,
                             detail::RowStatus::Unchanged, it->id);
            break;
        }
    }
    d->pending.clear();
    if (current_ >= d->store->rowCount())
        current_ = d->store->rowCount() - 1;
    if (current_ < 0 && d->store->rowCount() > 0)
        current_ = 0;
    eof_ = current_ < 0;
    emit rowsReset();
    scrolled();
}

// ---- query by example

void TOracleDataSet::EnterQBE()
{
    if (state_ == TDataSetState::dsQBE)
        return;
    if (!d->active)
        Open();
    requireBrowse("EnterQBE");
    while (qbeCriteria_.size() < FieldCount())
        qbeCriteria_.push_back(QString());
    stateBeforeQbe_ = state_;
    setState(TDataSetState::dsQBE);
    emit rowsReset();
}

void TOracleDataSet::CancelQBE()
{
    if (state_ != TDataSetState::dsQBE)
        return;
    setState(stateBeforeQbe_);
    emit rowsReset();
}

QString TOracleDataSet::QBECriterion(int field) const
{
    return qbeCriteria_.value(field);
}

void TOracleDataSet::setQBECriterion(int field, const QString& text)
{
    while (qbeCriteria_.size() <= field)
        qbeCriteria_.push_back(QString());
    qbeCriteria_[field] = text;
}

QString TOracleDataSet::QBEWhere() const
{
    return d->qbeWhere;
}

void TOracleDataSet::ExecuteQBE()
{
    static const char* const operators[] = {">=", "<=", "<>", "!=", ">", "<", "="};
    QStringList conditions;
    std::vector<std::pair<std::string, DbValue>> binds;
    for (int i = 0; i < FieldCount() && i < qbeCriteria_.size(); ++i) {
        QString value = qbeCriteria_[i].trimmed();
        if (value.isEmpty() || i == d->rowIdColumn)
            continue;
        QString op = QStringLiteral("=");
        bool explicitOp = false;
        for (const char* o : operators) {
            if (value.startsWith(QLatin1String(o))) {
                op = QLatin1String(o);
                value = value.mid(static_cast<int>(std::strlen(o))).trimmed();
                explicitOp = true;
                break;
            }
        }
        if (!explicitOp && value.contains(QLatin1Char('%')))
            op = QStringLiteral("like");
        const std::string name = "QBE_" + std::to_string(binds.size() + 1);
        conditions.push_back(sqlName(FieldName(i)) + QLatin1Char(' ') + op + QStringLiteral(" :") +
                             QString::fromStdString(name));
        DbValue v = op == QLatin1String("like")
                        ? DbValue::fromText(value.toStdString())
                        : detail::valueForColumn(value, d->columns[static_cast<size_t>(i)].kind);
        binds.emplace_back(name, std::move(v));
    }
    d->qbeWhere = conditions.join(QStringLiteral(" and "));
    d->qbeBinds = std::move(binds);
    state_ = TDataSetState::dsBrowse;
    Open();
}

// ---- master-detail

void TOracleDataSet::setMaster(TOracleDataSet* master)
{
    if (masterScroll_)
        disconnect(masterScroll_);
    if (masterOpen_)
        disconnect(masterOpen_);
    master_ = master;
    d->lastMasterValues.clear();
    if (master) {
        masterScroll_ = connect(master, &TOracleDataSet::AfterScroll, this, &TOracleDataSet::masterScrolled);
        masterOpen_ = connect(master, &TOracleDataSet::AfterPost, this, &TOracleDataSet::masterScrolled);
    }
}

void TOracleDataSet::masterScrolled()
{
    if (!master_ || masterFields_.trimmed().isEmpty())
        return;
    const QStringList masterNames = masterFields_.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QStringList detailNames = detailFields_.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (detailNames.isEmpty())
        detailNames = masterNames;
    std::vector<DbValue> values;
    for (int i = 0; i < masterNames.size(); ++i) {
        const int field = master_->FieldIndex(masterNames[i]);
        const QVariant v =
            master_->Active() && field >= 0 ? master_->FieldValue(master_->RecNo(), field) : QVariant();
        values.push_back(detail::toDbValue(v));
    }
    if (values.size() == d->lastMasterValues.size() &&
        std::equal(values.begin(), values.end(), d->lastMasterValues.begin(), detail::sameValue) && d->active)
        return;
    d->lastMasterValues = values;
    for (int i = 0; i < masterNames.size() && i < detailNames.size(); ++i) {
        const QString name = detailNames[i].trimmed();
        if (!variables_.find(name)) {
            const int field = master_->FieldIndex(masterNames[i]);
            const TFieldType t = field >= 0 ? master_->FieldType(field) : TFieldType::String;
            variables_.declare(name, t == TFieldType::Number ? otFloat
                                     : t == TFieldType::Date ? otDate
                                                             : otString);
        }
        variables_.set(name, detail::toVariant(values[static_cast<size_t>(i)]));
    }
    if (d->active)
        Open();
}

} // namespace vesk::oracle
