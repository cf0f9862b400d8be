// The guide to adding a tool page (docs/adding-a-tool-page.md) and its
// example, a "measure two points" page built on the kit (MeasurePage.cpp):
//
//   - the page in the real main window on an X display: its row plugged in
//     beside the program's, the page opened from its button in the tool box,
//     two points of a generated jaw clicked in the 3D view, the distance read
//     from the page; cancel leaves the case as it was;
//   - the guide shows the code that runs: every block of it that names a
//     file stands in that file, line for line.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include "CGraphicDispDlg.h"
#include "CLeftToolBar.h"
#include "JawGen.h"
#include "MainWindowFixture.h"
#include "MeasurePage.h"
#include "ToolPage.h"
#include "ZtOpenGLRender.h"
#include "ZtOpenGLSelect.h"
#include "ZtRenderStatus.h"
#include "ZtViewManager.h"

namespace fs = std::filesystem;

namespace {

// The page's row, plugged in once per process.
int MeasureTool()
{
    static const int tool = [] {
        const int added = AddMeasurePageRow();
        return added;
    }();
    return tool;
}

class MeasurePageTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_GE(MeasureTool(), 0) << "the table takes the page's row";
        MainWindowTest::SetUp();
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        ZtConfigMgr::GetInstance().SetStringValue(CFG_AUTO_SAVE_DIR, (m_home / "auto").string());
        ZtConfigMgr::GetInstance().SetStringValue(CFG_SERVER_PATH, (m_home / "cases").string());
        dlg->SetGraphicView(nullptr);
        ASSERT_TRUE(PumpUntil([&] { return dlg->windowHandle() && dlg->windowHandle()->isExposed(); }));
        ASSERT_TRUE(dlg->GetGraphicDispDlg() && dlg->GetGraphicDispDlg()->IsRendererValid());
        fs::create_directories(phase);
        jawgen::Options o;
        o.triangles = 20000;
        for (bool upper : {true, false}) ASSERT_TRUE(jawgen::WriteJaw(jawgen::Generate(upper, o), phase));
        ASSERT_TRUE(dlg->Cases().OpenCaseFile(phase.string(), "STL"));
        ASSERT_TRUE(dlg->Cases().LoadCaseInBackground());
        ASSERT_EQ(Model().GetJaws().size(), 2u);
    }

    // The tool box pops out while the pointer rests on its button; a click in it opens the page.
    void ClickToolBoxButton(UINT id)
    {
        CLeftToolBar* bar = dlg->GetLeftToolBar();
        QWidget* boxButton = bar->GetDlgItem(int(kToolBoxButton));
        QTest::mouseMove(boxButton, boxButton->rect().center());
        ASSERT_TRUE(PumpUntil([&] { return bar->GetToolBox()->isVisible(); }, 2000)) << "the box pops out on hover";
        QWidget* button = bar->GetToolBox()->GetDlgItem(int(id));
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
        QTest::mouseMove(button, button->rect().center());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    // Pixels of the view where a vertex of the jaw is the surface the pick
    // meets (its own vertex, not one behind it), with the vertex, far apart.
    struct Spot
    {
        QPoint pixel;
        ZtPoint vertex;
    };
    std::vector<Spot> VisibleVertices(ZtJaw* jaw, double pixelMm)
    {
        ZtViewRegion* view = ZtViewManager::GetInstance().GetActiveView();
        ZtOpenGLSelect* picker = ZtRenderStatus::GetInstance().GetSelecter();
        ZtOpenGLRender* render = ZtRenderStatus::GetInstance().GetRender();
        const QRect client = dlg->GetGraphicDispDlg()->rect().adjusted(20, 20, -20, -20);
        std::vector<Spot> spots;
        for (int v = 0; v < jaw->GetVertexCount(); v += 53)
        {
            const QPoint p = view->ModelToScreen(jaw->GetPos(v)).toPoint();
            if (!client.contains(p) || picker->DoSelect(p) != jaw) continue;
            if (render->MapScreenPointToModel(p).DistanceToPoint(jaw->GetPos(v)) > 2 * pixelMm) continue;  // hidden
            spots.push_back({p, jaw->GetPos(v)});
        }
        return spots;
    }

    // Millimetres a pixel spans at the view's centre plane.
    double PixelMm()
    {
        ZtOpenGLRender* render = ZtRenderStatus::GetInstance().GetRender();
        const QPoint c = dlg->GetGraphicDispDlg()->rect().center();
        return render->MapScreenPointToModel(c, 0.0).DistanceToPoint(render->MapScreenPointToModel(c + QPoint(10, 0), 0.0)) /
               10.0;
    }

    // A pixel of empty space, away from the view's corner pictures.
    QPoint EmptyPixel()
    {
        ZtOpenGLSelect* picker = ZtRenderStatus::GetInstance().GetSelecter();
        const QRect client = dlg->GetGraphicDispDlg()->rect().adjusted(100, 100, -100, -100);
        for (int y = client.top(); y < client.bottom(); y += 20)
            for (int x = client.left(); x < client.right(); x += 20)
                if (!picker->DoSelect(QPoint(x, y))) return {x, y};
        return {-1, -1};
    }

    // A click of the view as the window system hands it over: the pointer
    // comes there, the button goes down and up (events without a time, which
    // the view never takes for presses queued behind earlier work).
    void ClickView(const QPoint& at)
    {
        CGraphicDispDlg* view3d = dlg->GetGraphicDispDlg();
        const auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent e(type, QPointF(at), view3d->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
            QApplication::sendEvent(view3d, &e);
            QCoreApplication::processEvents();
        };
        send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    }

    fs::path phase = m_home / "cases" / "1234" / "Data3";
};

// The guide's blocks that name their file: "<!-- quoted from PATH -->" on the
// line before the opening fence.
struct Quote
{
    std::string file;
    std::vector<std::string> lines;
};

std::string Trimmed(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

std::vector<std::string> ReadLines(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<Quote> QuotesOf(const std::vector<std::string>& guide)
{
    const std::string mark = "<!-- quoted from ";
    std::vector<Quote> quotes;
    for (size_t i = 0; i + 1 < guide.size(); ++i)
    {
        const std::string head = Trimmed(guide[i]);
        if (head.rfind(mark, 0) != 0 || Trimmed(guide[i + 1]).rfind("```", 0) != 0) continue;
        Quote q;
        q.file = Trimmed(head.substr(mark.size(), head.rfind("-->") - mark.size()));
        for (size_t j = i + 2; j < guide.size() && Trimmed(guide[j]) != "```"; ++j) q.lines.push_back(guide[j]);
        quotes.push_back(q);
    }
    return quotes;
}

// Whether the lines stand in the file one after another (leading and
// trailing blanks aside, blank lines of the quote skipped in neither).
bool StandsIn(const std::vector<std::string>& quote, const std::vector<std::string>& file)
{
    if (quote.empty()) return false;
    for (size_t start = 0; start + quote.size() <= file.size(); ++start)
    {
        size_t k = 0;
        while (k < quote.size() && Trimmed(quote[k]) == Trimmed(file[start + k])) ++k;
        if (k == quote.size()) return true;
    }
    return false;
}

}  // namespace

TEST_F(MeasurePageTest, TwoClicksOnTheJawShowTheirDistanceAndCancelChangesNothing)
{
    const ToolPageRow* row = FindToolPage(MeasureTool());
    ASSERT_TRUE(row && std::string(row->className) == "MeasurePage");
    ZtJaw* upper = Model().GetJaw(true);
    const std::vector<ZtPoint> before = upper->GetPositions();

    ClickToolBoxButton(row->button.id);
    auto* page = dynamic_cast<ToolPage*>(dlg->GetCurrentPage());
    ASSERT_TRUE(page) << "the button opens the page its row names";
    EXPECT_STREQ(page->GetRuntimeClass()->m_lpszClassName, "MeasurePage");
    EXPECT_EQ(page->GetTitleText(), QStringLiteral("两点测量")) << "the frame from the row";
    auto* distance = page->GetDlgItemAs<QLabel>(measure::ID_DISTANCE);
    ASSERT_TRUE(distance);
    EXPECT_EQ(distance->text(), "-");

    // Two spots of the jaw far apart on the screen.
    const double pixelMm = PixelMm();
    ASSERT_GT(pixelMm, 0.0);
    const std::vector<Spot> spots = VisibleVertices(upper, pixelMm);
    ASSERT_GE(spots.size(), 2u) << "the jaw is seen in the view";
    const Spot& a = spots.front();
    const Spot* b = nullptr;
    for (const Spot& s : spots)
        if (!b || (s.pixel - a.pixel).manhattanLength() > (b->pixel - a.pixel).manhattanLength()) b = &s;
    ASSERT_GT((b->pixel - a.pixel).manhattanLength(), 150);

    ClickView(a.pixel);
    EXPECT_EQ(distance->text(), "-") << "one point is no distance yet";
    // A click beside the jaw picks nothing and changes nothing.
    const QPoint empty = EmptyPixel();
    ASSERT_GE(empty.x(), 0) << "the view shows empty space";
    ClickView(empty);
    EXPECT_EQ(distance->text(), "-");
    ClickView(b->pixel);
    const QString shown = distance->text();
    ASSERT_TRUE(shown.endsWith(" mm")) << shown.toStdString();
    const double measured = shown.chopped(3).toDouble();
    // The pick lands within a pixel or two of each vertex.
    EXPECT_NEAR(measured, a.vertex.DistanceToPoint(b->vertex), 4 * pixelMm + 0.01);
    // A third click starts over.
    ClickView(a.pixel);
    EXPECT_EQ(distance->text(), "-");

    // The page changes nothing of the case: cancel leaves the jaw as it was.
    EXPECT_TRUE(page->IsUndoEmpty());
    QWidget* cancel = page->GetDlgItem(IDCANCEL);
    ASSERT_TRUE(cancel && cancel->isVisible());
    QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 3000));
    EXPECT_EQ(upper->GetPositions(), before);
}

TEST(AddingAToolPageGuide, EveryBlockThatNamesItsFileStandsInIt)
{
    const fs::path source = VARNELLO_SOURCE_DIR;
    const std::vector<std::string> guide = ReadLines(source / "docs" / "adding-a-tool-page.md");
    ASSERT_FALSE(guide.empty());
    const std::vector<Quote> quotes = QuotesOf(guide);
    ASSERT_GE(quotes.size(), 3u) << "the walk-through quotes the example page, its row and a page of the program";
    bool quotesExample = false;
    for (const Quote& q : quotes)
    {
        const std::vector<std::string> file = ReadLines(source / q.file);
        ASSERT_FALSE(file.empty()) << q.file << " is not there";
        EXPECT_TRUE(StandsIn(q.lines, file)) << "the guide's block from " << q.file << " is not what the file says:\n"
                                             << q.lines.front();
        quotesExample = quotesExample || q.file.find("MeasurePage.cpp") != std::string::npos;
    }
    EXPECT_TRUE(quotesExample) << "the guide shows the example page as it runs";
}

TEST(AddingAToolPageGuide, APluggedRowMayNotTakeWhatARowOfTheProgramHas)
{
    struct Case
    {
        const char* what;
        ToolPageRow row;
    };
    const ToolPageRow& simplify = *FindToolPage(TOOL_JAW_SIMPLIFY);
    const Case cases[] = {
        {"a page class of the program", {.className = simplify.className, .templateId = 990}},
        {"a dialog template of the program", {.className = "GuideClashTemplate", .templateId = simplify.templateId}},
        {"a button of the program",
         {.className = "GuideClashButton", .templateId = 991, .button = ToolBoxButton(simplify.button.id, 11, "x", 0)}},
        {"a string id of the program", {.className = "GuideClashString", .templateId = 992, .titleId = simplify.helpId}},
        {"no class", {.templateId = 993}},
    };
    const size_t rows = GetToolPageTable().size();
    for (const Case& c : cases) EXPECT_EQ(AddToolPageRow(c.row), -1) << c.what;
    EXPECT_EQ(GetToolPageTable().size(), rows) << "a refused row leaves the table as it was";
}
