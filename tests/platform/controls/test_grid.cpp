// The grid control: its default cells, counts and sizes, fixed cells, merged
// cells, and the end-of-edit notification to the dialog that holds it.
#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "CGridCtrl.h"
#include "ZtDialog.h"

namespace {

// A dialog holding one grid (control 1417) that records its notifications
// and answers them with `answer`.
class GridHost : public ZtDialog
{
public:
    // Controls are found by their numeric id. The handler's test checks that each notification's
    // wParam carries 1417.
    GridHost() : ZtDialog(860)
    {
        grid = new CGridCtrl(this, 1417);
        grid->setGeometry(0, 0, 300, 200);
        // Each WM_NOTIFY adds one entry to each of the four vectors, so ids[i], codes[i], cells[i]
        // and texts[i] describe the same notification. The text is read from the grid while the
        // handler runs, which shows what the cell holds at the moment the dialog is told. The
        // handler returns `answer`, and the edit test sets it to -1 to make the grid give the cell
        // back its old text.
        SetMessageHandler(WM_NOTIFY, [this](WPARAM w, LPARAM l) {
            // lParam points to an NM_GRIDVIEW: hdr.code names the event, and iRow and iColumn name
            // the cell.
            const auto* rec = reinterpret_cast<const NM_GRIDVIEW*>(l);
            ids.push_back(int(w));
            codes.push_back(rec->hdr.code);
            cells.emplace_back(rec->iRow, rec->iColumn);
            texts.push_back(grid->GetItemText(rec->iRow, rec->iColumn));
            return answer;
        });
        resize(320, 220);
    }
    // Enter and Escape go to the editor, as on the pages that hold grids.
    BOOL PreTranslateMessage(MSG* msg) override
    {
        // Returning TRUE after dispatching stops the dialog's own handling of Enter and Escape, so
        // only the target gets these keys.
        if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
            DispatchToTarget(msg);
            return TRUE;
        }
        return FALSE;
    }
    CGridCtrl* grid;
    LRESULT answer = 0;
    std::vector<int> ids, codes;
    std::vector<std::pair<int, int>> cells;
    std::vector<QString> texts;
};

// The two-column table of the gap grids: one fixed row and column.
void Fill(CGridCtrl& g, int rows)
{
    // The default height is set before the row count. The counts test expects every row except row
    // 0 at 20, and only row 0 is given 30 afterwards.
    g.SetEditable(true);
    g.SetDefCellHeight(20);
    g.SetFixedColumnCount(1);
    g.SetFixedRowCount(1);
    g.SetRowCount(rows);
    g.SetColumnCount(2);
    g.SetRowHeight(0, 30);
    // Column 1 holds r times 0.1 with two decimals, so row 1 is "0.10" and row 3 is "0.30". These
    // are the texts the edit test expects after a refused edit and after a cancelled one.
    for (int r = 0; r < rows; ++r) {
        g.SetItemText(r, 0, QString("r%1").arg(r));
        g.SetItemText(r, 1, QString::number(r * 0.1, 'f', 2));
    }
}

// Types into the open editor and ends the edit with a key.
void TypeAndEnd(CGridCtrl& g, const QString& text, Qt::Key end)
{
    // An ASSERT inside a void helper only returns from the helper. Callers that must stop when no
    // editor is open wrap the call in ASSERT_NO_FATAL_FAILURE.
    auto* editor = g.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "the in-place editor is open";
    // Selecting all first makes the typed text replace the cell's text instead of being added to
    // it.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, end);
    // Running pending events lets the commit and its notification happen before the caller checks
    // the results.
    QApplication::processEvents();
}

}  // namespace

TEST(GridCtrl, DefaultCellsFromTheDefaultFont)
{
    CGridCtrl g;
    // The defaults checked below are all derived from this font: the family named here at 18
    // pixels.
    EXPECT_EQ(g.GetGridFont().family(), QStringLiteral("微软雅黑"));
    EXPECT_EQ(g.GetGridFont().pixelSize(), 18);
    const QFontMetrics fm(g.GetGridFont());
    EXPECT_EQ(g.GetDefCellWidth(), fm.horizontalAdvance(QStringLiteral(" XXXXXXXXXXXX ")));
    // The height is one and a half line heights, using integer division, with a floor of 25. A
    // 21-pixel line gives 31; a 16-pixel line gives 24, which is raised to 25.
    EXPECT_EQ(g.GetDefCellHeight(), std::max(fm.height() * 3 / 2, 25));
    EXPECT_EQ(g.GetDefCellMargin(), fm.horizontalAdvance(QLatin1Char(' ')));
    EXPECT_EQ(g.property("windowClass").toString(), QStringLiteral("MFCGridCtrl"));
}

TEST(GridCtrl, CountsTakeTheDefaultSizesAndFixedCellsAreNotEdited)
{
    CGridCtrl g;
    // The default width is set before Fill so that both new columns are created at 40.
    g.SetDefCellWidth(40);
    Fill(g, 12);
    EXPECT_EQ(g.GetRowCount(), 12);
    EXPECT_EQ(g.GetColumnCount(), 2);
    EXPECT_EQ(g.GetRowHeight(0), 30);
    EXPECT_EQ(g.GetRowHeight(1), 20);
    EXPECT_EQ(g.GetRowHeight(11), 20);
    // Asking for a row past the last one gives -1.
    EXPECT_EQ(g.GetRowHeight(12), -1);
    EXPECT_EQ(g.GetColumnWidth(0), 40);
    EXPECT_EQ(g.GetColumnWidth(1), 40);
    g.SetColumnWidth(0, 60);
    g.SetColumnWidth(1, 70);
    EXPECT_EQ(g.GetColumnWidth(0), 60);
    EXPECT_EQ(g.GetColumnWidth(1), 70);
    EXPECT_FALSE(g.IsCellEditable(0, 1)) << "the header row";
    EXPECT_FALSE(g.IsCellEditable(3, 0)) << "the label column";
    EXPECT_TRUE(g.IsCellEditable(3, 1));
    g.SetEditable(false);
    EXPECT_FALSE(g.IsCellEditable(3, 1));
    // Making the grid read-only also clears the item's Qt editable flag, not only the answer of
    // IsCellEditable.
    EXPECT_FALSE(g.item(3, 1)->flags() & Qt::ItemIsEditable);
    g.SetGridLineColor(0xDDDCDA);
    EXPECT_EQ(g.GetGridLineColor(), 0xDDDCDAu);
    // The bytes of the colour value come out in reverse order in the style sheet: 0xDDDCDA is
    // written as #dadcdd.
    EXPECT_TRUE(g.styleSheet().contains("#dadcdd")) << g.styleSheet().toStdString();
    // Fewer rows drop the rest.
    g.SetRowCount(1);
    EXPECT_EQ(g.GetRowCount(), 1);
    // After shrinking to one row, setting text in row 2 fails and returns false.
    EXPECT_FALSE(g.SetItemText(2, 1, "x"));
}

TEST(GridCtrl, MergedCells)
{
    CGridCtrl g;
    Fill(g, 5);
    // The arguments are the top-left cell (1,0) and the bottom-right cell (2,1). Asking about any
    // cell inside the block returns the top-left cell and the size of the block, 2 by 2.
    ASSERT_TRUE(g.MergeCells(1, 0, 2, 1));
    int r, c, rows, cols;
    g.GetMergedCell(2, 1, r, c, rows, cols);
    EXPECT_EQ(std::make_tuple(r, c, rows, cols), std::make_tuple(1, 0, 2, 2));
    g.GetMergedCell(3, 1, r, c, rows, cols);
    // A cell outside every merge reports itself with a 1 by 1 span.
    EXPECT_EQ(std::make_tuple(r, c, rows, cols), std::make_tuple(3, 1, 1, 1));
    EXPECT_EQ(g.rowSpan(1, 0), 2);
    EXPECT_EQ(g.columnSpan(1, 0), 2);
    // The bottom row 7 lies past the last row of a five-row grid, so the merge is refused.
    EXPECT_FALSE(g.MergeCells(3, 0, 7, 1)) << "beyond the last row";
    // Unmerging is given a cell inside the block, not its top-left cell, and still removes the
    // span.
    g.UnMergeCells(2, 1);
    EXPECT_EQ(g.rowSpan(1, 0), 1);
}

TEST(GridCtrl, EndOfEditNotifiesTheDialog)
{
    GridHost host;
    host.show();
    CGridCtrl& g = *host.grid;
    Fill(g, 4);
    // EditCell returns true only when the in-place editor was opened.
    ASSERT_TRUE(g.EditCell(2, 1));
    TypeAndEnd(g, "0.35", Qt::Key_Return);
    ASSERT_EQ(host.codes.size(), 1u);
    EXPECT_EQ(host.ids[0], 1417);
    EXPECT_EQ(host.codes[0], GVN_ENDLABELEDIT);
    EXPECT_EQ(host.cells[0], std::make_pair(2, 1));
    EXPECT_EQ(host.texts[0], "0.35") << "the typed text is in the cell when the dialog is told";

    // Escape takes the edit back without a notification.
    ASSERT_TRUE(g.EditCell(3, 1));
    // Escape sends no notification, and the cell keeps the "0.30" that Fill wrote.
    TypeAndEnd(g, "9", Qt::Key_Escape);
    EXPECT_EQ(host.codes.size(), 1u);
    EXPECT_EQ(g.GetItemText(3, 1), "0.30");

    // An answer below 0 gives the cell its text of before.
    host.answer = -1;
    // With a negative answer the notification is still sent (the count becomes 2), but the cell
    // goes back to "0.10".
    ASSERT_TRUE(g.EditCell(1, 1));
    TypeAndEnd(g, "5", Qt::Key_Return);
    EXPECT_EQ(host.codes.size(), 2u);
    EXPECT_EQ(g.GetItemText(1, 1), "0.10");

    // Fixed cells open no editor.
    EXPECT_FALSE(g.EditCell(0, 1));
    // Row 0 and column 0 are fixed, so neither can be edited.
    EXPECT_FALSE(g.EditCell(1, 0));
}

TEST(GridCtrl, ADoubleClickOpensTheEditor)
{
    GridHost host;
    host.show();
    CGridCtrl& g = *host.grid;
    Fill(g, 3);
    const QRect cell = g.visualRect(g.model()->index(1, 1));
    // A single click comes before the double-click, the way a user's would. After them the editor
    // is expected to be open.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, cell.center());
    QApplication::processEvents();
    // If the helper found no editor, the test stops here instead of checking an empty record.
    ASSERT_NO_FATAL_FAILURE(TypeAndEnd(g, "7", Qt::Key_Return));
    ASSERT_EQ(host.texts.size(), 1u);
    EXPECT_EQ(host.texts[0], "7");
    EXPECT_EQ(host.cells[0], std::make_pair(1, 1));
}
