// The "measure two points" page of docs/adding-a-tool-page.md: a page built
// on the kit as the program's pages are, kept among the tests (the program
// has no such page); test_measure_page.cpp plugs its row in beside the
// program's and drives it through the main window. The guide quotes this
// file: a change here shows in the guide's test until the guide says the same.
#include <vector>

#include <QGridLayout>
#include <QLabel>

#include "MeasurePage.h"
#include "ToolPage.h"

class MeasurePage : public ToolPage
{
    ZT_DECLARE_DYNCREATE(MeasurePage)

public:
    MeasurePage()
    {
        auto* grid = new QGridLayout(GetBody());
        grid->addWidget(new QLabel(QStringLiteral("距离"), GetBody()), 0, 0);
        m_distance = new QLabel(QStringLiteral("-"), GetBody());
        ZtCtrl::SetId(m_distance, measure::ID_DISTANCE);
        grid->addWidget(m_distance, 0, 1);
    }

    void LButtonDownCallback(UINT, const QPoint& point) override
    {
        if (!Context().IsOverEntity()) return;  // a click off the scan picks nothing
        if (m_points.size() == 2) m_points.clear();
        m_points.push_back(Context().MapScreenPointToSurface(point));
        m_distance->setText(m_points.size() == 2
                                ? QString::number(m_points[0].DistanceToPoint(m_points[1]), 'f', 2) + QStringLiteral(" mm")
                                : QStringLiteral("-"));
    }

private:
    std::vector<ZtPoint> m_points;
    QLabel* m_distance = nullptr;
};

ZT_IMPLEMENT_DYNCREATE(MeasurePage, ZtPage)

// ---------------------------------------------------------------- its row

int AddMeasurePageRow()
{
    return AddToolPageRow(
        {.className = "MeasurePage",
         .templateId = 890,
         .titleId = 32,
         .title = "两点测量",
         .helpId = 670,
         .help = "在模型上依次点击两点，显示两点间的距离。",
         .button = ToolBoxButton(2413, 9, "两点测量", 0),
         .revert = ZtRevertKind::UndoOncePerRecord,
         .keys = ToolPageKeys::Base,
         .opener = {.steps = {OpenerStep::Layout, OpenerStep::NoPage, OpenerStep::Switch}}});
}
