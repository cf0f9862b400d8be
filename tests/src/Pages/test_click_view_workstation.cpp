// The accuracy tool's view of a main window (tools/toothcut-accuracy,
// ClickView.h) against the running window on an X display (xvfb): a main
// window of a small size at the screen's corner, a generated case chosen as
// the technician does (the view fitted, looking from the front), the tooth
// reference page open. The tool's 3D view rectangle, view transform, rays and
// picked vertices for screen pixels are the window's own, the pointer moved
// there by the view's own mouse events.
#include <QTest>

#include "CToothReferenceDlg.h"
#include "ClickView.h"
#include "ReferenceClicking.h"
#include "ZtOpenGLSelect.h"
#include "ZtViewManager.h"

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 700;
constexpr int kClickTriangles = 8000;

class ClickViewWorkstation : public ClickingWorkstation
{
};

}  // namespace

TEST_F(ClickViewWorkstation, ScreenPixelsGiveTheWindowsRaysAndPicks)
{
    dlg->setGeometry(QRect(0, 0, kWidth, kHeight));
    ASSERT_TRUE(PumpUntil([&] { return dlg->width() == kWidth && dlg->height() == kHeight; }, 3000));
    ASSERT_NO_FATAL_FAILURE(ChooseGeneratedCase(false, kClickTriangles));
    CToothReferenceDlg* page = OpenReferencePage();
    ASSERT_NE(page, nullptr);
    PumpPending();

    QWidget* view = dlg->GetGraphicDispDlg();
    const QPoint origin = view->mapTo(dlg.get(), QPoint(0, 0));
    EXPECT_EQ(QRect(origin, view->size()), toothcut::WindowViewRect(kWidth, kHeight));
    // The case was opened with every jaw shown: the view was fitted to both.
    ZtBBox jaws;
    for (ZtJaw* j : Model().GetJaws()) jaws.Add(j->GetBBox());
    const toothcut::ClickView made = toothcut::ImportedView(jaws, kWidth, kHeight);
    ZtViewRegion* active = ZtViewManager::GetInstance().GetActiveView();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->ClientRect(), made.region.ClientRect());
    EXPECT_TRUE(active->GetXForm() == made.region.GetXForm()) << "fitted, from the front";

    // Screen pixels where vertices of the shown jaw lie, spread over it: the
    // same rays, the same vertex under the pointer (or none) for the page.
    const ZtJaw* jaw = Model().GetJaw(page->GetRules()->IsUpperShown());
    ASSERT_NE(jaw, nullptr);
    std::vector<QPoint> grid;
    for (int k = 0; k < 24; ++k) grid.push_back(toothcut::ScreenPixel(made, jaw->GetPos(jaw->GetVertexCount() * k / 24)));
    ZtOpenGLSelect picker;
    picker.SetModel(&Model());
    int picked = 0, pixels = 0;
    for (const QPoint& screen : grid) {
        const QPoint client = toothcut::ClientPixel(made, screen);
        // Where the page or a bar covers the view, a click reaches no jaw.
        if (!view->rect().contains(client) || dlg->childAt(screen) != view) continue;
        SCOPED_TRACE(testing::Message() << "pixel " << screen.x() << ", " << screen.y());
        ++pixels;
        const ZtLine window = active->CursorRay(QPointF(client));
        const ZtLine tool = toothcut::ScreenRay(made, screen);
        EXPECT_LT(window.Point().DistanceToPoint(tool.Point()), 1e-9);
        EXPECT_GT(window.Direction().Normalized() % tool.Direction().Normalized(), 1 - 1e-12);

        // The pointer comes to the pixel (a move event of the view, handled at once).
        SendMouse(view, QEvent::MouseMove, client, Qt::NoButton, Qt::NoButton);
        const ZtVertex hovered = page->GetRules()->GetHoverVertex();
        const auto* v = dynamic_cast<const ZtVertexObject*>(
            toothcut::Hovered(picker, made, screen, ZtSelectFilter({ZT_OBJ_VERTEX})));
        const bool onJaw = v && v->GetMesh() == jaw;
        EXPECT_EQ(hovered.IsValid(), onJaw);
        if (onJaw && hovered.IsValid()) {
            EXPECT_EQ(hovered.GetVtxId(), v->GetElementId());
            ++picked;
        }
    }
    EXPECT_GE(pixels, 12) << "most of the jaw lies beside the page";
    EXPECT_GE(picked, pixels / 2) << "most of the pixels show the jaw";
}
