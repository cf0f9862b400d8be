// The one search tree of a mesh: its build on several threads gives the tree
// one thread builds; its answers (nearest point, first hit, box pairs) on
// meshes large enough to be built in many ranges are those of testing every
// face; a tree built on a worker from copies of a mesh's arrays
// is taken only while the mesh is unchanged; the kept tree asked for from
// several threads is built once; and the line test through the kept tree
// gives the faces and order of the test of every face.
#include <atomic>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "JawGen.h"
#include "ZtMeshTree.h"
#include "ZtTriangleTree.h"

namespace {

const ZtMesh& BigJaw()
{
    // Large enough that the build splits its top levels over threads.
    static const ZtMesh jaw = [] {
        jawgen::Options o;
        o.triangles = 240000;
        o.noise = 0.01;
        return jawgen::Generate(true, o).mesh;
    }();
    return jaw;
}

// The tree as seen from its root: every node's box and, for a leaf, its faces
// in order, depth first (the left child first). Node numbering aside, two
// trees that give the same list answer every query alike.
std::vector<float> Shape(const ZtTriangleTree& tree)
{
    std::vector<float> out;
    std::vector<std::uint32_t> stack{0};
    const auto& nodes = tree.GetNodes();
    while (!stack.empty()) {
        const auto& n = nodes[stack.back()];
        stack.pop_back();
        out.insert(out.end(), {n.lo[0], n.lo[1], n.lo[2], n.hi[0], n.hi[1], n.hi[2]});
        if (n.IsLeaf()) {
            out.push_back(-1);
            for (std::uint32_t i = n.first; i < n.first + n.count; ++i) out.push_back(float(tree.GetFaceOrder()[i]));
            continue;
        }
        // Children come after their parent (a backward sweep refits them first).
        EXPECT_GT(n.first, std::uint32_t(&n - nodes.data()));
        stack.push_back(n.first + 1);
        stack.push_back(n.first);
    }
    return out;
}

TEST(MeshTree, BuildOnThreadsGivesTheTreeOfOneThread)
{
    const ZtMesh& jaw = BigJaw();
    ZtTriangleTree one, many, fromArrays;
    one.Build(jaw, 1);
    many.Build(jaw, 8);
    fromArrays.Build(jaw.GetPositions(), jaw.GetTriangles(), jaw.GetGeometryStamp(), jaw.GetFaceListStamp(), 3);
    EXPECT_EQ(one.GetNodeCount(), many.GetNodeCount());
    const std::vector<float> shape = Shape(one);
    EXPECT_EQ(shape, Shape(many));
    EXPECT_EQ(shape, Shape(fromArrays));
    EXPECT_TRUE(fromArrays.IsBuiltFor(jaw));
    // Every face in exactly one leaf.
    std::vector<int> order(many.GetFaceOrder().begin(), many.GetFaceOrder().end());
    std::sort(order.begin(), order.end());
    for (int f = 0; f < jaw.GetFaceCount(); ++f) ASSERT_EQ(order[size_t(f)], f);
}

// Points near the jaw and off it, and lines through it, from one seed.
std::vector<ZtPoint> QueryPoints(const ZtMesh& jaw, int count, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    const ZtBBox box = jaw.GetBBox();
    std::vector<ZtPoint> out;
    for (int i = 0; i < count; ++i) {
        if (i % 3 == 0) {
            // Anywhere in a box twice the jaw's.
            const ZtVector d = box.GetMax() - box.GetMin();
            out.emplace_back(box.GetMin().x + (2 * u(rng) - 0.5) * d.x, box.GetMin().y + (2 * u(rng) - 0.5) * d.y,
                             box.GetMin().z + (2 * u(rng) - 0.5) * d.z);
        } else {
            // Within half a millimetre of a vertex.
            const ZtPoint& v = jaw.GetPos(int(u(rng) * (jaw.GetVertexCount() - 1)));
            out.emplace_back(v.x + u(rng) - 0.5, v.y + u(rng) - 0.5, v.z + u(rng) - 0.5);
        }
    }
    return out;
}

TEST(MeshTree, NearestPointAndFirstHitOfALargeJawEqualTheTestOfEveryFace)
{
    const ZtMesh& jaw = BigJaw();
    ZtTriangleTree tree;
    tree.Build(jaw, 4);
    const auto& pos = jaw.GetPositions();
    const std::vector<ZtPoint> points = QueryPoints(jaw, 60, 11);
    for (const ZtPoint& p : points) {
        double best = std::numeric_limits<double>::infinity();
        zttri::Feature feature;
        for (const ZtTriangle& t : jaw.GetTriangles())
            best = std::min(best, p.SquaredDistanceToPoint(zttri::ClosestPointOnTriangle(
                                      p, pos[size_t(t[0])], pos[size_t(t[1])], pos[size_t(t[2])], feature)));
        ZtTriangleTree::Nearest nearest;
        ASSERT_TRUE(tree.FindNearest(jaw, p, nearest));
        EXPECT_EQ(nearest.dist2, best);
        // Within a bound, only when there is a face that near.
        ZtTriangleTree::Nearest bounded;
        EXPECT_EQ(tree.FindNearest(jaw, p, bounded, best * 0.999), false);
    }
    const std::vector<ZtPoint> from = QueryPoints(jaw, 60, 12), to = QueryPoints(jaw, 60, 13);
    int hits = 0;
    for (size_t i = 0; i < from.size(); ++i) {
        ZtVector d = to[i] - from[i];
        if (d.Magnitude() == 0) continue;
        d.Normalize();
        const ZtLine line(from[i], d);
        for (const auto& [tMin, tMax] : {std::pair(-1e9, 1e9), std::pair(0.0, 1e9), std::pair(-2.0, 3.0)}) {
            ZtRayHit hit, brute;
            const bool any = ZtTriangleTree::IntersectBruteForce(jaw, line, brute, tMin, tMax);
            EXPECT_EQ(tree.Intersect(jaw, line, hit, tMin, tMax), any);
            EXPECT_EQ(hit.face, brute.face);
            EXPECT_EQ(hit.t, brute.t);
            hits += any ? 1 : 0;
        }
    }
    EXPECT_GT(hits, 40) << "most lines cross the jaw";
}

// A piece of a jaw of a few thousand faces (several ranges of the build)
// and a copy of it turned a little about its middle, so that the two cross:
// the leaves' pairs the walk keeps hold every pair of crossing triangles.
TEST(MeshTree, BoxPairsOfTwoTreesHoldEveryCrossingPairOfTriangles)
{
    jawgen::Options o;
    o.triangles = 60000;
    const ZtMesh jaw = jawgen::Generate(true, o).mesh;
    std::vector<int> piece;
    for (int f = 20000; f < 22600; ++f) piece.push_back(f);
    std::vector<int> map;
    const auto a = jaw.CreateSubMesh(piece, map);
    auto b = jaw.CreateSubMesh(piece, map);
    b->TransformGeoPos(ZtMatrix::s_GetRotationMatrix(b->GetBBox().Center(), ZtVector(1, 2, 3), 0.08));
    const ZtTriangleTree ta(*a), tb(*b);
    ASSERT_GT(a->GetFaceCount(), 2000);
    const auto overlap = [](const ZtTriangleTree::Node& x, const ZtTriangleTree::Node& y) {
        for (int k = 0; k < 3; ++k)
            if (x.hi[k] < y.lo[k] || y.hi[k] < x.lo[k]) return 1.0;
        return 0.0;
    };
    const auto extent = [](const ZtTriangleTree& t) {
        return [&t](std::uint32_t i) {
            const auto& n = t.GetNodes()[i];
            return std::max({n.hi[0] - n.lo[0], n.hi[1] - n.lo[1], n.hi[2] - n.lo[2]});
        };
    };
    std::set<std::pair<int, int>> walked;
    ta.WalkPairs(
        tb, extent(ta), extent(tb),
        [&](std::uint32_t i, std::uint32_t j) { return overlap(ta.GetNodes()[i], tb.GetNodes()[j]); },
        [] { return 0.5; },
        [&](std::uint32_t i, std::uint32_t j) {
            const auto& la = ta.GetNodes()[i];
            const auto& lb = tb.GetNodes()[j];
            for (std::uint32_t x = la.first; x < la.first + la.count; ++x)
                for (std::uint32_t y = lb.first; y < lb.first + lb.count; ++y)
                    walked.insert({ta.GetFaceOrder()[x], tb.GetFaceOrder()[y]});
        });
    int crossing = 0;
    ZtPoint u[3], v[3];
    for (int fa = 0; fa < a->GetFaceCount(); ++fa) {
        for (int k = 0; k < 3; ++k) u[k] = a->GetPos(a->GetFaceVtx(fa)[size_t(k)]);
        for (int fb = 0; fb < b->GetFaceCount(); ++fb) {
            for (int k = 0; k < 3; ++k) v[k] = b->GetPos(b->GetFaceVtx(fb)[size_t(k)]);
            if (!zttri::TrianglesIntersect(u, v)) continue;
            ++crossing;
            EXPECT_TRUE(walked.count({fa, fb})) << fa << " " << fb;
        }
    }
    EXPECT_GT(crossing, 50) << "the pieces cross each other";
    EXPECT_LT(walked.size(), size_t(a->GetFaceCount()) * size_t(b->GetFaceCount()) / 50) << "the walk leaves most pairs out";
}

TEST(MeshTree, LineHitsThroughTheTreeEqualTheTestOfEveryFace)
{
    const ZtMesh& jaw = BigJaw();
    ZtMeshTreeCache::GetInstance().GetTree(jaw);
    ASSERT_NE(ZtMeshTreeCache::GetInstance().ReadyTree(jaw), nullptr) << "the lines go through the tree";
    const ZtBBox box = jaw.GetBBox();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<ZtLine> lines;
    for (int i = 0; i < 40; ++i) {
        const ZtPoint p(box.GetMin().x + u(rng) * (box.GetMax().x - box.GetMin().x),
                        box.GetMin().y + u(rng) * (box.GetMax().y - box.GetMin().y),
                        box.GetMin().z + u(rng) * (box.GetMax().z - box.GetMin().z));
        ZtVector d(u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5);
        d.Normalize();
        lines.emplace_back(p, d);
    }
    // Through a vertex and through the middle of an edge, along the axes: a
    // line there meets every face around it.
    for (int v : {0, jaw.GetVertexCount() / 3, jaw.GetVertexCount() / 2}) {
        lines.emplace_back(jaw.GetPos(v), ZtVector(0, 0, 1));
        const ZtTriangle& t = jaw.GetFaceVtx(v % jaw.GetFaceCount());
        lines.emplace_back((jaw.GetPos(t[0]) + jaw.GetPos(t[1])) * 0.5, ZtVector(0, 1, 0));
    }
    int hit = 0;
    for (const ZtLine& line : lines) {
        std::vector<ZtPoint> points, expectPoints;
        std::vector<int> faces, expectFaces;
        const bool any = jaw.IntersectMeshWithLine(line, expectPoints, expectFaces);
        EXPECT_EQ(ZtLineMeshHits(jaw, line, points, faces), any);
        EXPECT_EQ(faces, expectFaces);
        ASSERT_EQ(points.size(), expectPoints.size());
        for (size_t i = 0; i < points.size(); ++i) EXPECT_EQ(points[i], expectPoints[i]);
        hit += any ? 1 : 0;
    }
    EXPECT_GT(hit, 10) << "most lines cross the jaw";
}

TEST(MeshTree, BackgroundBuildIsTakenOnlyForUnchangedMeshes)
{
    ZtMeshTreeCache::ResetInstance();
    jawgen::Options o;
    o.triangles = 20000;
    ZtMesh a = jawgen::Generate(true, o).mesh, b = jawgen::Generate(false, o).mesh, c = a;
    ZtBackgroundTreeBuild build;
    std::atomic<bool> finished{false};
    build.Start({&a, &b, &c}, [&] { finished = true; });
    // c moves while its tree is built: its tree is of the old place.
    c.TransformGeoPos(ZtMatrix::s_GetTranslationMatrix(ZtVector(1, 0, 0)));
    EXPECT_EQ(build.Adopt({&a, &b, &c}), 2);
    EXPECT_TRUE(finished);
    ZtMeshTreeCache& cache = ZtMeshTreeCache::GetInstance();
    EXPECT_TRUE(cache.IsCurrent(a));
    EXPECT_TRUE(cache.IsCurrent(b));
    EXPECT_FALSE(cache.IsCurrent(c));
    EXPECT_EQ(cache.BuildCount(), 0);
    // The adopted tree is the one the cache would have built.
    EXPECT_EQ(Shape(cache.GetTree(a)), Shape(ZtTriangleTree(a)));
    EXPECT_EQ(cache.BuildCount(), 0);
    cache.GetTree(c);
    EXPECT_EQ(cache.BuildCount(), 1);
    ZtMeshTreeCache::ResetInstance();
}

TEST(MeshTree, StoppedBuildHandsNothingOver)
{
    ZtMeshTreeCache::ResetInstance();
    jawgen::Options o;
    o.triangles = 20000;
    std::vector<ZtMesh> meshes(12, jawgen::Generate(true, o).mesh);
    std::vector<const ZtMesh*> all;
    for (const ZtMesh& m : meshes) all.push_back(&m);
    std::atomic<bool> finished{false};
    ZtBackgroundTreeBuild build;
    build.Start(all, [&] { finished = true; });
    build.Stop();
    if (!finished) EXPECT_EQ(build.Adopt(all), 0);
    ZtMeshTreeCache::ResetInstance();
}

// The hits of a line on a mesh the cache keeps no current tree for: every
// face tested, no build started (the crown-outline command asks from workers,
// on jaws of its own); on a mesh whose tree is current, found through it.
TEST(MeshTree, LineHitsStartNoBuild)
{
    ZtMeshTreeCache::ResetInstance();
    ZtMeshTreeCache& cache = ZtMeshTreeCache::GetInstance();
    jawgen::Options o;
    o.triangles = 20000;
    ZtMesh jaw = jawgen::Generate(true, o).mesh;
    const ZtLine down(jaw.GetPos(jaw.GetFaceVtx(jaw.GetFaceCount() / 2)[0]), ZtVector(0, 0, 1));
    std::vector<ZtPoint> points, expectPoints;
    std::vector<int> faces, expectFaces;
    ASSERT_TRUE(jaw.IntersectMeshWithLine(down, expectPoints, expectFaces));
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "tree kept" : "no tree");
        if (kept) cache.GetTree(jaw);
        EXPECT_EQ(cache.CurrentTree(jaw) != nullptr, kept);
        EXPECT_TRUE(ZtLineMeshHits(jaw, down, points, faces));
        EXPECT_EQ(faces, expectFaces);
        EXPECT_EQ(points, expectPoints);
        EXPECT_EQ(cache.BackgroundBuildCount(), 0);
        EXPECT_EQ(cache.HasTree(&jaw), kept) << "nothing kept for a mesh only a line was asked of";
    }
    jaw.TransformGeoPos(ZtMatrix::s_GetTranslationMatrix(ZtVector(1, 0, 0)));
    EXPECT_EQ(cache.CurrentTree(jaw), nullptr) << "a tree of the place before";
    ZtMeshTreeCache::ResetInstance();
}

// Asked for without waiting, a tree not yet built (or built on other
// geometry) is built once on a worker; it is taken up when done, only while
// the mesh is as it was when the build started; meanwhile a line test of
// every face gives the same answer.
TEST(MeshTree, ReadyTreeNeverWaitsAndTakesOnlyATreeOfTheMeshAsItIs)
{
    ZtMeshTreeCache::ResetInstance();
    ZtMeshTreeCache& cache = ZtMeshTreeCache::GetInstance();
    jawgen::Options o;
    o.triangles = 20000;
    ZtMesh jaw = jawgen::Generate(true, o).mesh;
    const int through = jaw.GetFaceVtx(jaw.GetFaceCount() / 2)[0];
    const ZtLine down(jaw.GetPos(through), ZtVector(0, 0, 1));
    std::vector<ZtPoint> points, expectPoints;
    std::vector<int> faces, expectFaces;
    ASSERT_TRUE(jaw.IntersectMeshWithLine(down, expectPoints, expectFaces));

    EXPECT_EQ(cache.ReadyTree(jaw), nullptr);
    EXPECT_EQ(cache.ReadyTree(jaw), nullptr);
    EXPECT_TRUE(ZtLineMeshHits(jaw, down, points, faces)) << "answered while the tree is built";
    EXPECT_EQ(faces, expectFaces);
    EXPECT_EQ(cache.BackgroundBuildCount(), 1) << "one build, however often asked";
    cache.WaitForBackgroundBuilds();
    const ZtTriangleTree* tree = cache.ReadyTree(jaw);
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->IsBuiltFor(jaw));
    EXPECT_EQ(Shape(*tree), Shape(ZtTriangleTree(jaw))) << "the tree the cache would have built";
    EXPECT_EQ(&cache.GetTree(jaw), tree);
    EXPECT_EQ(cache.BuildCount(), 0) << "nothing built while waiting";

    // Moved: not current any more; moved again while the new build runs (or
    // after it): that tree, of the place in between, is never taken.
    jaw.TransformGeoPos(ZtMatrix::s_GetTranslationMatrix(ZtVector(1, 0, 0)));
    EXPECT_EQ(cache.ReadyTree(jaw), nullptr);
    jaw.TransformGeoPos(ZtMatrix::s_GetTranslationMatrix(ZtVector(0, 2, 0)));
    cache.WaitForBackgroundBuilds();
    EXPECT_EQ(cache.ReadyTree(jaw), nullptr) << "a tree of the place in between";
    cache.WaitForBackgroundBuilds();
    tree = cache.ReadyTree(jaw);
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->IsBuiltFor(jaw));
    EXPECT_EQ(cache.BackgroundBuildCount(), 3);
    ZtRayHit hit, brute;
    const ZtLine moved(jaw.GetPos(through), ZtVector(0.1, 0, 1));
    ASSERT_TRUE(tree->Intersect(jaw, moved, hit));
    ASSERT_TRUE(ZtTriangleTree::IntersectBruteForce(jaw, moved, brute));
    EXPECT_EQ(hit.face, brute.face);
    ZtMeshTreeCache::ResetInstance();
}

// A mesh that dies while its tree is built on a worker: the build ends on
// its own copies and its tree is never taken.
TEST(MeshTree, AMeshThatDiesWhileItsTreeIsBuiltLeavesNothing)
{
    ZtMeshTreeCache::ResetInstance();
    ZtMeshTreeCache& cache = ZtMeshTreeCache::GetInstance();
    jawgen::Options o;
    o.triangles = 20000;
    auto jaw = std::make_unique<ZtMesh>(jawgen::Generate(true, o).mesh);
    cache.BuildInBackground(*jaw);
    const ZtMesh* gone = jaw.get();
    jaw.reset();
    cache.WaitForBackgroundBuilds();
    EXPECT_FALSE(cache.HasTree(gone));
    EXPECT_EQ(cache.Size(), 0);
    ZtMeshTreeCache::ResetInstance();
}

TEST(MeshTree, KeptTreeAskedFromSeveralThreadsIsBuiltOnce)
{
    ZtMeshTreeCache::ResetInstance();
    const ZtMesh& jaw = BigJaw();
    std::vector<const ZtTriangleTree*> got(6, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] { got[i] = &ZtMeshTreeCache::GetInstance().GetTree(jaw); });
    for (auto& t : threads) t.join();
    for (const ZtTriangleTree* t : got) EXPECT_EQ(t, got[0]);
    EXPECT_TRUE(got[0]->IsBuiltFor(jaw));
    EXPECT_EQ(ZtMeshTreeCache::GetInstance().BuildCount(), 1);
    ZtMeshTreeCache::ResetInstance();
}

}  // namespace
