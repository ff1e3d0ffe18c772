#pragma once

#include "oracle/grid_data_set.h"

#include <functional>
#include <QHeaderView>
#include <QList>
#include <QPixmap>
#include <QTableView>
#include <vector>

namespace vesk::shell {

// The grid talks to the data set behind its model through the client layer's
// interface, which the data set's table model implements.
using GridDataSet = vesk::oracle::GridDataSet;

// A cell in grid coordinates: the row indicator is column 0 when shown, the
// titles are row 0 when shown. (-1, -1) = none.
struct GridCell
{
    int col = -1;
    int row = -1;
    bool isSet() const { return col != -1 || row != -1; }
    friend bool operator==(const GridCell&, const GridCell&) = default;
};

struct TPaintInfo
{
    int MouseInCol = -1;
    bool ColPressed = false;
    int ColPressedIdx = -1;
    bool ColSizing = false;
    bool ColMoving = false;
};

enum class TitleLook
{
    Normal,
    Hot,
    Pressed
};

// How the title cells follow the mouse: hot under it, pressed while clicked.
// Each step returns the cells whose look may have changed.
class TitleTracker
{
public:
    TPaintInfo FPaintInfo;
    GridCell FCell;
    bool allowTitleClick = true;

    std::vector<GridCell> mouseLeave();
    std::vector<GridCell> mouseDown(const GridCell& cell, bool onColumnBorder, bool leftButton,
                                    int indicatorOffset, int titleOffset);
    std::vector<GridCell> mouseMove(const GridCell& cell, int indicatorOffset, int titleOffset);
    // After a mouse-up the whole grid repaints.
    void mouseUp();
    std::vector<GridCell> titleClick();
    std::vector<GridCell> columnExit();
    void beginColumnDrag(bool begins) { FPaintInfo.ColMoving = begins; }
    void columnMoved() { FPaintInfo.ColMoving = false; }

    TitleLook lookOf(int gridColumn) const;
    bool hotTrackingSuspended() const { return FPaintInfo.ColSizing || FPaintInfo.ColMoving; }
};

class TThemedDBGrid;

// The title row: drawn with the style, following the grid's title tracker.
class ThemedTitleHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit ThemedTitleHeader(TThemedDBGrid* grid);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    GridCell cellAt(const QPoint& pos) const;
    bool onSectionBorder(const QPoint& pos) const;
    void repaintCells(const std::vector<GridCell>& cells);

    TThemedDBGrid* grid_;
    QPoint pressPos_;
    bool movePossible_ = false;
};

// The row indicator column: the current record's arrow or edit/insert mark and
// the marks of multi-selected rows.
class ThemedIndicatorHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit ThemedIndicatorHeader(TThemedDBGrid* grid);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    TThemedDBGrid* grid_;
};

// The program's data grid: styled titles and row indicator, and a mouse wheel
// that moves the current record (2 rows, 1 with Shift, a page with Ctrl).
class TThemedDBGrid : public QTableView
{
    Q_OBJECT
    Q_PROPERTY(bool AllowTitleClick READ AllowTitleClick WRITE setAllowTitleClick)

public:
    enum class RowIndicator
    {
        None,
        Current,
        Edit,
        Insert,
        MultiSelected
    };
    // Positions in FOurIndicators.
    enum IndicatorImage
    {
        iiArrow = 0,
        iiEdit = 1,
        iiInsert = 2,
        iiMultiDot = 3,
        iiMultiArrow = 4
    };

    explicit TThemedDBGrid(QWidget* parent = nullptr);
    ~TThemedDBGrid() override;

    bool AllowTitleClick() const { return tracker_.allowTitleClick; }
    void setAllowTitleClick(bool allow) { tracker_.allowTitleClick = allow; }

    void setModel(QAbstractItemModel* model) override;
    // The data set behind the model, when the model has one.
    GridDataSet* dataSet() const;

    // Rows wholly visible in the grid.
    int visibleRowCount() const;
    // Grid coordinates: 1 each when the indicator column / the title row shows.
    int indicatorOffset() const;
    int titleOffset() const;

    const TPaintInfo& paintInfo() const { return tracker_.FPaintInfo; }
    GridCell trackedCell() const { return tracker_.FCell; }
    TitleLook titleLook(int gridColumn) const { return tracker_.lookOf(gridColumn); }
    RowIndicator rowIndicator(int row) const;
    const QList<QPixmap>& indicatorImages() const { return FOurIndicators; }

    // Handlers a window may set; returning true marks the wheel turn handled.
    std::function<bool(Qt::KeyboardModifiers, const QPoint&)> OnMouseWheelDown;
    std::function<bool(Qt::KeyboardModifiers, const QPoint&)> OnMouseWheelUp;

public slots:
    // Makes the grid's current row the data set's current record again.
    void followCurrentRecord();

signals:
    void titleClick(int column);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    friend class ThemedTitleHeader;
    friend class ThemedIndicatorHeader;

    bool storePendingEdit();
    bool takeFocus();
    bool wheelDown(Qt::KeyboardModifiers modifiers, const QPoint& pos);
    bool wheelUp(Qt::KeyboardModifiers modifiers, const QPoint& pos);
    bool moveRecords(int distance);
    void repaintTitleCell(const GridCell& cell);
    void repaintTitles();

    TitleTracker tracker_;
    QList<QPixmap> FOurIndicators;
    int wheelAccumulator_ = 0;
};

// Wheel rows: Ctrl pages downwards whatever else is held, but upwards only
// when it is held alone.
int wheelDownRows(Qt::KeyboardModifiers modifiers, int visibleRows);
int wheelUpRows(Qt::KeyboardModifiers modifiers, int visibleRows);

// Every data grid of the program is made here, so that none is a plain table.
TThemedDBGrid* createDataGrid(QWidget* parent, const QString& name);
using TDBGrid = TThemedDBGrid;

} // namespace vesk::shell
