/*
 * Gives a QTableWidget the grid control's interface. Items are made on demand by Cell, which also
 * restyles each item it returns. StyleCell derives the flags and background from the fixed counts
 * and m_editable, so RestyleAll runs again whenever one of those changes. Merged blocks live in
 * m_merged as QRects (x column, y row) alongside the table's spans. Editing is tracked across
 * edit, commitData and closeEditor, and ends in EndEdit, which notifies the dialog and may restore
 * the old text.
 */
#include "CGridCtrl.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>

#include "ZtDialog.h"

namespace {

// Draws a cell's text centred on one line, cut with an ellipsis; edits it in
// a line edit with the same alignment.
class CellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Every cell is drawn centred on one line, with an ellipsis where the text is cut, whatever
    // the item's own alignment is.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignCenter;
        option->textElideMode = Qt::ElideRight;
        option->features &= ~QStyleOptionViewItem::WrapText;
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Only a line-edit editor is realigned; any other editor the base delegate makes is
        // returned as it is.
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(w)) line->setAlignment(Qt::AlignCenter);
        return w;
    }
};

// The colour of fixed cells (a header's face).
const QColor kFixedFace(240, 240, 240);

}  // namespace

CGridCtrl::CGridCtrl(QWidget* parent, UINT id) : QTableWidget(parent)
{
    // The id is set even when it is 0, and EndEdit reads it back as the notification's idFrom.
    ZtCtrl::SetId(this, int(id));
    setProperty("windowClass", QStringLiteral("MFCGridCtrl"));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    setItemDelegate(new CellDelegate(this));
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);

    // The defaults of the grid's cells.
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(18);
    font.setWeight(QFont::Normal);
    const QFontMetrics fm(font);
    m_defWidth = fm.horizontalAdvance(QStringLiteral(" XXXXXXXXXXXX "));
    // The height is three halves of the text height, clamped to at least 25. With a text height of
    // 24 it is 36; with 16 it is 24, so it becomes 25.
    m_defHeight = std::max(fm.height() * 3 / 2, 25);
    m_margin = fm.horizontalAdvance(QLatin1Char(' '));
    // No redraw is needed, because the grid is not shown yet.
    SetGridFont(font, false);
    // Applies the stylesheet for the default line colour.
    SetGridLineColor(m_lineColor);
}

CGridCtrl::~CGridCtrl() = default;

bool CGridCtrl::SetRowCount(int rows)
{
    if (rows < 0) return false;
    const int before = rowCount();
    setRowCount(rows);
    // Only rows added beyond the old count get the default height, and each of their cells gets a
    // styled item.
    for (int r = before; r < rows; ++r) {
        QTableWidget::setRowHeight(r, m_defHeight);
        for (int c = 0; c < columnCount(); ++c) Cell(r, c);
    }
    m_fixedRows = std::min(m_fixedRows, rows);
    // Drops merged blocks that reach past the new last row. A block at row 2 with height 3 covers
    // rows 2 to 4, so shrinking to 4 rows removes it (2 + 3 > 4).
    std::erase_if(m_merged, [rows](const QRect& b) { return b.y() + b.height() > rows; });
    return true;
}

bool CGridCtrl::SetColumnCount(int columns)
{
    if (columns < 0) return false;
    const int before = columnCount();
    setColumnCount(columns);
    for (int c = before; c < columns; ++c) {
        QTableWidget::setColumnWidth(c, m_defWidth);
        for (int r = 0; r < rowCount(); ++r) Cell(r, c);
    }
    m_fixedColumns = std::min(m_fixedColumns, columns);
    std::erase_if(m_merged, [columns](const QRect& b) { return b.x() + b.width() > columns; });
    return true;
}

bool CGridCtrl::SetFixedRowCount(int rows)
{
    if (rows < 0) return false;
    // The grid grows when there are more fixed rows than rows. Restyling then gives every cell its
    // fixed background and drops its editable flag.
    if (rows > rowCount()) SetRowCount(rows);
    m_fixedRows = rows;
    RestyleAll();
    return true;
}

bool CGridCtrl::SetFixedColumnCount(int columns)
{
    if (columns < 0) return false;
    if (columns > columnCount()) SetColumnCount(columns);
    m_fixedColumns = columns;
    RestyleAll();
    return true;
}

bool CGridCtrl::SetRowHeight(int row, int height)
{
    // A height of 0 is accepted; only negative heights and missing rows are refused.
    if (row < 0 || row >= rowCount() || height < 0) return false;
    QTableWidget::setRowHeight(row, height);
    return true;
}

bool CGridCtrl::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= columnCount() || width < 0) return false;
    QTableWidget::setColumnWidth(column, width);
    return true;
}

int CGridCtrl::GetRowHeight(int row) const { return row >= 0 && row < rowCount() ? rowHeight(row) : -1; }
int CGridCtrl::GetColumnWidth(int column) const
{
    return column >= 0 && column < columnCount() ? columnWidth(column) : -1;
}

// updateGeometries recomputes the scroll bars from the current row and column sizes.
void CGridCtrl::ResetScrollBars() { updateGeometries(); }

bool CGridCtrl::SetItemText(int row, int column, const QString& text)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return false;
    // Goes through Cell, so a missing item is created and styled before it takes the text.
    Cell(row, column)->setText(text);
    return true;
}

QString CGridCtrl::GetItemText(int row, int column) const
{
    const QTableWidgetItem* i = item(row, column);
    // item() gives null both for a cell outside the grid and for one without an item, and either
    // case reads as an empty string.
    return i ? i->text() : QString();
}

bool CGridCtrl::IsCellEditable(int row, int column) const
{
    return m_editable && row >= 0 && row < rowCount() && column >= 0 && column < columnCount() &&
           !IsCellFixed(row, column);
}

bool CGridCtrl::MergeCells(int row1, int column1, int row2, int column2)
{
    if (row1 < 0 || column1 < 0 || row2 < row1 || column2 < column1 || row2 >= rowCount() || column2 >= columnCount())
        return false;
    // The rectangle is column-first. MergeCells(1, 2, 3, 4) gives x 2, y 1, width 3, height 3.
    const QRect block(column1, row1, column2 - column1 + 1, row2 - row1 + 1);
    // Blocks it overlaps are taken apart first.
    for (auto it = m_merged.begin(); it != m_merged.end();) {
        // Each overlapping block loses its span and its entry before the new span is set, so the
        // blocks in m_merged never overlap.
        if (it->intersects(block)) {
            setSpan(it->y(), it->x(), 1, 1);
            it = m_merged.erase(it);
        } else {
            ++it;
        }
    }
    setSpan(row1, column1, block.height(), block.width());
    m_merged.push_back(block);
    return true;
}

void CGridCtrl::UnMergeCells(int row, int column)
{
    // Since blocks never overlap, at most one block can contain the cell. A cell outside every
    // block changes nothing.
    for (auto it = m_merged.begin(); it != m_merged.end(); ++it)
        if (it->contains(column, row)) {
            setSpan(it->y(), it->x(), 1, 1);
            m_merged.erase(it);
            return;
        }
}

void CGridCtrl::GetMergedCell(int row, int column, int& firstRow, int& firstColumn, int& rows, int& columns) const
{
    // Starts from the unmerged answer: the cell itself, 1 x 1.
    firstRow = row;
    firstColumn = column;
    rows = columns = 1;
    for (const QRect& b : m_merged)
        if (b.contains(column, row)) {
            firstRow = b.y();
            firstColumn = b.x();
            rows = b.height();
            columns = b.width();
            return;
        }
}

void CGridCtrl::SetEditable(bool editable)
{
    m_editable = editable;
    RestyleAll();
}

void CGridCtrl::SetGridLineColor(COLORREF color)
{
    m_lineColor = color;
    // The COLORREF is rebuilt as a QColor and written as its "#rrggbb" name. The call replaces the
    // widget's whole stylesheet.
    setStyleSheet(QStringLiteral("QTableWidget { gridline-color: %1; }")
                      .arg(QColor(GetRValue(color), GetGValue(color), GetBValue(color)).name()));
}

void CGridCtrl::SetGridFont(const QFont& font, bool redraw)
{
    m_font = font;
    setFont(font);
    if (redraw) viewport()->update();
}

bool CGridCtrl::EditCell(int row, int column)
{
    if (!IsCellEditable(row, column)) return false;
    setCurrentCell(row, column);
    // editItem goes through the edit override, so the same checks and bookkeeping apply as for a
    // double click.
    editItem(Cell(row, column));
    return state() == QAbstractItemView::EditingState;
}

bool CGridCtrl::edit(const QModelIndex& index, QAbstractItemView::EditTrigger trigger, QEvent* event)
{
    // Every edit trigger passes through here, so fixed or non-editable cells never open an editor.
    if (index.isValid() && !IsCellEditable(index.row(), index.column())) return false;
    const bool started = QTableWidget::edit(index, trigger, event);
    // The cell and its old text are recorded only when editing has really started; otherwise an
    // earlier recording stays as it was.
    if (started && state() == QAbstractItemView::EditingState) {
        m_editRow = index.row();
        m_editColumn = index.column();
        m_textBefore = GetItemText(m_editRow, m_editColumn);
        m_committed = false;
    }
    return started;
}

void CGridCtrl::commitData(QWidget* editor)
{
    QTableWidget::commitData(editor);
    // Escape closes the editor without calling commitData, so the flag stays false and no
    // notification is sent.
    m_committed = true;
}

void CGridCtrl::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableWidget::closeEditor(editor, hint);
    const int row = m_editRow, column = m_editColumn;
    // Even after a commit, a revert hint counts as a cancel.
    const bool ended = m_committed && hint != QAbstractItemDelegate::RevertModelCache;
    // The edit state is cleared before notifying, so an edit the dialog's handler starts begins
    // from a clean state.
    m_editRow = m_editColumn = -1;
    m_committed = false;
    if (ended && row >= 0) EndEdit(row, column);
}

void CGridCtrl::EndEdit(int row, int column)
{
    // The record lives on the stack; the pointer passed in lParam is valid only for the duration
    // of SendMessage.
    NM_GRIDVIEW record;
    record.hdr.idFrom = std::uintptr_t(ZtCtrl::GetId(this));
    record.hdr.code = GVN_ENDLABELEDIT;
    record.iRow = row;
    record.iColumn = column;
    const QString before = m_textBefore;
    // Without a holding dialog, the result stays 0 and the typed text is kept.
    m_lastResult = 0;
    if (ZtDialog* dialog = ZtDialog::DialogOf(parentWidget())) {
        record.hdr.hwndFrom = dialog->GetSafeHwnd();
        m_lastResult = SendMessage(dialog, WM_NOTIFY, WPARAM(record.hdr.idFrom), reinterpret_cast<LPARAM>(&record));
    }
    // The bounds are checked again because the handler may have shrunk the grid. Restoring through
    // SetItemText opens no editor, so it sends no second notification.
    if (m_lastResult < 0 && row < rowCount() && column < columnCount()) SetItemText(row, column, before);
}

QTableWidgetItem* CGridCtrl::Cell(int row, int column)
{
    QTableWidgetItem* i = item(row, column);
    if (!i) {
        i = new QTableWidgetItem;
        setItem(row, column, i);
    }
    // The item is restyled on every access, so flags and background follow the current fixed
    // counts and editability.
    StyleCell(i, row, column);
    return i;
}

void CGridCtrl::StyleCell(QTableWidgetItem* i, int row, int column) const
{
    // Every cell is enabled and selectable; only cells that pass IsCellEditable get the editable
    // flag.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (IsCellEditable(row, column)) flags |= Qt::ItemIsEditable;
    i->setFlags(flags);
    i->setTextAlignment(Qt::AlignCenter);
    if (IsCellFixed(row, column))
        i->setBackground(kFixedFace);
    else
        i->setBackground(QBrush());
}

void CGridCtrl::RestyleAll()
{
    // Visits every cell, so it also creates items for any cells that lack one.
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c) Cell(r, c);
}
