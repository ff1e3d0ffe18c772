#pragma once

#include "oracle/grid_data_set.h"

#include <memory>
#include <QAbstractTableModel>
#include <QPointer>

namespace vesk::oracle {

class TOracleDataSet;

namespace detail {
class RowStore;
}

// The rows of a data set for a grid: fetched in batches as the view scrolls
// (one row insertion per batch), read straight from the data set's compact
// row buffer, numbers and dates shown the Oracle way, edits going through the
// data set's Edit and Post. Lives on the main thread; a data set opened on a
// worker reaches it through queued signals.
class TOracleGridModel : public QAbstractTableModel, public GridDataSet
{
    Q_OBJECT

public:
    explicit TOracleGridModel(QObject* parent = nullptr);
    ~TOracleGridModel() override;

    void setDataSet(TOracleDataSet* dataSet);
    TOracleDataSet* dataSet() const { return dataSet_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // GridDataSet
    bool isActive() const override;
    State state() const override;
    int currentRecord() const override;
    void setCurrentRecord(int row) override;
    int moveBy(int distance) override;
    bool post() override;
    void cancel() override;

signals:
    // A post or edit the data set refused, with the database's message.
    void editFailed(const QString& message);

private:
    void resetFromDataSet();
    void rowsAppended(int first, int count);
    void rowInserted(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    QString cellText(int row, int column) const;

    QPointer<TOracleDataSet> dataSet_;
    std::shared_ptr<const detail::RowStore> store_;
    int rows_ = 0;
    int columns_ = 0;
    bool qbe_ = false;
    QString nlsDateFormat_;
    std::vector<int> fieldKinds_;
    QList<QMetaObject::Connection> connections_;
};

} // namespace vesk::oracle
