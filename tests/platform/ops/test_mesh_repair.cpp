// The one-click repair: every defect fixture comes out clean with its holes
// left open, what it takes out is what the defect needs, a failed repair
// leaves the mesh alone, and the real scan comes out usable.
#include <filesystem>

#include <gtest/gtest.h>

#include "MeshFixtures.h"
#include "ZtMeshRepair.h"
#include "ZtStl.h"

using namespace fixtures;

namespace {

struct RepairCase
{
    const char* name;
    ZtMesh (*make)();
    int facesLost;   // faces fewer after the repair
    int holesAfter;  // boundary loops after
};

void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.name; }

class RepairDefects : public testing::TestWithParam<RepairCase>
{
};

}  // namespace

TEST_P(RepairDefects, LeaveACleanMeshWithItsHoles)
{
    ZtMesh mesh = GetParam().make();
    const int before = mesh.GetFaceCount();
    const ZtMeshRepairResult r = ZtMeshRepair(mesh);
    ASSERT_TRUE(r.IsOk()) << r.log;
    EXPECT_EQ(r.changes, std::string(GetParam().name) == "hole" ? ZT_MESH_UNCHANGED : ZT_MESH_FACES);
    const ZtMeshCheckResult after = ZtMeshCheck(mesh);
    EXPECT_TRUE(after.IsClean()) << after.log;
    EXPECT_EQ(after.holes, GetParam().holesAfter) << after.log;
    EXPECT_EQ(before - mesh.GetFaceCount(), GetParam().facesLost) << r.log;
    EXPECT_EQ(r.after.intersections, after.intersections) << "the result's counts are the repaired mesh's";
    for (int v = 0; v < mesh.GetVertexCount(); ++v) ASSERT_GT(mesh.GetVertexFaceCount(v), 0) << "no vertex left alone";
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RepairDefects,
    testing::Values(
        // The flipped face is turned, nothing goes.
        RepairCase{"flipped", &GridWithFlippedFace, 0, 1},
        // The three faces on the crowded edge go (the fin, and the two grid
        // faces leaving a hole along the diagonal).
        RepairCase{"nonManifold", &GridWithNonManifoldEdge, 3, 2},
        // A hole stays a hole: nothing changes.
        RepairCase{"hole", &GridWithHole, 0, 2},
        // The speck goes.
        RepairCase{"smallShell", &GridWithSmallShell, 2, 1},
        // The crossing face and the grid face it crosses go: the grid keeps a hole there.
        RepairCase{"crossing", &GridWithCrossingFace, 2, 2},
        // Both faces lying on each other go.
        RepairCase{"overlapping", &GridWithOverlappingFace, 2, 2},
        // The flat face goes and its neighbour across the long edge is split
        // at the corner lying on it: one face more, one less.
        RepairCase{"flat", &GridWithFlatFace, 0, 1}),
    [](const testing::TestParamInfo<RepairCase>& i) { return std::string(i.param.name); });

// Mending a face without area keeps the surface where it was.
TEST(MeshRepair, FlatFacesAreMendedWithoutMovingTheSurface)
{
    ZtMesh mesh = GridWithFlatFace();
    const ZtMeshRepairResult r = ZtMeshRepair(mesh);
    ASSERT_TRUE(r.IsOk()) << r.log;
    EXPECT_EQ(r.flatFaces, 1);
    EXPECT_NEAR(SurfaceArea(mesh), 36.0, 1e-12);
    for (const ZtPoint& p : mesh.GetPositions()) EXPECT_EQ(p.z, 0.0);
}

// Kept faces keep their style, and faces and vertices their order.
TEST(MeshRepair, KeptFacesKeepTheirStyleAndOrder)
{
    ZtMesh g = GridWithSmallShell();
    std::vector<int> styles(size_t(g.GetFaceCount()));
    for (int f = 0; f < g.GetFaceCount(); ++f) styles[size_t(f)] = f % 3;
    ZtMesh mesh;
    mesh.SetGeometry(g.GetPositions(), g.GetTriangles(), styles);
    ASSERT_TRUE(ZtMeshRepair(mesh).IsOk());
    ASSERT_EQ(mesh.GetFaceCount(), 72);
    for (int f = 0; f < 72; ++f) {
        EXPECT_EQ(mesh.GetFaceVtx(f), g.GetFaceVtx(f));
        EXPECT_EQ(mesh.GetFaceStyle(f), f % 3);
    }
}

// A mesh with nothing to repair is left as it is; one without faces is
// refused; one the repair would empty fails and stays as it was.
TEST(MeshRepair, NothingToDoAnEmptyMeshAndAMeshThatWouldVanish)
{
    ZtMesh clean = Grid(4);
    const ZtMesh before = clean;
    const ZtMeshRepairResult r = ZtMeshRepair(clean);
    EXPECT_TRUE(r.IsOk());
    EXPECT_EQ(r.changes, ZT_MESH_UNCHANGED);
    EXPECT_EQ(clean.GetTriangles(), before.GetTriangles());

    ZtMesh empty;
    EXPECT_EQ(ZtMeshRepair(empty).status, ZtOpStatus::InvalidInput);

    ZtMesh crossing;
    crossing.SetGeometry({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0.5, 0.5, -1}, {0.6, 0.5, 1}, {0.5, 0.6, 1}},
                         {{0, 1, 2}, {3, 4, 5}});
    const ZtMesh crossingBefore = crossing;
    const ZtMeshRepairResult gone = ZtMeshRepair(crossing);
    EXPECT_EQ(gone.status, ZtOpStatus::Failed);
    EXPECT_EQ(gone.changes, ZT_MESH_UNCHANGED);
    EXPECT_EQ(crossing.GetTriangles(), crossingBefore.GetTriangles());
    EXPECT_EQ(crossing.GetPositions(), crossingBefore.GetPositions());

    ZtMeshRepairCommand none(nullptr);
    EXPECT_FALSE(none.Execute());
    ZtMesh flipped = GridWithFlippedFace();
    ZtMeshRepairCommand command(&flipped);
    EXPECT_TRUE(command.Execute());
    EXPECT_EQ(command.GetResult().turnedFaces, 1);
}

// The real scan: every defect but its holes gone, and almost all of it kept.
TEST(MeshRepair, RealScanComesOutClean)
{
    ZtMesh real;
    if (!ztstl::Read(std::filesystem::path(VARNELLO_SHARED_DATA) / "real" / "upper_arch_a.stl", real).Ok())
        GTEST_SKIP() << "no real scan";
    const int before = real.GetFaceCount();
    const ZtMeshRepairResult r = ZtMeshRepair(real);
    ASSERT_TRUE(r.IsOk()) << r.log;
    const ZtMeshCheckResult after = ZtMeshCheck(real);
    EXPECT_TRUE(after.IsClean()) << after.log;
    EXPECT_GT(after.holes, 0) << "the scan's holes stay for the hole-filling page";
    EXPECT_GT(real.GetFaceCount(), before * 99 / 100) << r.log;
}
