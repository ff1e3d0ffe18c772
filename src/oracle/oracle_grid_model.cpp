#include "oracle/oracle_grid_model.h"

#include "oracle/oracle_dataset.h"
#include "oracle/oracle_display.h"
#include "oracle/oracle_error.h"
#include "oracle/row_store.h"

namespace vesk::oracle {

TOracleGridModel::TOracleGridModel(QObject* parent) : QAbstractTableModel(parent) {}

TOracleGridModel::~TOracleGridModel() = default;

void TOracleGridModel::setDataSet(TOracleDataSet* dataSet)
{
    for (const auto& c : connections_)
        disconnect(c);
    connections_.clear();
    dataSet_ = dataSet;
    if (dataSet) {
        connections_ << connect(dataSet, &TOracleDataSet::rowsReset, this,
                                &TOracleGridModel::resetFromDataSet)
                     << connect(dataSet, &TOracleDataSet::rowsAppended, this, &TOracleGridModel::rowsAppended)
                     << connect(dataSet, &TOracleDataSet::rowInserted, this, &TOracleGridModel::rowInserted)
                     << connect(dataSet, &TOracleDataSet::rowRemoved, this, &TOracleGridModel::rowRemoved)
                     << connect(dataSet, &TOracleDataSet::rowChanged, this, &TOracleGridModel::rowChanged)
                     << connect(dataSet, &TOracleDataSet::StateChange, this, [this] {
                            if (dataSet_ && dataSet_->RecNo() >= 0 && dataSet_->RecNo() < rows_)
                                emit headerDataChanged(Qt::Vertical, dataSet_->RecNo(), dataSet_->RecNo());
                        });
    }
    resetFromDataSet();
}

void TOracleGridModel::resetFromDataSet()
{
    beginResetModel();
    if (dataSet_ && dataSet_->Active()) {
        store_ = dataSet_->rowStore();
        qbe_ = dataSet_->State() == TDataSetState::dsQBE;
        rows_ = qbe_ ? 1 : store_->rowCount();
        columns_ = dataSet_->FieldCount();
        nlsDateFormat_ = dataSet_->nlsDateFormat();
        fieldKinds_.clear();
        for (int i = 0; i < columns_; ++i)
            fieldKinds_.push_back(static_cast<int>(dataSet_->FieldType(i)));
    } else {
        store_.reset();
        qbe_ = false;
        rows_ = 0;
        columns_ = 0;
        fieldKinds_.clear();
    }
    endResetModel();
}

void TOracleGridModel::rowsAppended(int first, int count)
{
    if (!dataSet_ || qbe_ || dataSet_->rowStore() != store_ || first != rows_) {
        resetFromDataSet();
        return;
    }
    beginInsertRows(QModelIndex(), first, first + count - 1);
    rows_ += count;
    endInsertRows();
}

void TOracleGridModel::rowInserted(int row)
{
    if (!dataSet_ || qbe_ || dataSet_->rowStore() != store_ || row > rows_) {
        resetFromDataSet();
        return;
    }
    beginInsertRows(QModelIndex(), row, row);
    ++rows_;
    endInsertRows();
}

void TOracleGridModel::rowRemoved(int row)
{
    if (!dataSet_ || qbe_ || dataSet_->rowStore() != store_ || row >= rows_) {
        resetFromDataSet();
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    --rows_;
    endRemoveRows();
}

void TOracleGridModel::rowChanged(int row)
{
    if (row < 0 || row >= rows_ || columns_ == 0)
        return;
    emit dataChanged(index(row, 0), index(row, columns_ - 1));
    emit headerDataChanged(Qt::Vertical, row, row);
}

int TOracleGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int TOracleGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns_;
}

QString TOracleGridModel::cellText(int row, int column) const
{
    if (qbe_ ||
        (dataSet_ && row == dataSet_->RecNo() &&
         (dataSet_->State() == TDataSetState::dsEdit || dataSet_->State() == TDataSetState::dsInsert)))
        return dataSet_ ? dataSet_->DisplayText(row, column) : QString();
    const detail::RowStore::Cell c = store_->cell(row, column);
    const auto kind = static_cast<TFieldType>(fieldKinds_[static_cast<size_t>(column)]);
    switch (c.kind) {
    case detail::DbValue::Kind::Null:
        return {};
    case detail::DbValue::Kind::Integer:
        return oracleNumberText(static_cast<qint64>(c.integer));
    case detail::DbValue::Kind::Real:
        return oracleNumberText(c.real);
    case detail::DbValue::Kind::Date:
        if (c.bytes.data() != nullptr)
            return QString::fromUtf8(c.bytes.data(), static_cast<qsizetype>(c.bytes.size()));
        return oracleDateText(detail::secondsToDateTime(c.integer), nlsDateFormat_);
    case detail::DbValue::Kind::Text: {
        const QString text = QString::fromUtf8(c.bytes.data(), static_cast<qsizetype>(c.bytes.size()));
        return kind == TFieldType::Memo ? shortenedLongText(text) : text;
    }
    case detail::DbValue::Kind::Blob:
        return QStringLiteral("(BLOB)");
    }
    return {};
}

QVariant TOracleGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_ || index.column() >= columns_ || !store_)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cellText(index.row(), index.column());
    case Qt::TextAlignmentRole:
        if (static_cast<TFieldType>(fieldKinds_[static_cast<size_t>(index.column())]) == TFieldType::Number)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TOracleGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return dataSet_ && section < columns_ ? dataSet_->DisplayLabel(section) : QVariant();
    return QVariant();
}

Qt::ItemFlags TOracleGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (dataSet_ && index.isValid() && (qbe_ || dataSet_->CanModify()) &&
        static_cast<TFieldType>(fieldKinds_[static_cast<size_t>(index.column())]) != TFieldType::RowId &&
        dataSet_->FieldName(index.column()).compare(QLatin1String("ROWID"), Qt::CaseInsensitive) != 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TOracleGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!dataSet_ || !index.isValid() || role != Qt::EditRole)
        return false;
    try {
        if (qbe_) {
            dataSet_->setQBECriterion(index.column(), value.toString());
            emit dataChanged(index, index);
            return true;
        }
        if (index.row() != dataSet_->RecNo())
            dataSet_->setRecNo(index.row());
        if (dataSet_->State() == TDataSetState::dsBrowse)
            dataSet_->Edit();
        dataSet_->Fields(index.column()).setValue(value);
        return true;
    } catch (const EOracleError& e) {
        emit editFailed(e.Message());
        return false;
    }
}

bool TOracleGridModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && dataSet_ && dataSet_->Active() && !qbe_ && !dataSet_->AllFetched();
}

void TOracleGridModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    try {
        dataSet_->FetchMore();
    } catch (const EOracleError& e) {
        emit editFailed(e.Message());
    }
}

bool TOracleGridModel::isActive() const
{
    return dataSet_ && dataSet_->Active();
}

GridDataSet::State TOracleGridModel::state() const
{
    if (!dataSet_)
        return State::Browse;
    switch (dataSet_->State()) {
    case TDataSetState::dsEdit:
        return State::Edit;
    case TDataSetState::dsInsert:
        return State::Insert;
    default:
        return State::Browse;
    }
}

int TOracleGridModel::currentRecord() const
{
    return dataSet_ && dataSet_->Active() ? dataSet_->RecNo() : -1;
}

void TOracleGridModel::setCurrentRecord(int row)
{
    if (!dataSet_)
        return;
    try {
        dataSet_->setRecNo(row);
    } catch (const EOracleError& e) {
        emit editFailed(e.Message());
    }
}

int TOracleGridModel::moveBy(int distance)
{
    if (!dataSet_)
        return 0;
    try {
        return dataSet_->MoveBy(distance);
    } catch (const EOracleError& e) {
        emit editFailed(e.Message());
        return 0;
    }
}

bool TOracleGridModel::post()
{
    if (!dataSet_)
        return true;
    try {
        return dataSet_->Post();
    } catch (const EOracleError& e) {
        emit editFailed(e.Message());
        return false;
    }
}

void TOracleGridModel::cancel()
{
    if (dataSet_)
        dataSet_->Cancel();
}

} // namespace vesk::oracle
