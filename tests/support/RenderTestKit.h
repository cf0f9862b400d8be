/*
 * ResetRenderState gives each test the same starting render state, and the two recorders can share
 * one vector of strings so that paint calls ("paint lines") and frame steps ("BeginView 0",
 * "RenderScene", "Flush") land in one ordered log.
 */
#pragma once
// What the renderer and view tests share: a fresh render state, a recording
// overlay painter, a recording renderer that draws nothing, and small meshes.
#include <memory>
#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "ZtAuxObject.h"
#include "ZtCacheStuff.h"
#include "ZtMesh.h"
#include "ZtMeshTree.h"
#include "ZtModel.h"
#include "ZtOpenGLRender.h"
#include "ZtRenderStatus.h"
#include "ZtSystemOption.h"
#include "ZtVBOHandleMgr.h"
#include "ZtViewManager.h"

// Fresh singletons of the render library; one view region of w x h pixels
// with the identity rotation, scale 1 and no translation.
inline void ResetRenderState(int w = 800, int h = 600)
{
    // All resets run first, so the hit precision and view size below are set on the new instances.
    ZtRenderStatus::ResetInstance();
    ZtViewManager::ResetInstance();
    ZtVBOHandleMgr::ResetInstance();
    ZtMeshTreeCache::ResetInstance();
    ZtCacheStuff::ResetInstance();
    ZtSystemOption::GetInstance().SetHitPrecision(5);
    ZtViewManager& vm = ZtViewManager::GetInstance();
    vm.SetTotalViewSize(w, h);
    vm.CreateSingleView();
}

// Records what overlay objects draw.
class RecordingPainter : public ZtAuxPainter
{
public:
    // One entry per draw call: its kind, the number of elements passed (faces for a mesh, 1 for
    // text or an image) and the style.
    struct Call
    {
        std::string what;
        size_t count;
        ZtAuxStyle style;
    };
    std::vector<Call> calls;
    const ZtViewRegion* view = nullptr;
    // Note appends "paint <what>" here, so the order of painting against RecordingRender's frame
    // steps can be checked.
    std::vector<std::string>* log = nullptr;  // shared log, when given

    void Note(const std::string& what, size_t count, const ZtAuxStyle& s)
    {
        calls.push_back({what, count, s});
        if (log) log->push_back("paint " + what);
    }
    void DrawLines(const std::vector<ZtPoint>& e, const ZtAuxStyle& s) override { Note("lines", e.size(), s); }
    void DrawPoints(const std::vector<ZtPoint>& p, const ZtAuxStyle& s) override { Note("points", p.size(), s); }
    void DrawTriangles(const std::vector<ZtPoint>& c, const std::vector<ZtVector>&, const std::vector<ZtColor>&,
                       const ZtAuxStyle& s, const ZtAuxCacheKey&) override
    {
        Note("triangles", c.size(), s);
    }
    // Nothing counts as cached, so every DrawTriangles call is recorded with its full corner list.
    bool IsCached(const ZtAuxCacheKey&) const override { return false; }
    void DrawMesh(ZtMesh& m, const ZtAuxStyle& s) override { Note("mesh", size_t(m.GetFaceCount()), s); }
    void DrawScreenLines(const std::vector<QPointF>& e, const ZtAuxStyle& s) override { Note("screen lines", e.size(), s); }
    void DrawScreenText(const QString& t, const QPointF&, int, const ZtAuxStyle& s) override
    {
        Note("text " + t.toStdString(), 1, s);
    }
    void DrawScreenImage(const QImage&, const std::array<QPointF, 4>&, const ZtAuxStyle& s) override { Note("image", 1, s); }
    // A test can fix the view with `view`; otherwise the view manager's active view is used.
    const ZtViewRegion* CurrentView() const override
    {
        return view ? view : ZtViewManager::GetInstance().GetActiveView();
    }
};

// A renderer that draws nothing and records the frame's steps.
class RecordingRender : public ZtOpenGLRender
{
public:
    // The log goes to the caller's vector when one is given, else to ownLog; a shared vector must
    // outlive this renderer.
    explicit RecordingRender(std::vector<std::string>* sharedLog = nullptr) : log(sharedLog ? sharedLog : &ownLog) {}
    std::vector<std::string> ownLog;
    std::vector<std::string>* log;
    // Counts Invalidate calls.
    int invalidates = 0;
    bool created = false;
    // When set, Create stores an error message and fails, and IsValid stays false, for tests of
    // the path without OpenGL.
    bool failCreate = false;

    bool Create(QWidget*, int, int) override
    {
        if (failCreate) {
            m_error = "no OpenGL here";
            return false;
        }
        created = true;
        return true;
    }
    bool IsValid() const override { return created; }
    void Invalidate() override { ++invalidates; }
    void ResizeViewport(int, int) override {}
    void BeginView(ZtViewRegion* v) override
    {
        // Logs the view's index in the view manager, e.g. "BeginView 0" for the first view.
        log->push_back("BeginView " + std::to_string(ZtViewManager::GetInstance().IndexOf(v)));
    }
    void RenderScene(bool) override { log->push_back("RenderScene"); }
    void DrawZoomArea() override { log->push_back("DrawZoomArea"); }
    void Flush() override { log->push_back("Flush"); }
    QImage CreateSnapshot(const QRect&) override
    {
        log->push_back("Snapshot");
        // A null image.
        return QImage();
    }
};

using fixtures::AddGridJaw;
using fixtures::MakeGrid;
