#pragma once
// A generated pair of jaws in occlusion with their teeth in the main window,
// the lower jaw moved away from its place by a turn of 3 degrees and 2 mm;
// the frames the jaw axis page gives them. The bite and alignment pages'
// tests start from it.
#include <cmath>

#include "CTeethBiteDlg.h"
#include "EditPageFixture.h"
#include "JawGen.h"
#include "ToothFixtures.h"
#include "ZtAuxFrame.h"
#include "ZtJawSurface.h"
#include "ZtKeyState.h"
#include "ZtNurbsCurve.h"
#include "ZtRenderStatus.h"
#include "ZtToothRef.h"

class BitePageTest : public EditPageTest
{
protected:
    void SetUp() override
    {
        EditPageTest::SetUp();
        jawgen::Options o;
        o.triangles = 20000;
        o.occlusion = true;
        upperGen = jawgen::Generate(true, o);
        lowerGen = jawgen::Generate(false, o);
        truth = lowerGen.mesh.GetPositions();
        // Away from its place by a turn of 3 degrees and 2 mm.
        const ZtPoint c = lowerGen.mesh.GetBBox().Center();
        const ZtMatrix away = ZtMatrix::s_GetTranslationMatrix({1.2, -1.0, -1.2}) *
                              ZtMatrix::s_GetRotationMatrix(c, ZtVector(0, 0, 1), 3 * M_PI / 180);
        lowerGen.mesh.TransformGeoPos(away);
        upper = fixtures::AddLabelledTeeth(Model(), upperGen);
        lower = fixtures::AddLabelledTeeth(Model(), lowerGen);
        // The frames the jaw axis page gives the generated jaws (X to the
        // front, Z to the roots); the lower one does not know the jaw was moved.
        upper->SetFrame(ZtFrame({0, 0, 0}, {0, -1, 0}, {1, 0, 0}));
        lower->SetFrame(ZtFrame({0, 0, 0}, {0, -1, 0}, {-1, 0, 0}));
        Fit();
    }
    // Mean distance of the lower jaw's vertices, seen from the upper jaw, to
    // their generated places.
    double LowerError() const
    {
        std::vector<ZtPoint> from, to;
        for (int v = 0; v < upper->GetVertexCount(); v += 37) {
            from.push_back(upper->GetPos(v));
            to.push_back(upperGen.mesh.GetPos(v));
        }
        const ZtMatrix back = ZtFitRigidTransform(from, to);
        double sum = 0;
        for (int v = 0; v < lower->GetVertexCount(); ++v) sum += (back * lower->GetPos(v)).DistanceToPoint(truth[size_t(v)]);
        return sum / lower->GetVertexCount();
    }
    CTeethBiteDlg* OpenPage() { return Open<CTeethBiteDlg>(TOOL_BITE); }

    // A tooth reference on its jaw (by the FDI's quadrant): its kind, a mid
    // curve through the points (none for fewer than two) and feature points
    // at jaw vertices, each with its type.
    ZtToothRef* AddReference(int fdi, int kind, const std::vector<ZtPoint>& curve,
                             const std::vector<std::pair<int, int>>& features = {})
    {
        ZtJaw* jaw = fdi / 10 == 1 || fdi / 10 == 2 ? upper : lower;
        auto ref = std::make_unique<ZtToothRef>(ZtFDI(fdi), jaw);
        ref->SetToothKind(kind);
        if (curve.size() >= 2) ref->GetMidCurve()->SetCurve(ZtBSplineCurve::CreateInterpolateCurve(curve, false));
        for (const auto& [vertex, type] : features) ref->AddFeaturePoint(jaw->GetVertex(vertex), type);
        ZtToothRef* raw = ref.get();
        Model().GetReferences().Add(std::move(ref));
        return raw;
    }
    // A drag of the page's gizmo from its origin by `by` pixels in four
    // steps, as the 3D view hands the left button to the page.
    void DragGizmo(ZtPage* page, ZtAuxFrame* gizmo, const QPoint& by)
    {
        const QPoint from = Screen(gizmo->GetFrame().GetOrigin());
        ASSERT_TRUE(gizmo->IsVisible());
        ASSERT_TRUE(gizmo->HitTest(from.x(), from.y())) << "the gizmo is under the pointer";
        page->LButtonDownCallback(MK_LBUTTON, from);
        QPoint last = from;
        for (int i = 1; i <= 4; ++i) {
            const QPoint p = from + by * i / 4;
            ZtRenderStatus::GetInstance().SetLastCursorPoint(last);
            page->MouseMoveCallback(MK_LBUTTON, p);
            last = p;
        }
        page->LButtonUpCallback(0, last);
    }

    jawgen::Jaw upperGen, lowerGen;
    std::vector<ZtPoint> truth;
    ZtJaw* upper = nullptr;
    ZtJaw* lower = nullptr;
};
