// Standard roots on the crowns of the real scan, cut as the crown-cut page
// cuts all teeth: each merge either joins the root without any new face
// meeting another face, or refuses and leaves the tooth as it was.
#include <gtest/gtest.h>

#include "AutoCutAllTeeth.h"
#include "RootGen.h"
#include "TeethCutStuff.h"
#include "ToothCutAccuracy.h"
#include "ToothSideGeometry.h"
#include "ZtModel.h"
#include "ZtSelfIntersection.h"
#include "ZtStdRoot.h"
#include "ZtStdRootMerge.h"
#include "ZtToothCoord.h"
#include "ZtToothCutCommandV2.h"

TEST(StdRootOnCutScan, EveryCrownOfTheRealScanGetsACleanRootOrIsLeftAsItWas)
{
    toothcut::LabelledJaw scan;
    std::string error;
    const std::string dir = std::string(VARNELLO_SHARED_DATA) + "/real/";
    ASSERT_TRUE(toothcut::LoadLabelledJaw(dir + "upper_arch_a.stl", dir + "upper_arch_a.fdi", scan, error)) << error;
    ZtJaw& jaw = *scan.jaw;
    // The references as the accuracy tool places them (the crown's middle
    // marked on the jaw vertex nearest its axis point), then every outline
    // extracted and joined in arch order.
    ZtReferenceMgr::GetInstance().Clear();
    for (int fdi : scan.teeth) {
        auto ref = toothcut::PlaceReference(scan, fdi);
        if (!ref) continue;
        ztgeom::ZtToothCutInfo frame;
        if (ztseg::GetToothCutInfoByToothSide(*ref, frame)) {
            int nearest = 0;
            for (int v = 1; v < jaw.GetVertexCount(); ++v)
                if (jaw.GetPos(v).SquaredDistanceToPoint(frame.centre) < jaw.GetPos(nearest).SquaredDistanceToPoint(frame.centre))
                    nearest = v;
            ref->GetMidCurve()->AddRefVtx(jaw.GetVertex(nearest), true);
        }
        ZtReferenceMgr::GetInstance().Add(std::move(ref));
    }
    jaw.InitFace2ToothIndex();
    std::fill(jaw.GetFace2ToothIndex().begin(), jaw.GetFace2ToothIndex().end(), -1);
    AutoCutLineMap lines;
    AutoCutAllTeeth(lines, ZtToothCutCommandV2::kDefaultCutDepth);

    ZtModel model;
    auto* caseJaw = new ZtJaw(jaw);
    model.AddEntity(caseJaw);
    int id = 1000;
    for (auto& [refId, line] : lines) {
        ZtToothRef* ref = ZtReferenceMgr::GetInstance().Get(refId);
        if (!ref || !line || line->GetBorderVtx().size() < 3) continue;
        TeethCutStuff stuff(ref, &jaw, ZtVertex(), ZtVector(0, 0, 1));
        *stuff.GetCutLine() = *line;
        stuff.SetClosed(true);
        std::unique_ptr<ZtTooth> tooth = stuff.BuildToothFromCutLine().newTooth;
        if (!tooth) continue;
        tooth->SetID(id++);
        stuff.MarkFaces();
        tooth->SetParent(caseJaw);
        tooth->SetFDI(ref->GetFDI());
        model.AddEntity(tooth.release());
    }
    ZtReferenceMgr::GetInstance().Clear();
    ASSERT_GE(model.GetTeeth().size(), 12u);

    const std::vector<ZtStdRoot> roots = rootgen::BuildAll();
    int merged = 0;
    for (ZtTooth* t : model.GetTeeth()) {
        SCOPED_TRACE(t->GetFDI());
        ASSERT_TRUE(ZtToothCoord(t, &model).Execute());
        std::shared_ptr<const ZtStdRoot> root;
        for (const ZtStdRoot& r : roots)
            if (r.upper && r.position == t->GetFDI() % 10) root = std::make_shared<const ZtStdRoot>(r);
        const ZtMesh crown = *t;
        ZtStdRootMergeCommand merge(t, root);
        if (!merge.Execute()) {
            EXPECT_EQ(t->GetTriangles(), crown.GetTriangles()) << merge.GetResult().log;
            EXPECT_EQ(t->GetPositions(), crown.GetPositions());
            EXPECT_EQ(t->GetBackupRoot(), nullptr);
            continue;
        }
        ++merged;
        // No new face meets any other (the crown's own defects from the scan are its own).
        const int first = merge.GetResult().firstRootFace;
        const ztgeom::ZtSelfIntersections found = ztgeom::FindSelfIntersections(*t);
        for (const auto& [a, b] : found.pairs) EXPECT_LT(std::max(a, b), first) << a << " meets " << b;
        for (int f : found.degenerate) EXPECT_LT(f, first);
        // The border is closed: one opening fewer than the crown had.
        std::vector<std::vector<int>> before, after;
        crown.FindHoles(before);
        t->FindHoles(after);
        EXPECT_EQ(after.size() + 1, before.size());
    }
    EXPECT_GE(merged, 7) << "half of the crowns take a standard root";
}
