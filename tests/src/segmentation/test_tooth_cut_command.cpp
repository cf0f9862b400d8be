// The crown-outline command on whole teeth: the tooth region, the outline of
// generated crowns, the reference page's queries, the concave corners of a
// section and the chart tables.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "LabelledMeshes.h"
#include "OpContract.h"
#include "SegmentationFixtures.h"
#include "ToothChartTables.h"
#include "ToothSideGeometry.h"
#include "ZtKDTree.h"
#include "ZtNurbsCurve.h"
#include "ZtSection.h"
#include "ZtStl.h"
#include "ZtToothCutCommandV2.h"
#include "ZtToothRef.h"
#include "internal/CrownOutlineSteps.h"

namespace {

// A sloped grid as a jaw: z = 0.1 x, cells of 1 mm.
std::unique_ptr<ZtJaw> SlopedJaw(int n)
{
    auto grid = segfixtures::NewGrid(n);
    for (int v = 0; v < grid->GetVertexCount(); ++v) {
        ZtPoint p = grid->GetPos(v);
        p.z = 0.1 * p.x;
        grid->SetVertex(v, p);
    }
    grid->CalculateFaceNormal();
    auto jaw = std::make_unique<ZtJaw>();
    jaw->CopyGeometry(*grid);
    return jaw;
}

std::shared_ptr<ZtBSplineCurve> Circle(const ZtPoint& c, double r)
{
    std::vector<ZtPoint> pts;
    for (int k = 0; k < 12; ++k) pts.emplace_back(c.x + r * std::cos(k * M_PI / 6), c.y + r * std::sin(k * M_PI / 6), c.z);
    return std::shared_ptr<ZtBSplineCurve>(ZtBSplineCurve::CreateInterpolateCurve(pts, true).release());
}

std::set<int> LabelVertices(const ZtMesh& m, const std::vector<int>& labels, int fdi)
{
    const std::vector<int> v = toothcut::LabelVertices(m, labels, fdi);
    return {v.begin(), v.end()};
}

// A command on a generated tooth, executed.
struct ToothRun
{
    std::unique_ptr<ZtToothRef> ref;
    std::unique_ptr<ZtToothCutCommandV2> command;
    ztgeom::ZtToothCutInfo frame;
};

ToothRun RunTooth(const toothcut::LabelledJaw& jaw, int fdi, const toothcut::Options& options = {})
{
    ToothRun run;
    run.ref = toothcut::PlaceReference(jaw, fdi, options);
    if (!run.ref || !ztseg::GetToothCutInfoByToothSide(*run.ref, run.frame)) return run;
    run.command = std::make_unique<ZtToothCutCommandV2>(jaw.jaw.get(), run.frame.centre, run.frame.axis,
                                                        run.frame.size, run.ref.get(), true);
    run.command->Execute();
    return run;
}

}  // namespace

TEST(ToothCutCommand, ClearingRadiusIsSmallForLowerIncisorsOnly)
{
    struct Case
    {
        int fdi;
        double radius;
    };
    for (const Case& c : {Case{31, 0.65}, Case{32, 0.65}, Case{41, 0.65}, Case{42, 0.65}, Case{71, 0.65},
                          Case{52, 2.6 / 4}, Case{11, 2.6}, Case{12, 2.6}, Case{21, 2.6}, Case{33, 2.6},
                          Case{43, 2.6}, Case{36, 2.6}}) {
        ZtToothRef ref(ZtFDI(c.fdi), nullptr);
        EXPECT_DOUBLE_EQ(ztseg::internal::ClearRadius(&ref), c.radius) << c.fdi;
    }
    EXPECT_DOUBLE_EQ(ztseg::internal::ClearRadius(nullptr), 2.6);
    // A vertex exactly at the radius keeps its value; nearer ones lose it.
    ZtToothRef ref(ZtFDI(41), nullptr);
    std::vector<double> values(49, -0.5);
    ztseg::internal::ClearCentralCurvature(*segfixtures::NewGrid(6, 0.65), ZtPoint(0, 0, 0),
                                           ztseg::internal::ClearRadius(&ref), values);
    EXPECT_EQ(values[size_t(segfixtures::GridId(6, 0, 0))], 0.0);
    EXPECT_EQ(values[size_t(segfixtures::GridId(6, 1, 0))], -0.5);
    EXPECT_EQ(values[size_t(segfixtures::GridId(6, 0, 1))], -0.5);
}

TEST(ToothCutCommand, NoSideCurveGivesNoRegion)
{
    auto jaw = SlopedJaw(12);
    ZtToothRef ref(ZtFDI(14), jaw.get());
    ref.GetToothSide()->AddRefVtx(jaw->GetVertex(segfixtures::GridId(12, 4, 6)), ZtVector(0, 0, -1));
    ref.GetToothSide()->AddRefVtx(jaw->GetVertex(segfixtures::GridId(12, 8, 6)), ZtVector(0, 0, -1));
    ZtToothCutCommandV2 command(jaw.get(), ZtPoint(6, 6, 3), ZtVector(0, 0, -1), 2, &ref, true);
    EXPECT_FALSE(command.Execute());
    EXPECT_TRUE(command.GetResult().IsEmpty());
    std::map<int, int> map{{1, 2}};
    EXPECT_EQ(command.GetRegion(map), nullptr);
    EXPECT_TRUE(map.empty());
    // Without a reference at all: the same.
    ZtToothCutCommandV2 bare(jaw.get(), ZtPoint(6, 6, 3), ZtVector(0, 0, -1), 2, nullptr, true);
    EXPECT_FALSE(bare.Execute());
}

TEST(ToothCutCommand, TinyRegionGivesAnEmptyOutline)
{
    auto jaw = SlopedJaw(12);
    ZtToothRef ref(ZtFDI(14), jaw.get());
    // Two vertices inside the outline: (5, 5) at t = 1.5 and (6, 5) at 1.4;
    // tmax 1.5 keeps only (6, 5), whose six faces have 7 vertices.
    ref.GetToothSide()->SetCurve(Circle(ZtPoint(5.5, 5, 0), 0.6));
    ZtToothCutCommandV2 command(jaw.get(), ZtPoint(5.5, 5, 2), ZtVector(0, 0, -2), 1, &ref, true);
    EXPECT_DOUBLE_EQ(command.GetAxisDirection().z, -1.0);
    ASSERT_TRUE(command.Execute());
    std::map<int, int> map;
    const ZtMesh* region = command.GetRegion(map);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->GetFaceCount(), 6);
    EXPECT_EQ(region->GetVertexCount(), 7);
    EXPECT_EQ(map.size(), 7u);
    EXPECT_TRUE(command.GetResult().IsEmpty());
    // A ratio of 0 keeps only vertices with negative t: none here.
    ZtToothCutCommandV2 shallow(jaw.get(), ZtPoint(5.5, 5, 2), ZtVector(0, 0, -1), 1, &ref, true);
    EXPECT_FALSE(shallow.SetCutToothDeep(0).Execute());
}

TEST(ToothCutCommand, GeneratedCrownOutlineIsClosedOnTheMargin)
{
    const auto& jaws = segfixtures::Jaws();
    const std::filesystem::path dump = std::filesystem::temp_directory_path() / "varnello-toothcut-dump";
    std::filesystem::remove_all(dump);
    std::filesystem::create_directories(dump);
    ZtToothCutCommandV2::SetDumpFolder(dump);
    ToothRun run = RunTooth(jaws.upper, 12);
    ZtToothCutCommandV2::SetDumpFolder({});
    ASSERT_TRUE(run.command);
    const ZtMesh& m = *jaws.upper.jaw;
    const std::vector<int>& border = run.command->GetResult().GetBorderVtx();
    ASSERT_GT(border.size(), 20u);
    EXPECT_TRUE(segfixtures::LoopIsConnected(m, border));
    EXPECT_EQ(run.command->GetResult().GetOwnerJaw(), jaws.upper.jaw.get());

    // The true margin: vertices shared by the crown's faces and the others.
    const std::set<int> crown = LabelVertices(m, jaws.upper.labels, 12);
    std::vector<ZtPoint> margin;
    double edges = 0;
    int edgeCount = 0;
    for (int e = 0; e < m.GetEdgeCount(); ++e) {
        const auto faces = m.GetEdge(e).GetFaceIds();
        int in = 0;
        for (int f : faces) in += jaws.upper.labels[size_t(f)] == 12;
        const auto ends = m.GetEdge(e).Get2VtxId();
        if (crown.count(ends[0]) || crown.count(ends[1])) {
            edges += m.GetPos(ends[0]).DistanceToPoint(m.GetPos(ends[1]));
            ++edgeCount;
        }
        if (in > 0 && in < int(faces.size())) {
            margin.push_back(m.GetPos(ends[0]));
            margin.push_back(m.GetPos(ends[1]));
        }
    }
    const double edgeLength = edges / edgeCount;
    const ZtKDTree tree(margin);
    for (int v : border) {
        ZtPoint q;
        int index;
        EXPECT_LE(tree.SearchNearest(m.GetPos(v), q, index), 1.5 * edgeLength) << "vertex " << v;
    }

    // The feature dump went to the folder, in its three blocks.
    std::ifstream in(dump / "FeatureExtraction_01.m");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("normMeanCurv_01_VertexSetD=[\n"), std::string::npos);
    EXPECT_NE(text.str().find("normMeanCurv_02_MakeClusters=[\n"), std::string::npos);
    EXPECT_NE(text.str().find("normMeanCurv_03_GetLargerCluster=[\n"), std::string::npos);
    std::filesystem::remove_all(dump);

    // Executing again rebuilds the same region and outline.
    std::map<int, int> first, second;
    run.command->GetRegion(first);
    const int faces = run.command->GetRegion()->GetFaceCount();
    ASSERT_TRUE(run.command->Execute());
    run.command->GetRegion(second);
    EXPECT_EQ(first, second);
    EXPECT_EQ(run.command->GetRegion()->GetFaceCount(), faces);
    EXPECT_EQ(run.command->GetResult().GetBorderVtx(), border);
}

TEST(ToothCutCommand, OneCallFromAReferenceToAClosedLine)
{
    const auto& jaws = segfixtures::Jaws();
    std::unique_ptr<ZtToothRef> ref = toothcut::PlaceReference(jaws.upper, 12);
    ASSERT_TRUE(ref);
    // Without its side curve the call makes it.
    ref->GetToothSide()->DeleteCurve();
    std::unique_ptr<ZtCutLine> line = ExtractToothCutLine(*ref, 0.96);
    ASSERT_TRUE(line);
    EXPECT_TRUE(ref->GetToothSide()->GetSideCurve());
    EXPECT_EQ(line->GetOwnerJaw(), jaws.upper.jaw.get());
    EXPECT_GT(line->Size(), 20);
    EXPECT_TRUE(segfixtures::LoopIsConnected(*jaws.upper.jaw, line->GetBorderVtx()));
    // No fixed tooth side, or no jaw: no line.
    ZtToothRef bare(ZtFDI(12), jaws.upper.jaw.get());
    EXPECT_FALSE(ExtractToothCutLine(bare, 0.96));
    ZtToothRef noJaw(*ref);
    noJaw.SetOwnJaw(nullptr);
    EXPECT_FALSE(ExtractToothCutLine(noJaw, 0.96));
}

// The scan's own edge against a small hole: a border run is long from 30 mm
// on. Asked for every border edge of the jaw, the runs are walked once in
// all, each edge at most once, however degenerate the border: edges of no
// length (a scan's border welded to one point) cost no more than others.
TEST(ToothCutCommand, EachBorderRunIsWalkedOnceAndMeasuredInMillimetres)
{
    const struct
    {
        const char* name;
        int cells;
        double cell;
        bool weld;       // every border vertex moved onto one point
        bool hole;       // the faces of the middle cell taken out
        bool outerLong;  // the grid's own border
    } rows[] = {
        {"a 40 mm square", 40, 1.0, false, false, true},
        {"a 5 mm square", 10, 0.5, false, false, false},
        {"a border welded to one point", 60, 1.0, true, false, false},
        {"a 40 mm square round a 1 mm hole", 40, 1.0, false, true, true},
    };
    for (const auto& r : rows) {
        auto grid = segfixtures::NewGrid(r.cells, r.cell);
        const std::vector<int> border = fixtures::GridBoundary(r.cells);
        if (r.weld)
            for (int v : border) grid->SetVertex(v, ZtPoint(0, 0, 0));
        if (r.hole) {
            const int mid = r.cells / 2;
            std::vector<int> keep;
            for (int f = 0; f < grid->GetFaceCount(); ++f) {
                ZtPoint c;
                for (int v : grid->GetFaceVtx(f)) c += grid->GetPos(v) / 3.0;
                if (!(c.x > mid && c.x < mid + 1 && c.y > mid && c.y < mid + 1)) keep.push_back(f);
            }
            std::map<int, int> map;
            grid = grid->CreateSubMesh(keep, map);
        }
        std::vector<char> runs(size_t(grid->GetEdgeCount()), ztseg::internal::kBorderRunUnknown);
        long walked = 0;
        int borderEdges = 0, longEdges = 0, shortEdges = 0;
        for (int e = 0; e < grid->GetEdgeCount(); ++e) {
            if (!grid->GetEdge(e).IsBoundary()) continue;
            ++borderEdges;
            const bool isLong = ztseg::internal::OnLongBorder(*grid, e, 30.0, runs, &walked);
            EXPECT_EQ(isLong, ztseg::internal::OnLongBorder(*grid, e, 30.0, runs, &walked)) << r.name << ": asked again";
            (isLong ? longEdges : shortEdges)++;
        }
        EXPECT_LE(walked, borderEdges) << r.name << ": no edge is walked twice";
        const int outer = 4 * r.cells, holeEdges = r.hole ? 4 : 0;
        EXPECT_EQ(borderEdges, outer + holeEdges) << r.name;
        EXPECT_EQ(longEdges, r.outerLong ? outer : 0) << r.name;
        EXPECT_EQ(shortEdges, (r.outerLong ? 0 : outer) + holeEdges) << r.name;
    }
}

// The crown-outline command asks whether to stop as it works (over the
// jaw's vertices and between its stages); stopped, it gives no line.
TEST(ToothCutCommand, AsksToStopAsItWorksAndGivesNoLineThen)
{
    const auto& jaws = segfixtures::Jaws();
    std::unique_ptr<ZtToothRef> ref = toothcut::PlaceReference(jaws.upper, 21);
    ASSERT_TRUE(ref);
    ztgeom::ZtToothCutInfo frame;
    ASSERT_TRUE(ztseg::GetToothCutInfoByToothSide(*ref, frame));
    const contract::StopProbe p = contract::ProbeStops([&](const ZtCancelCheck& cancelled) {
        const std::unique_ptr<ZtCutLine> line = ExtractToothCutLine(*ref, frame, 0.96, {}, cancelled);
        return line && !line->IsEmpty();
    });
    EXPECT_TRUE(p.completed);
    EXPECT_GE(p.asked, 5) << "asked as it works, not once";
    EXPECT_TRUE(p.stopped);
    EXPECT_LE(p.askedInAll, p.stopAt + 2) << "it stopped at the ask";
}

TEST(ToothCutQueries, WithoutFixedToothSideNothingIsFound)
{
    const auto& jaws = segfixtures::Jaws();
    ToothRun run = RunTooth(jaws.upper, 13);
    ASSERT_TRUE(run.command);
    ZtToothRef bare(ZtFDI(13), jaws.upper.jaw.get());
    ZtToothCutCommandV2 command(jaws.upper.jaw.get(), run.frame.centre, run.frame.axis, 1, &bare, true);
    command.Execute();
    std::vector<ZtVertex> keys, points;
    ZtVertex key;
    int keyId = -1;
    EXPECT_FALSE(command.FindSideKeyPoints(keys, key, keyId, 0.25));
    EXPECT_FALSE(command.FindSectionFeaturePoints(points, key, keyId));
    EXPECT_FALSE(command.FindTypeFeaturePoints(points, keyId, keys));
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(points.empty());
}

TEST(ToothCutQueries, EachToothTypeGetsItsPoints)
{
    const auto& jaws = segfixtures::Jaws();
    struct Case
    {
        const toothcut::LabelledJaw* jaw;
        int fdi;
        size_t typePoints;
    };
    for (const Case& c : {Case{&jaws.upper, 11, 1}, Case{&jaws.upper, 13, 2}, Case{&jaws.upper, 14, 2},
                          Case{&jaws.upper, 16, 4}, Case{&jaws.lower, 31, 1}, Case{&jaws.lower, 43, 2}}) {
        SCOPED_TRACE(c.fdi);
        // The side points on the contacts themselves, where the reference
        // page's sections through them meet the crown.
        toothcut::Options atContacts;
        atContacts.beyond = 0;
        ToothRun run = RunTooth(*c.jaw, c.fdi, atContacts);
        ASSERT_TRUE(run.command);
        const ZtMesh& m = *c.jaw->jaw;
        // Points on this tooth's crown or its margin ring.
        std::set<int> near = LabelVertices(m, c.jaw->labels, c.fdi);
        for (int v : std::set<int>(near)) {
            std::vector<int> nb;
            m.GetAdjacentVertices(v, nb);
            near.insert(nb.begin(), nb.end());
        }
        std::map<int, int> regionToJaw;
        run.command->GetRegion(regionToJaw);
        std::vector<ZtVertex> keys, section, type;
        ZtVertex key;
        int keyId = -1;
        ASSERT_TRUE(run.command->FindSideKeyPoints(keys, key, keyId, 0.25));
        ASSERT_EQ(keys.size(), 4u);
        EXPECT_EQ(regionToJaw.at(keyId), key.GetVtxId());
        for (const ZtVertex& k : keys) {
            ASSERT_TRUE(k.IsValid());
            EXPECT_EQ(k.GetMesh(), &m);
        }
        ASSERT_TRUE(run.command->FindSectionFeaturePoints(section, key, keyId));
        EXPECT_EQ(section.size(), 3u);
        if (c.fdi % 10 <= 3) {
            EXPECT_EQ(section[1], key);
        }
        ASSERT_TRUE(run.command->FindTypeFeaturePoints(type, keyId, keys));
        EXPECT_EQ(type.size(), c.typePoints);
        for (const ZtVertex& p : section) EXPECT_TRUE(near.count(p.GetVtxId())) << "section " << p.GetVtxId();
        // Premolars and molars take crown vertices; incisors and canines keys.
        if (c.fdi % 10 >= 4) {
            for (const ZtVertex& p : type) EXPECT_TRUE(near.count(p.GetVtxId())) << "type " << p.GetVtxId();
        }
        if (c.fdi % 10 == 1) {
            EXPECT_EQ(type[0], keys[2]);
        }
        if (c.fdi % 10 == 3) {
            EXPECT_EQ(type, (std::vector<ZtVertex>{keys[3], keys[2]}));
        }
    }
}

TEST(ToothCutQueries, TypePointsNeedFourKeys)
{
    const auto& jaws = segfixtures::Jaws();
    ToothRun run = RunTooth(jaws.upper, 13);
    ASSERT_TRUE(run.command);
    std::vector<ZtVertex> points;
    // After a failed key search the list may be short: no read past its end.
    EXPECT_FALSE(run.command->FindTypeFeaturePoints(points, 0, {}));
    EXPECT_FALSE(run.command->FindTypeFeaturePoints(points, 0, {ZtVertex(), ZtVertex(), ZtVertex()}));
    EXPECT_TRUE(points.empty());
}

TEST(ZtSectionConcave, CornersAndSuppression)
{
    const ZtPlane plane(ZtPoint(), ZtVector(0, 0, 1));
    std::vector<int> idx;
    std::vector<double> scores;
    ZtSection(plane, std::vector<ZtPoint>{}).FindConcavePoint(idx, scores);
    ZtSection(plane, std::vector<ZtPoint>{ZtPoint(0, 0, 0)}).FindConcavePoint(idx, scores);
    EXPECT_TRUE(idx.empty());
    // Along +x, then a left turn to +y at index 5: (b x a) . N < 0 there.
    std::vector<ZtPoint> left;
    for (int i = 0; i <= 5; ++i) left.emplace_back(i, 0, 0);
    for (int j = 1; j <= 5; ++j) left.emplace_back(5, j, 0);
    ZtSection(plane, left).FindConcavePoint(idx, scores);
    ASSERT_EQ(idx, std::vector<int>{5});
    EXPECT_NEAR(scores[0], 0.0, 1e-12);  // a right angle
    // The mirror image (a right turn) is convex: nothing.
    std::vector<ZtPoint> right;
    for (const ZtPoint& p : left) right.emplace_back(p.x, -p.y, 0);
    idx.clear();
    scores.clear();
    ZtSection(plane, right).FindConcavePoint(idx, scores);
    EXPECT_TRUE(idx.empty());
    // Appends; a sharper corner 3 positions away suppresses a blunter one.
    std::vector<ZtPoint> two{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0.5, 0}, {5, 1, 0}, {6, 1.5, 0},
                             {6, 2.5, 0}, {6, 3.5, 0}, {6, 4.5, 0}};
    idx.assign(1, 99);
    scores.assign(1, 9);
    ZtSection(plane, two).FindConcavePoint(idx, scores);
    ASSERT_EQ(idx.size(), 2u);
    EXPECT_EQ(idx[0], 99);
    EXPECT_EQ(idx[1], 6);
}

TEST(ToothChartTables, PositionsSlotsAndColours)
{
    struct Case
    {
        int position, tooth, next;
    };
    for (const Case& c : {Case{0, 18, 17}, Case{7, 11, 21}, Case{8, 21, 22}, Case{15, 28, 28}, Case{16, 48, 47},
                          Case{23, 41, 31}, Case{24, 31, 32}, Case{31, 38, 38}}) {
        EXPECT_EQ(ChartPositionToTooth(c.position), c.tooth);
        EXPECT_EQ(ArchNeighbours[size_t(c.position)].GetNeighbour(), c.next);
        EXPECT_EQ(ArchNeighbours[size_t(c.position)].GetFDIType(), 1);
        EXPECT_EQ(ToothToChartPosition(c.tooth), c.position);
    }
    EXPECT_EQ(ChartPositionToTooth(32), -1);
    EXPECT_EQ(ToothToChartPosition(19), -1);
    EXPECT_EQ(ToothChartSlot(3, true), 3);
    EXPECT_EQ(ToothChartSlot(12, true), 3);
    EXPECT_EQ(ToothChartSlot(3, false), 11);
    EXPECT_EQ(ToothChartSlot(12, false), 11);
    EXPECT_EQ(ToothChartSlot(16, true), -1);
    std::array<ZtChartOffset, 3> corners;
    ASSERT_TRUE(ToothChartMarker(2, true, 100, 50, corners));  // slot 2, x negated
    EXPECT_EQ(corners[0].x, 109);
    EXPECT_EQ(corners[0].y, 53);
    EXPECT_EQ(corners[2].x, 112);
    ASSERT_TRUE(ToothChartMarker(8, false, 100, 50, corners));  // slot 15, x as it is
    EXPECT_EQ(corners[1].x, 108);
    EXPECT_EQ(corners[1].y, 79);
    EXPECT_EQ(CutRefColorPink, ZtColor(255, 120, 255, 100));
    EXPECT_EQ(RefColorBlue, ZtColor(0, 0, 255, 100));
    EXPECT_EQ(RefColorGrey, CutRefColorGrey);
}

// The accuracy tool reads a scan with triangles without surface: the reader
// skips them, their labels go with them, and every face keeps its own.
TEST(ToothCutAccuracy, ZeroAreaTrianglesKeepTheLabelsAligned)
{
    const auto& jaws = segfixtures::Jaws();
    const ZtMesh& mesh = *jaws.upper.jaw;
    std::string bytes = ztstl::ToBinary(mesh);
    std::vector<int> labels = jaws.upper.labels;
    // Degenerate triangles (all corners at one point) before face 0, in the
    // middle and at the end, each with a label of its own.
    const std::vector<int> at = {0, mesh.GetFaceCount() / 2, mesh.GetFaceCount()};
    for (auto it = at.rbegin(); it != at.rend(); ++it) {
        std::string tri(50, '\0');
        const float corner[3] = {1.f, 2.f, 3.f};
        for (int k = 0; k < 3; ++k) std::memcpy(&tri[size_t(12 + 12 * k)], corner, sizeof corner);
        bytes.insert(84 + size_t(*it) * 50, tri);
        labels.insert(labels.begin() + *it, 77);
    }
    const std::uint32_t count = std::uint32_t(mesh.GetFaceCount()) + std::uint32_t(at.size());
    std::memcpy(&bytes[80], &count, 4);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "varnello-zero-area";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "scan.stl", std::ios::binary) << bytes;
    ASSERT_TRUE(jawgen::WriteLabels(dir / "scan.fdi", labels));

    toothcut::LabelledJaw read;
    std::string error;
    ASSERT_TRUE(toothcut::LoadLabelledJaw((dir / "scan.stl").string(), (dir / "scan.fdi").string(), read, error))
        << error;
    EXPECT_EQ(read.jaw->GetFaceCount(), mesh.GetFaceCount());
    EXPECT_EQ(read.labels, jaws.upper.labels);
    std::filesystem::remove_all(dir);
}

// The same surface split finer gives the same outline: every triangle of a
// generated jaw split into four at its edge midpoints keeps each tooth's
// Dice within a small margin of the unsplit jaw's.
TEST(ToothCutCommand, SplittingEveryTriangleInFourKeepsTheOutline)
{
    const auto& jaws = segfixtures::Jaws();
    ZtMesh fine;
    std::vector<int> fineLabels;
    toothcut::SplitInFour(*jaws.upper.jaw, jaws.upper.labels, fine, fineLabels);
    // Through a file, as a technician's scan comes.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "varnello-split-in-four";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(ztstl::WriteBinary(dir / "scan.stl", fine));
    ASSERT_TRUE(jawgen::WriteLabels(dir / "scan.fdi", fineLabels));
    toothcut::LabelledJaw split;
    std::string error;
    ASSERT_TRUE(toothcut::LoadLabelledJaw((dir / "scan.stl").string(), (dir / "scan.fdi").string(), split, error));
    std::filesystem::remove_all(dir);
    for (int fdi : {11, 13, 16}) {
        const toothcut::ToothScore coarse = toothcut::MeasureTooth(jaws.upper, fdi);
        const toothcut::ToothScore finer = toothcut::MeasureTooth(split, fdi);
        EXPECT_GT(coarse.dice, 0.9) << fdi;
        EXPECT_NEAR(finer.dice, coarse.dice, 0.02) << fdi;
    }
}

// A simplified labelled jaw keeps each face's label through the
// simplification's face map: the labels agree with those of the input faces
// nearest the simplified faces (they differ only along the teeth's borders),
// and every tooth keeps faces of its own.
TEST(LabelledMeshes, SimplifyingKeepsEachFacesLabel)
{
    const auto& jaws = segfixtures::Jaws();
    const ZtMesh& jaw = *jaws.upper.jaw;
    ZtMesh small;
    std::vector<int> labels;
    ASSERT_TRUE(toothcut::SimplifyLabelled(jaw, jaws.upper.labels, jaw.GetFaceCount() / 4, small, labels));
    ASSERT_EQ(int(labels.size()), small.GetFaceCount());
    EXPECT_LT(small.GetFaceCount(), jaw.GetFaceCount() / 3);
    std::vector<ZtPoint> centres;
    for (int f = 0; f < small.GetFaceCount(); ++f) {
        const ZtTriangle& t = small.GetFaceVtx(f);
        centres.push_back(ZtPoint((small.GetPos(t[0]).ToVector() + small.GetPos(t[1]).ToVector() +
                                   small.GetPos(t[2]).ToVector()) /
                                  3.0));
    }
    const std::vector<int> nearest = toothcut::NearestFaceLabels(jaw, jaws.upper.labels, centres);
    int agree = 0;
    for (size_t f = 0; f < labels.size(); ++f) agree += labels[f] == nearest[f];
    EXPECT_GE(agree, int(labels.size()) * 97 / 100);
    for (int fdi : jaws.upper.teeth)
        EXPECT_GT(std::count(labels.begin(), labels.end(), fdi), 20) << fdi;
}

// A jaw's surface faces away from its roots, upper or lower, generated or
// scanned: a view from either side of a tooth turns rootward.
TEST(ToothSideGeometry, ViewDirectionsTurnRootwardOnEitherJaw)
{
    std::vector<const toothcut::LabelledJaw*> jaws{&segfixtures::Jaws().upper, &segfixtures::Jaws().lower};
    toothcut::LabelledJaw real;
    const std::filesystem::path dir = std::filesystem::path(VARNELLO_SHARED_DATA) / "real";
    std::string error;
    if (std::filesystem::exists(dir / "upper_arch_a.stl")) {
        ASSERT_TRUE(toothcut::LoadLabelledJaw((dir / "upper_arch_a.stl").string(), (dir / "upper_arch_a.fdi").string(),
                                              real, error))
            << error;
        jaws.push_back(&real);
    }
    for (const toothcut::LabelledJaw* jaw : jaws) {
        const ZtMesh& m = *jaw->jaw;
        // From the gum's centre to the crowns' centre: away from the roots.
        auto centroid = [&](const std::vector<int>& vs) {
            ZtVector sum;
            for (int v : vs) sum += m.GetPos(v).ToVector();
            return ZtPoint(sum / double(vs.size()));
        };
        std::vector<int> crowns;
        for (int fdi : jaw->teeth) {
            const auto v = toothcut::LabelVertices(m, jaw->labels, fdi);
            crowns.insert(crowns.end(), v.begin(), v.end());
        }
        ZtVector up = centroid(crowns) - centroid(toothcut::LabelVertices(m, jaw->labels, 0));
        ASSERT_TRUE(up.Normalize());
        ZtVector occlusal;
        ASSERT_TRUE(ztseg::JawOcclusalDirection(m, occlusal)) << jaw->jaw->IsUp();
        EXPECT_GT(occlusal % up, 0.5) << jaw->jaw->IsUp();
        // Looked at from above the crowns or through the base: the same rootward direction.
        const ZtVector tilted = (occlusal + ZtVector(0.3, 0.2, 0)).Normalized();
        for (const ZtVector& view : {tilted, -tilted}) {
            const ZtVector kept = ztseg::RootwardViewDirection(m, view);
            EXPECT_LT(kept % occlusal, 0) << jaw->jaw->IsUp();
            EXPECT_NEAR(std::fabs(kept % view), 1.0, 1e-12);
        }
    }
    // A closed surface faces every way: the view stays as it is.
    const ZtMesh cube = fixtures::Cube();
    ZtVector occlusal;
    EXPECT_FALSE(ztseg::JawOcclusalDirection(cube, occlusal));
    const ZtVector view(0, 0, 1);
    EXPECT_EQ(ztseg::RootwardViewDirection(cube, view).z, 1.0);
}
