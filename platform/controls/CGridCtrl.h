#pragma once
// The grid control with merged cells (the window class "MFCGridCtrl"): rows
// and columns of text cells, the first rows and columns fixed (headers,
// never edited), cells merged into blocks, and an in-place editor in the
// other cells when the grid is editable.
//
// Cells are plain text cells (CGridCell), their text centred on one line with
// an ellipsis where it is cut. The defaults of a new grid: the font
// "微软雅黑" 18 pixels high; the default cell size from the text extent of
// " XXXXXXXXXXXX " in that font, the height three halves of the text height
// and at least 25; a margin of one space. Rows and columns made by the counts
// take the default height and width.
//
// Editing: a double click or F2 in an editable cell opens
// the editor; Enter or leaving the cell ends the edit with the typed text,
// Escape takes it back. An edit that ends with a text sends the grid's
// end-of-edit notification to the dialog that holds it: WM_NOTIFY with the
// grid's control number and an NM_GRIDVIEW record (code GVN_ENDLABELEDIT,
// row, column); an answer below 0 gives the cell its text of before.
#include <vector>

#include <QFont>
#include <QRect>
#include <QTableWidget>

#include "ZtWinTypes.h"

// The end-of-edit notification code (the list view's end-label-edit code).
constexpr int GVN_ENDLABELEDIT = -176;

// The record of a grid notification.
struct NM_GRIDVIEW
{
    NMHDR hdr;
    int iRow = -1;
    int iColumn = -1;
};

// The plain text cell, the one cell kind of the grid.
struct CGridCell
{
};

class CGridCtrl : public QTableWidget
{
public:
    explicit CGridCtrl(QWidget* parent = nullptr, UINT id = 0);
    ~CGridCtrl() override;

    // --- counts and sizes
    bool SetRowCount(int rows);
    bool SetColumnCount(int columns);
    int GetRowCount() const { return rowCount(); }
    int GetColumnCount() const { return columnCount(); }
    // The first rows and columns are fixed: headers, never edited.
    bool SetFixedRowCount(int rows);
    bool SetFixedColumnCount(int columns);
    int GetFixedRowCount() const { return m_fixedRows; }
    int GetFixedColumnCount() const { return m_fixedColumns; }
    bool SetRowHeight(int row, int height);
    bool SetColumnWidth(int column, int width);
    // The height of a row, or -1 for a row that does not exist.
    int GetRowHeight(int row) const;
    int GetColumnWidth(int column) const;
    // What new rows and columns get.
    void SetDefCellWidth(int width) { m_defWidth = width; }
    void SetDefCellHeight(int height) { m_defHeight = height; }
    int GetDefCellWidth() const { return m_defWidth; }
    int GetDefCellHeight() const { return m_defHeight; }
    int GetDefCellMargin() const { return m_margin; }
    // The grid takes its new size into its scroll bars.
    void ResetScrollBars();

    // --- cells
    bool SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    bool IsCellFixed(int row, int column) const { return row < m_fixedRows || column < m_fixedColumns; }
    bool IsCellEditable(int row, int column) const;
    // Merges the block from (row1, column1) to (row2, column2) into one cell
    // shown with the first cell's text; false for a block outside the grid.
    bool MergeCells(int row1, int column1, int row2, int column2);
    void UnMergeCells(int row, int column);
    // The merged block a cell belongs to: its first cell and size (1 x 1 unmerged).
    void GetMergedCell(int row, int column, int& firstRow, int& firstColumn, int& rows, int& columns) const;

    // --- looks and behaviour
    void SetEditable(bool editable);
    bool IsEditable() const { return m_editable; }
    void SetGridLineColor(COLORREF color);
    COLORREF GetGridLineColor() const { return m_lineColor; }
    // The grid's window font, for every cell; with redraw the grid repaints.
    void SetGridFont(const QFont& font, bool redraw);
    QFont GetGridFont() const { return m_font; }

    // Opens the in-place editor on a cell (false when it is not editable).
    bool EditCell(int row, int column);

    // The grid's answer to the end of an edit (the dialog's notification
    // handler); the answer of the last one, for tests.
    LRESULT GetLastEndEditResult() const { return m_lastResult; }

protected:
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool edit(const QModelIndex& index, QAbstractItemView::EditTrigger trigger, QEvent* event) override;

private:
    QTableWidgetItem* Cell(int row, int column);
    void StyleCell(QTableWidgetItem* item, int row, int column) const;
    void RestyleAll();
    void EndEdit(int row, int column);

    std::vector<QRect> m_merged;  // merged blocks: x column, y row
    int m_fixedRows = 0, m_fixedColumns = 0;
    int m_defWidth = 40, m_defHeight = 16, m_margin = 3;
    bool m_editable = false;
    COLORREF m_lineColor = RGB(192, 192, 192);
    QFont m_font;
    int m_editRow = -1, m_editColumn = -1;
    QString m_textBefore;
    bool m_committed = false;
    LRESULT m_lastResult = 0;
};
