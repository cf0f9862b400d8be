#pragma once
// The main window on the offscreen platform with a view region of its own,
// so that the mesh-editing pages map screen points to the model and pick
// vertices and overlays as in the running program.
#include "../mainwindow/MainWindowFixture.h"
#include "CaseFixtures.h"
#include "RenderTestKit.h"
#include "ToolPageKit.h"
#include "ToolPageTable.h"
#include "WaitCancelling.h"
#include "ZtOpenGLSelect.h"
#include "ZtRenderStatus.h"
#include "ZtViewManager.h"

class EditPageTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        ResetRenderState(800, 600);
        MainWindowTest::SetUp();
        ZtRenderStatus::GetInstance().GetSelecter()->SetModel(&Model());
        ZtRenderStatus::GetInstance().GetRender()->SetModel(&Model());
    }
    void TearDown() override
    {
        dlg->SwitchPage(nullptr);
        MainWindowTest::TearDown();
    }
    // The view shows the whole case.
    void Fit()
    {
        ZtViewManager& vm = ZtViewManager::GetInstance();
        vm.FitView(vm.GetActiveView(), Model().GetBBox());
    }
    QPoint Screen(const ZtPoint& p) const
    {
        return ZtViewManager::GetInstance().GetActiveView()->ModelToScreen(p).toPoint();
    }
    template <class Page>
    Page* Open(int tool)
    {
        dlg->SwitchPage(ToolPageOpener::ToolPageClass(tool));
        return dynamic_cast<Page*>(dlg->GetCurrentPage());
    }
    // A jaw of the model with the given geometry.
    ZtJaw* AddJawMesh(const ZtMesh& mesh, bool upper)
    {
        auto* jaw = new ZtJaw;
        jaw->CopyGeometry(mesh);
        jaw->SetUp(upper);
        jaw->InitFace2ToothIndex();
        Model().AddEntity(jaw);
        return jaw;
    }
    // The picker's object for a vertex of a scene mesh.
    ZtObject* VertexObject(ZtMeshEntity* mesh, int v)
    {
        return ZtRenderStatus::GetInstance().GetSelecter()->GetVertexObject(mesh, v);
    }
};

// A tube of radius r lying along the x axis from x = 0 to x = length, its
// rings `step` apart, shifted by `offset`.
inline ZtMesh TubeAlongX(double r, double length, double step, const ZtVector& offset = ZtVector(0, 0, 0))
{
    const int rings = int(std::lround(length / step));
    ZtMesh tube = fixtures::Cylinder(r, length, 32, rings, false);
    std::vector<ZtPoint> pos;
    for (const ZtPoint& p : tube.GetPositions()) pos.emplace_back(p.z + offset.x, p.x + offset.y, p.y + offset.z);
    ZtMesh out;
    out.SetGeometry(std::move(pos), tube.GetTriangles());
    return out;
}

inline bool SameGeometry(const ZtMesh& a, const ZtMesh& b)
{
    return a.GetPositions() == b.GetPositions() && a.GetTriangles() == b.GetTriangles();
}
