#pragma once
// The workstation on an X display (WorkstationFixture.h) with the technician's
// way of marking teeth on the tooth reference page: the view turned onto the
// crowns with the view-direction panel and arranged beside the page (zoomed
// out with the view bar, dragged with Ctrl and the middle button), each tooth
// chosen on the chart and its two side points clicked with the mouse on the
// 3D view at the crown's contact points computed from the labels
// (PageClicks.h), or moved by up to a millimetre; or the recorded clicks of
// a click file replayed at their pixels, as the window system delivers them,
// waiting for every preview or at a technician's pace.
#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTest>

#include "CTeethCutDlg.h"
#include "CMenuEx.h"
#include "CToothReferenceDlg.h"
#include "PageClicks.h"
#include "ToothChartLayout.h"
#include "ToothReferencePage.h"
#include "TopBarRules.h"
#include "WorkstationFixture.h"
#include "ZtOpenGLRender.h"
#include "ZtOpenGLSelect.h"
#include "ZtRenderStatus.h"

// A recorded click file (../shared/data/real): the display the main window
// filled, the teeth marked missing on the chart, the teeth in the order they
// were clicked and each tooth's two side points in screen pixels.
struct RecordedClicks
{
    QSize display;
    std::vector<int> missing, order;
    std::map<int, std::vector<QPointF>> pixels;

    bool Read(const std::string& path)
    {
        QFile in(QString::fromStdString(path));
        if (!in.open(QIODevice::ReadOnly)) return false;
        const QJsonObject o = QJsonDocument::fromJson(in.readAll()).object();
        const QJsonArray d = o["display"].toArray();
        if (d.size() != 2) return false;
        display = QSize(d[0].toInt(), d[1].toInt());
        for (const QJsonValue v : o["missing_on_chart"].toArray()) missing.push_back(v.toInt());
        const QJsonObject clicks = o["clicks"].toObject();
        for (const QJsonValue v : o["order"].toArray()) {
            order.push_back(v.toInt());
            for (const QJsonValue at : clicks[QString::number(v.toInt())].toArray())
                pixels[v.toInt()].push_back(QPointF(at.toArray()[0].toDouble(), at.toArray()[1].toDouble()));
        }
        return !order.empty();
    }
    // A recorded position as a pixel: rounded as the accuracy tool and the
    // shell replay round it (Python's round, half to even).
    static int Pixel(double v)
    {
        const double down = std::floor(v);
        const double frac = v - down;
        if (frac != 0.5) return int(std::lround(v));
        return int(down) % 2 == 0 ? int(down) : int(down) + 1;
    }
    static QPoint Pixel(const QPointF& p) { return QPoint(Pixel(p.x()), Pixel(p.y())); }
};

class ClickingWorkstation : public Workstation
{
protected:
    // A view direction chosen on the view-direction panel of the view bar.
    void LookFrom(UINT button)
    {
        Click(dlg->GetTopViewBar()->GetDlgItem(1151));
        ASSERT_TRUE(PumpUntil([&] { return dlg->GetViewCtrlDlg()->isVisible(); }, 3000));
        Click(dlg->GetViewCtrlDlg()->GetDlgItem(int(button)));
        ASSERT_TRUE(PumpUntil([&] { return !dlg->GetViewCtrlDlg()->isVisible(); })) << "the view turned";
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
            PumpPending();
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
        PumpPending();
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
    // the pointer comes there, then a press and a release without a move.
    // The vertex the click took: the one under the press.
    ZtVertex ClickOnJaw(CToothReferenceDlg* page, const ZtPoint& p)
    {
        QWidget* view = dlg->GetGraphicDispDlg();
        // (The point itself may lie under the surface the click meets: a
        // contact deep in its embrasure.)
        const QPoint at = ZtRenderStatus::GetInstance().GetRender()->MapModelPointToScreen(p, nullptr);
        EXPECT_TRUE(view->rect().contains(at)) << "on the view";
        SendMouse(view, QEvent::MouseMove, at + QPoint(1, 0), Qt::NoButton, Qt::NoButton);
        SendMouse(view, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        SendMouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        const ZtPressPick press = ZtRenderStatus::GetInstance().GetPressPick();
        EXPECT_EQ(press.point, at);
        SendMouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        const ZtVertex under = page->GetRules()->PressedVertex(press);
        return under.IsValid() ? under : page->GetRules()->ShownJawVertexUnder(press.ray);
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
            const int fdi = toothchart::FdiAt(i, upper);
            if (std::find(jaw.teeth.begin(), jaw.teeth.end(), fdi) != jaw.teeth.end()) continue;
            if (const ZtToothRef* ref = Model().GetReferences().Get(fdi); ref && ref->GetToothKind() == TOOTH_KIND_MISSING)
                continue;
            QWidget* button = page->GetChartButton(i);
            ASSERT_TRUE(PumpUntil([&] { return !page->IsLocked(); }, 20000));
            CMenuEx::SetTracker([](const CMenuEx&, const QPoint&) { return UINT(toothchart::ID_MISSING); });
            QTest::mouseClick(button, Qt::RightButton, {}, button->rect().center());
            CMenuEx::SetTracker(nullptr);
            const ZtToothRef* ref = Model().GetReferences().Get(fdi);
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
            const ZtToothRef* ref = Model().GetReferences().Get(fdi);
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
            const ZtToothRef* ref = Model().GetReferences().Get(fdi);
            ASSERT_NE(ref, nullptr) << fdi;
            EXPECT_TRUE(ref->IsComplete()) << fdi << " lacks " << ReferenceGaps(*ref);
            int slot = -1;
            for (int s = 0; s < toothchart::kSlots; ++s)
                if (toothchart::ChartFdiTable[size_t(s)] == fdi) slot = s;
            EXPECT_EQ(rules->PositionSlot(slot).state, SLOT_DONE) << fdi;
        }
    }
    // "完成" on the reference page, in the program's own wizard mode (on
    // unless the technician turns it off): the crown-cut page follows by
    // itself, ready.
    CTeethCutDlg* FinishToCrownCut(CToothReferenceDlg* page)
    {
        SetWizardMode(true);
        // As a technician waits for the button while the last previews are built.
        EXPECT_TRUE(PumpUntil([&] { return !page->IsLocked() && page->GetDlgItem(IDOK)->isEnabled(); }, 60000));
        Click(page->GetDlgItem(IDOK));
        EXPECT_TRUE(PumpUntil([&] { return dynamic_cast<CToothReferenceDlg*>(dlg->GetCurrentPage()) == nullptr; }, 5000));
        SetWizardMode(false);
        auto* cut = dynamic_cast<CTeethCutDlg*>(dlg->GetCurrentPage());
        EXPECT_NE(cut, nullptr) << "\"完成\" goes on to the crown-cut page: " << PageClass()
                                << (answers->Texts().empty() ? "" : " " + answers->Texts().back());
        if (cut)
            EXPECT_TRUE(PumpUntil(
                [&] { return cut->GetDlgItem(1348)->isEnabled() && cut->GetDlgItem(1020)->isEnabled(); }, 10000));
        return cut;
    }
    // ----- recorded clicks, as the window system delivers them ---------------------------

    // A pointer event at a pixel of the main window, handed to Qt as the
    // window system hands it over (Qt makes a double click of two presses
    // from their times, and a move of a press elsewhere than the pointer
    // was), when the event loop comes to it: queued behind whatever the loop
    // has to do first, as input that comes while the window is busy.
    void QueuePointer(QEvent::Type type, const QPoint& at, Qt::MouseButtons held, Qt::MouseButton button, int time)
    {
        QPointer<QWindow> window = dlg->windowHandle();
        QueueWork([=] {
            if (window)
                qt_handleMouseEvent(window, QPointF(at), window->mapToGlobal(QPointF(at)), held, button, type,
                                    Qt::NoModifier, time);
        });
    }
    // Work for the event loop, after what is queued now.
    void QueueWork(std::function<void()> work) { QMetaObject::invokeMethod(dlg.get(), std::move(work), Qt::QueuedConnection); }
    // The window system's time (milliseconds) of a click `after` the last
    // pointer event of the test.
    static int NextClickTime(int after = 1000)
    {
        QTest::lastMouseTimestamp += after;
        return QTest::lastMouseTimestamp;
    }
    // A click at a pixel of the main window whose button went down at
    // `time`: the pointer comes there, rests, the press and the release.
    // `atPress` runs just before the press is handled, `taken` once the
    // release has been.
    void QueueClick(const QPoint& at, int time, std::function<void()> atPress = {}, std::function<void()> taken = {})
    {
        QueuePointer(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, time - 150);
        if (atPress) QueueWork(std::move(atPress));
        QueuePointer(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, time);
        QueuePointer(QEvent::MouseButtonRelease, at, Qt::NoButton, Qt::LeftButton, time + 80);
        if (taken) QueueWork(std::move(taken));
        // QTest's own later clicks are no double click of this one.
        QTest::lastMouseTimestamp = std::max(QTest::lastMouseTimestamp, time + 80 + QTest::mouseDoubleClickInterval);
    }

    // The teeth a click file marks missing, through the chart's menu.
    void MarkMissingOnChart(CToothReferenceDlg* page, const std::vector<int>& teeth)
    {
        for (int fdi : teeth) {
            QWidget* button = page->GetChartButton(ChartIndexOf(fdi));
            CMenuEx::SetTracker([](const CMenuEx&, const QPoint&) { return UINT(toothchart::ID_MISSING); });
            QTest::mouseClick(button, Qt::RightButton, {}, button->rect().center());
            CMenuEx::SetTracker(nullptr);
            const ZtToothRef* ref = Model().GetReferences().Get(fdi);
            ASSERT_NE(ref, nullptr) << fdi;
            EXPECT_EQ(ref->GetToothKind(), TOOTH_KIND_MISSING) << fdi;
        }
    }
    // The view's point of a pixel of the main window.
    QPoint ViewPoint(const QPoint& window) const { return dlg->GetGraphicDispDlg()->mapFrom(dlg.get(), window); }
    // The vertex a click at a point of the view is to take: the vertex the
    // view picks there on the shown jaw, or where it picks none, the vertex
    // of the shown jaw nearest to where the cursor ray meets it.
    ZtVertex VertexUnder(CToothReferenceDlg* page, const QPoint& local)
    {
        const auto* picked = dynamic_cast<const ZtVertexObject*>(ZtRenderStatus::GetInstance().GetSelecter()->DoSelect(local));
        const ZtJaw* shown = Model().GetJaw(page->GetRules()->IsUpperShown());
        if (picked && shown && picked->GetMesh() == shown) return picked->GetVertex();
        return page->GetRules()->ShownJawVertexUnder(local);
    }
    // What a replay saw: per click, the current tooth and the previews still
    // building when its press came.
    struct ReplayLog
    {
        std::vector<int> currentAtPress, pendingAtPress;
    };
    // Every tooth of the file clicked at its pixels, in its order. Waiting:
    // each tooth chosen on the chart, each click once every preview is
    // built. At a technician's pace: the teeth follow one another as the
    // page advances by itself, a click one second after the last by the
    // window system's clock, each delivered while the previews of the clicks
    // before it are still building (the next click is queued before the page
    // handles the one before it, so that a preview's result, which comes
    // through the same queue, always comes after the next press).
    void ReplayClicks(CToothReferenceDlg* page, const RecordedClicks& file, bool wait, ReplayLog& log)
    {
        // What the queued work shares with this function (it may outlive a
        // failed replay).
        struct Shared
        {
            QPointer<CToothReferenceDlg> page;
            std::vector<std::pair<int, QPoint>> clicks;
            ReplayLog log;
            size_t taken = 0;
            std::function<void(size_t)> queue;
        };
        auto shared = std::make_shared<Shared>();
        shared->page = page;
        for (int fdi : file.order)
            for (const QPointF& p : file.pixels.at(fdi)) shared->clicks.push_back({fdi, RecordedClicks::Pixel(p)});
        const size_t n = shared->clicks.size();
        shared->log.currentAtPress.assign(n, -2);
        shared->log.pendingAtPress.assign(n, -1);
        std::weak_ptr<Shared> weak = shared;
        shared->queue = [this, weak, wait, n](size_t k) {
            auto s = weak.lock();
            if (!s) return;
            QueueClick(s->clicks[k].second, NextClickTime(),
                       [weak, k] {
                           auto s = weak.lock();
                           if (!s || !s->page) return;
                           s->log.currentAtPress[k] = s->page->GetRules()->CurrentId();
                           s->log.pendingAtPress[k] = s->page->GetRules()->PendingBuilds();
                       },
                       [weak, k, wait, n] {
                           auto s = weak.lock();
                           if (!s) return;
                           ++s->taken;
                           if (!wait && k + 2 < n) s->queue(k + 2);
                       });
        };
        ToothReferencePage* rules = page->GetRules();
        if (wait) {
            for (size_t k = 0; k < n; ++k) {
                if (k == 0 || shared->clicks[k].first != shared->clicks[k - 1].first) {
                    ASSERT_NO_FATAL_FAILURE(ClickChart(page, shared->clicks[k].first));
                    ASSERT_EQ(rules->CurrentId(), shared->clicks[k].first);
                }
                shared->queue(k);
                ASSERT_TRUE(PumpUntil(
                    [&] { return shared->taken == k + 1 && rules->PendingBuilds() == 0 && !page->IsLocked(); }, 60000))
                    << shared->clicks[k].first;
            }
        } else {
            shared->queue(0);
            if (n > 1) shared->queue(1);
            ASSERT_TRUE(PumpUntil([&] { return shared->taken == n; }, 60000))
                << shared->taken << " of " << n << " clicks handled";
            ASSERT_TRUE(PumpUntil([&] { return rules->PendingBuilds() == 0 && !page->IsLocked(); }, 60000));
        }
        log = shared->log;
        shared->queue = nullptr;
    }
    // Each tooth of the file has its two side points where its clicks were:
    // the vertices `expected` names for its pixels, in order.
    void ExpectSidePointsAt(const RecordedClicks& file, const std::map<int, std::vector<ZtVertex>>& expected)
    {
        for (int fdi : file.order) {
            const ZtToothRef* ref = Model().GetReferences().Get(fdi);
            ASSERT_NE(ref, nullptr) << fdi << ": no reference";
            ASSERT_TRUE(ref->GetToothSide()) << fdi;
            std::vector<int> got, want;
            for (const ZtRefVertex& r : ref->GetToothSide()->RefVertices().Items()) got.push_back(r.id);
            for (const ZtVertex& v : expected.at(fdi)) want.push_back(v.GetVtxId());
            EXPECT_EQ(got, want) << fdi << ": the side points are the vertices under its own clicks";
        }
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
