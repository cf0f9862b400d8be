// Standard roots on the crowns of the real scan as a technician gets them:
// the scan repaired by the mesh doctor with its holes filled, every tooth
// cut as the crown-cut page cuts all teeth and applies them (each tooth's
// frame from its cut, the walls between neighbours that touched), a virtual
// root grown and the standard root merged in its place, as the root page does
// with RealRoots on. Every tooth merges into one closed, manifold tooth
// without self-intersections by the mesh doctor's checks, its crown as it was
// but for the band along its border, moved a fraction of a millimetre at most.
// The scan as it is and simplified (another mesh of the same patient).
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "AllTeethAccuracy.h"
#include "LabelledMeshes.h"
#include "RootGen.h"
#include "ToothCutAccuracy.h"
#include "ZtMeshCheck.h"
#include "ZtModel.h"
#include "ZtStdRoot.h"
#include "ZtStdRootMerge.h"
#include "ZtToothCoord.h"
#include "ZtToothGeometry.h"
#include "ZtVirtualRoot.h"

namespace {

std::shared_ptr<const ZtStdRoot> RootOf(const ZtTooth& t)
{
    static const std::vector<ZtStdRoot> roots = rootgen::BuildAll();
    for (const ZtStdRoot& r : roots)
        if (r.upper == t.IsUp() && r.position == ztstdroot::StdRootPosition(t.GetFDI()))
            return std::make_shared<const ZtStdRoot>(r);
    return nullptr;
}

}  // namespace

TEST(StdRootOnCutScan, EveryCrownOfTheRealScanBecomesOneCleanClosedTooth)
{
    const std::string dir = std::string(VARNELLO_SHARED_DATA) + "/real/";
    toothcut::LabelledJaw scan;
    std::string error;
    ASSERT_TRUE(toothcut::LoadLabelledJaw(dir + "upper_arch_a.stl", dir + "upper_arch_a.fdi", scan, error)) << error;
    struct Case
    {
        const char* name;
        int triangles;  // 0: as scanned
    };
    for (const Case& c : {Case{"as scanned", 0}, Case{"simplified to 30,000 triangles", 30000}}) {
        SCOPED_TRACE(c.name);
        ZtMesh mesh;
        std::vector<int> labels;
        if (c.triangles > 0) {
            ASSERT_TRUE(toothcut::SimplifyLabelled(*scan.jaw, scan.labels, c.triangles, mesh, labels));
        } else {
            mesh.CopyGeometry(*scan.jaw);
            labels = scan.labels;
        }
        ZtMesh repaired;
        std::vector<int> repairedLabels;
        ASSERT_TRUE(toothcut::RepairLabelled(mesh, labels, repaired, repairedLabels));
        toothcut::LabelledJaw jaw;
        toothcut::MakeLabelledJaw(repaired, std::move(repairedLabels), scan.jaw->IsUp(), jaw);
        ZtModel model;
        toothcut::CutTeethIntoModel(jaw, model);
        const std::vector<ZtTooth*> teeth = model.GetTeeth();
        ASSERT_EQ(teeth.size(), jaw.teeth.size()) << "every labelled tooth cut";
        // The walls between neighbours cut into no crown.
        for (const ZtTooth* t : teeth) EXPECT_EQ(ZtMeshCheck(*t).intersections, 0) << t->GetFDI();

        std::ostringstream refused;
        int merged = 0;
        for (ZtTooth* t : teeth) {
            SCOPED_TRACE(t->GetFDI());
            if (!t->GetFrame().IsValid()) {
                ASSERT_TRUE(ZtToothCoord(t, &model).Execute());
            }
            const ZtMesh crown = *t;
            ASSERT_TRUE(ZtVirtualRootCommand(t, {}, 8.0, 0.5).Execute());
            ZtStdRootMergeCommand merge(t, RootOf(*t));
            if (!merge.Execute()) {
                refused << " " << t->GetFDI() << " (" << merge.GetResult().log << ")";
                continue;
            }
            ++merged;
            const ZtMeshCheckResult check = ZtMeshCheck(*t);
            EXPECT_EQ(check.intersections, 0);
            EXPECT_EQ(check.overlaps, 0);
            EXPECT_EQ(check.nonManifoldEdges, 0);
            EXPECT_EQ(check.holes, 0) << "one closed tooth";
            EXPECT_EQ(check.invertedNormals, 0);
            EXPECT_EQ(check.smallShells, 0);
            // The crown's faces as they were, its vertices moved only along the border.
            const ZtStdRootMergeResult& r = merge.GetResult();
            ASSERT_EQ(r.firstRootFace, crown.GetFaceCount());
            for (int f = 0; f < crown.GetFaceCount(); ++f) ASSERT_EQ(t->GetFaceVtx(f), crown.GetFaceVtx(f));
            double most = 0;
            for (int v = 0; v < crown.GetVertexCount(); ++v) most = std::max(most, t->GetPos(v).DistanceToPoint(crown.GetPos(v)));
            EXPECT_LE(most, 0.3 + 1e-9);
            EXPECT_NEAR(most, r.relaxed, 1e-9);
            // Only vertices of the band the root page puts back before the
            // next root: the border and two rings of neighbours.
            std::set<int> band;
            for (const auto& ring : ZtBorderRings(crown, t->GetToothBorder(), 2)) band.insert(ring.begin(), ring.end());
            for (const auto& [v, p] : r.moved) EXPECT_TRUE(band.count(v)) << v;
        }
        EXPECT_EQ(merged, int(teeth.size())) << "refused:" << refused.str();
    }
}
