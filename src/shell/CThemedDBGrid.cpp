#include "shell/CThemedDBGrid.h"

#include "platform/interaction.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QWheelEvent>

namespace vesk::shell {

namespace {

constexpr int kWheelDelta = 120;
constexpr int kIndicatorWidth = 12;
constexpr int kArrowSize = 5;

bool isTitleCell(const GridCell& cell, int indicatorOffset, int titleOffset)
{
    return cell.row >= 0 && cell.row < titleOffset && cell.col >= indicatorOffset;
}

// The first colour with the given percentage of the second.
QColor blend(const QColor& base, const QColor& tint, int percent)
{
    auto mix = [&](int a, int b) { return (a * (100 - percent) + b * percent) / 100; };
    return QColor(mix(base.red(), tint.red()), mix(base.green(), tint.green()),
                  mix(base.blue(), tint.blue()));
}

// A right-pointing arrow, one vertical line per column, as wide as size + 1
// and twice as high.
void drawArrow(QPainter& painter, const QPoint& at, int size)
{
    for (int i = 0; i <= size; ++i)
        painter.drawLine(at.x() + i, at.y() + i, at.x() + i, at.y() + 2 * size - i);
}

// The row-indicator images, drawn here on a transparent ground.
QList<QPixmap> makeIndicatorImages()
{
    constexpr int w = 8, h = 11;
    auto image = [](const std::function<void(QPainter&)>& draw) {
        QPixmap pixmap(w, h);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setPen(Qt::black);
        painter.setBrush(Qt::black);
        draw(painter);
        return pixmap;
    };
    const auto arrow = [](QPainter& p) { drawArrow(p, {1, 0}, kArrowSize); };
    const auto dot = [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.drawEllipse(QRectF(1.5, 3.5, 4, 4));
    };
    return {
        image(arrow),
        image([](QPainter& p) { // a text cursor: the row is being edited
            p.drawLine(1, 0, 5, 0);
            p.drawLine(3, 0, 3, 10);
            p.drawLine(1, 10, 5, 10);
        }),
        image([](QPainter& p) { // a star: the row is being inserted
            p.drawLine(3, 2, 3, 8);
            p.drawLine(0, 5, 6, 5);
            p.drawLine(1, 3, 5, 7);
            p.drawLine(1, 7, 5, 3);
        }),
        image(dot),
        image([&](QPainter& p) {
            p.drawLine(0, 0, 0, 10);
            dot(p);
        }),
    };
}

} // namespace

// ---------------------------------------------------------------- TitleTracker

std::vector<GridCell> TitleTracker::mouseLeave()
{
    std::vector<GridCell> repaint;
    if (FCell.isSet())
        repaint.push_back(FCell);
    FCell = {};
    FPaintInfo.MouseInCol = -1;
    FPaintInfo.ColPressedIdx = -1;
    return repaint;
}

std::vector<GridCell> TitleTracker::mouseDown(const GridCell& cell, bool onColumnBorder, bool leftButton,
                                              int indicatorOffset, int titleOffset)
{
    std::vector<GridCell> repaint;
    FPaintInfo.ColSizing = onColumnBorder;
    if (!FPaintInfo.ColSizing) {
        FPaintInfo.ColPressedIdx = -1;
        FPaintInfo.ColPressed = false;
        if (allowTitleClick)
            FPaintInfo.MouseInCol = -1;
    }
    if (leftButton && cell.col >= indicatorOffset && cell.row >= 0 && allowTitleClick) {
        FPaintInfo.ColPressed = cell.row < titleOffset;
        if (FPaintInfo.ColPressed)
            FPaintInfo.ColPressedIdx = cell.col;
        if (FCell.isSet())
            repaint.push_back(FCell);
        FCell = cell;
        repaint.push_back(cell);
    }
    return repaint;
}

std::vector<GridCell> TitleTracker::mouseMove(const GridCell& cell, int indicatorOffset, int titleOffset)
{
    std::vector<GridCell> repaint;
    if (hotTrackingSuspended())
        return repaint;
    // Moving inside the cell already tracked keeps its look, so a title under a
    // resting mouse stays hot through later repaints.
    if (cell == FCell)
        return repaint;
    FPaintInfo.MouseInCol = -1;
    if (isTitleCell(cell, indicatorOffset, titleOffset)) {
        repaint.push_back(cell);
        FPaintInfo.MouseInCol = cell.col;
    }
    if (FCell.isSet())
        repaint.push_back(FCell);
    FCell = cell;
    return repaint;
}

void TitleTracker::mouseUp()
{
    FPaintInfo.ColSizing = false;
    FPaintInfo.ColMoving = false;
    FPaintInfo.ColPressedIdx = -1;
    FCell = {};
}

std::vector<GridCell> TitleTracker::titleClick()
{
    std::vector<GridCell> repaint;
    if (!allowTitleClick)
        return repaint;
    FPaintInfo.ColPressed = false;
    FPaintInfo.ColPressedIdx = -1;
    if (FCell.isSet())
        repaint.push_back(FCell);
    return repaint;
}

std::vector<GridCell> TitleTracker::columnExit()
{
    std::vector<GridCell> repaint;
    FPaintInfo.MouseInCol = -1;
    if (FCell.isSet())
        repaint.push_back(FCell);
    return repaint;
}

TitleLook TitleTracker::lookOf(int gridColumn) const
{
    const bool hot = FPaintInfo.MouseInCol != -1 && FPaintInfo.MouseInCol == gridColumn;
    if (!FPaintInfo.ColPressed || gridColumn != FPaintInfo.ColPressedIdx)
        return hot ? TitleLook::Hot : TitleLook::Normal;
    if (allowTitleClick)
        return TitleLook::Pressed;
    return hot ? TitleLook::Hot : TitleLook::Normal;
}

// ----------------------------------------------------------- ThemedTitleHeader

ThemedTitleHeader::ThemedTitleHeader(TThemedDBGrid* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid)
{
    setObjectName(QStringLiteral("titles"));
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

GridCell ThemedTitleHeader::cellAt(const QPoint& pos) const
{
    const int logical = logicalIndexAt(pos);
    if (logical < 0)
        return {};
    return {logical + grid_->indicatorOffset(), 0};
}

bool ThemedTitleHeader::onSectionBorder(const QPoint& pos) const
{
    const int visual = visualIndexAt(pos.x());
    if (visual < 0)
        return false;
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    const int logical = logicalIndex(visual);
    const int start = sectionViewportPosition(logical);
    const int end = start + sectionSize(logical);
    const bool atStart = pos.x() < start + grip && visual > 0;
    const bool atEnd = pos.x() > end - grip;
    auto resizable = [&](int v) { return v >= 0 && sectionResizeMode(logicalIndex(v)) == Interactive; };
    return (atStart && resizable(visual - 1)) || (atEnd && resizable(visual));
}

void ThemedTitleHeader::repaintCells(const std::vector<GridCell>& cells)
{
    for (const GridCell& cell : cells)
        grid_->repaintTitleCell(cell);
}

void ThemedTitleHeader::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const bool border = onSectionBorder(pos);
    repaintCells(grid_->tracker_.mouseDown(cellAt(pos), border, event->button() == Qt::LeftButton,
                                           grid_->indicatorOffset(), grid_->titleOffset()));
    pressPos_ = pos;
    movePossible_ =
        event->button() == Qt::LeftButton && !border && sectionsMovable() && logicalIndexAt(pos) >= 0;
    QHeaderView::mousePressEvent(event);
}

void ThemedTitleHeader::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // The header starts moving a column once the mouse has travelled far
    // enough with the button down.
    if (movePossible_ && (event->buttons() & Qt::LeftButton) && !grid_->tracker_.FPaintInfo.ColMoving &&
        (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance())
        grid_->tracker_.beginColumnDrag(true);
    repaintCells(grid_->tracker_.mouseMove(cellAt(pos), grid_->indicatorOffset(), grid_->titleOffset()));
    QHeaderView::mouseMoveEvent(event);
}

void ThemedTitleHeader::mouseReleaseEvent(QMouseEvent* event)
{
    QHeaderView::mouseReleaseEvent(event);
    movePossible_ = false;
    grid_->tracker_.mouseUp();
    grid_->repaintTitles();
}

bool ThemedTitleHeader::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
        if (const GridCell cell = cellAt(viewport()->mapFromGlobal(QCursor::pos())); cell.isSet())
            grid_->repaintTitleCell(cell);
        break;
    case QEvent::Leave:
        repaintCells(grid_->tracker_.mouseLeave());
        break;
    default:
        break;
    }
    return QHeaderView::viewportEvent(event);
}

void ThemedTitleHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    const TitleLook look = grid_->titleLook(logicalIndex + grid_->indicatorOffset());

    QStyleOptionHeader option;
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    option.state &=
        ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_On | QStyle::State_HasFocus);
    // Some styles draw every header section alike; a tint of the button
    // colour keeps the hot and pressed looks visible under them as well.
    const QColor face = option.palette.color(QPalette::Button);
    if (look == TitleLook::Hot) {
        option.state |= QStyle::State_MouseOver;
        option.palette.setColor(QPalette::Button, blend(face, option.palette.color(QPalette::Highlight), 25));
    } else if (look == TitleLook::Pressed) {
        option.state |= QStyle::State_Sunken;
        option.palette.setColor(QPalette::Button, face.darker(115));
    }
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);

    QRect textRect = rect;
    if (look == TitleLook::Pressed)
        textRect.adjust(1, -1, -1, 1);
    const QAbstractItemModel* m = model();
    if (!m)
        return;
    const QString caption = m->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString();
    const QVariant fontValue = m->headerData(logicalIndex, Qt::Horizontal, Qt::FontRole);
    const QFont font = fontValue.isValid() ? fontValue.value<QFont>() : this->font();
    const QVariant alignValue = m->headerData(logicalIndex, Qt::Horizontal, Qt::TextAlignmentRole);
    const Qt::Alignment align = alignValue.isValid() ? Qt::Alignment(alignValue.toInt())
                                                     : (defaultAlignment() & Qt::AlignHorizontal_Mask);

    const QFontMetrics fm(font);
    const int textWidth = fm.horizontalAdvance(caption);
    const int y = textRect.top() + (textRect.height() - fm.height()) / 2;
    int x = textRect.left() + 2;
    if (align & Qt::AlignRight)
        x = textRect.left() + textRect.width() - textWidth - 2;
    else if (align & Qt::AlignHCenter)
        x = textRect.left() + (textRect.width() - textWidth) / 2;

    painter->save();
    painter->setFont(font);
    painter->setPen(option.palette.color(QPalette::ButtonText));
    painter->setClipRect(textRect);
    painter->drawText(QPoint(x, y + fm.ascent()), caption);
    painter->restore();
}

// ------------------------------------------------------- ThemedIndicatorHeader

ThemedIndicatorHeader::ThemedIndicatorHeader(TThemedDBGrid* grid)
    : QHeaderView(Qt::Vertical, grid), grid_(grid)
{
    setObjectName(QStringLiteral("indicators"));
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Fixed);
}

QSize ThemedIndicatorHeader::sizeHint() const
{
    return {kIndicatorWidth, QHeaderView::sizeHint().height()};
}

void ThemedIndicatorHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    QStyleOption option;
    option.initFrom(this);
    option.state |= QStyle::State_Horizontal;
    option.rect = rect;
    style()->drawControl(QStyle::CE_HeaderEmptyArea, &option, painter, this);

    const TThemedDBGrid::RowIndicator indicator = grid_->rowIndicator(logicalIndex);
    const QList<QPixmap>& images = grid_->indicatorImages();
    int image = -1;
    switch (indicator) {
    case TThemedDBGrid::RowIndicator::None:
        return;
    case TThemedDBGrid::RowIndicator::Current: {
        painter->save();
        painter->setPen(Qt::white);
        drawArrow(*painter, {rect.left() + 4, rect.top() + 3}, kArrowSize);
        painter->setPen(Qt::black);
        drawArrow(*painter, {rect.left() + 3, rect.top() + 3}, kArrowSize);
        painter->restore();
        return;
    }
    case TThemedDBGrid::RowIndicator::Edit:
        image = TThemedDBGrid::iiEdit;
        break;
    case TThemedDBGrid::RowIndicator::Insert:
        image = TThemedDBGrid::iiInsert;
        break;
    case TThemedDBGrid::RowIndicator::MultiSelected:
        image = TThemedDBGrid::iiMultiDot;
        break;
    }
    const QPixmap& pixmap = images.at(image);
    int x = rect.left() + (rect.width() - pixmap.width()) / 2;
    if (image == TThemedDBGrid::iiEdit || image == TThemedDBGrid::iiInsert) {
        ++x;
        if (layoutDirection() == Qt::RightToLeft)
            ++x;
    }
    const int y = rect.top() + (rect.height() - pixmap.height()) / 2;
    painter->drawPixmap(x, y, pixmap);
}

// --------------------------------------------------------------- TThemedDBGrid

TThemedDBGrid::TThemedDBGrid(QWidget* parent) : QTableView(parent), FOurIndicators(makeIndicatorImages())
{
    setHorizontalHeader(new ThemedTitleHeader(this));
    setVerticalHeader(new ThemedIndicatorHeader(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows as compact as the titles, so that a page of records fits the window.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int logical) {
        emit titleClick(logical);
        for (const GridCell& cell : tracker_.titleClick())
            repaintTitleCell(cell);
    });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] {
        tracker_.columnMoved();
        repaintTitles();
    });
}

TThemedDBGrid::~TThemedDBGrid() = default;

void TThemedDBGrid::setModel(QAbstractItemModel* newModel)
{
    if (QAbstractItemModel* old = model())
        disconnect(old, nullptr, this, nullptr);
    QTableView::setModel(newModel);
    if (newModel) {
        connect(newModel, &QAbstractItemModel::modelReset, this, &TThemedDBGrid::followCurrentRecord);
        connect(newModel, &QAbstractItemModel::rowsInserted, this, &TThemedDBGrid::followCurrentRecord);
        connect(newModel, &QAbstractItemModel::rowsRemoved, this, &TThemedDBGrid::followCurrentRecord);
        followCurrentRecord();
    }
}

GridDataSet* TThemedDBGrid::dataSet() const
{
    return dynamic_cast<GridDataSet*>(model());
}

int TThemedDBGrid::indicatorOffset() const
{
    return verticalHeader()->isHidden() ? 0 : 1;
}

int TThemedDBGrid::titleOffset() const
{
    return horizontalHeader()->isHidden() ? 0 : 1;
}

int TThemedDBGrid::visibleRowCount() const
{
    const QAbstractItemModel* m = model();
    if (!m)
        return 0;
    int row = rowAt(0);
    if (row < 0)
        return 0;
    if (rowViewportPosition(row) < 0)
        ++row;
    const int height = viewport()->height();
    int count = 0;
    for (const int rows = m->rowCount(); row < rows; ++row) {
        if (isRowHidden(row))
            continue;
        if (rowViewportPosition(row) + rowHeight(row) > height)
            break;
        ++count;
    }
    return count;
}

TThemedDBGrid::RowIndicator TThemedDBGrid::rowIndicator(int row) const
{
    const GridDataSet* ds = dataSet();
    if (!ds || !ds->isActive())
        return RowIndicator::None;
    if (row == ds->currentRecord()) {
        switch (ds->state()) {
        case GridDataSet::State::Edit:
            return RowIndicator::Edit;
        case GridDataSet::State::Insert:
            return RowIndicator::Insert;
        case GridDataSet::State::Browse:
            return RowIndicator::Current;
        }
    }
    const bool multiSelect = selectionMode() == MultiSelection || selectionMode() == ExtendedSelection;
    if (multiSelect && selectionModel() && selectionModel()->isRowSelected(row, rootIndex()))
        return RowIndicator::MultiSelected;
    return RowIndicator::None;
}

void TThemedDBGrid::followCurrentRecord()
{
    const GridDataSet* ds = dataSet();
    if (!ds || !model() || !selectionModel())
        return;
    const int row = ds->currentRecord();
    if (row < 0 || row >= model()->rowCount()) {
        verticalHeader()->viewport()->update();
        return;
    }
    const int column = std::max(currentIndex().column(), 0);
    if (currentIndex().row() != row)
        setCurrentIndex(model()->index(row, column));
    verticalHeader()->viewport()->update();
}

void TThemedDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (current.column() != previous.column())
        for (const GridCell& cell : tracker_.columnExit())
            repaintTitleCell(cell);
    if (GridDataSet* ds = dataSet(); ds && current.isValid() && ds->currentRecord() != current.row())
        ds->setCurrentRecord(current.row());
    verticalHeader()->viewport()->update();
}

void TThemedDBGrid::keyPressEvent(QKeyEvent* event)
{
    // Escape outside the cell editor drops the row's pending changes, as it
    // does in every data grid of the platform.
    if (event->key() == Qt::Key_Escape && state() != EditingState) {
        if (GridDataSet* ds = dataSet(); ds && ds->isActive() && ds->state() != GridDataSet::State::Browse) {
            ds->cancel();
            viewport()->update();
            verticalHeader()->viewport()->update();
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

bool TThemedDBGrid::storePendingEdit()
{
    GridDataSet* ds = dataSet();
    if (!ds || !ds->isActive())
        return true;
    // The text still in the cell editor belongs to the edit as well.
    if (state() == EditingState) {
        const QModelIndex index = currentIndex();
        if (QWidget* editor = indexWidget(index)) {
            commitData(editor);
            if (!isPersistentEditorOpen(index))
                closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    if (ds->state() == GridDataSet::State::Browse)
        return true;
    bool posted = false;
    try {
        posted = ds->post();
    } catch (const std::exception& error) {
        platform::interaction().message(QString::fromUtf8(error.what()));
    } catch (...) {
        platform::interaction().message(tr("The row could not be stored."));
    }
    viewport()->update();
    verticalHeader()->viewport()->update();
    return posted;
}

bool TThemedDBGrid::takeFocus()
{
    if (isVisible() && isEnabled() && focusPolicy() != Qt::NoFocus && !hasFocus())
        setFocus(Qt::MouseFocusReason);
    const QWidget* focused = QApplication::focusWidget();
    return focused && (focused == this || isAncestorOf(focused));
}

bool TThemedDBGrid::moveRecords(int distance)
{
    GridDataSet* ds = dataSet();
    if (!ds || !ds->isActive() || distance == 0)
        return false;
    const int moved = ds->moveBy(distance);
    followCurrentRecord();
    return moved != 0;
}

int wheelDownRows(Qt::KeyboardModifiers modifiers, int visibleRows)
{
    if (modifiers & Qt::ControlModifier)
        return visibleRows - 1;
    return (modifiers & Qt::ShiftModifier) ? 1 : 2;
}

int wheelUpRows(Qt::KeyboardModifiers modifiers, int visibleRows)
{
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
    if (held == Qt::ControlModifier)
        return visibleRows - 1;
    return (modifiers & Qt::ShiftModifier) ? 1 : 2;
}

bool TThemedDBGrid::wheelDown(Qt::KeyboardModifiers modifiers, const QPoint& pos)
{
    if (OnMouseWheelDown && OnMouseWheelDown(modifiers, pos))
        return true;
    if (!takeFocus())
        return false;
    return moveRecords(wheelDownRows(modifiers, visibleRowCount()));
}

bool TThemedDBGrid::wheelUp(Qt::KeyboardModifiers modifiers, const QPoint& pos)
{
    if (OnMouseWheelUp && OnMouseWheelUp(modifiers, pos))
        return true;
    if (!takeFocus())
        return false;
    return moveRecords(-wheelUpRows(modifiers, visibleRowCount()));
}

void TThemedDBGrid::wheelEvent(QWheelEvent* event)
{
    // A turn of the wheel leaves the row being edited; its changes are stored
    // first, as any move to another record stores them. When they cannot be
    // stored the grid stays on the row so that nothing typed is lost.
    if (!storePendingEdit()) {
        event->accept();
        return;
    }
    // Alt turns the wheel sideways on some systems; the grid only knows up and down.
    const QPoint angle = event->angleDelta();
    wheelAccumulator_ += angle.y() != 0 ? angle.y() : angle.x();
    const QPoint pos = event->position().toPoint();
    bool handled = false;
    while (std::abs(wheelAccumulator_) >= kWheelDelta) {
        const bool down = wheelAccumulator_ < 0;
        wheelAccumulator_ = down ? wheelAccumulator_ + kWheelDelta : wheelAccumulator_ - kWheelDelta;
        handled = (down ? wheelDown(event->modifiers(), pos) : wheelUp(event->modifiers(), pos)) || handled;
    }
    event->setAccepted(handled);
}

void TThemedDBGrid::repaintTitleCell(const GridCell& cell)
{
    if (cell.row != 0 || titleOffset() == 0)
        return;
    QHeaderView* titles = horizontalHeader();
    const int logical = cell.col - indicatorOffset();
    if (logical < 0 || logical >= titles->count())
        return;
    titles->viewport()->update(
        QRect(titles->sectionViewportPosition(logical), 0, titles->sectionSize(logical), titles->height()));
}

void TThemedDBGrid::repaintTitles()
{
    horizontalHeader()->viewport()->update();
}

TThemedDBGrid* createDataGrid(QWidget* parent, const QString& name)
{
    auto* grid = new TThemedDBGrid(parent);
    grid->setObjectName(name);
    return grid;
}

} // namespace vesk::shell
