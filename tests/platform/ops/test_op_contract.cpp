// The operations' contract (ZtOpResult.h) on the hostile meshes and
// parameters the fuzz targets found breaking it, each as the smallest mesh
// that showed it: a result is a sound mesh, or a failure that changed
// nothing, and no operation runs without bound.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "MeshFixtures.h"
#include "OpContract.h"
#include "ZtAdjacentRegion.h"
#include "ZtContactMap.h"
#include "ZtCreateGum.h"
#include "ZtFillHole.h"
#include "ZtHoleFillCgal.h"
#include "ZtMeshRepair.h"
#include "ZtMeshSimplify.h"
#include "ZtIntercuspBite.h"
#include "ZtToothGeometry.h"
#include "ZtToothGeometry.h"
#include "ZtVirtualRoot.h"

using namespace fixtures;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The 4-vertex hole of GridWithHole, as FindHoles lists it.
std::vector<int> InnerHole(const ZtMesh& m)
{
    std::vector<std::vector<int>> holes;
    m.FindHoles(holes);
    for (const auto& h : holes)
        if (h.size() < 10) return h;
    return {};
}

// A dome: the upper half of a sphere, open at its rim (a crown's border).
ZtMesh Dome(double r, int rings, int segments)
{
    const ZtMesh s = Sphere(r, rings, segments);
    std::vector<int> upper;
    for (int f = 0; f < s.GetFaceCount(); ++f) {
        const ZtTriangle& t = s.GetFaceVtx(f);
        if (s.GetPos(t[0]).z + s.GetPos(t[1]).z + s.GetPos(t[2]).z > 0) upper.push_back(f);
    }
    std::vector<int> map;
    return *s.CreateSubMesh(upper, map);
}

}  // namespace

// Two vertices at one place on the hole's border or next to it: the smooth
// fill (ours, and CGAL's refine-and-fair where ours gives up) never hands
// out a vertex that is not finite; CGAL's fallback refuses such a hole.
TEST(OpContract, SmoothFillNextToTwoVerticesAtOnePlace)
{
    struct Case
    {
        const char* name;
        int moved, onto;  // grid (i, j) ids of a 6 x 6 grid with cell (2, 3) open
    };
    const Case cases[] = {
        {"on the border", GridId(6, 2, 3), GridId(6, 3, 3)},
        {"next to the border", GridId(6, 2, 2), GridId(6, 2, 3)},
    };
    for (const Case& c : cases) {
        ZtMesh mesh = GridWithHole();
        mesh.SetVertex(c.moved, mesh.GetPos(c.onto));
        mesh.CalculateFaceNormal();
        const std::vector<int> hole = InnerHole(mesh);
        ASSERT_EQ(hole.size(), 4u) << c.name;

        const ZtCgalHoleFillResult cgal = ZtCgalFillHole(mesh, ZtCgalHoleFillOptions{hole, true, {}});
        EXPECT_FALSE(cgal.IsOk()) << c.name;
        EXPECT_FALSE(cgal.log.empty());

        for (bool allowCgal : {true, false}) {
            ZtMesh work = mesh;
            const contract::MeshImage before = contract::Capture(work);
            ZtFillHoleOptions o;
            o.hole = hole;
            o.kind = ZtHoleFillKind::Smooth;
            o.allowCgal = allowCgal;
            const ZtFillHoleResult r = ZtFillMeshHole(work, o);
            EXPECT_EQ(contract::Broken(before, work, r), "") << c.name << ": " << r.log;
        }
    }
}

// A hole far larger than the edges around it (a round hole of 400 border
// edges in a ring of the same edges, which at that density would take some
// 50,000 faces): our fill's patch stops growing at its bound (a coarser
// patch), and CGAL's refinement is not even started for a larger one.
TEST(OpContract, FillOfAHoleFarLargerThanItsEdgesIsBounded)
{
    // Vertex k of the inner circle (the hole) at id k, of the outer at n + k.
    auto ring = [](int n) {
        const double r = n / (2 * M_PI);
        std::vector<ZtPoint> pos;
        for (double radius : {r, r + 1})
            for (int k = 0; k < n; ++k) pos.emplace_back(radius * std::cos(2 * M_PI * k / n), radius * std::sin(2 * M_PI * k / n), 0);
        std::vector<ZtTriangle> faces;
        for (int k = 0; k < n; ++k) {
            const int a = k, b = (k + 1) % n;
            faces.push_back({a, n + b, b});
            faces.push_back({a, n + a, n + b});
        }
        ZtMesh m;
        m.SetGeometry(std::move(pos), std::move(faces));
        return m;
    };
    auto circle = [](int n) {
        std::vector<int> ids(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) ids[size_t(k)] = k;
        return ids;
    };
    ZtMesh small = ring(400);
    ZtFillHoleOptions o;
    o.hole = circle(400);
    o.allowCgal = false;
    const contract::MeshImage before = contract::Capture(small);
    const ZtFillHoleResult r = ZtFillMeshHole(small, o);
    EXPECT_EQ(contract::Broken(before, small, r), "") << r.log;
    ASSERT_TRUE(r.IsOk()) << r.log;
    EXPECT_LT(r.facesAdded, 40000);

    const ZtMesh large = ring(1000);
    const ZtCgalHoleFillResult cgal = ZtCgalFillHole(large, ZtCgalHoleFillOptions{circle(1000), true, {}});
    EXPECT_FALSE(cgal.IsOk());
    EXPECT_NE(cgal.log.find("too large"), std::string::npos) << cgal.log;
}

// A mesh with a face repeated: collapses around it cannot keep the surface
// manifold, so the simplification refuses rather than make an edge of three
// faces; it still simplifies the same mesh without the repeat.
TEST(OpContract, SimplificationNeverAddsEdgesOfThreeFaces)
{
    const ZtMesh grid = Grid(6);
    const ZtMesh repeated = WithFace(grid, grid.GetFaceVtx(14));
    for (const ZtMesh* input : {&grid, &repeated}) {
        ZtMesh work = *input;
        const contract::MeshImage before = contract::Capture(work);
        const ZtMeshSimplifyResult r = ZtMeshSimplify(work, {0.3});
        EXPECT_EQ(contract::Broken(before, work, r), "") << r.log;
        EXPECT_LE(work.GetNonManifoldEdgeCount(), input->GetNonManifoldEdgeCount());
        if (input == &grid) EXPECT_TRUE(r.IsOk()) << r.log;
    }
}

// A crown whose border turns back right at its first point (where a wall of
// the adjacent repair folds it): the root still closes the tooth without an
// edge of three faces.
TEST(OpContract, RootOfABorderThatTurnsBackAtItsFirstPoint)
{
    ZtMesh dome = Dome(4, 12, 24);
    const std::vector<int> border = ZtOrientedBorderLoop(dome, {});
    ASSERT_GE(border.size(), 24u);
    // The second border point pulled back past the first, about the axis.
    const ZtPoint p0 = dome.GetPos(border[0]), p1 = dome.GetPos(border[1]);
    const double a0 = std::atan2(p0.y, p0.x);
    const double step = std::remainder(std::atan2(p1.y, p1.x) - a0, 2 * M_PI);
    const double back = a0 - 0.3 * step, r = std::hypot(p1.x, p1.y);
    dome.SetVertex(border[1], ZtPoint(r * std::cos(back), r * std::sin(back), p1.z));
    dome.CalculateFaceNormal();
    ZtVirtualRootOptions o;
    o.border = border;
    o.rootward = ZtVector(0, 0, -1);
    o.extendLength = 8;
    const contract::MeshImage before = contract::Capture(dome);
    const ZtVirtualRootResult result = ZtGrowVirtualRoot(dome, o);
    ASSERT_TRUE(result.IsOk()) << result.log;
    EXPECT_EQ(contract::Broken(before, dome, result), "");
    EXPECT_EQ(dome.GetBoundaryEdgeCount(), 0) << "crown and root closed";
}

// Values no int can hold never become counts: a tooth a billion times too
// large for its root, a gum tooth whose border point lies far away or is not
// a number, a wall with a row spacing next to nothing, settings of the bite
// and the contact map outside any sense. Each is refused (or sound), quickly.
TEST(OpContract, HugeAndNonFiniteValuesAreRefused)
{
    {
        ZtMesh crown = Dome(4e9, 6, 12);
        ZtVirtualRootOptions o;
        o.rootward = ZtVector(0, 0, -1);
        o.ringSpacing = 0.5;
        const contract::MeshImage before = contract::Capture(crown);
        const ZtVirtualRootResult r = ZtGrowVirtualRoot(crown, o);
        EXPECT_EQ(contract::Broken(before, crown, r), "") << r.log;
    }
    for (const double far : {1e5, 1e7, 4.7e96, kNaN, kInf}) {
        ZtCreateGumOptions o;
        o.jawFrame = ZtFrame(ZtPoint(), ZtVector(1, 0, 0), ZtVector(0, 1, 0));
        for (int t = 0; t < 4; ++t) {
            std::vector<ZtPoint> border;
            for (int k = 0; k < 12; ++k)
                border.emplace_back(8 * t + 3 * std::cos(k * 0.52), 3 * std::sin(k * 0.52), 0);
            o.borders.push_back(border);
        }
        o.borders[2][5].x = far;
        ZtMesh gum = Tetrahedron();
        const contract::MeshImage before = contract::Capture(gum);
        const ZtCreateGumResult r = ZtCreateGum(gum, o);
        EXPECT_EQ(contract::Broken(before, gum, r), "") << far << ": " << r.log;
        EXPECT_FALSE(r.IsOk()) << far;
    }
    {
        ZtMesh a = Grid(4), b = Moved(Grid(4), ZtVector(4, 0, 0));
        ZtAdjacentRegionOptions o;
        o.rowSpacing = 1e-300;
        const contract::MeshImage beforeA = contract::Capture(a), beforeB = contract::Capture(b);
        const ZtAdjacentRegionResult r = ZtCreateAdjacentRegion(a, b, o);
        EXPECT_FALSE(r.IsOk()) << r.log;
        EXPECT_EQ(contract::Broken(beforeA, a, r), "");
        EXPECT_EQ(contract::Broken(beforeB, b, r), "");
    }
    {
        const ZtJawSurface upper(Grid(4)), lower(Moved(Grid(4), ZtVector(0, 0, -0.1)));
        ZtIntercuspBiteOptions o;
        o.reach = std::numeric_limits<double>::max();
        EXPECT_EQ(ZtIntercuspBite(upper, lower.GetMesh().GetPositions(), o).status, ZtOpStatus::InvalidInput);
        o = {};
        o.turnReach = kNaN;
        EXPECT_EQ(ZtIntercuspBite(upper, lower.GetMesh().GetPositions(), o).status, ZtOpStatus::InvalidInput);
        EXPECT_EQ(ZtContactMap(upper, ZtMatrix(), lower, ZtMatrix(), {kInf}).status, ZtOpStatus::InvalidInput);
    }
}

// An operation asked to stop (the wait dialog's cancel) ends as a failure
// that changed nothing.
TEST(OpContract, ACancelledOperationChangesNothing)
{
    int asked = 0;
    const ZtCancelCheck stop = [&asked] {
        ++asked;
        return true;
    };
    {
        ZtMesh mesh = GridWithHole();
        const contract::MeshImage before = contract::Capture(mesh);
        ZtFillHoleOptions o;
        o.hole = InnerHole(mesh);
        o.kind = ZtHoleFillKind::Smooth;
        o.cancelled = stop;
        const ZtFillHoleResult r = ZtFillMeshHole(mesh, o);
        EXPECT_FALSE(r.IsOk());
        EXPECT_EQ(contract::Broken(before, mesh, r), "");
    }
    {
        ZtMesh mesh = GridWithCrossingFace();
        const contract::MeshImage before = contract::Capture(mesh);
        ZtMeshRepairOptions o;
        o.cancelled = stop;
        const ZtMeshRepairResult r = ZtMeshRepair(mesh, o);
        EXPECT_FALSE(r.IsOk());
        EXPECT_EQ(contract::Broken(before, mesh, r), "");
    }
    {
        ZtMesh mesh = Grid(12);
        const contract::MeshImage before = contract::Capture(mesh);
        ZtMeshSimplifyOptions o;
        o.keepRatio = 0.5;
        o.cancelled = stop;
        const ZtMeshSimplifyResult r = ZtMeshSimplify(mesh, o);
        EXPECT_FALSE(r.IsOk());
        EXPECT_EQ(contract::Broken(before, mesh, r), "");
        o.cancelled = {};
        EXPECT_TRUE(ZtMeshSimplify(mesh, o).IsOk()) << "the same simplification runs when not stopped";
    }
    EXPECT_GE(asked, 3) << "each was asked";
}
