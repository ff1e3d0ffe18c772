#include "platform/interaction.h"
#include "shell/CThemedDBGrid.h"
#include "support/wait_until.h"

#include <array>
#include <gtest/gtest.h>
#include <optional>
#include <QAbstractTableModel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

using vesk::shell::createDataGrid;
using vesk::shell::GridCell;
using vesk::shell::GridDataSet;
using vesk::shell::TitleLook;
using vesk::shell::TitleTracker;
using vesk::shell::TThemedDBGrid;

namespace {

// A data set in memory: a current record and an edit buffer that is stored by
// post() and thrown away by cancel(), as the client layer's data set does.
class RecordsModel : public QAbstractTableModel, public GridDataSet
{
public:
    explicit RecordsModel(int rows)
    {
        for (int r = 0; r < rows; ++r)
            rows_.push_back(
                {QString::number(r + 1), QStringLiteral("name %1").arg(r + 1), QStringLiteral("x")});
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        if (buffer_ && index.row() == current_)
            return (*buffer_)[std::size_t(index.column())];
        return rows_[std::size_t(index.row())][std::size_t(index.column())];
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return QStringList{"ID", "NAME", "NOTE"}.value(section);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole)
            return false;
        if (index.row() != current_)
            setCurrentRecord(index.row());
        if (!buffer_) {
            buffer_ = rows_[std::size_t(current_)];
            state_ = State::Edit;
        }
        (*buffer_)[std::size_t(index.column())] = value.toString();
        emit dataChanged(index, index);
        return true;
    }
    bool submit() override { return state_ == State::Browse || post(); }

    bool isActive() const override { return true; }
    State state() const override { return state_; }
    int currentRecord() const override { return current_; }
    void setCurrentRecord(int row) override
    {
        if (state_ != State::Browse && !post())
            return;
        current_ = std::clamp(row, 0, rowCount() - 1);
    }
    int moveBy(int distance) override
    {
        if (state_ != State::Browse && !post())
            return 0;
        const int old = current_;
        current_ = std::clamp(current_ + distance, 0, rowCount() - 1);
        return current_ - old;
    }
    bool post() override
    {
        if (refusePost)
            return false;
        if (buffer_)
            rows_[std::size_t(current_)] = *buffer_;
        buffer_.reset();
        state_ = State::Browse;
        return true;
    }
    void cancel() override
    {
        buffer_.reset();
        state_ = State::Browse;
    }

    QString stored(int row, int column) const { return rows_[std::size_t(row)][std::size_t(column)]; }
    void startInsert() { state_ = State::Insert; }
    bool refusePost = false;

private:
    std::vector<std::array<QString, 3>> rows_;
    std::optional<std::array<QString, 3>> buffer_;
    int current_ = 0;
    State state_ = State::Browse;
};

class ThemedGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        grid = createDataGrid(nullptr, QStringLiteral("dbgTest"));
        grid->setModel(&model);
        grid->resize(400, 300);
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(grid));
    }
    void TearDown() override { delete grid; }

    // Turns the wheel over the grid's cells; negative = towards the user (down).
    bool turnWheel(int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF pos(50, 50);
        QWheelEvent event(pos, grid->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->viewport(), &event);
        return event.isAccepted();
    }

    void startAt(int row)
    {
        model.setCurrentRecord(row);
        grid->followCurrentRecord();
    }

    RecordsModel model{100};
    TThemedDBGrid* grid = nullptr;
    vesk::platform::ScriptedResponder responder;
};

TEST_F(ThemedGridTest, WheelMovesTheCurrentRecordByTheRowsOfItsModifiers)
{
    const int page = grid->visibleRowCount() - 1;
    ASSERT_GT(page, 3);
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier;
    struct Case
    {
        int start;
        int delta;
        Qt::KeyboardModifiers modifiers;
        int expected;
        bool handled;
        const char* what;
    };
    const Case cases[] = {
        {2, -120, {}, 4, true, "down: two rows"},
        {2, -120, shift, 3, true, "down with Shift: one row"},
        {2, -120, ctrl, 2 + page, true, "down with Ctrl: a page"},
        {2, -120, ctrl | shift, 2 + page, true, "down with Ctrl+Shift: still a page"},
        {2, -120, ctrl | alt, 2 + page, true, "down with Ctrl+Alt: still a page"},
        {50, 120, {}, 48, true, "up: two rows"},
        {50, 120, shift, 49, true, "up with Shift: one row"},
        {50, 120, ctrl, 50 - page, true, "up with Ctrl alone: a page"},
        {50, 120, ctrl | shift, 49, true, "up with Ctrl+Shift: one row"},
        {50, 120, ctrl | alt, 48, true, "up with Ctrl+Alt: two rows"},
        {50, -240, {}, 54, true, "two notches in one turn"},
        {99, -120, {}, 99, false, "at the last record nothing moves and the turn is not handled"},
        {98, -120, {}, 99, true, "near the end the move stops at the last record"},
        {0, 120, {}, 0, false, "at the first record nothing moves upwards"},
    };
    for (const Case& c : cases) {
        startAt(c.start);
        EXPECT_EQ(turnWheel(c.delta, c.modifiers), c.handled) << c.what;
        EXPECT_EQ(model.currentRecord(), c.expected) << c.what;
        EXPECT_EQ(grid->currentIndex().row(), c.expected) << c.what << ": the grid follows the data set";
    }
}

TEST_F(ThemedGridTest, FineWheelStepsAddUpToOneNotch)
{
    startAt(10);
    EXPECT_FALSE(turnWheel(-60));
    EXPECT_EQ(model.currentRecord(), 10);
    EXPECT_TRUE(turnWheel(-60));
    EXPECT_EQ(model.currentRecord(), 12);
}

TEST_F(ThemedGridTest, TextInTheCellEditorSurvivesAWheelTurn)
{
    startAt(2);
    const QModelIndex cell = model.index(2, 1);
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(cell));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("typed"));

    EXPECT_TRUE(turnWheel(-120));
    EXPECT_EQ(model.stored(2, 1), QStringLiteral("typed"));
    EXPECT_EQ(model.state(), GridDataSet::State::Browse);
    EXPECT_EQ(model.currentRecord(), 4);
}

TEST_F(ThemedGridTest, AnEditTheDataSetRefusesKeepsTheGridOnItsRow)
{
    startAt(5);
    model.setData(model.index(5, 2), QStringLiteral("kept"), Qt::EditRole);
    model.refusePost = true;

    EXPECT_TRUE(turnWheel(-120));
    EXPECT_EQ(model.currentRecord(), 5);
    EXPECT_EQ(model.state(), GridDataSet::State::Edit);
    EXPECT_EQ(model.data(model.index(5, 2), Qt::DisplayRole).toString(), QStringLiteral("kept"));

    model.refusePost = false;
    EXPECT_TRUE(turnWheel(-120));
    EXPECT_EQ(model.stored(5, 2), QStringLiteral("kept"));
    EXPECT_EQ(model.currentRecord(), 7);
}

TEST_F(ThemedGridTest, EscapeOutsideTheCellEditorDropsThePendingEdit)
{
    startAt(8);
    model.setData(model.index(8, 1), QStringLiteral("dropped"), Qt::EditRole);
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_EQ(model.state(), GridDataSet::State::Browse);
    EXPECT_EQ(model.data(model.index(8, 1), Qt::DisplayRole).toString(), QStringLiteral("name 9"));
}

TEST_F(ThemedGridTest, WheelHandlerOfTheWindowComesFirst)
{
    startAt(10);
    int calls = 0;
    grid->OnMouseWheelDown = [&](Qt::KeyboardModifiers, const QPoint&) { return ++calls > 0; };
    EXPECT_TRUE(turnWheel(-120));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(model.currentRecord(), 10);
}

TEST_F(ThemedGridTest, RowIndicatorFollowsTheDataSetState)
{
    startAt(3);
    EXPECT_EQ(grid->rowIndicator(3), TThemedDBGrid::RowIndicator::Current);
    EXPECT_EQ(grid->rowIndicator(4), TThemedDBGrid::RowIndicator::None);
    model.setData(model.index(3, 0), QStringLiteral("7"), Qt::EditRole);
    EXPECT_EQ(grid->rowIndicator(3), TThemedDBGrid::RowIndicator::Edit);
    model.cancel();
    model.startInsert();
    EXPECT_EQ(grid->rowIndicator(3), TThemedDBGrid::RowIndicator::Insert);
    model.cancel();

    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->selectionModel()->select(model.index(6, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(grid->rowIndicator(6), TThemedDBGrid::RowIndicator::MultiSelected);
    EXPECT_EQ(grid->indicatorImages().size(), 5);
}

TEST_F(ThemedGridTest, TitleUnderTheMouseLightsUpAndLooksPressedWhileClicked)
{
    QHeaderView* titles = grid->horizontalHeader();
    const int column = 1;
    const QPoint inTitle(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2,
                         titles->height() / 2);
    const int gridColumn = column + grid->indicatorOffset();

    QTest::mouseMove(titles->viewport(), inTitle);
    EXPECT_TRUE(vesk::test::waitUntil([&] { return grid->titleLook(gridColumn) == TitleLook::Hot; }, 2000));
    EXPECT_EQ(grid->titleLook(gridColumn + 1), TitleLook::Normal);

    int clicked = -1;
    QObject::connect(grid, &TThemedDBGrid::titleClick, grid, [&](int c) { clicked = c; });
    QTest::mousePress(titles->viewport(), Qt::LeftButton, {}, inTitle);
    EXPECT_EQ(grid->titleLook(gridColumn), TitleLook::Pressed);
    QTest::mouseRelease(titles->viewport(), Qt::LeftButton, {}, inTitle);
    EXPECT_EQ(clicked, column);
    EXPECT_NE(grid->titleLook(gridColumn), TitleLook::Pressed);
}

TEST(TitleTrackerTest, StepsOfTheMouseOverTheTitles)
{
    const int ind = 1, tit = 1;
    TitleTracker tracker;
    tracker.mouseMove({2, 0}, ind, tit);
    EXPECT_EQ(tracker.lookOf(2), TitleLook::Hot) << "hot under the mouse";
    tracker.mouseMove({2, 0}, ind, tit);
    EXPECT_EQ(tracker.lookOf(2), TitleLook::Hot) << "a move inside the same title keeps it hot";
    tracker.mouseMove({2, 3}, ind, tit);
    EXPECT_EQ(tracker.lookOf(2), TitleLook::Normal) << "over a data cell no title is hot";
    tracker.mouseMove({0, 0}, ind, tit);
    EXPECT_EQ(tracker.FPaintInfo.MouseInCol, -1) << "the indicator's corner is no title";

    tracker.mouseMove({3, 0}, ind, tit);
    tracker.mouseDown({3, 0}, false, true, ind, tit);
    EXPECT_EQ(tracker.lookOf(3), TitleLook::Pressed);
    tracker.mouseMove({4, 0}, ind, tit);
    EXPECT_EQ(tracker.lookOf(3), TitleLook::Pressed) << "stays pressed while the button is down";
    EXPECT_EQ(tracker.lookOf(4), TitleLook::Hot);
    tracker.titleClick();
    tracker.mouseUp();
    EXPECT_EQ(tracker.lookOf(3), TitleLook::Normal);
    EXPECT_FALSE(tracker.FCell.isSet());

    tracker.mouseDown({2, 0}, true, true, ind, tit);
    EXPECT_TRUE(tracker.FPaintInfo.ColSizing);
    tracker.mouseMove({3, 0}, ind, tit);
    EXPECT_NE(tracker.FPaintInfo.MouseInCol, 3) << "no hot tracking while a column is sized";
    tracker.mouseUp();
    EXPECT_FALSE(tracker.FPaintInfo.ColSizing);

    tracker.mouseMove({2, 0}, ind, tit);
    tracker.mouseLeave();
    EXPECT_EQ(tracker.lookOf(2), TitleLook::Normal);
    EXPECT_FALSE(tracker.FCell.isSet());
}

TEST(TitleTrackerTest, WithoutTitleClicksATitleIsNeverPressedButStillHot)
{
    TitleTracker tracker;
    tracker.allowTitleClick = false;
    tracker.mouseMove({1, 0}, 1, 1);
    tracker.mouseDown({1, 0}, false, true, 1, 1);
    EXPECT_EQ(tracker.lookOf(1), TitleLook::Hot);
    tracker.mouseMove({2, 0}, 1, 1);
    EXPECT_EQ(tracker.lookOf(2), TitleLook::Hot);
    EXPECT_EQ(tracker.lookOf(1), TitleLook::Normal);
}

TEST(ThemedGridFactoryTest, EveryGridIsThemedAndNamed)
{
    QWidget form;
    TThemedDBGrid* grid = createDataGrid(&form, QStringLiteral("dbgMain"));
    EXPECT_EQ(grid->objectName(), QStringLiteral("dbgMain"));
    EXPECT_EQ(grid->parent(), &form);
    EXPECT_TRUE(grid->AllowTitleClick());
    EXPECT_EQ(grid->paintInfo().MouseInCol, -1);
    EXPECT_EQ(grid->paintInfo().ColPressedIdx, -1);
    EXPECT_FALSE(grid->trackedCell().isSet());
    EXPECT_NE(qobject_cast<vesk::shell::ThemedTitleHeader*>(grid->horizontalHeader()), nullptr);
    EXPECT_NE(qobject_cast<vesk::shell::ThemedIndicatorHeader*>(grid->verticalHeader()), nullptr);
}

} // namespace
