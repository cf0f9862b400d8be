// Crowns that do not depend on where the technician clicks. Every reference
// here is made by the tooth reference page from two clicks per tooth, as a
// technician clicks on the occlusal view (toothcut::PageClicker): at the
// contact points, or moved along the arch, or by a random offset in the
// surface. The outline must stay on its crown: no face of a neighbour and
// next to no gum inside it, and the crown whole (its labels' faces).
// (Where a scan bridged two crowns the line crosses the bridge a face or two
// off the labels' boundary.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include "AllTeethAccuracy.h"
#include "AutoCutAllTeeth.h"
#include "CrownFill.h"
#include "ToothSideGeometry.h"
#include "JawGen.h"
#include "PageClicks.h"
#include "ToothCutAccuracy.h"
#include "ZtModel.h"
#include "ZtToothCutCommandV2.h"
#include "ZtToothRef.h"
#include "internal/ToothSideSnap.h"

namespace {

// Folds a flap over every edge of a crown's margin: a copy of the crown's
// face there, as a simplification leaves a triangle folded back onto its
// neighbour, so that the margin's edges and those beside them hold three
// faces or more.
void FoldFlapsOntoMargin(ZtMesh& mesh, std::vector<int>& labels, int fdi)
{
    std::map<std::pair<int, int>, std::vector<int>> edgeFaces;
    for (int f = 0; f < mesh.GetFaceCount(); ++f) {
        const auto& t = mesh.GetFaceVtx(f);
        for (int i = 0; i < 3; ++i)
            edgeFaces[std::minmax(t[size_t(i)], t[size_t((i + 1) % 3)])].push_back(f);
    }
    std::vector<char> flapped(size_t(mesh.GetFaceCount()), 0);
    for (const auto& [edge, faces] : edgeFaces) {
        if (faces.size() != 2) continue;
        const int crown = labels[size_t(faces[0])] == fdi ? faces[0] : faces[1];
        const int gum = crown == faces[0] ? faces[1] : faces[0];
        if (labels[size_t(crown)] != fdi || labels[size_t(gum)] != 0 || flapped[size_t(crown)]) continue;
        flapped[size_t(crown)] = 1;
        const auto t = mesh.GetFaceVtx(crown);
        ASSERT_TRUE(mesh.AddFace(t[0], t[1], t[2]));
        labels.push_back(fdi);
    }
    ASSERT_GT(mesh.GetFaceCount(), int(flapped.size()));
}

// A generated jaw, made once per set of options (and the crown folded over
// at its margin, if any).
const toothcut::LabelledJaw& GeneratedJaw(bool upper, const jawgen::Options& options, int flaps = 0)
{
    static std::map<std::string, toothcut::LabelledJaw> made;
    const std::string key = std::to_string(flaps) + "/" + std::to_string(upper) + "/" + std::to_string(options.triangles) + "/" +
                            std::to_string(options.seed) + "/" + std::to_string(options.narrowIncisors) + "/" +
                            std::to_string(options.bridge) + "/" + std::to_string(options.rotation) + "/" +
                            std::to_string(options.crowding) + "/" + std::to_string(options.wornMolars) + "/" +
                            std::to_string(options.noise) + "/" + std::to_string(options.missing.size());
    auto it = made.find(key);
    if (it == made.end()) {
        jawgen::Jaw gen = jawgen::Generate(upper, options);
        if (flaps) FoldFlapsOntoMargin(gen.mesh, gen.labels, flaps);
        it = made.emplace(key, toothcut::LabelledJaw{}).first;
        toothcut::MakeLabelledJaw(gen.mesh, gen.labels, upper, it->second);
    }
    return it->second;
}

// How an outline sits on its crown.
struct OnCrown
{
    double dice = 0;
    double neighbourShare = 1;  // of the cut faces, those labelled as another tooth
    double gumShare = 1;        // those labelled as gum
};

OnCrown Measure(const toothcut::LabelledJaw& jaw, const toothcut::ToothScore& score)
{
    OnCrown out;
    out.dice = score.dice;
    if (score.cut.empty()) return out;
    int neighbour = 0, gum = 0;
    for (int f : score.cut) {
        const int label = jaw.labels[size_t(f)];
        neighbour += label != 0 && label != score.fdi;
        gum += label == 0;
    }
    out.neighbourShare = double(neighbour) / double(score.cut.size());
    out.gumShare = double(gum) / double(score.cut.size());
    return out;
}

struct FailureMode
{
    const char* name;
    bool upper;
    jawgen::Options jaw;
    std::vector<int> teeth;
    double beyond;
    std::optional<double> band;  // into the crown at a contact
    int flaps = 0;               // the crown whose margin the scan folds over
};

jawgen::Options Jaw(int triangles, int seed)
{
    jawgen::Options o;
    o.triangles = triangles;
    o.seed = std::uint64_t(seed);
    return o;
}

}  // namespace

// One fixture per way an outline used to leave its crown: the column the
// crown is searched in ended at the click (on the crown itself) or reached
// far onto the neighbour, a coarse mesh, a gum wall that meets the crown
// almost in line, a contact the scan bridged, a crown whose smooth face goes
// on far below its contacts.
TEST(ClickTolerance, EachFailureModeKeepsTheOutlineOnItsCrown)
{
    jawgen::Options tallWall = Jaw(20000, 5);
    tallWall.narrowIncisors = true;
    jawgen::Options bridged = Jaw(20000, 6);
    bridged.bridge = 0.6;
    // Crowded, turned, narrow incisors on a tall gum wall, worn molars, noise:
    // a lower incisor's smooth labial face below its contacts drew the line
    // straight across at the contacts.
    jawgen::Options crowded = Jaw(30000, 34);
    crowded.rotation = 20;
    crowded.crowding = 1.0;
    crowded.missing = {15, 24, 34, 45};
    crowded.narrowIncisors = true;
    crowded.wornMolars = true;
    crowded.noise = 0.02;
    const std::vector<FailureMode> modes{
        {"a click at the contact point", true, Jaw(20000, 3), {11, 13, 16}, 0.0, std::nullopt},
        {"a click 0.5 mm beyond the crown's end", true, Jaw(20000, 3), {11, 13, 16}, 0.5, std::nullopt},
        {"a click 3 mm beyond the crown's end", true, Jaw(20000, 3), {11, 13, 16}, 3.0, std::nullopt},
        {"a click a millimetre inside the contact", true, Jaw(20000, 3), {12, 24}, 0.0, 1.0},
        {"a coarse tooth", false, Jaw(6000, 4), {46, 44, 42}, 0.0, std::nullopt},
        {"a tall gum wall", true, tallWall, {11, 21, 12}, 0.5, std::nullopt},
        {"a tall gum wall, lower", false, tallWall, {41, 32}, 0.0, std::nullopt},
        {"a contact bridged to the neighbour", true, bridged, {12, 14, 21}, 0.0, std::nullopt},
        {"a crown far taller than its contacts", false, crowded, {41}, 0.0, std::nullopt},
        {"a click 3 mm onto a narrow neighbour, its far contact within reach", true, Jaw(16000, 2), {23, 27}, 3.0,
         std::nullopt},
        {"triangles folded over the crown's margin", true, Jaw(20000, 3), {22}, 0.0, std::nullopt, 22},
    };
    for (const FailureMode& mode : modes) {
        const toothcut::LabelledJaw& jaw = GeneratedJaw(mode.upper, mode.jaw, mode.flaps);
        toothcut::Options options;
        options.beyond = mode.beyond;
        options.endBand = mode.band;
        for (int fdi : mode.teeth) {
            const toothcut::ToothScore score = toothcut::MeasureTooth(jaw, fdi, options);
            ASSERT_TRUE(score.placed && score.executed) << mode.name << ", tooth " << fdi;
            const OnCrown on = Measure(jaw, score);
            EXPECT_LT(on.neighbourShare, 0.02) << mode.name << ", tooth " << fdi << ": the neighbour's faces";
            EXPECT_LT(on.gumShare, 0.02) << mode.name << ", tooth " << fdi << ": gum";
            EXPECT_GT(on.dice, 0.95) << mode.name << ", tooth " << fdi << ": the whole crown";
        }
    }
}

// Any click within about 3 mm of the contact gives the same crown: clicks at
// the contacts, 3 mm beyond them, a millimetre inside them, and jittered by
// a millimetre in the surface cut the same faces.
TEST(ClickTolerance, ClicksAnywhereNearTheContactsCutTheSameCrown)
{
    const toothcut::LabelledJaw& jaw = GeneratedJaw(true, Jaw(30000, 8));
    const toothcut::ClickPlanner planner(jaw);
    toothcut::PageClicker clicker(*jaw.jaw, true);
    for (int fdi : {11, 14, 16}) {
        toothcut::Options atContacts;
        const toothcut::ToothScore base = toothcut::MeasureTooth(jaw, fdi, atContacts);
        ASSERT_FALSE(base.cut.empty()) << fdi;
        struct Moved
        {
            const char* name;
            double beyond;
            std::optional<double> band;
            double jitter;
        };
        for (const Moved& m : {Moved{"3 mm beyond", 3.0, std::nullopt, 0.0}, Moved{"1 mm inside", 0.0, 1.0, 0.0},
                               Moved{"1 mm of jitter", 0.0, std::nullopt, 1.0},
                               Moved{"1.5 mm beyond with jitter", 1.5, std::nullopt, 1.0}}) {
            toothcut::Options options;
            options.beyond = m.beyond;
            options.endBand = m.band;
            options.jitter = m.jitter;
            options.seed = 3;
            const toothcut::ToothScore moved = toothcut::MeasureTooth(jaw, fdi, options);
            // The clicks did move.
            ASSERT_EQ(moved.clicks.size(), 2u);
            EXPECT_GT(std::max(moved.clicks[0].DistanceToPoint(base.clicks[0]),
                               moved.clicks[1].DistanceToPoint(base.clicks[1])),
                      0.4)
                << m.name;
            EXPECT_GT(toothcut::Dice(moved.cut, base.cut), 0.99) << "tooth " << fdi << ", clicks " << m.name;
        }
    }
}

// The clicks snap to the contacts: the contact the snap finds lies within a
// millimetre of the labelled crowns' touching point (the highest point the
// two crowns' faces share), wherever between 1 mm inside and 1.5 mm beyond
// it the click lands. (Farther out, onto a generated molar whose cross
// fissure runs deeper than its contact, the snap can take the molar's far
// half for the neighbour.)
TEST(ClickTolerance, SnapFindsTheContactBetweenTwoCrowns)
{
    const toothcut::LabelledJaw& jaw = GeneratedJaw(false, Jaw(30000, 9));
    const ZtJaw& m = *jaw.jaw;
    const toothcut::ClickPlanner planner(jaw);
    const ZtVector view = planner.ViewDirection();
    // The touching point of two labelled crowns.
    auto touching = [&](int a, int b) {
        std::vector<char> inA(size_t(m.GetVertexCount()), 0), inB(size_t(m.GetVertexCount()), 0);
        for (int f = 0; f < m.GetFaceCount(); ++f)
            for (int v : m.GetFaceVtx(f)) {
                if (jaw.labels[size_t(f)] == a) inA[size_t(v)] = 1;
                if (jaw.labels[size_t(f)] == b) inB[size_t(v)] = 1;
            }
        int best = -1;
        for (int v = 0; v < m.GetVertexCount(); ++v)
            if (inA[size_t(v)] && inB[size_t(v)] && (best < 0 || (m.GetPos(v) - m.GetPos(best)) % view < 0)) best = v;
        return best;
    };
    for (const auto& [fdi, mesial, distal] : {std::tuple{45, 44, 46}, std::tuple{43, 42, 44}, std::tuple{36, 35, 37}}) {
        const int contacts[2] = {touching(fdi, mesial), touching(fdi, distal)};
        ASSERT_GE(contacts[0], 0);
        ASSERT_GE(contacts[1], 0);
        for (double beyond : {-1.0, 0.0, 0.5, 1.5}) {
            toothcut::Options options;
            options.beyond = beyond;
            const toothcut::ToothClicks clicks = planner.ContactClicks(fdi, options);
            ASSERT_EQ(clicks.points.size(), 2u);
            const ztseg::internal::ToothSideSnap snap =
                ztseg::internal::SnapToothSide(m, {clicks.points[0], clicks.points[1]}, view);
            ASSERT_TRUE(snap.ok);
            for (int k = 0; k < 2; ++k) {
                ASSERT_TRUE(snap.found[size_t(k)]) << fdi << " side " << k << " beyond " << beyond;
                // Which contact this side is: the nearer labelled one to its click.
                const ZtPoint& c0 = m.GetPos(contacts[0]);
                const ZtPoint& c1 = m.GetPos(contacts[1]);
                const ZtPoint& truth = clicks.points[size_t(k)].DistanceToPoint(c0) <
                                               clicks.points[size_t(k)].DistanceToPoint(c1)
                                           ? c0
                                           : c1;
                EXPECT_LT(snap.end[size_t(k)].DistanceToPoint(truth), 1.0)
                    << fdi << " side " << k << " beyond " << beyond;
            }
        }
    }
}

// Cutting all teeth of a jaw whose contacts the scan bridged: every tooth is
// cut, no face goes to two teeth, and no crown takes its neighbour's faces.
TEST(ClickTolerance, CuttingAllTeethKeepsEachCrownOffItsNeighbours)
{
    jawgen::Options bridged = Jaw(20000, 6);
    bridged.bridge = 0.6;
    // Crowded, turned, narrow incisors on a tall gum wall, worn molars, noise:
    // a lower incisor's smooth labial face below its contacts drew the line
    // straight across at the contacts.
    jawgen::Options crowded = Jaw(30000, 34);
    crowded.rotation = 20;
    crowded.crowding = 1.0;
    crowded.missing = {15, 24, 34, 45};
    crowded.narrowIncisors = true;
    crowded.wornMolars = true;
    crowded.noise = 0.02;
    toothcut::LabelledJaw jaw;
    {
        const jawgen::Jaw gen = jawgen::Generate(false, bridged);
        toothcut::MakeLabelledJaw(gen.mesh, gen.labels, false, jaw);
    }
    toothcut::Options options;
    options.beyond = 1.5;
    const toothcut::AllTeethScore r = toothcut::MeasureAllTeeth(jaw, options);
    EXPECT_EQ(r.sharedFaces, 0);
    for (const auto& t : r.teeth) {
        EXPECT_TRUE(t.cut) << t.fdi;
        EXPECT_GT(t.dice, 0.9) << t.fdi;
    }
}

// The real scan (when the shared data is there): with the page's clicks at
// the contacts and 3 mm beyond them, no tooth's crown below 0.93.
TEST(ClickTolerance, RealScanKeepsEveryToothAtContactsAndBeyond)
{
    const std::filesystem::path dir = std::filesystem::path(VARNELLO_SHARED_DATA) / "real";
    if (!std::filesystem::exists(dir / "upper_arch_a.stl")) GTEST_SKIP() << "no real scan";
    toothcut::LabelledJaw jaw;
    std::string error;
    ASSERT_TRUE(toothcut::LoadLabelledJaw((dir / "upper_arch_a.stl").string(), (dir / "upper_arch_a.fdi").string(),
                                          jaw, error))
        << error;
    for (double beyond : {0.0, 3.0}) {
        toothcut::Options options;
        options.beyond = beyond;
        for (const toothcut::ToothScore& s : toothcut::MeasureJaw(jaw, options))
            EXPECT_GT(s.dice, 0.93) << "tooth " << s.fdi << ", clicks " << beyond << " mm beyond";
    }
}

// Cutting all teeth, an outline keeps another tooth's reference points out of
// its crown: a neighbour's feature point placed on this crown's edge is left
// to the neighbour, where without the guard the crown takes it.
TEST(ClickTolerance, AnOutlineKeepsAnotherToothsReferencePointsOut)
{
    const toothcut::LabelledJaw& jaw = GeneratedJaw(true, Jaw(20000, 3));
    const ZtJaw& m = *jaw.jaw;
    ZtToothRefStore refs;
    toothcut::Options options;
    options.placement = toothcut::Placement::Labels;
    auto ref11 = toothcut::PlaceReference(jaw, 11, options);
    ASSERT_TRUE(ref11);
    // A vertex of 11's crown by its labels, near 21, 1.5 mm inside the crown's
    // border along the arch: where 21's reference marks a feature point.
    const std::vector<int> crown = toothcut::LabelVertices(m, jaw.labels, 11);
    const std::vector<int> other = toothcut::LabelVertices(m, jaw.labels, 21);
    int guarded = -1;
    double best = 1e300;
    for (int v : crown) {
        double toOther = 1e300;
        for (int w : other) toOther = std::min(toOther, m.GetPos(v).DistanceToPoint(m.GetPos(w)));
        const double off = std::fabs(toOther - 1.5);
        if (off < best) best = off, guarded = v;
    }
    ASSERT_GE(guarded, 0);
    auto ref21 = toothcut::PlaceReference(jaw, 21, options);
    ASSERT_TRUE(ref21);
    ref21->AddFeaturePoint(m.GetVertex(guarded), 0);
    ztgeom::ZtToothCutInfo frame;
    ASSERT_TRUE(ztseg::GetToothCutInfoByToothSide(*ref11, frame));
    ZtToothRef& tooth = *ref11;
    refs.Add(std::move(ref11));
    refs.Add(std::move(ref21));
    auto inside = [&](const std::unique_ptr<ZtCutLine>& line) {
        if (!line || line->GetBorderVtx().size() < 3) return false;
        int seed = -1;
        double d = 1e300;
        for (int v : crown)
            if (m.GetPos(v).DistanceToPoint(frame.centre) < d) d = m.GetPos(v).DistanceToPoint(frame.centre), seed = v;
        const std::vector<int> faces = ztseg::FillCrownFaces(m, seed, line->GetBorderVtx(), ztseg::kCrownBarrier);
        for (int f : faces)
            for (int v : m.GetFaceVtx(f))
                if (v == guarded) return true;
        return false;
    };
    const double depth = ZtToothCutCommandV2::kDefaultCutDepth;
    EXPECT_TRUE(inside(ExtractToothCutLine(tooth, frame, depth))) << "without the guard the crown holds the point";
    EXPECT_FALSE(inside(ExtractToothCutLine(tooth, frame, depth, NeighbourGuardPoints(refs, tooth))));
}
