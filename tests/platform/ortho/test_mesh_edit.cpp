#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "MeshFixtures.h"
#include "ZtEntity.h"
#include "ZtMesh.h"

// Every face normal, however the faces are counted (the normals are made
// two faces at a time), is the cross product of the edges from the first
// corner divided by its length, to the last bit; zero without area.
TEST(MeshEdit, FaceNormalsAreTheNormalisedCrossProductToTheLastBit)
{
    std::vector<ZtPoint> pos;
    for (int i = 0; i < 40; ++i) pos.emplace_back(std::sin(i * 1.3) * 7.1, std::cos(i * 0.7) * 3.3, i * 0.37 - 5);
    pos.emplace_back(1, 1, 1);
    pos.emplace_back(2, 2, 2);
    pos.emplace_back(3, 3, 3);  // three corners on one line
    for (const int faces : {1, 2, 7, 30}) {
        std::vector<ZtTriangle> tris;
        for (int f = 0; f < faces; ++f) tris.push_back({f % 40, (f + 1 + f % 5) % 40, (f + 7 + 2 * (f % 3)) % 40});
        if (faces > 2) tris[1] = {40, 41, 42};
        ZtMesh m;
        ASSERT_TRUE(m.SetGeometry(pos, tris)) << faces;
        m.CalculateFaceNormal();  // in place this time
        for (int f = 0; f < faces; ++f) {
            const ZtTriangle& t = tris[size_t(f)];
            const ZtVector n = (pos[size_t(t[1])] - pos[size_t(t[0])]) * (pos[size_t(t[2])] - pos[size_t(t[0])]);
            const double len = n.Magnitude();
            const ZtVector want = len > 0 ? n / len : ZtVector();
            EXPECT_EQ(m.GetFaceNormal(f).x, want.x) << faces << " faces, face " << f;
            EXPECT_EQ(m.GetFaceNormal(f).y, want.y) << faces << " faces, face " << f;
            EXPECT_EQ(m.GetFaceNormal(f).z, want.z) << faces << " faces, face " << f;
        }
        if (faces > 2) EXPECT_EQ(m.GetFaceNormal(1), ZtVector()) << "no area";
    }
}

// The box follows every move of a vertex, whether the vertex held one of its
// sides or not, and whatever the box was asked before.
TEST(MeshEdit, TheBoxFollowsEachMovedVertex)
{
    struct Row
    {
        const char* what;
        int vertex;
        ZtPoint to;
    } rows[] = {
        {"inside stays inside", 6, {1.2, 1.3, 0.5}},
        {"inside goes out", 6, {1.0, 9.0, -2.0}},
        {"a side moves in", 0, {1.5, 1.5, 0.0}},
        {"a side moves out", 15, {4.0, 3.0, 0.0}},
        {"the top comes down", 5, {0.0, 1.0, 0.0}},
    };
    for (const Row& row : rows) {
        ZtMesh m = fixtures::Grid(3);  // 4 x 4 vertices on [0, 3] x [0, 3], vertex 5 at (1, 1)
        m.SetVertex(5, {1.0, 1.0, 0.25});
        m.SetVertex(10, {2.0, 2.0, -0.25});
        m.GetBBox();  // asked before the move
        ASSERT_TRUE(m.SetVertex(row.vertex, row.to));
        ZtBBox want;
        for (const ZtPoint& p : m.GetPositions()) want.Add(p);
        EXPECT_EQ(m.GetBBox().GetMin(), want.GetMin()) << row.what;
        EXPECT_EQ(m.GetBBox().GetMax(), want.GetMax()) << row.what;
    }
}

TEST(MeshEdit, CopyGeometryIsCompleteAndIndependent)
{
    ZtMesh src = fixtures::Grid(3, {4});
    src.SetFaceStyle(2, 4);
    src.BuildTopology();

    ZtMesh dst = fixtures::Tetrahedron();
    const std::uint64_t before = dst.GetGeometryStamp();
    dst.CopyGeometry(src);
    EXPECT_EQ(dst.GetPositions(), src.GetPositions());
    EXPECT_EQ(dst.GetTriangles(), src.GetTriangles());
    EXPECT_EQ(dst.GetFaceStyles(), src.GetFaceStyles());
    EXPECT_EQ(dst.GetFaceNormals(), src.GetFaceNormals());
    EXPECT_TRUE(dst.HasTopology());  // shared, not rebuilt
    EXPECT_EQ(&dst.GetTopology(), &src.GetTopology());
    EXPECT_NE(dst.GetGeometryStamp(), before);
    EXPECT_NE(dst.GetGeometryStamp(), src.GetGeometryStamp());

    // Changing the copy leaves the source alone, and the copy's topology follows.
    const int edges = src.GetEdgeCount();
    dst.RemoveFace(0, true);
    dst.SetVertex(5, ZtPoint(9, 9, 9));
    EXPECT_EQ(src.GetFaceCount(), 16);
    EXPECT_EQ(src.GetPos(5), ZtPoint(1, 1, 0));
    EXPECT_EQ(src.GetEdgeCount(), edges);
    EXPECT_LT(dst.GetEdgeCount(), edges);

    // Copy construction, assignment and moves carry the same.
    const ZtMesh copy(src);
    EXPECT_EQ(copy.GetTriangles(), src.GetTriangles());
    ZtMesh moved(std::move(dst));
    EXPECT_EQ(moved.GetFaceCount(), 15);
    EXPECT_EQ(dst.GetFaceCount(), 0);  // NOLINT: a moved-from mesh is empty
    ZtMesh assigned;
    assigned = moved;
    EXPECT_EQ(assigned.GetPositions(), moved.GetPositions());
    assigned = std::move(moved);
    EXPECT_EQ(assigned.GetFaceCount(), 15);
}

TEST(MeshEdit, FacesAndGeometryAreValidated)
{
    ZtMesh m;
    EXPECT_EQ(m.AddVertex({0, 0, 0}), 0);
    EXPECT_EQ(m.AddVertex({1, 0, 0}), 1);
    EXPECT_EQ(m.AddVertex({0, 1, 0}), 2);
    EXPECT_FALSE(m.AddFace(0, 0, 1));
    EXPECT_FALSE(m.AddFace(0, 1, 3));
    EXPECT_FALSE(m.AddFace(-1, 1, 2));
    EXPECT_TRUE(m.AddFace(0, 1, 2, 1));
    EXPECT_EQ(m.GetFaceCount(), 1);
    EXPECT_EQ(m.GetFaceStyle(0), 1);
    EXPECT_EQ(m.GetFaceNormal(0), ZtVector(0, 0, 1));
    EXPECT_EQ(m.GetEdgeCount(), 3);
    EXPECT_TRUE(m.AddFace(2, 1, 0));  // a repeated face is kept
    EXPECT_EQ(m.GetEdgeCount(), 3);   // topology rebuilt: each edge has two faces now
    EXPECT_EQ(m.GetBoundaryEdgeCount(), 0);

    const ZtMesh before = m;
    EXPECT_FALSE(m.SetGeometry({{0, 0, 0}, {1, 0, 0}}, {{0, 1, 2}}));
    EXPECT_FALSE(m.SetGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 1}}));
    EXPECT_FALSE(m.SetGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, {1, 2}));
    EXPECT_EQ(m.GetTriangles(), before.GetTriangles());
    EXPECT_TRUE(m.IsValidVtx(2));
    EXPECT_FALSE(m.IsValidVtx(3));

    m.ClearData();
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(m.GetVertexCount(), 0);
    EXPECT_EQ(m.GetEdgeCount(), 0);
    std::vector<ZtSectionLoop> loops;
    EXPECT_FALSE(m.Intersect(ZtPlane(ZtPoint(), ZtVector(0, 0, 1)), loops));
}

TEST(MeshEdit, AddVertexUniqueFindsExactPositions)
{
    ZtMesh m = fixtures::Grid(1);
    EXPECT_EQ(m.AddVertexUnique(ZtPoint(1, 1, 0)), 3);
    EXPECT_EQ(m.AddVertexUnique(ZtPoint(1, 1, 1e-12)), 4);  // not the same point
    EXPECT_EQ(m.AddVertexUnique(ZtPoint(1, 1, 1e-12)), 4);
    EXPECT_EQ(m.AddVertexUnique(ZtPoint(-0.0, 0, 0)), 0);  // -0 is 0
    // After a vertex moves, its old place is free and its new place found.
    m.SetVertex(1, ZtPoint(5, 5, 5));
    EXPECT_EQ(m.AddVertexUnique(ZtPoint(5, 5, 5)), 1);
    EXPECT_EQ(m.AddVertexUnique(ZtPoint(1, 0, 0)), 5);
    // Of two vertices at one place, the lower id.
    m.AddVertex(ZtPoint(7, 7, 7));
    m.AddVertex(ZtPoint(7, 7, 7));
    EXPECT_EQ(m.AddVertexUnique(ZtPoint(7, 7, 7)), 6);
}

TEST(MeshEdit, BoxAndVertexNormalsFollowTheVertices)
{
    ZtMesh m = fixtures::Cube();
    EXPECT_EQ(m.GetBBox().GetMax(), ZtPoint(1, 1, 1));
    m.SetVertex(7, ZtPoint(2, 1, 1));
    EXPECT_EQ(m.GetBBox().GetMax(), ZtPoint(2, 1, 1));
    m.SetVertex(7, ZtPoint(1, 1, 1));
    EXPECT_EQ(m.CalculateBBox().GetMax(), ZtPoint(1, 1, 1));
    // A corner's normal points out along the diagonal, by symmetry of the areas.
    const ZtVector n0 = m.GetVertexNormal(0);
    EXPECT_NEAR(n0.Magnitude(), 1.0, 1e-12);
    EXPECT_LT(n0.x, 0);
    EXPECT_LT(n0.y, 0);
    EXPECT_LT(n0.z, 0);
    const ZtPoint c = m.GetBaryCentre();
    EXPECT_EQ(c, ZtPoint(0.5, 0.5, 0.5));
}

TEST(MeshEdit, TransformsMovePositionsAndTurnNormals)
{
    ZtMesh m = fixtures::Cube();
    const ZtMatrix rot = ZtMatrix::s_GetRotationMatrix(ZtVector(0, 0, 1), M_PI / 2);
    const ZtMatrix move = ZtMatrix::s_GetTranslationMatrix(ZtVector(10, 0, 0)) * rot;
    const ZtVector before = m.GetFaceNormal(4);  // (0, -1, 0)
    m.TransformGeoPos(move);
    EXPECT_EQ(m.GetFaceNormal(4), before);  // normals wait for their own call
    m.TransformFaceNormal(move);
    EXPECT_NEAR((m.GetFaceNormal(4) - ZtVector(1, 0, 0)).Magnitude(), 0, 1e-12);
    ZtMesh fresh = m;
    fresh.CalculateFaceNormal();
    for (int f = 0; f < m.GetFaceCount(); ++f)
        EXPECT_NEAR((fresh.GetFaceNormal(f) - m.GetFaceNormal(f)).Magnitude(), 0, 1e-12);
    EXPECT_NEAR(m.GetBBox().GetMin().x, 9, 1e-12);

    // One vertex only, and the listed faces only.
    m.TransformGeoPos(ZtMatrix::s_GetTranslationMatrix(ZtVector(0, 0, 5)), 7);
    EXPECT_NEAR(m.GetPos(7).z, 6, 1e-12);
    EXPECT_NEAR(m.GetPos(6).z, 1, 1e-12);
    const ZtVector n3 = m.GetFaceNormal(3);
    m.CalculateFaceNormal(std::vector<int>{2});
    EXPECT_EQ(m.GetFaceNormal(3), n3);
    EXPECT_NE(m.GetFaceNormal(2), fresh.GetFaceNormal(2));
}

TEST(MeshEdit, ReadersOnSeveralThreadsShareOneTopologyBuild)
{
    const ZtMesh m = fixtures::Cylinder(5, 10, 64, 40, false);
    std::vector<std::thread> threads;
    std::vector<int> edges(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            int sum = 0;
            for (int v = 0; v < m.GetVertexCount(); ++v) sum += int(m.GetVertexEdgeIds(v).size());
            edges[size_t(t)] = sum;
        });
    for (auto& th : threads) th.join();
    for (int e : edges) EXPECT_EQ(e, 2 * m.GetEdgeCount());
}

TEST(MeshEdit, MemoryIsCountedWithTheTopology)
{
    const ZtMesh m = fixtures::Cylinder(5, 10, 64, 40, false);
    const size_t geometry = m.GetMemoryUsage();
    m.BuildTopology();
    EXPECT_GT(m.GetMemoryUsage(), geometry + size_t(m.GetEdgeCount()) * 16);
}

// A mesh given its geometry whole (as a file is read) keeps no face normals
// until they are asked for, and then gives those of its positions: the same
// normals as a mesh that made them at once. Moving vertices first keeps the
// normals of before the move, as stored normals are kept; copies and
// sub-meshes carry them.
TEST(MeshEdit, FaceNormalsOfAMeshGivenItsGeometryAreMadeWhenAsked)
{
    const ZtMesh source = fixtures::Cylinder(5, 10, 64, 40, false);
    const auto expected = [&](const ZtMesh& m, int f) {
        const ZtTriangle& t = m.GetFaceVtx(f);
        const ZtVector n = (m.GetPos(t[1]) - m.GetPos(t[0])) * (m.GetPos(t[2]) - m.GetPos(t[0]));
        const double len = n.Magnitude();
        return len > 0 ? n / len : ZtVector();
    };
    ZtMesh m;
    ASSERT_TRUE(m.SetGeometry(source.GetPositions(), source.GetTriangles()));
    const size_t withoutNormals = m.GetMemoryUsage();
    EXPECT_TRUE(ZtIsSoundMesh(m));

    // Moved before they were asked for: the normals of before the move.
    ZtMesh moved = m, turned = m;
    const int f0 = m.GetVertexFaceIds(0)[0];
    moved.SetVertex(0, m.GetPos(0) + ZtVector(0, 0, 3));
    turned.TransformGeoPos(ZtMatrix::s_GetRotationMatrix(ZtVector(0, 0, 1), 0.7));
    EXPECT_EQ(moved.GetFaceNormal(f0), expected(m, f0));
    EXPECT_NE(moved.GetFaceNormal(f0), expected(moved, f0));
    for (int f = 0; f < m.GetFaceCount(); f += 97) EXPECT_EQ(turned.GetFaceNormal(f), expected(m, f)) << f;

    // Asked from several threads at once: all see the same, complete normals.
    std::vector<std::thread> threads;
    std::vector<size_t> sizes(4, 0);
    for (size_t t = 0; t < sizes.size(); ++t)
        threads.emplace_back([&, t] { sizes[t] = m.GetFaceNormals().size(); });
    for (auto& th : threads) th.join();
    for (size_t n : sizes) EXPECT_EQ(n, size_t(m.GetFaceCount()));
    for (int f = 0; f < m.GetFaceCount(); ++f) ASSERT_EQ(m.GetFaceNormal(f), expected(m, f)) << f;
    EXPECT_GE(m.GetMemoryUsage(), withoutNormals + size_t(m.GetFaceCount()) * sizeof(ZtVector));

    // Faces added and removed, a sub-mesh and a recomputation: normals as computed.
    ZtMesh edited;
    ASSERT_TRUE(edited.SetGeometry(source.GetPositions(), source.GetTriangles()));
    ASSERT_TRUE(edited.AddFace(0, 5, 9));
    edited.RemoveFaces({1, 2, 3}, false);
    std::vector<int> ids;
    const auto sub = edited.CreateSubMesh({4, 5, 6, edited.GetFaceCount() - 1}, ids);
    for (int f = 0; f < edited.GetFaceCount(); f += 31) EXPECT_EQ(edited.GetFaceNormal(f), expected(edited, f)) << f;
    EXPECT_EQ(edited.GetFaceNormal(edited.GetFaceCount() - 1), expected(edited, edited.GetFaceCount() - 1));
    for (int f = 0; f < sub->GetFaceCount(); ++f) EXPECT_EQ(sub->GetFaceNormal(f), expected(*sub, f));
    moved.CalculateFaceNormal();
    EXPECT_EQ(moved.GetFaceNormal(f0), expected(moved, f0));
    EXPECT_TRUE(ZtIsSoundMesh(moved));
}

// A whole move made ahead (a worker's, while the window waits) gives the
// entity exactly what transforming it in place gives, its normals kept or
// following the positions, and its arrays are taken as they were made; it
// is taken only for the matrix and the geometry it was made from, else the
// transform computes as ever.
TEST(MeshEdit, AMoveMadeAheadIsTakenOnlyForItsMatrixAndGeometry)
{
    const ZtMatrix move = ZtMatrix::s_GetTranslationMatrix(ZtVector(3, -2, 1)) *
                          ZtMatrix::s_GetRotationMatrix(ZtVector(0, 0.6, 0.8), 0.4);
    const ZtMatrix other = ZtMatrix::s_GetTranslationMatrix(ZtVector(3, -2, 1.5));
    enum Change { None, OtherMatrix, VertexMovedSince, FacesChangedSince };
    struct Case
    {
        const char* name;
        bool normalsKept;
        Change change;
    };
    const Case cases[] = {
        {"normals following, taken", false, None},
        {"normals kept, taken", true, None},
        {"another matrix", true, OtherMatrix},
        {"a vertex moved since", false, VertexMovedSince},
        {"the faces changed since", true, FacesChangedSince},
    };
    for (const Case& c : cases) {
        ZtMeshEntity ahead, inPlace;
        ahead.CopyGeometry(fixtures::Sphere(4.0, 9, 14));
        inPlace.CopyGeometry(fixtures::Sphere(4.0, 9, 14));
        if (c.normalsKept) {
            (void)ahead.GetFaceNormal(0);
            (void)inPlace.GetFaceNormal(0);
        }
        ZtMesh::PreparedMove made = ahead.MakeMove(move);
        const ZtPoint* madePositions = made.positions.data();
        ahead.PrepareMove(std::move(made));
        for (ZtMeshEntity* m : {&ahead, &inPlace}) {
            if (c.change == VertexMovedSince) m->SetVertex(5, m->GetPos(5) + ZtVector(0, 0, 0.25));
            if (c.change == FacesChangedSince) m->RemoveFace(3, false);
        }
        const ZtMatrix& used = c.change == OtherMatrix ? other : move;
        ahead.Transform(used);
        inPlace.Transform(used);
        EXPECT_EQ(ahead.GetPositions() == inPlace.GetPositions(), true) << c.name;
        ASSERT_EQ(ahead.GetFaceCount(), inPlace.GetFaceCount()) << c.name;
        for (int f = 0; f < ahead.GetFaceCount(); ++f)
            ASSERT_EQ(ahead.GetFaceNormal(f), inPlace.GetFaceNormal(f)) << c.name << ", face " << f;
        EXPECT_EQ(ahead.GetPositions().data() == madePositions, c.change == None) << c.name;
    }
}
