#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "JawGen.h"
#include "TempDir.h"
#include "ZtStl.h"

namespace {

std::set<int> ExpectedFdi(bool upper)
{
    std::set<int> s;
    for (int i = 1; i <= 7; ++i) {
        s.insert((upper ? 10 : 40) + i);
        s.insert((upper ? 20 : 30) + i);
    }
    return s;
}

std::vector<int> FacesWithLabel(const std::vector<int>& labels, int label)
{
    std::vector<int> f;
    for (size_t i = 0; i < labels.size(); ++i)
        if (labels[i] == label) f.push_back(int(i));
    return f;
}

// Mean curvature sign at a vertex from the cotangent Laplacian: negative where
// the surface is concave (a crease), positive where it is convex.
double MeanCurvature(const ZtMesh& m, int v)
{
    ZtVector lap;
    double area = 0;
    for (int f : m.GetVertexFaceIds(v)) {
        const auto& t = m.GetFaceVtx(f);
        const int k = t[0] == v ? 0 : (t[1] == v ? 1 : 2);
        const int a = t[size_t((k + 1) % 3)], b = t[size_t((k + 2) % 3)];
        const ZtPoint &p = m.GetPos(v), &pa = m.GetPos(a), &pb = m.GetPos(b);
        auto cot = [](const ZtVector& x, const ZtVector& y) { return (x % y) / (x * y).Magnitude(); };
        lap += (pa - p) * cot(p - pb, pa - pb) + (pb - p) * cot(p - pa, pb - pa);
        area += ((pa - p) * (pb - p)).Magnitude() / 6;
    }
    // The Laplacian of the position is -2 H n.
    return -(lap % m.GetVertexNormal(v)) / (4 * area);
}

}  // namespace

TEST(JawGen, LabelsCoverEveryFaceAndEachCrownIsOnePatch)
{
    for (bool upper : {true, false}) {
        jawgen::Options opt;
        opt.triangles = 8000;
        const jawgen::Jaw jaw = jawgen::Generate(upper, opt);
        const ZtMesh& m = jaw.mesh;
        ASSERT_EQ(jaw.labels.size(), size_t(m.GetFaceCount()));
        std::set<int> crowns(jaw.labels.begin(), jaw.labels.end());
        ASSERT_TRUE(crowns.count(0));
        crowns.erase(0);
        EXPECT_EQ(crowns, ExpectedFdi(upper));
        std::vector<std::vector<int>> groups;
        for (int fdi : ExpectedFdi(upper)) {
            m.GroupByFace(FacesWithLabel(jaw.labels, fdi), groups);
            EXPECT_EQ(groups.size(), 1u) << "crown " << fdi;
        }
        m.GroupByFace(FacesWithLabel(jaw.labels, 0), groups);
        EXPECT_EQ(groups.size(), 1u) << "gum";

        // Tooth records in arch order, from the patient's right.
        ASSERT_EQ(jaw.teeth.size(), 14u);
        EXPECT_EQ(jaw.teeth.front().fdi, upper ? 17 : 47);
        EXPECT_EQ(jaw.teeth[6].fdi, upper ? 11 : 41);
        EXPECT_EQ(jaw.teeth[7].fdi, upper ? 21 : 31);
        for (const auto& t : jaw.teeth) {
            EXPECT_LT(t.tip.x * (t.fdi / 10 == 1 || t.fdi / 10 == 4 ? 1 : -1), 0) << t.fdi;  // right is -x
            EXPECT_GT(t.axis.z * (upper ? -1 : 1), 0.9) << t.fdi;  // crowns point to the other jaw
        }
    }
}

TEST(JawGen, IsOpenLikeAScanWithCreasesAtTheMarginsAndContacts)
{
    jawgen::Options opt;
    opt.triangles = 30000;
    const jawgen::Jaw jaw = jawgen::Generate(false, opt);
    const ZtMesh& m = jaw.mesh;
    EXPECT_EQ(m.GetNonManifoldEdgeCount(), 0);
    std::vector<std::vector<int>> holes;
    m.FindHoles(holes);
    EXPECT_EQ(holes.size(), 1u);  // one border: the bottom and both ends
    const ZtBBox& box = m.GetBBox();
    for (int v : holes[0]) {
        // On the border: the base at the bottom, or one of the two arch ends.
        const bool base = m.GetPos(v).z < box.GetMin().z + 1e-4;
        const bool end = m.GetPos(v).y > box.GetMax().y - 12;
        EXPECT_TRUE(base || end) << "vertex " << v;
    }

    // Margin vertices (between crown and gum faces) lie in a concave crease;
    // crown tips are convex. Contacts: neighbouring crowns share edges.
    int margin = 0, concave = 0;
    std::set<std::pair<int, int>> contacts;
    for (const ZtEdge e : m.GetEdges()) {
        int f0, f1;
        e.Get2FaceId(f0, f1);
        if (f1 < 0) continue;
        const int a = jaw.labels[size_t(f0)], b = jaw.labels[size_t(f1)];
        if (a == b) continue;
        if (a && b) contacts.insert({std::min(a, b), std::max(a, b)});
        if (!a || !b) {
            for (int v : e.Get2VtxId()) {
                if (m.IsBoundaryVertex(v)) continue;
                ++margin;
                concave += MeanCurvature(m, v) < 0;
            }
        }
    }
    ASSERT_GT(margin, 100);
    EXPECT_GT(concave, margin * 9 / 10) << concave << " of " << margin;
    for (const auto& t : jaw.teeth) {
        // Premolars and molars have a fissure in the middle; the others a top.
        if (t.type != jawgen::ToothType::Incisor && t.type != jawgen::ToothType::Canine) continue;
        int nearest = 0;
        double best = 1e9;
        for (int v = 0; v < m.GetVertexCount(); ++v)
            if (m.GetPos(v).DistanceToPoint(t.tip) < best) {
                best = m.GetPos(v).DistanceToPoint(t.tip);
                nearest = v;
            }
        EXPECT_LT(best, 0.5);
        EXPECT_GT(MeanCurvature(m, nearest), 0) << "tip of " << t.fdi;
    }
    EXPECT_TRUE(contacts.count({31, 41}));
    for (int q : {30, 40})
        for (int i = 1; i < 7; ++i) EXPECT_TRUE(contacts.count({q + i, q + i + 1})) << q + i;
    EXPECT_EQ(contacts.size(), 13u);
}

TEST(JawGen, TheLastMolarsStandOnTheGumBehindThemWithACrease)
{
    // No papilla rises behind the last crown: its distal margin lies at the
    // height of the margin in the crown's middle, in a concave crease all
    // the way across, as its buccal and lingual margins do.
    for (bool upper : {true, false}) {
        jawgen::Options opt;
        opt.triangles = 30000;
        const jawgen::Jaw jaw = jawgen::Generate(upper, opt);
        const ZtMesh& m = jaw.mesh;
        for (size_t k : {size_t(0), jaw.teeth.size() - 1}) {
            const jawgen::ToothInfo& t = jaw.teeth[k];
            // The crown's far end: its vertices within 0.6 mm of the farthest
            // one along the arch, away from its neighbour.
            const ZtVector away = (t.cervical - jaw.teeth[k == 0 ? 1 : k - 1].cervical).Normalized();
            double back = -1e9;
            for (int f : FacesWithLabel(jaw.labels, t.fdi))
                for (int v : m.GetFaceVtx(f)) back = std::max(back, m.GetPos(v).ToVector() % away);
            int distal = 0, concave = 0;
            for (const ZtEdge e : m.GetEdges()) {
                int f0, f1;
                e.Get2FaceId(f0, f1);
                if (f1 < 0) continue;
                const int a = jaw.labels[size_t(f0)], b = jaw.labels[size_t(f1)];
                if (std::min(a, b) != 0 || std::max(a, b) != t.fdi) continue;
                for (int v : e.Get2VtxId()) {
                    const ZtPoint& p = m.GetPos(v);
                    if (p.ToVector() % away < back - 0.6) continue;
                    ++distal;
                    concave += MeanCurvature(m, v) < 0;
                    // Height above the margin in the crown's middle, towards the tip.
                    EXPECT_LT((p - t.cervical) % t.axis, 0.5) << t.fdi << " vertex " << v;
                }
            }
            EXPECT_GT(distal, 10) << t.fdi;
            EXPECT_GT(concave, distal * 9 / 10) << t.fdi << ": " << concave << " of " << distal;
        }
    }
}

TEST(JawGen, SameSeedSameJawAndResolutionFollowsTheRequest)
{
    jawgen::Options opt;
    opt.triangles = 5000;
    opt.seed = 7;
    opt.noise = 0.02;
    const jawgen::Jaw a = jawgen::Generate(true, opt);
    const jawgen::Jaw b = jawgen::Generate(true, opt);
    EXPECT_EQ(a.mesh.GetPositions(), b.mesh.GetPositions());
    EXPECT_EQ(a.mesh.GetTriangles(), b.mesh.GetTriangles());
    EXPECT_EQ(a.labels, b.labels);

    opt.seed = 8;
    const jawgen::Jaw c = jawgen::Generate(true, opt);
    EXPECT_NE(a.mesh.GetPositions(), c.mesh.GetPositions());
    opt.seed = 7;
    opt.noise = 0;
    const jawgen::Jaw smooth = jawgen::Generate(true, opt);
    EXPECT_EQ(smooth.mesh.GetTriangles(), a.mesh.GetTriangles());
    EXPECT_EQ(smooth.labels, a.labels);
    EXPECT_NE(smooth.mesh.GetPositions(), a.mesh.GetPositions());

    for (int triangles : {3000, 20000, 60000}) {
        opt.triangles = triangles;
        const int n = jawgen::Generate(false, opt).mesh.GetFaceCount();
        EXPECT_GT(n, triangles * 8 / 10) << triangles;
        EXPECT_LT(n, triangles * 12 / 10) << triangles;
    }
}

TEST(JawGen, WrittenJawReadsBackAsTheSameMeshAndLabels)
{
    TempDir dir;
    jawgen::Options opt;
    opt.triangles = 4000;
    opt.noise = 0.05;
    const jawgen::Jaw jaw = jawgen::Generate(true, opt);
    std::string error;
    ASSERT_TRUE(jawgen::WriteJaw(jaw, dir.Path(), &error)) << error;
    ZtMesh back;
    const ZtStlReadResult r = ztstl::Read(dir / "u.stl", back);
    ASSERT_TRUE(r.Ok()) << r.message;
    EXPECT_EQ(back.GetPositions(), jaw.mesh.GetPositions());
    EXPECT_EQ(back.GetTriangles(), jaw.mesh.GetTriangles());
    std::vector<int> labels;
    ASSERT_TRUE(jawgen::ReadLabels(dir / "u.fdi", labels, &error)) << error;
    EXPECT_EQ(labels, jaw.labels);
}

TEST(JawGen, CommandLineWritesBothJaws)
{
    TempDir dir;
    const std::string cmd = std::string(VARNELLO_JAWGEN) + " --triangles 3000 --seed 3 --out '" + dir.Path().string() +
                            "' > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (const char* stem : {"u", "l"}) {
        ZtMesh m;
        ASSERT_TRUE(ztstl::Read(dir / (std::string(stem) + ".stl"), m).Ok()) << stem;
        std::vector<int> labels;
        ASSERT_TRUE(jawgen::ReadLabels(dir / (std::string(stem) + ".fdi"), labels));
        EXPECT_EQ(labels.size(), size_t(m.GetFaceCount()));
    }
    const std::string bad = std::string(VARNELLO_JAWGEN) + " --triangles lots > /dev/null 2>&1";
    EXPECT_NE(std::system(bad.c_str()), 0);
}

// The pair in occlusion: the lower jaw (set back and with shorter canines and
// premolars) raised straight up onto the upper one, its crowns touching the
// upper crowns over their occlusal surfaces and nowhere passing into them;
// the upper jaw as it always is.
TEST(JawGen, OccludedLowerJawTouchesTheUpperOneWithoutPassingIntoIt)
{
    jawgen::Options open;
    open.triangles = 20000;
    jawgen::Options closed = open;
    closed.occlusion = true;
    const jawgen::Jaw upper = jawgen::Generate(true, closed);
    EXPECT_EQ(upper.mesh.GetPositions(), jawgen::Generate(true, open).mesh.GetPositions());
    const jawgen::Jaw before = jawgen::Generate(false, open);
    const jawgen::Jaw lower = jawgen::Generate(false, closed);
    ASSERT_EQ(lower.mesh.GetTriangles(), before.mesh.GetTriangles());
    EXPECT_EQ(lower.labels, before.labels);

    // The lowest point of the upper jaw above a lower vertex; false when
    // there is none.
    auto upperAbove = [&](const ZtPoint& p, double& z) {
        std::vector<ZtPoint> hits;
        std::vector<int> faces;
        if (!upper.mesh.IntersectMeshWithLine(ZtLine(p - ZtVector(0, 0, 1), ZtVector(0, 0, 1)), hits, faces)) return false;
        z = 1e300;
        for (const ZtPoint& h : hits)
            if (h.z > p.z - 0.5) z = std::min(z, h.z);
        return true;
    };
    std::map<int, int> touching;  // per lower crown: vertices on the upper surface
    std::vector<int> crownOf(size_t(lower.mesh.GetVertexCount()), 0);
    for (int f = 0; f < lower.mesh.GetFaceCount(); ++f)
        for (int v : lower.mesh.GetFaceVtx(f)) crownOf[size_t(v)] = std::max(crownOf[size_t(v)], lower.labels[size_t(f)]);
    ZtVector shift(-1, -1, -1);
    for (int v = 0; v < lower.mesh.GetVertexCount(); ++v) {
        const ZtPoint &p = lower.mesh.GetPos(v), &q = before.mesh.GetPos(v);
        if (crownOf[size_t(v)] == 0) {
            // The gum moved back and up as one piece.
            if (shift.x < 0) shift = p - q;
            EXPECT_LT((p - q - shift).Magnitude(), 1e-4) << v;
        }
        double z = 0;
        if (!upperAbove(p, z)) continue;
        EXPECT_LE(p.z, z + 1e-5) << "lower vertex " << v << " inside the upper jaw";
        if (crownOf[size_t(v)] != 0 && z - p.z < 0.05) ++touching[crownOf[size_t(v)]];
    }
    EXPECT_NEAR(shift.x, 0, 1e-5);
    EXPECT_GT(shift.y, 2.0) << "set back";
    EXPECT_GT(shift.z, 2.0) << "raised past the open pair's gap";
    // Premolars and first molars touch, and a canine; the incisors stand
    // behind the upper ones and the second molars behind the upper arch's end.
    for (int fdi : {34, 35, 36, 44, 45, 46}) EXPECT_GE(touching[fdi], 3) << fdi;
    EXPECT_GE(touching[33] + touching[43], 3);
    for (int fdi : {31, 41}) EXPECT_EQ(touching[fdi], 0) << fdi;
}
