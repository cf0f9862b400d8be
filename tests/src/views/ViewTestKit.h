/*
 * Builds a gtest fixture around a CGraphicDispDlg whose renderer, host, pages and parent all
 * append strings to one log vector owned by the fixture, so a test reads the order in which the
 * view called them. SetUp resets the render and config singletons and installs a message-box
 * answerer that returns IDOK. It then creates the view, adds two jaws to its model and fits the
 * view. The log is cleared last, so only a test's own actions appear. TearDown deletes the view
 * before removing the answerer and the menu tracker.
 */
#pragma once
// The 3D view's test bed: a recording main window, recording pages, a parent
// that records the messages it gets, and a view on a recording renderer with
// two grid jaws in its model.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "CGraphicDispDlg.h"
#include "CMenuEx.h"
#include "GraphicViewHost.h"
#include "RenderTestKit.h"
#include "ZtConfigMgr.h"
#include "ZtDialog.h"
#include "ZtMessageBox.h"
#include "ZtPage.h"
#include "ZtWinMessages.h"

// A null object is written as "null" rather than dereferenced, so log lines for a missing pick
// stay comparable.
inline std::string Describe(const ZtObject* o)
{
    return o ? std::to_string(o->GetObjectType()) : std::string("null");
}

// Tree and case calls go into the shared log, with tree calls prefixed "tree ". Visibility changes
// are only counted and kept in fields, so they never show up in the log.
class RecordingHost : public GraphicViewHost
{
public:
    // The log is not owned. The fixture declares its log before this host, so the log is built
    // first and destroyed last.
    explicit RecordingHost(std::vector<std::string>* l) : log(l) {}
    std::vector<std::string>* log;
    // While this is null, ForwardToPage drops the call and the view reaches no page.
    ZtPage* page = nullptr;
    std::vector<ZtEntity*> lastVisibility;
    int visibilityCalls = 0;

    ZtPage* GetCurrentPage() override { return page; }
    void ForwardToPage(const std::function<void(ZtPage*)>& call) override
    {
        if (page) call(page);
    }
    void OnEntitiesVisibilityChanged(const std::vector<ZtEntity*>& entities) override
    {
        ++visibilityCalls;
        // Only the latest list is kept; visibilityCalls tells how many changes came before it.
        lastVisibility = entities;
    }
    int CloseCase() override
    {
        log->push_back("CloseCase");
        // Always reports 1, whatever the case state.
        return 1;
    }
    bool AddEntityItem(ZtEntity* e) override
    {
        log->push_back("tree add " + Describe(e));
        return true;
    }
    void DeleteEntityItem(int id) override { log->push_back("tree delete " + std::to_string(id)); }
    void SyncSelectionFromScene() override { log->push_back("tree sync"); }
};

// Each callback appends "page " plus its name. Note dereferences log, so log must be set before
// the view calls the page; SetUp does this for both fixture pages.
class RecordingPage : public ZtPage
{
    ZT_DECLARE_DYNAMIC(RecordingPage)

public:
    std::vector<std::string>* log = nullptr;
    std::vector<QPoint> lastCursorAtMove;  // the render status's last cursor point during MouseMoveCallback
    std::vector<double> values;
    std::function<void()> onLButtonUp;  // runs in LButtonUpCallback

    UINT GetTemplateId() override { return 9000; }
    void RevertAll() override {}
    void Note(const std::string& s) { log->push_back("page " + s); }
    void LButtonDownCallback(UINT, const QPoint&) override { Note("LButtonDown"); }
    void LButtonUpCallback(UINT, const QPoint&) override
    {
        Note("LButtonUp");
        if (onLButtonUp) onLButtonUp();
    }
    void RButtonUpCallback(UINT, const QPoint&) override { Note("RButtonUp"); }
    void OnLButtonDblClkCallback(UINT, const QPoint&) override { Note("LButtonDblClk"); }
    void MButtonDownCallback(UINT, QPoint) override { Note("MButtonDown"); }
    void MButtonUpCallback(UINT, QPoint) override { Note("MButtonUp"); }
    void MouseMoveCallback(UINT, const QPoint&) override
    {
        Note("MouseMove");
        // Stores what the shared render status holds at the time of the call, not the point passed
        // in, so a test sees whether the status was updated before the page ran.
        lastCursorAtMove.push_back(ZtRenderStatus::GetInstance().GetLastCursorPoint());
    }
    void HighLightObjectCallback(ZtObject* o) override { Note("Highlight " + Describe(o)); }
    void DoSelect(ZtObject* o) override { Note("DoSelect " + Describe(o)); }
    void Draw() override { Note("Draw"); }
    void UseDlgData(double v) override
    {
        values.push_back(v);
        Note("UseDlgData");
    }
};

// The page whose drawing the view keeps in every mode and view.
class CTeethBiteDlg : public RecordingPage
{
    ZT_DECLARE_DYNAMIC(CTeethBiteDlg)
};

// The main window as the view's parent: records the messages it is sent.
class RecordingParent : public ZtDialog
{
public:
    // Only the two listed messages get handlers. Each lambda copies the log pointer and its own
    // message value, and answers 0.
    explicit RecordingParent(std::vector<std::string>* log) : ZtDialog(0)
    {
        for (UINT m : {WM_ZOOM_AREA_DONE, WM_TOGGLE_MODEL_TREE})
            SetMessageHandler(m, [log, m](WPARAM, LPARAM) {
                log->push_back(std::string("parent ") + UserMessageName(m));
                return LRESULT(0);
            });
    }
};

class ViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // 800 x 600 matches the size given to the view below.
        ResetRenderState(800, 600);
        ZtConfigMgr::ResetInstance();
        answerer = std::make_shared<ZtScriptedAnswerer>(IDOK);
        SetMessageBoxAnswerer(answerer);
        // The render status takes ownership through the unique_ptr. The fixture keeps only an
        // observing pointer and must never delete it.
        render = new RecordingRender(&log);
        ZtRenderStatus::GetInstance().SetRender(std::unique_ptr<ZtOpenGLRender>(render));
        parent = std::make_unique<RecordingParent>(&log);
        // The fixture owns the view through this raw pointer and deletes it in TearDown. The
        // parent's unique_ptr is destroyed only after that, so the parent outlives the view.
        view = new CGraphicDispDlg(&host, parent.get());
        view->resize(800, 600);
        // OnCreate runs before GetModel, which is read right after it.
        view->OnCreate();
        model = view->GetModel();
        // Seen from above: the upper jaw at z = 5 over [0, 10] x [0, 10], the
        // lower at z = 0 over [5, 15] x [5, 15].
        upper = AddGridJaw(*model, true, 10, 1.0, 5.0);
        lower = AddGridJaw(*model, false, 10, 1.0, 0.0, 5.0, 5.0);
        view->FitActiveView();
        page.log = &log;
        bite.log = &log;
        // Clearing here drops every entry made while the view was being set up.
        log.clear();
    }
    void TearDown() override
    {
        delete view;
        SetMessageBoxAnswerer(nullptr);
        CMenuEx::SetTracker(nullptr);
    }
    ZtViewRegion* Active() const { return ZtViewManager::GetInstance().GetActiveView(); }
    QPoint Screen(const ZtPoint& p) const
    {
        // std::lround rounds halves away from zero, so a screen x of 12.5 becomes pixel 13.
        const QPointF s = Active()->ModelToScreen(p);
        return QPoint(int(std::lround(s.x())), int(std::lround(s.y())));
    }
    void Click(const QPoint& p, UINT flags = 0)
    {
        // The press carries MK_LBUTTON and the release does not. Both use the same point, so no
        // move happens between them.
        view->OnLButtonDown(flags | MK_LBUTTON, p);
        view->OnLButtonUp(flags, p);
    }
    std::vector<std::string> PageLog() const
    {
        std::vector<std::string> out;
        // rfind(prefix, 0) == 0 is a prefix test. Renderer lines and "CloseCase" are left out.
        for (const auto& s : log)
            if (s.rfind("page ", 0) == 0 || s.rfind("tree ", 0) == 0 || s.rfind("parent ", 0) == 0) out.push_back(s);
        return out;
    }

    std::vector<std::string> log;
    std::shared_ptr<ZtScriptedAnswerer> answerer;
    RecordingHost host{&log};
    RecordingRender* render = nullptr;
    std::unique_ptr<RecordingParent> parent;
    CGraphicDispDlg* view = nullptr;
    ZtModel* model = nullptr;
    ZtJaw* upper = nullptr;
    ZtJaw* lower = nullptr;
    RecordingPage page;
    CTeethBiteDlg bite;
};
