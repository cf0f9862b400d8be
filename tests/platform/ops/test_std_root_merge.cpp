// Standard roots merged onto the crowns of generated jaws: one closed,
// clean surface per tooth, the root where the frame and the crown put it.
#include <gtest/gtest.h>

#include <cmath>

#include "MeshFixtures.h"
#include "RootGen.h"
#include "ToothFixtures.h"
#include "ZtAdjacentRegion.h"
#include "ZtMatrix.h"
#include "ZtMeshCheck.h"
#include "ZtPolygonTriangulation.h"
#include "ZtStdRoot.h"
#include "ZtStdRootMerge.h"
#include "ZtToothCoord.h"
#include "ZtToothGeometry.h"
#include "ZtVirtualRoot.h"

namespace {

std::shared_ptr<const ZtStdRoot> RootOf(int fdi)
{
    static const std::vector<ZtStdRoot> roots = rootgen::BuildAll();
    const int position = ztstdroot::StdRootPosition(fdi);
    const bool upper = ZtFDI(fdi).IsUpper();
    for (const ZtStdRoot& r : roots)
        if (r.upper == upper && r.position == position) return std::make_shared<const ZtStdRoot>(r);
    return nullptr;
}

// The cut, repaired and framed teeth of a generated jaw in a model.
struct Teeth
{
    explicit Teeth(bool upper) : gen(fixtures::SharedJaw(upper))
    {
        fixtures::AddLabelledTeeth(model, gen);
        const auto teeth = model.GetTeeth();
        for (size_t i = 0; i + 1 < teeth.size(); ++i) ZtCreateAdjacentRegionCommand(teeth[i], teeth[i + 1]).Execute();
        for (ZtTooth* t : teeth) ZtToothCoord(t, &model).Execute();
    }
    const jawgen::Jaw& gen;
    ZtModel model;
};

double Along(const ZtTooth& t, const ZtPoint& p, const ZtVector& dir) { return (p - t.GetFrame().GetOrigin()) % dir; }

// A crown of eight flat walls around the z axis (6 mm across its corners),
// closed on top at z = -6 and open along its border at z = 0, its frame's Z
// pointing down (rootward). On the wall facing -y the border is a ragged cut:
// it climbs 1 mm, curls back over itself, runs across 1.5 mm higher and comes
// down (`wave` points (along the wall, up) in mm). Each wall is cut into
// triangles in its own plane, so the crown is clean; seen along Z that wall is
// a line, on which the curl runs back over the border beside it, and a skirt
// hanging from the border straight down along Z cuts through the crown under
// the curl.
ZtMesh CrownWithRaggedWall(const std::vector<ztgeom::ZtPoint2>& wave)
{
    constexpr int kSides = 8;
    constexpr double kRadius = 6, kHeight = 6, kStep = 0.5;
    std::vector<ZtPoint> pos;
    std::vector<ZtTriangle> faces;
    // One vertex per place: the walls share their corner edges and the top.
    const auto vertex = [&](const ZtPoint& p) {
        for (size_t i = 0; i < pos.size(); ++i)
            if (pos[i].DistanceToPoint(p) < 1e-9) return int(i);
        pos.push_back(p);
        return int(pos.size()) - 1;
    };
    const auto corner = [&](int k) {
        const double a = M_PI / kSides + 2 * M_PI * k / kSides;
        return ZtPoint(kRadius * std::cos(a), kRadius * std::sin(a), 0);
    };
    const double side = corner(0).DistanceToPoint(corner(1));
    std::vector<int> top;
    for (int k = 0; k < kSides; ++k) {
        const ZtPoint c0 = corner(k), c1 = corner(k + 1);
        const bool ragged = std::abs((c0.y + c1.y) / 2 + kRadius * std::cos(M_PI / kSides)) < 1e-6;
        // The wall's outline (along the wall, up), counter-clockwise: the
        // border, the right edge up, the top back, the left edge down.
        std::vector<ztgeom::ZtPoint2> outline;
        for (double u = 0; u < side - 1e-9; u += kStep) {
            if (ragged && u > wave.front().first - kStep && u < wave.back().first + kStep) continue;
            outline.push_back({u, 0});
            if (ragged && u + kStep > wave.front().first - kStep && u < wave.front().first)
                outline.insert(outline.end(), wave.begin(), wave.end());
        }
        for (double v = 0; v < kHeight - 1e-9; v += kStep) outline.push_back({side, v});
        const int topFrom = int(outline.size());
        for (double u = side; u > 1e-9; u -= kStep) outline.push_back({u, kHeight});
        for (double v = kHeight; v > 1e-9; v -= kStep) outline.push_back({0, v});
        std::vector<std::array<int, 3>> tris;
        EXPECT_TRUE(ztgeom::TriangulatePolygonWithHoles(outline, {}, tris));
        std::vector<int> ids;
        for (const auto& [u, v] : outline) ids.push_back(vertex(c0 + (c1 - c0) * (u / side) + ZtVector(0, 0, -v)));
        // Counter-clockwise along the wall and up is inwards: turned to face out.
        for (const auto& t : tris) faces.push_back({ids[size_t(t[0])], ids[size_t(t[2])], ids[size_t(t[1])]});
        // The top edge from this corner (which the wall before gives) to the next.
        std::vector<int> run;
        for (size_t i = size_t(topFrom); outline[i + 1].second == kHeight; ++i) run.push_back(ids[i]);
        top.insert(top.end(), run.rbegin(), run.rend());
    }
    const int middle = vertex(ZtPoint(0, 0, -kHeight));
    for (size_t i = 0; i < top.size(); ++i) faces.push_back({middle, top[(i + 1) % top.size()], top[i]});
    ZtMesh crown;
    crown.SetGeometry(std::move(pos), std::move(faces));
    return crown;
}

// Whether two edges of the loop that do not share a corner meet, seen along z.
bool CrossesItselfAlongZ(const ZtMesh& mesh, const std::vector<int>& loop)
{
    const size_t n = loop.size();
    const auto at = [&](size_t i) { return mesh.GetPos(loop[i % n]); };
    const auto side = [](const ZtPoint& p, const ZtPoint& q, const ZtPoint& r) {
        const double v = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
        return std::abs(v) < 1e-12 ? 0 : v > 0 ? 1 : -1;
    };
    const auto within = [](const ZtPoint& p, const ZtPoint& q, const ZtPoint& r) {
        return std::min(p.x, q.x) - 1e-12 <= r.x && r.x <= std::max(p.x, q.x) + 1e-12 &&
               std::min(p.y, q.y) - 1e-12 <= r.y && r.y <= std::max(p.y, q.y) + 1e-12;
    };
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            const ZtPoint a = at(i), b = at(i + 1), c = at(j), d = at(j + 1);
            const int s1 = side(a, b, c), s2 = side(a, b, d), s3 = side(c, d, a), s4 = side(c, d, b);
            if (s1 * s2 < 0 && s3 * s4 < 0) return true;
            if ((s1 == 0 && within(a, b, c)) || (s2 == 0 && within(a, b, d)) || (s3 == 0 && within(c, d, a)) ||
                (s4 == 0 && within(c, d, b)))
                return true;
        }
    return false;
}

}  // namespace

TEST(StdRootMerge, EveryGeneratedCrownBecomesOneCleanClosedToothOverItsVirtualRoot)
{
    for (bool upper : {true, false}) {
        Teeth teeth(upper);
        for (ZtTooth* t : teeth.model.GetTeeth()) {
            SCOPED_TRACE(t->GetFDI());
            const ZtMesh crown = *t;
            const std::vector<int> border = t->GetToothBorder();
            ASSERT_TRUE(ZtVirtualRootCommand(t, {}, 8.0, 0.5).Execute());
            ZtStdRootMergeCommand merge(t, RootOf(t->GetFDI()));
            ASSERT_TRUE(merge.Execute()) << merge.GetResult().log;
            const ZtStdRootMergeResult& r = merge.GetResult();

            const ZtMeshCheckResult check = ZtMeshCheck(*t);
            EXPECT_EQ(check.intersections, 0);
            EXPECT_EQ(check.overlaps, 0);
            EXPECT_EQ(check.invertedNormals, 0);
            EXPECT_EQ(check.nonManifoldEdges, 0);
            EXPECT_EQ(check.holes, 0) << "crown, band and root closed";
            EXPECT_EQ(check.smallShells, 0);
            EXPECT_TRUE(fixtures::IsOrientedManifold(*t));

            // The crown is as it was, the virtual root gone; the root comes after it.
            ASSERT_EQ(r.firstRootFace, crown.GetFaceCount());
            ASSERT_EQ(r.firstRootVertex, crown.GetVertexCount());
            for (int f = 0; f < t->GetFaceCount(); ++f) {
                EXPECT_EQ(t->GetFaceStyle(f) == FACE_STYLE_ROOT, f >= r.firstRootFace);
                if (f < r.firstRootFace) {
                    ASSERT_EQ(t->GetFaceVtx(f), crown.GetFaceVtx(f));
                }
            }
            for (int v = 0; v < crown.GetVertexCount(); ++v) ASSERT_EQ(t->GetPos(v), crown.GetPos(v));
            EXPECT_EQ(t->GetToothBorder(), border);
            ASSERT_NE(t->GetBackupRoot(), nullptr);
            EXPECT_EQ(t->GetBackupRoot()->GetFaceCount(), t->GetFaceCount() - r.firstRootFace);

            // The root reaches its scaled length beyond the border's deepest point.
            const ZtVector z = t->GetFrame().DirZ();
            double deepest = -1e300, reach = -1e300;
            for (int v : border) deepest = std::max(deepest, Along(*t, t->GetPos(v), z));
            for (int v = r.firstRootVertex; v < t->GetVertexCount(); ++v) reach = std::max(reach, Along(*t, t->GetPos(v), z));
            const double length = RootOf(t->GetFDI())->rootLength * r.lengthScale;
            EXPECT_NEAR(reach, deepest + 1.0 + length, 0.5);
            EXPECT_GT(length, 6.0);
        }
    }
}

TEST(StdRootMerge, ThePalatalRootOfUpperMolarsLiesLingualOnBothSides)
{
    Teeth teeth(true);
    for (int fdi : {16, 26, 17, 27}) {
        SCOPED_TRACE(fdi);
        ZtTooth* t = teeth.model.GetTooth(fdi);
        ASSERT_NE(t, nullptr);
        ZtStdRootMergeCommand merge(t, RootOf(fdi));
        ASSERT_TRUE(merge.Execute()) << merge.GetResult().log;
        // The deepest apex is the palatal root's (the longest): towards the arch's middle.
        const ZtVector z = t->GetFrame().DirZ();
        int apex = merge.GetResult().firstRootVertex;
        for (int v = apex; v < t->GetVertexCount(); ++v)
            if (Along(*t, t->GetPos(v), z) > Along(*t, t->GetPos(apex), z)) apex = v;
        const ZtVector buccal = ZtBuccalDirection(t->GetFrame(), fdi);
        const ZtPoint archMiddle = teeth.model.GetJaw(true)->GetBaryCentre();
        EXPECT_GT((t->GetFrame().GetOrigin() - archMiddle) % buccal, 0) << "the buccal side faces out of the arch";
        double crown = 0;
        const std::vector<int>& border = t->GetToothBorder();
        for (int v : border) crown += Along(*t, t->GetPos(v), buccal) / double(border.size());
        EXPECT_LT(Along(*t, t->GetPos(apex), buccal), crown - 1.0);
    }
}

TEST(StdRootMerge, TheRootFollowsATurnedFrame)
{
    Teeth teeth(false);
    ZtTooth* t = teeth.model.GetTooth(33);
    ASSERT_NE(t, nullptr);
    const ZtMesh crown = *t;
    const ZtFrame frame = t->GetFrame();
    ZtFrame turned = frame;
    const double angle = 20.0 * M_PI / 180;
    turned.Transform(ZtMatrix::s_GetRotationMatrix(frame.GetOrigin(), frame.DirX(), angle));
    t->SetFrame(turned);
    ZtStdRootMergeCommand merge(t, RootOf(33));
    ASSERT_TRUE(merge.Execute()) << merge.GetResult().log;
    EXPECT_EQ(ZtMeshCheck(*t).intersections, 0);
    // The apex lies along the turned axis, about 20 degrees off the first one.
    int apex = merge.GetResult().firstRootVertex;
    for (int v = apex; v < t->GetVertexCount(); ++v)
        if (Along(*t, t->GetPos(v), turned.DirZ()) > Along(*t, t->GetPos(apex), turned.DirZ())) apex = v;
    ZtVector toApex = t->GetPos(apex) - frame.GetOrigin();
    toApex = toApex - frame.DirX() * (toApex % frame.DirX());
    ASSERT_TRUE(toApex.Normalize());
    const double off = std::acos(std::clamp(toApex % frame.DirZ(), -1.0, 1.0)) * 180 / M_PI;
    EXPECT_GT(off, 10.0);
    EXPECT_LT(off, 30.0);
}

TEST(StdRootMerge, AFailureLeavesTheToothAsItWas)
{
    Teeth teeth(true);
    ZtTooth* t = teeth.model.GetTooth(11);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(ZtVirtualRootCommand(t, {}, 8.0, 0.5).Execute());
    const ZtMesh rooted = *t;
    const auto unchanged = [&] {
        EXPECT_EQ(t->GetTriangles(), rooted.GetTriangles());
        EXPECT_EQ(t->GetFaceStyles(), rooted.GetFaceStyles());
        EXPECT_EQ(t->GetPositions(), rooted.GetPositions());
        EXPECT_EQ(t->GetBackupRoot(), nullptr);
    };
    // No standard roots read.
    ZtStdRootMgr::ResetInstance();
    ZtStdRootMergeCommand none(t);
    EXPECT_FALSE(none.Execute());
    EXPECT_NE(none.GetResult().log.find("no standard roots were read"), std::string::npos) << none.GetResult().log;
    unchanged();
    // No root for the tooth's number.
    ZtStdRootMergeCommand missing(t, nullptr);
    EXPECT_FALSE(missing.Execute());
    unchanged();
    // A tooth without a frame.
    const ZtFrame frame = t->GetFrame();
    t->GetFrame().Invalidate();
    ZtStdRootMergeCommand frameless(t, RootOf(11));
    EXPECT_FALSE(frameless.Execute());
    EXPECT_EQ(frameless.GetResult().status, ZtOpStatus::InvalidInput);
    unchanged();
    t->SetFrame(frame);
    // A damaged root.
    ZtStdRoot holed = *RootOf(11);
    holed.mesh.RemoveFace(holed.mesh.GetFaceCount() - 1, false);
    ZtStdRootMergeCommand damaged(t, std::make_shared<const ZtStdRoot>(holed));
    EXPECT_FALSE(damaged.Execute());
    unchanged();
}


// A ragged cut on a wall that runs along the axis: seen along the frame's Z
// the border runs back over itself and a skirt straight down would cut the
// crown, which the merge used to refuse. The join is built along a direction
// tilted off the axis and the tooth comes out closed and clean, the crown as
// it was but for its border band, moved a fraction of a millimetre at most.
TEST(StdRootMerge, ARaggedBorderOnAWallAlongTheAxisIsJoinedAlongATiltedDirection)
{
    struct Case
    {
        const char* name;
        std::vector<ztgeom::ZtPoint2> wave;
    };
    const std::vector<Case> cases = {
        {"curl", {{0.8, 0}, {1.8, 1.0}, {1.5, 1.5}, {1.6, 1.8}, {3.1, 1.6}, {3.6, 0}}},
        {"hook", {{0.6, 0}, {1.2, 0.6}, {0.9, 0.9}, {1.0, 1.1}, {2.4, 1.2}, {2.9, 0.4}, {3.4, 0}}},
    };
    const ZtFrame frame(ZtPoint(0, 0, 0), ZtVector(1, 0, 0), ZtVector(0, 1, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZtMesh tooth = CrownWithRaggedWall(c.wave);
        const ZtMeshCheckResult before = ZtMeshCheck(tooth);
        ASSERT_EQ(before.intersections, 0) << "the fixture is a clean crown";
        ASSERT_EQ(before.nonManifoldEdges, 0);
        ASSERT_EQ(before.holes, 1);
        ASSERT_EQ(before.invertedNormals, 0);
        const std::vector<int> loop = ZtOrientedBorderLoop(tooth, {});
        ASSERT_TRUE(CrossesItselfAlongZ(tooth, loop)) << "seen along the axis the border runs over itself";
        const ZtMesh crown = tooth;

        ZtStdRootMergeOptions o;
        o.frame = frame;
        o.buccal = ZtVector(0, -1, 0);
        const ZtStdRootMergeResult r = ZtMergeStdRoot(tooth, *RootOf(11), o);
        ASSERT_TRUE(r.IsOk()) << r.log;
        EXPECT_GT(r.tilt, 0.0) << r.log;
        EXPECT_LE(r.tilt, 25.0);
        const ZtMeshCheckResult check = ZtMeshCheck(tooth);
        EXPECT_EQ(check.intersections, 0);
        EXPECT_EQ(check.overlaps, 0);
        EXPECT_EQ(check.nonManifoldEdges, 0);
        EXPECT_EQ(check.holes, 0) << "crown and root closed";
        EXPECT_EQ(check.invertedNormals, 0);
        EXPECT_TRUE(fixtures::IsOrientedManifold(tooth));
        for (int f = 0; f < crown.GetFaceCount(); ++f) ASSERT_EQ(tooth.GetFaceVtx(f), crown.GetFaceVtx(f));
        for (int v = 0; v < crown.GetVertexCount(); ++v) {
            EXPECT_LE(tooth.GetPos(v).DistanceToPoint(crown.GetPos(v)), 0.3 + 1e-9) << v;
            EXPECT_EQ(tooth.GetPos(v) != crown.GetPos(v), r.moved.count(v) == 1) << v;
        }
        // The root still points along the frame's Z, beyond the crown.
        double apex = -1e300;
        for (int v = r.firstRootVertex; v < tooth.GetVertexCount(); ++v) apex = std::max(apex, tooth.GetPos(v).z);
        EXPECT_GT(apex, 8.0);
    }
}
