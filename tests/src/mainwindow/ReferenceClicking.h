#pragma once
// The workstation on an X display (WorkstationFixture.h) with the technician's
// way of marking teeth on the tooth reference page: the view turned onto the
// crowns with the view-direction panel and arranged beside the page (zoomed
// out with the view bar, dragged with Ctrl and the middle button), each tooth
// chosen on the chart and its two side points clicked with the mouse on the
// 3D view at the crown's contact points computed from the labels
// (PageClicks.h), or moved by up to a millimetre.
#include <algorithm>
#include <cmath>
#include <random>

#include <QApplication>
#include <QMouseEvent>

#include "CTeethCutDlg.h"
#include "CMenuEx.h"
#include "CToothReferenceDlg.h"
#include "PageClicks.h"
#include "ToothChartLayout.h"
#include "ToothReferencePage.h"
#include "TopBarRules.h"
#include "WorkstationFixture.h"
#include "ZtOpenGLRender.h"
#include "ZtRenderStatus.h"

class ClickingWorkstation : public Workstation
{
protected:
    // A view direction chosen on the view-direction panel of the view bar.
    void LookFrom(UINT button)
    {
        Click(dlg->GetTopViewBar()->GetDlgItem(1151));
        ASSERT_TRUE(PumpUntil([&] { return dlg->GetViewCtrlDlg()->isVisible(); }, 3000));
        Click(dlg->GetViewCtrlDlg()->GetDlgItem(int(button)));
        PumpUntil([] { return false; }, 100);
    }
    // The view arranged as a technician arranges it before clicking: zoomed
    // out with the view bar until the points fit beside the page, then
    // dragged (Ctrl and the middle button) into the free part of the view.
    void ArrangeView(CToothReferenceDlg* page, const std::vector<ZtPoint>& points)
    {
        QWidget* view = dlg->GetGraphicDispDlg();
        const int left = view->mapFromGlobal(page->mapToGlobal(QPoint(page->width(), 0))).x() + 20;
        const QRect free(left, 60, view->width() - left - 40, view->height() - 120);
        const auto bounds = [&] {
            QRect r;
            for (const ZtPoint& p : points) {
                const QPoint s = ZtRenderStatus::GetInstance().GetRender()->MapModelPointToScreen(p, nullptr);
                r = r.isNull() ? QRect(s, QSize(1, 1)) : r.united(QRect(s, QSize(1, 1)));
            }
            return r;
        };
        for (int k = 0; k < 6 && (bounds().width() > free.width() || bounds().height() > free.height()); ++k) {
            Click(dlg->GetTopViewBar()->GetDlgItem(int(viewbar::ID_ZOOM_OUT)));
            PumpUntil([] { return false; }, 50);
        }
        const QPoint from = bounds().center(), to = free.center();
        const auto send = [&](QEvent::Type type, const QPoint& at, Qt::MouseButtons held) {
            QMouseEvent e(type, QPointF(at), view->mapToGlobal(QPointF(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::MiddleButton, held, Qt::ControlModifier);
            QApplication::sendEvent(view, &e);
        };
        send(QEvent::MouseMove, from, Qt::NoButton);  // the pointer comes there first
        send(QEvent::MouseButtonPress, from, Qt::MiddleButton);
        for (int k = 1; k <= 4; ++k) send(QEvent::MouseMove, from + (to - from) * k / 4, Qt::MiddleButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
        PumpUntil([] { return false; }, 50);
        ASSERT_TRUE(free.contains(bounds())) << "the points show beside the page";
    }
    static std::vector<ZtPoint> ContactPoints(const toothcut::LabelledJaw& jaw)
    {
        std::vector<ZtPoint> out;
        const toothcut::ClickPlanner planner(jaw);
        for (int fdi : jaw.teeth)
            for (const ZtPoint& p : planner.ContactClicks(fdi).points) out.push_back(p);
        return out;
    }
    CToothReferenceDlg* OpenReferencePage()
    {
        Click(ToolButton(1344));
        auto* page = dynamic_cast<CToothReferenceDlg*>(dlg->GetCurrentPage());
        EXPECT_NE(page, nullptr) << PageClass();
        if (!page) return nullptr;
        EXPECT_TRUE(PumpUntil([&] { return page->GetRules()->IsStarted(); }, 30000)) << "the start-up ends";
        return page;
    }
    static int ChartIndexOf(int fdi)
    {
        for (int s = 0; s < toothchart::kSlots; ++s)
            if (toothchart::ChartFdiTable[size_t(s)] == fdi) return s % toothchart::kButtons;
        return -1;
    }
    // A click on the chart button of a tooth, once the page takes clicks
    // (a running preview build locks it for a moment).
    void ClickChart(CToothReferenceDlg* page, int fdi)
    {
        QWidget* button = page->GetChartButton(ChartIndexOf(fdi));
        ASSERT_TRUE(PumpUntil([&] { return button->isEnabled() && !page->IsLocked(); }, 20000)) << fdi;
        Click(button);
    }
    // A real click of the 3D view where a model point shows on the screen:
    // the pointer comes there (the view picks the vertex under it), then a
    // press and a release without a move. The vertex the page took.
    ZtVertex ClickOnJaw(CToothReferenceDlg* page, const ZtPoint& p)
    {
        QWidget* view = dlg->GetGraphicDispDlg();
        // (The point itself may lie under the surface the click meets: a
        // contact deep in its embrasure.)
        const QPoint at = ZtRenderStatus::GetInstance().GetRender()->MapModelPointToScreen(p, nullptr);
        EXPECT_TRUE(view->rect().contains(at)) << "on the view";
        QTest::mouseMove(view, at + QPoint(1, 0));
        QTest::mouseMove(view, at);
        const ZtVertex hovered = page->GetRules()->GetHoverVertex();
        SendMouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        SendMouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        return hovered;
    }
    // Every tooth of the jaw chosen on the chart and its two contact points
    // clicked, each moved by up to `move` millimetres across the view.
    void ClickJaw(CToothReferenceDlg* page, const toothcut::LabelledJaw& jaw, double move)
    {
        const bool upper = jaw.jaw->IsUp();
        ToothReferencePage* rules = page->GetRules();
        if (rules->IsUpperShown() != upper) {
            ASSERT_TRUE(PumpUntil([&] { return !page->IsLocked(); }, 20000));
            Click(page->GetDlgItem(upper ? 1326 : 1327));
            ASSERT_EQ(rules->IsUpperShown(), upper);
        }
        // The teeth the labels lack marked missing on the chart, as a
        // technician marks them.
        for (int i = 0; i < toothchart::kButtons; ++i) {
            const int fdi = rules->FdiAt(i, upper);
            if (std::find(jaw.teeth.begin(), jaw.teeth.end(), fdi) != jaw.teeth.end()) continue;
            if (const ZtToothRef* ref = ZtReferenceMgr::GetInstance().Get(fdi); ref && ref->GetToothKind() == TOOTH_KIND_MISSING)
                continue;
            QWidget* button = page->GetChartButton(i);
            ASSERT_TRUE(PumpUntil([&] { return !page->IsLocked(); }, 20000));
            CMenuEx::SetTracker([](const CMenuEx&, const QPoint&) { return UINT(toothchart::ID_MISSING); });
            QTest::mouseClick(button, Qt::RightButton, {}, button->rect().center());
            CMenuEx::SetTracker(nullptr);
            const ZtToothRef* ref = ZtReferenceMgr::GetInstance().Get(fdi);
            ASSERT_TRUE(ref && ref->GetToothKind() == TOOTH_KIND_MISSING) << fdi;
        }
        const toothcut::ClickPlanner planner(jaw);
        std::mt19937 random(upper ? 11 : 12);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int fdi : jaw.teeth) {
            ASSERT_NO_FATAL_FAILURE(ClickChart(page, fdi));
            ASSERT_EQ(rules->CurrentId(), fdi);
            const toothcut::ToothClicks clicks = planner.ContactClicks(fdi);
            ASSERT_EQ(clicks.points.size(), 2u) << fdi;
            const ZtVector across = (clicks.along * clicks.view).Normalized();
            for (ZtPoint p : clicks.points) {
                const double angle = 2 * M_PI * unit(random), r = move * std::sqrt(unit(random));
                p = p + clicks.along * (r * std::cos(angle)) + across * (r * std::sin(angle));
                const ZtVertex taken = ClickOnJaw(page, p);
                ASSERT_TRUE(taken.IsValid()) << fdi << ": the view picks a vertex of the shown jaw";
                // Under the cursor: near the point across the view (in depth it
                // is the surface the ray meets first).
                ZtVector off = taken.GetPos() - p;
                off -= clicks.view * (off % clicks.view);
                EXPECT_LT(off.Magnitude(), move + 1.0) << fdi << ": the vertex under the click";
            }
            const ZtToothRef* ref = ZtReferenceMgr::GetInstance().Get(fdi);
            ASSERT_NE(ref, nullptr) << fdi;
            ASSERT_TRUE(ref->HasToothSidePointFixed()) << fdi;
        }
    }
    // Every labelled tooth's reference complete, as the chart shows it.
    void ExpectCompleteReferences(CToothReferenceDlg* page, const std::vector<int>& teeth)
    {
        ToothReferencePage* rules = page->GetRules();
        ASSERT_TRUE(PumpUntil([&] { return rules->PendingBuilds() == 0 && !page->IsLocked(); }, 60000));
        for (int fdi : teeth) {
            const ZtToothRef* ref = ZtReferenceMgr::GetInstance().Get(fdi);
            ASSERT_NE(ref, nullptr) << fdi;
            EXPECT_TRUE(ref->IsComplete()) << fdi << " lacks " << ReferenceGaps(*ref);
            int slot = -1;
            for (int s = 0; s < toothchart::kSlots; ++s)
                if (toothchart::ChartFdiTable[size_t(s)] == fdi) slot = s;
            EXPECT_EQ(rules->GetPositionState(slot), SLOT_DONE) << fdi;
        }
    }
    // "完成" on the reference page: the crown-cut page follows (opened from
    // its tool-bar button when the page host did not go on to it), ready.
    CTeethCutDlg* FinishToCrownCut(CToothReferenceDlg* page)
    {
        // As a technician waits for the button while the last previews are built.
        EXPECT_TRUE(PumpUntil([&] { return !page->IsLocked() && page->GetDlgItem(IDOK)->isEnabled(); }, 60000));
        Click(page->GetDlgItem(IDOK));
        EXPECT_TRUE(PumpUntil([&] { return dynamic_cast<CToothReferenceDlg*>(dlg->GetCurrentPage()) == nullptr; }, 5000));
        if (!dynamic_cast<CTeethCutDlg*>(dlg->GetCurrentPage()) && !dlg->GetCurrentPage()) Click(ToolButton(1159));
        auto* cut = dynamic_cast<CTeethCutDlg*>(dlg->GetCurrentPage());
        EXPECT_NE(cut, nullptr) << PageClass();
        if (cut)
            EXPECT_TRUE(PumpUntil(
                [&] { return cut->GetDlgItem(1348)->isEnabled() && cut->GetDlgItem(1020)->isEnabled(); }, 10000));
        return cut;
    }
    // The jaw's teeth marked by clicks from the view-direction button onto its
    // crowns, then "完成"; the crown-cut page that follows is left (cancelled),
    // so that the references stand alone.
    void MarkByClicks(const toothcut::LabelledJaw& jaw, UINT lookFrom, double move = 0.0)
    {
        CToothReferenceDlg* page = OpenReferencePage();
        ASSERT_NE(page, nullptr);
        if (page->GetRules()->IsUpperShown() != jaw.jaw->IsUp()) Click(page->GetDlgItem(jaw.jaw->IsUp() ? 1326 : 1327));
        ASSERT_NO_FATAL_FAILURE(LookFrom(lookFrom));
        ASSERT_NO_FATAL_FAILURE(ArrangeView(page, ContactPoints(jaw)));
        ASSERT_NO_FATAL_FAILURE(ClickJaw(page, jaw, move));
        ASSERT_NO_FATAL_FAILURE(ExpectCompleteReferences(page, jaw.teeth));
        Click(page->GetDlgItem(IDOK));
        ASSERT_TRUE(PumpUntil([&] { return dynamic_cast<CToothReferenceDlg*>(dlg->GetCurrentPage()) == nullptr; }, 5000));
        if (dlg->GetCurrentPage()) ASSERT_NO_FATAL_FAILURE(CancelPage());
    }
};
