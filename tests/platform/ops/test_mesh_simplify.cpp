// The simplification operation and its command shell.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "JawGen.h"
#include "MeshFixtures.h"
#include "ZtTriangleTree.h"
#include "ZtKDTree.h"
#include "ZtMeshSimplify.h"

namespace {

const ZtMesh& SmallJaw()
{
    static const ZtMesh jaw = [] {
        jawgen::Options o;
        o.triangles = 20000;
        return jawgen::Generate(true, o).mesh;
    }();
    return jaw;
}

}  // namespace

TEST(MeshSimplify, BadRatiosAndEmptyMeshesAreRefusedAndChangeNothing)
{
    const double bad[] = {0.0, -0.5, 1.5, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()};
    for (double ratio : bad)
    {
        ZtMesh mesh = fixtures::Grid(6);
        const ZtMesh before = mesh;
        const ZtMeshSimplifyResult r = ZtMeshSimplify(mesh, {ratio});
        EXPECT_EQ(r.status, ZtOpStatus::InvalidInput) << ratio;
        EXPECT_EQ(r.changes, ZT_MESH_UNCHANGED);
        EXPECT_FALSE(r.log.empty());
        EXPECT_TRUE(fixtures::SameVerticesTrianglesAndStyles(mesh, before)) << ratio;
    }
    ZtMesh empty;
    EXPECT_EQ(ZtMeshSimplify(empty, {0.5}).status, ZtOpStatus::InvalidInput);
    ZtMesh mesh = fixtures::Grid(6);
    const ZtMesh before = mesh;
    const ZtMeshSimplifyResult whole = ZtMeshSimplify(mesh, {1.0});
    EXPECT_TRUE(whole.IsOk());
    EXPECT_EQ(whole.changes, ZT_MESH_UNCHANGED) << "keeping every vertex changes nothing";
    EXPECT_TRUE(fixtures::SameVerticesTrianglesAndStyles(mesh, before));
}

// A generated jaw keeps the asked fraction of its vertices, every vertex stays
// on the scan's surface and the faces keep their orientation.
TEST(MeshSimplify, KeepsTheAskedFractionOfVerticesOnTheSameSurface)
{
    for (double ratio : {0.8, 0.5, 0.25})
    {
        ZtMesh mesh = SmallJaw();
        const ZtMeshSimplifyResult r = ZtMeshSimplify(mesh, {ratio});
        ASSERT_TRUE(r.IsOk()) << r.log;
        EXPECT_EQ(r.changes, ZT_MESH_FACES);
        EXPECT_EQ(r.verticesBefore, SmallJaw().GetVertexCount());
        EXPECT_EQ(r.verticesAfter, mesh.GetVertexCount());
        EXPECT_EQ(r.facesAfter, mesh.GetFaceCount());
        EXPECT_NEAR(double(mesh.GetVertexCount()) / SmallJaw().GetVertexCount(), ratio, 0.01) << ratio;
        EXPECT_EQ(mesh.GetNonManifoldEdgeCount(), 0);
        EXPECT_EQ(mesh.GetBoundaryEdgeCount() > 0, SmallJaw().GetBoundaryEdgeCount() > 0);

        // Each new vertex lies on the scan: within a small fraction of a
        // millimetre of the plane of the nearest original face.
        ZtKDTree tree(SmallJaw().GetPositions());
        double worst = 0;
        for (const ZtPoint& p : mesh.GetPositions()) {
            const int near = tree.SearchNearest(p);
            double best = 1e9;
            for (int f : SmallJaw().GetVertexFaceIds(near)) {
                const ZtVector& n = SmallJaw().GetFaceNormal(f);
                best = std::min(best, std::fabs((p - SmallJaw().GetPos(SmallJaw().GetFaceVtx(f)[0])) % n));
            }
            worst = std::max(worst, best);
        }
        EXPECT_LT(worst, 0.05) << "millimetres off the scan at " << ratio;
        // Same orientation: the summed area vectors point the same way.
        const auto areaVector = [](const ZtMesh& m) {
            ZtVector s;
            for (int f = 0; f < m.GetFaceCount(); ++f) {
                const ZtTriangle& t = m.GetFaceVtx(f);
                s = s + (m.GetPos(t[1]) - m.GetPos(t[0])) * (m.GetPos(t[2]) - m.GetPos(t[0]));
            }
            return s;
        };
        const ZtVector a = areaVector(SmallJaw()), b = areaVector(mesh);
        EXPECT_GT(a % b, 0.9 * a.Magnitude() * b.Magnitude()) << ratio;
    }
}

// The boundary of an open surface stays where it was.
TEST(MeshSimplify, BoundaryStaysInPlace)
{
    ZtMesh mesh = fixtures::GridOn(fixtures::Range(31, 0.5), fixtures::Range(31, 0.5));
    ASSERT_TRUE(ZtMeshSimplify(mesh, {0.3}).IsOk());
    EXPECT_LT(mesh.GetVertexCount(), 31 * 31 / 2);
    std::vector<std::vector<int>> holes;
    mesh.FindHoles(holes);
    ASSERT_EQ(holes.size(), 1u) << "one boundary loop, no hole torn open";
    for (int v : holes[0])
    {
        const ZtPoint& p = mesh.GetPos(v);
        EXPECT_TRUE(p.x == 0 || p.x == 15 || p.y == 0 || p.y == 15) << p.x << " " << p.y;
    }
    // The four corners are still there.
    int corners = 0;
    for (const ZtPoint& p : mesh.GetPositions()) corners += (p.x == 0 || p.x == 15) && (p.y == 0 || p.y == 15);
    EXPECT_EQ(corners, 4);
}

// Every face left is an input face with its corners moved: the map from the
// result's faces to the input's is in order, and each face still lies where
// its input face lay, facing the same way. Labels carried through the map
// agree with the labels of the input faces nearest the simplified faces.
TEST(MeshSimplify, EachFaceLeftIsTheInputFaceItCameFrom)
{
    jawgen::Options o;
    o.triangles = 20000;
    const jawgen::Jaw jaw = jawgen::Generate(true, o);
    const ZtTriangleTree tree(jaw.mesh);
    for (double ratio : {0.5, 0.25})
    {
        ZtMesh mesh = jaw.mesh;
        const ZtMeshSimplifyResult r = ZtMeshSimplify(mesh, {ratio});
        ASSERT_TRUE(r.IsOk()) << r.log;
        ASSERT_EQ(int(r.faceSource.size()), mesh.GetFaceCount());
        for (size_t f = 0; f < r.faceSource.size(); ++f)
        {
            ASSERT_GE(r.faceSource[f], 0);
            ASSERT_LT(r.faceSource[f], jaw.mesh.GetFaceCount());
            if (f > 0) ASSERT_LT(r.faceSource[f - 1], r.faceSource[f]) << "faces keep their order";
        }
        int agree = 0, far = 0, turned = 0;
        for (int f = 0; f < mesh.GetFaceCount(); ++f)
        {
            const int source = r.faceSource[size_t(f)];
            const ZtTriangle& t = mesh.GetFaceVtx(f);
            const ZtPoint centre((mesh.GetPos(t[0]).ToVector() + mesh.GetPos(t[1]).ToVector() +
                                  mesh.GetPos(t[2]).ToVector()) /
                                 3.0);
            ZtTriangleTree::Nearest nearest;
            ASSERT_TRUE(tree.FindNearest(jaw.mesh, centre, nearest));
            agree += jaw.labels[size_t(nearest.face)] == jaw.labels[size_t(source)];
            // Within the face's own size of its input face.
            const ZtTriangle& s = jaw.mesh.GetFaceVtx(source);
            zttri::Feature feature;
            const ZtPoint onSource = zttri::ClosestPointOnTriangle(centre, jaw.mesh.GetPos(s[0]), jaw.mesh.GetPos(s[1]),
                                                                   jaw.mesh.GetPos(s[2]), feature);
            const double size = std::max({mesh.GetPos(t[0]).DistanceToPoint(mesh.GetPos(t[1])),
                                          mesh.GetPos(t[1]).DistanceToPoint(mesh.GetPos(t[2])),
                                          mesh.GetPos(t[2]).DistanceToPoint(mesh.GetPos(t[0]))});
            far += centre.DistanceToPoint(onSource) > size;
            turned += (mesh.GetFaceNormal(f) % jaw.mesh.GetFaceNormal(source)) < 0;
        }
        EXPECT_EQ(far, 0) << ratio;
        EXPECT_LE(turned, mesh.GetFaceCount() / 200) << ratio;
        EXPECT_GE(agree, mesh.GetFaceCount() * 97 / 100) << ratio;
    }
}

TEST(MeshSimplify, StylesAndTheCommandShell)
{
    ZtMesh mesh = fixtures::Grid(20);
    for (int f = 0; f < mesh.GetFaceCount(); ++f) mesh.SetFaceStyle(f, 4);
    ZtMeshSimplifictionCommand command(&mesh, 0.5f);
    ASSERT_TRUE(command.Execute()) << command.GetResult().log;
    EXPECT_LT(command.GetResult().verticesAfter, command.GetResult().verticesBefore);
    for (int f = 0; f < mesh.GetFaceCount(); ++f) ASSERT_EQ(mesh.GetFaceStyle(f), 4) << "one style in, the same out";

    ZtMeshSimplifictionCommand none(nullptr, 0.5f);
    EXPECT_FALSE(none.Execute());
    EXPECT_EQ(none.GetResult().status, ZtOpStatus::InvalidInput);
    ZtMeshSimplifictionCommand bad(&mesh, 0.0f);
    EXPECT_FALSE(bad.Execute());
    EXPECT_STREQ(ZtOpStatusName(bad.GetResult().status), "invalid input");
}

// An edge of three faces in the input: the simplification never leaves more
// such edges than it was given (counted here by the mesh's own topology),
// and a refusal leaves the mesh as it was.
TEST(MeshSimplify, NeverAddsEdgesOfMoreThanTwoFaces)
{
    for (const ZtMesh& input : {fixtures::GridWithNonManifoldEdge(), fixtures::NonManifoldFan(),
                                fixtures::Combined(fixtures::Grid(12), fixtures::Moved(fixtures::Grid(12), {0.5, 0.5, 0}))})
        for (double ratio : {0.8, 0.5, 0.2}) {
            ZtMesh mesh = input;
            const ZtMeshSimplifyResult r = ZtMeshSimplify(mesh, {ratio});
            if (r.IsOk())
                EXPECT_LE(mesh.GetNonManifoldEdgeCount(), input.GetNonManifoldEdgeCount()) << ratio;
            else
                EXPECT_TRUE(fixtures::SameVerticesTrianglesAndStyles(mesh, input)) << r.log;
        }
    ZtMesh fin = fixtures::GridWithNonManifoldEdge();
    EXPECT_GT(fin.GetNonManifoldEdgeCount(), 0);
}
