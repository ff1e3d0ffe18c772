#pragma once

namespace vesk::oracle {

// What a data grid needs of the data set behind its model: the row
// indicator's state, the current record, and posting or cancelling an edit.
// The grid model implements it beside QAbstractTableModel, so a grid finds it
// with a dynamic_cast of its model.
class GridDataSet
{
public:
    enum class State
    {
        Browse,
        Edit,
        Insert
    };

    virtual ~GridDataSet() = default;
    virtual bool isActive() const = 0;
    virtual State state() const = 0;
    // The model row of the current record; -1 when there is none.
    virtual int currentRecord() const = 0;
    virtual void setCurrentRecord(int row) = 0;
    // Moves the current record and returns how far it really moved (signed).
    virtual int moveBy(int distance) = 0;
    // Stores a pending edit or insert; false when it was refused and the
    // record stays in its edit state.
    virtual bool post() = 0;
    // Throws a pending edit or insert away.
    virtual void cancel() = 0;
};

} // namespace vesk::oracle
