// The standard roots: the shapes the root data tool makes from the published
// measurements, the root data file they are written to and read from, and
// the file the build installs beside the program.
#include <gtest/gtest.h>

#include <cmath>

#include "MeshFixtures.h"
#include "RootGen.h"
#include "TempDir.h"
#include "ZtFileUtil.h"
#include "ZtMeshCheck.h"
#include "ZtPlane.h"
#include "ZtStdRoot.h"

namespace fs = std::filesystem;

namespace {

// The separate pieces of the root's section at a depth.
int SectionPieces(const ZtStdRoot& r, double depth)
{
    std::vector<ZtSectionLoop> loops;
    if (!r.mesh.Intersect(ZtPlane(ZtPoint(0, 0, depth), ZtVector(0, 0, 1)), loops)) return 0;
    return int(loops.size());
}

const std::vector<ZtStdRoot>& Roots()
{
    static const std::vector<ZtStdRoot> roots = rootgen::BuildAll();
    return roots;
}

}  // namespace

TEST(StandardRoots, EveryRootIsAnOpenSurfaceOnlyAtItsCervicalLoopAndClean)
{
    ASSERT_EQ(Roots().size(), 16u);
    for (const ZtStdRoot& r : Roots()) {
        SCOPED_TRACE((r.upper ? "upper " : "lower ") + std::to_string(r.position));
        EXPECT_EQ(r.Check(), "");
        const ZtMeshCheckResult check = ZtMeshCheck(r.mesh);
        EXPECT_EQ(check.intersections, 0);
        EXPECT_EQ(check.overlaps, 0);
        EXPECT_EQ(check.invertedNormals, 0);
        EXPECT_EQ(check.nonManifoldEdges, 0);
        EXPECT_EQ(check.holes, 1) << "open at the cervical line only";
        EXPECT_EQ(check.smallShells, 0);
        EXPECT_TRUE(fixtures::IsOrientedManifold(r.mesh));
        // Closed over the cervical plane, the surface encloses a positive volume: it faces outwards.
        double volume = 0;
        for (const ZtTriangle& t : r.mesh.GetTriangles()) {
            const ZtPoint &a = r.mesh.GetPos(t[0]), &b = r.mesh.GetPos(t[1]), &c = r.mesh.GetPos(t[2]);
            volume += (ZtVector(a.x, a.y, a.z) % (ZtVector(b.x, b.y, b.z) * ZtVector(c.x, c.y, c.z))) / 6;
        }
        EXPECT_GT(volume, 0.1 * r.cervicalWidth * r.cervicalDepth * r.rootLength);
    }
}

TEST(StandardRoots, MeasuresAndRootCountsFollowThePublishedTable)
{
    // position, upper, root length, cervical width, cervical depth, roots
    struct Row
    {
        bool upper;
        int position;
        double length, width, depth;
        int roots;
    };
    const Row rows[] = {
        {true, 1, 13.0, 7.0, 6.0, 1},  {true, 3, 17.0, 5.5, 7.0, 1},  {true, 4, 14.0, 5.0, 8.0, 2},
        {true, 5, 14.0, 5.0, 8.0, 1},  {true, 6, 13.0, 8.0, 10.0, 3}, {true, 8, 11.0, 6.5, 9.5, 3},
        {false, 1, 12.5, 3.5, 5.3, 1}, {false, 4, 14.0, 5.0, 6.5, 1}, {false, 6, 14.0, 9.0, 9.0, 2},
        {false, 7, 13.0, 8.0, 9.0, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE((row.upper ? "upper " : "lower ") + std::to_string(row.position));
        const ZtStdRoot* r = nullptr;
        for (const ZtStdRoot& x : Roots())
            if (x.upper == row.upper && x.position == row.position) r = &x;
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->rootCount, row.roots);
        const ZtBBox box = r->mesh.GetBBox();
        EXPECT_NEAR(box.GetMax().z, row.length, 1e-6) << "the deepest apex";
        EXPECT_NEAR(box.GetMin().z, 0.0, 1e-9);
        // The cervical loop spans the two diameters.
        double xmin = 1e9, xmax = -1e9, ymin = 1e9, ymax = -1e9;
        for (int k = 0; k < r->cervicalCount; ++k) {
            xmin = std::min(xmin, r->mesh.GetPos(k).x);
            xmax = std::max(xmax, r->mesh.GetPos(k).x);
            ymin = std::min(ymin, r->mesh.GetPos(k).y);
            ymax = std::max(ymax, r->mesh.GetPos(k).y);
        }
        EXPECT_NEAR(xmax - xmin, row.width, 1e-6);
        EXPECT_NEAR(ymax - ymin, row.depth, 1e-6);
        // One section above the furcation; as many as there are roots below it.
        EXPECT_EQ(SectionPieces(*r, r->trunkLength * 0.5), 1);
        if (row.roots > 1) {
            EXPECT_LT(r->trunkLength, 0.6 * row.length);
            EXPECT_EQ(SectionPieces(*r, r->trunkLength + 0.6 * (row.length - 2.5 - r->trunkLength)), row.roots);
        }
        // A single root's apex leans distally (towards -x).
        if (row.roots > 1) continue;
        int apex = 0;
        for (int v = 0; v < r->mesh.GetVertexCount(); ++v)
            if (r->mesh.GetPos(v).z > r->mesh.GetPos(apex).z) apex = v;
        EXPECT_LT(r->mesh.GetPos(apex).x, 0.0);
    }
}

TEST(StandardRoots, TheFileKeepsTheRootsAndRefusesADamagedOne)
{
    TempDir dir;
    const fs::path file = dir.Path() / "Root" / "root.vrt";
    fs::create_directories(file.parent_path());
    std::string error;
    ASSERT_TRUE(ztstdroot::WriteFile(file, Roots(), &error)) << error;
    std::vector<ZtStdRoot> back;
    ASSERT_TRUE(ztstdroot::ReadFile(file, back, &error)) << error;
    ASSERT_EQ(back.size(), Roots().size());
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].upper, Roots()[i].upper);
        EXPECT_EQ(back[i].position, Roots()[i].position);
        EXPECT_EQ(back[i].rootCount, Roots()[i].rootCount);
        EXPECT_EQ(back[i].trunkLength, Roots()[i].trunkLength);
        EXPECT_EQ(back[i].mesh.GetTriangles(), Roots()[i].mesh.GetTriangles());
        ASSERT_EQ(back[i].mesh.GetVertexCount(), Roots()[i].mesh.GetVertexCount());
        for (int v = 0; v < back[i].mesh.GetVertexCount(); ++v)
            EXPECT_LT(back[i].mesh.GetPos(v).DistanceToPoint(Roots()[i].mesh.GetPos(v)), 1e-5);
    }

    const std::string good = ztstdroot::Encode(Roots());
    // A flipped byte, a cut file, another file.
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x10;
    EXPECT_FALSE(ztstdroot::Decode(flipped, back, &error));
    EXPECT_NE(error.find("checksum"), std::string::npos) << error;
    EXPECT_TRUE(back.empty());
    EXPECT_FALSE(ztstdroot::Decode(good.substr(0, good.size() - 5), back, &error));
    EXPECT_FALSE(ztstdroot::Decode("ZTM V2.1(201)\n", back, &error));

    // A root open elsewhere than at its cervical loop is refused by name,
    // even inside a file whose checksum is right.
    std::vector<ZtStdRoot> holed = {Roots()[5]};
    holed[0].mesh.RemoveFace(holed[0].mesh.GetFaceCount() / 2, false);
    EXPECT_FALSE(ztstdroot::WriteFile(dir.Path() / "holed.vrt", holed, &error));
    EXPECT_FALSE(ztstdroot::Decode(ztstdroot::Encode(holed), back, &error));
    EXPECT_NE(error.find("upper position 6"), std::string::npos) << error;
    // Two roots for one position.
    EXPECT_FALSE(ztstdroot::Decode(ztstdroot::Encode({Roots()[0], Roots()[0]}), back, &error));
    EXPECT_NE(error.find("twice"), std::string::npos) << error;
}

TEST(StandardRoots, TheBuildInstallsTheFileAndEveryToothFindsItsRoot)
{
    ZtStdRootMgr::ResetInstance();
    ZtStdRootMgr& mgr = ZtStdRootMgr::GetInstance();
    EXPECT_FALSE(mgr.IsLoaded());
    EXPECT_EQ(mgr.GetRoot(11), nullptr);
    ASSERT_TRUE(mgr.Read(VARNELLO_ROOT_DATA)) << mgr.GetError();
    EXPECT_EQ(mgr.Size(), 16);
    // FDI number: upper, position of the root it takes.
    const std::tuple<int, bool, int> cases[] = {{11, true, 1},  {27, true, 7},  {36, false, 6}, {48, false, 8},
                                                {53, true, 3},  {64, true, 6},  {75, false, 6}, {81, false, 1}};
    for (const auto& [fdi, upper, position] : cases) {
        const auto root = mgr.GetRoot(fdi);
        ASSERT_NE(root, nullptr) << fdi;
        EXPECT_EQ(root->upper, upper) << fdi;
        EXPECT_EQ(root->position, position) << fdi;
    }
    for (int fdi : {0, 19, 56, 90, -11}) EXPECT_EQ(mgr.GetRoot(fdi), nullptr) << fdi;

    // A missing file leaves no roots and says why.
    EXPECT_FALSE(mgr.Read(fs::path(VARNELLO_ROOT_DATA).parent_path() / "none.vrt"));
    EXPECT_FALSE(mgr.IsLoaded());
    EXPECT_NE(mgr.GetError().find("none.vrt"), std::string::npos);
    ZtStdRootMgr::ResetInstance();
}
