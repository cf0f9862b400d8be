#include "ToothPreviewBuild.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "CrownFill.h"
#include "CutLineEdits.h"
#include "TeethCutStuff.h"
#include "ToothSideGeometry.h"
#include "ZtKDTree.h"
#include "ZtModelEntities.h"
#include "ZtParameterData.h"
#include "ZtToothCutCommandV2.h"

namespace ztseg {

namespace {

constexpr double kPreviewSmoothFactor = 0.015;
// A proposed point keeps this far (mm) from the outline: the line is smoothed
// and joined with its neighbours (over the contacts' shortest paths) before
// the crown is cut, and the cut needs every point of the reference inside
// the crown. A small crown that leaves too few vertices so far in takes the
// next margin.
constexpr double kInsideMargins[] = {1.0, 0.5, 0.0};
constexpr size_t kLeastSettled = 30;
// A whole reference takes this many points: two of the FACC, three of the
// mid curve, up to four feature points.
constexpr size_t kLeastPoints = 9;
// Near the crown's ends along the arch (this share of its length at either
// end) the join runs the line over the contact's shortest path, which may cut
// into the crown: a point there keeps this much more off the outline.
constexpr double kEndZone = 0.25;
constexpr double kEndExtra = 0.8;
// Half the width of the strip (mm) a point is looked for in, across the
// direction it is placed along.
constexpr double kStrip = 0.6;
// Where the mid curve's end points lie along the crown, as a share of its
// length from either end.
constexpr double kMidEnd = 0.2;

// The crown as the preview's outline encloses it: its vertices, each with its
// distance from the outline, and the crown's frame.
class CrownPoints
{
public:
    // `faces`: the crown's faces, or empty: the faces the line encloses, filled from `seed`.
    CrownPoints(const ZtJaw& jaw, const ZtCutLine& line, int seed, const std::vector<int>& faces,
                const ztgeom::ZtToothCutInfo& info, const ZtVector& along)
        : m_jaw(jaw), m_info(info), m_along(along)
    {
        for (int f : faces.empty() ? FillCrownFaces(jaw, seed, line.GetBorderVtx(), kCrownBarrier) : faces)
            for (int v : jaw.GetFaceVtx(f)) m_crown.insert(v);
        std::vector<ZtPoint> border;
        for (int v : line.GetBorderVtx())
            if (jaw.IsValidVtx(v)) border.push_back(jaw.GetPos(v));
        border.insert(border.end(), line.GetBorderPts().begin(), line.GetBorderPts().end());
        if (border.empty()) return;
        const ZtKDTree tree(border);
        std::vector<std::pair<int, double>> distances;
        for (int v : m_crown) {
            ZtPoint q;
            int index = -1;
            distances.emplace_back(v, tree.SearchNearest(jaw.GetPos(v), q, index));
        }
        double lo = 1e300, hi = -1e300;
        for (const auto& [v, d] : distances) {
            lo = std::min(lo, Along(v));
            hi = std::max(hi, Along(v));
        }
        const double zone = kEndZone * (hi - lo);
        for (double margin : kInsideMargins) {
            m_settled.clear();
            for (const auto& [v, d] : distances) {
                const bool nearEnd = Along(v) < lo + zone || Along(v) > hi - zone;
                if (d > margin + (nearEnd && margin > 0 ? kEndExtra : 0.0)) m_settled.push_back(v);
            }
            if (m_settled.size() >= kLeastSettled) break;
        }
        // A crown too small to keep off its line (a few faces of a low or
        // worn crown on a coarse scan): any of its vertices off the line,
        // else any of them, rather than no reference at all.
        if (m_settled.size() < kLeastPoints)
            for (const auto& [v, d] : distances)
                if (d > 0 && std::find(m_settled.begin(), m_settled.end(), v) == m_settled.end()) m_settled.push_back(v);
        if (m_settled.size() < kLeastPoints)
            for (const auto& [v, d] : distances)
                if (std::find(m_settled.begin(), m_settled.end(), v) == m_settled.end()) m_settled.push_back(v);
        for (int v : m_settled) {
            const double q = Along(v);
            m_lo = std::min(m_lo, q);
            m_hi = std::max(m_hi, q);
            m_buccalMiddle += Buccal(v) / double(m_settled.size());
        }
    }

    bool Empty() const { return m_settled.empty(); }
    bool Settled(int v) const { return std::find(m_settled.begin(), m_settled.end(), v) != m_settled.end(); }
    // Coordinates from the axis point: along the arch, buccal, rootward.
    double Along(int v) const { return (m_jaw.GetPos(v) - m_info.centre) % m_along; }
    double Buccal(int v) const { return (m_jaw.GetPos(v) - m_info.centre) % m_info.side; }
    double Rootward(int v) const { return (m_jaw.GetPos(v) - m_info.centre) % m_info.axis; }
    double Length() const { return m_hi - m_lo; }
    double Lo() const { return m_lo; }
    // The middle of the settled vertices along the arch and across it.
    double AlongMiddle() const { return 0.5 * (m_lo + m_hi); }
    double BuccalMiddle() const { return m_buccalMiddle; }

    // The vertex itself when it keeps off the outline inside the crown, else
    // the nearest such vertex not in `taken`; -1 when there is none.
    int Settle(int v, const std::set<int>& taken) const
    {
        if (v >= 0 && Settled(v) && !taken.count(v)) return v;
        if (v < 0 || !m_jaw.IsValidVtx(v)) return -1;
        int best = -1;
        double bestD = 1e300;
        for (int s : m_settled) {
            if (taken.count(s)) continue;
            const double d = m_jaw.GetPos(s).SquaredDistanceToPoint(m_jaw.GetPos(v));
            if (d < bestD) bestD = d, best = s;
        }
        return best;
    }
    // Of the settled vertices not taken that `accept` takes, the one with the
    // least `score`; -1 when none.
    template <class Accept, class Score>
    int Best(const std::set<int>& taken, Accept accept, Score score) const
    {
        int best = -1;
        double bestS = 1e300;
        for (int v : m_settled) {
            if (taken.count(v) || !accept(v)) continue;
            const double s = score(v);
            if (s < bestS) bestS = s, best = v;
        }
        return best;
    }
    // The crown's top at a place along the arch: of the settled vertices in a
    // strip across the arch there (widened until it holds one), the most
    // occlusal one in the middle across.
    int TopAt(double along, const std::set<int>& taken) const
    {
        for (double w = kStrip; w < 4 * kStrip + Length(); w *= 2) {
            const int v = Best(
                taken, [&](int c) { return std::fabs(Along(c) - along) < w && std::fabs(Buccal(c)) < w; },
                [&](int c) { return Rootward(c); });
            if (v >= 0) return v;
        }
        return -1;
    }

private:
    const ZtJaw& m_jaw;
    ztgeom::ZtToothCutInfo m_info;
    ZtVector m_along;
    std::set<int> m_crown;
    std::vector<int> m_settled;
    double m_lo = 1e300, m_hi = -1e300;
    double m_buccalMiddle = 0;
};

// The types of the points FindTypeFeaturePoints gives, in its order: those
// of the tooth type, a molar's four quadrants taken from its first tooth-side
// point towards its second on the buccal side, back on the lingual side (the
// command's quadrant order), so that which of them is mesial follows from the
// tooth's mesial direction.
std::vector<int> QueryFeatureTypes(const ZtToothRef& ref, const ZtVector& mesial)
{
    std::vector<int> types = FeaturePointTypesOf(ref.GetToothType());
    if (ref.GetToothType() != TOOTH_TYPE_MOLAR || !ref.GetToothSide()) return types;
    const auto sides = ref.GetToothSide()->GetAllRefVtx();
    if (sides.size() < 2) return types;
    const ZtPoint a = sides.begin()->first.GetPos(), b = std::next(sides.begin())->first.GetPos();
    // Quadrant 0 lies buccally on the second point's side, 1 buccally on the
    // first's, 2 lingually on the first's, 3 lingually on the second's.
    if ((b - a) % mesial >= 0)
        return {FEATURE_MESIOBUCCAL, FEATURE_DISTOBUCCAL, FEATURE_DISTOLINGUAL, FEATURE_MESIOLINGUAL};
    return {FEATURE_DISTOBUCCAL, FEATURE_MESIOBUCCAL, FEATURE_MESIOLINGUAL, FEATURE_DISTOLINGUAL};
}

void AddNote(std::string& note, const char* text) { note += (note.empty() ? "" : ", ") + std::string(text); }

// The points the command's queries propose, settled inside the crown, and
// completed where they give too few: the mid curve's three points along the
// crown's top (end, middle on the axis, end), the FACC's occlusal and
// gingival ends on the buccal surface, and the feature points the tooth type
// needs, each of its own type. `mesialSign` is +1 when the crown's along
// direction points mesially, -1 when distally.
void CompleteProposal(const CrownPoints& crown, const ZtToothRef& ref, double mesialSign, std::vector<int>& facc,
                      std::vector<int>& mid, std::vector<int>& features, std::vector<int>& featureTypes,
                      std::string& note)
{
    std::set<int> taken;
    const auto settleAll = [&](std::vector<int>& points, std::vector<int>* types = nullptr) {
        std::vector<int> kept, keptTypes;
        for (size_t i = 0; i < points.size(); ++i)
            if (const int s = crown.Settle(points[i], taken); s >= 0) {
                kept.push_back(s);
                if (types) keptTypes.push_back(i < types->size() ? (*types)[i] : int(FEATURE_UNTYPED));
                taken.insert(s);
            }
        points = std::move(kept);
        if (types) *types = std::move(keptTypes);
    };

    // The mid curve: three points, the middle one the mid vertex.
    if (mid.size() != 3) mid.clear();
    settleAll(mid);
    if (mid.size() != 3) {
        for (int v : mid) taken.erase(v);
        mid.clear();
        const double length = crown.Length();
        // The middle on the axis point; for a crown off it (its own half
        // cut, a free end clicked short), the middle of the crown itself.
        for (double middle : {0.0, crown.AlongMiddle()}) {
            for (int v : mid) taken.erase(v);
            mid.clear();
            for (double at : {crown.Lo() + kMidEnd * length, middle, crown.Lo() + (1 - kMidEnd) * length}) {
                const int v = crown.TopAt(at, taken);
                if (v < 0) break;
                mid.push_back(v);
                taken.insert(v);
            }
            if (mid.size() == 3) {
                if (middle != 0.0) AddNote(note, "the middle line round its crown's own middle");
                break;
            }
        }
        // The middle point is the middle along the arch.
        if (mid.size() == 3 && crown.Along(mid[0]) > crown.Along(mid[2])) std::swap(mid[0], mid[2]);
    }

    // The FACC: from the buccal surface's top to its bottom in the middle of the crown.
    if (facc.size() != 2) facc.clear();
    settleAll(facc);
    if (facc.size() != 2) {
        for (int v : facc) taken.erase(v);
        facc.clear();
        // The most occlusal and the most gingival of the vertices `accept`
        // takes, each as buccal as it can be (two vertices, or none).
        const auto topAndBottom = [&](const auto& accept) -> std::vector<int> {
            const int top = crown.Best(taken, accept, [&](int v) { return crown.Rootward(v) - crown.Buccal(v); });
            if (top < 0) return {};
            std::set<int> without = taken;
            without.insert(top);
            const int bottom = crown.Best(without, accept, [&](int v) { return -crown.Rootward(v) - crown.Buccal(v); });
            if (bottom < 0) return {};
            return {top, bottom};
        };
        for (double w = kStrip; facc.size() != 2 && w < 4 * kStrip + crown.Length(); w *= 2)
            facc = topAndBottom([&](int v) { return std::fabs(crown.Along(v)) < w && crown.Buccal(v) > 0; });
        // A crown off the axis point (a free end clicked short of its end,
        // a crown cut short): its own buccal half, round its own middle.
        for (double w = kStrip; facc.size() != 2; w *= 2) {
            facc = topAndBottom([&](int v) {
                return std::fabs(crown.Along(v) - crown.AlongMiddle()) < w && crown.Buccal(v) > crown.BuccalMiddle();
            });
            if (facc.size() == 2) AddNote(note, "the FACC from its crown's own buccal half");
            if (w > 4 * kStrip + crown.Length()) break;
        }
        // A crown with no buccal half to speak of: any two of its vertices.
        if (facc.size() != 2) {
            facc = topAndBottom([](int) { return true; });
            if (facc.size() == 2) AddNote(note, "the FACC from the whole of its crown");
        }
        for (int v : facc) taken.insert(v);
    }

    // The feature points of the type: the most occlusal (or, lingually on a
    // front tooth, the most gingival) of the sectors the type has, for each
    // type the queries left out.
    settleAll(features, &featureTypes);
    const std::vector<int> wanted = FeaturePointTypesOf(ref.GetToothType());
    const auto missing = [&] {
        std::vector<int> out;
        for (int t : wanted)
            if (std::find(featureTypes.begin(), featureTypes.end(), t) == featureTypes.end()) out.push_back(t);
        return out;
    };
    if (features.size() >= wanted.size() && missing().empty()) return;
    struct Sector
    {
        int type;
        std::function<bool(int)> accept;
        bool gingival;  // the most gingival point, not the most occlusal
    };
    std::vector<Sector> sectors;
    const auto mesial = [&](int v) { return mesialSign * crown.Along(v); };
    const auto buccal = [&](int v) { return crown.Buccal(v); };
    switch (ref.GetToothType()) {
    case TOOTH_TYPE_INCISOR: sectors = {{FEATURE_LINGUAL, [&](int v) { return buccal(v) < 0; }, true}}; break;
    case TOOTH_TYPE_CANINE:
        sectors = {{FEATURE_CUSP, [&](int v) { return buccal(v) < 0; }, false},
                   {FEATURE_LINGUAL, [&](int v) { return buccal(v) < 0; }, true}};
        break;
    case TOOTH_TYPE_PREMOLAR:
        sectors = {{FEATURE_CUSP, [&](int v) { return buccal(v) > 0; }, false},
                   {FEATURE_MESIOLINGUAL, [&](int v) { return buccal(v) < 0; }, false}};
        break;
    case TOOTH_TYPE_MOLAR:
        sectors = {{FEATURE_MESIOBUCCAL, [&](int v) { return mesial(v) > 0 && buccal(v) > 0; }, false},
                   {FEATURE_DISTOBUCCAL, [&](int v) { return mesial(v) < 0 && buccal(v) > 0; }, false},
                   {FEATURE_DISTOLINGUAL, [&](int v) { return mesial(v) < 0 && buccal(v) < 0; }, false},
                   {FEATURE_MESIOLINGUAL, [&](int v) { return mesial(v) > 0 && buccal(v) < 0; }, false}};
        break;
    default: break;
    }
    const std::vector<int> lacking = missing();
    for (const Sector& sector : sectors) {
        if (std::find(lacking.begin(), lacking.end(), sector.type) == lacking.end()) continue;
        const int v = crown.Best(taken, sector.accept,
                                 [&, g = sector.gingival](int c) { return g ? -crown.Rootward(c) : crown.Rootward(c); });
        if (v < 0) continue;
        features.push_back(v);
        featureTypes.push_back(sector.type);
        taken.insert(v);
    }
    // Sectors left empty (a crown cut short): any settled vertices, for the
    // types still missing.
    for (int type : missing()) {
        if (features.size() >= wanted.size()) break;
        const int v = crown.Best(taken, [](int) { return true; }, [&](int c) { return crown.Rootward(c); });
        if (v < 0) break;
        features.push_back(v);
        featureTypes.push_back(type);
        taken.insert(v);
    }
}

// The proposal's points (those the command's queries gave, when any)
// settled inside the crown the preview line encloses and completed: the
// crown is cut from the mid vertex, and every point of the reference must
// lie inside it. `top`: a vertex inside the crown (-1: the fill starts at
// the axis point).
void ProposeFromCrown(const ZtToothRef& ref, const ZtJaw& jaw, const ztgeom::ZtToothCutInfo& info, int archTop,
                      const std::vector<int>& crownFaces, ToothPreview& out)
{
    const ZtVector mesial = ztgeom::MesialDirection(info, ref.GetFDI());
    const auto sides = ref.GetToothSide()->RefVertices().Items();
    ZtVector along = jaw.GetPos(sides[1].id) - jaw.GetPos(sides[0].id);
    along -= info.axis * (along % info.axis);
    if (!along.Normalize()) {
        out.note = "its two side points lie on one spot";
        return;
    }
    // The fill starts at the axis point (on the crown's top).
    int seed = -1;
    double nearest = 1e300;
    std::vector<ZtPoint> hits;
    std::vector<int> faces;
    if (jaw.IntersectMeshWithLine(ZtLine(info.centre, info.axis), hits, faces))
        for (int f : faces)
            for (int v : jaw.GetFaceVtx(f)) {
                const double d = jaw.GetPos(v).SquaredDistanceToPoint(info.centre);
                if (d < nearest) nearest = d, seed = v;
            }
    const auto& border = out.line.GetBorderVtx();
    if (archTop >= 0 && std::find(border.begin(), border.end(), archTop) == border.end()) seed = archTop;
    if (seed < 0) {
        out.note = "no vertex of its crown to start from";
        return;
    }
    const CrownPoints crown(jaw, out.line, seed, crownFaces, info, along);
    if (crown.Empty()) {
        out.note = "its crown holds no vertex off its line";
        return;
    }
    CompleteProposal(crown, ref, along % mesial >= 0 ? 1.0 : -1.0, out.facc, out.mid, out.features, out.featureTypes,
                     out.note);
    if (out.facc.size() != 2 || out.mid.size() != 3) {
        out.note = "its crown gives " + std::to_string(out.facc.size()) + " FACC and " + std::to_string(out.mid.size()) + " middle line points";
        return;
    }
    out.proposed = true;
    out.faccDirection = -info.side;

    // The reference as the display will make it, with its curves.
    out.proposal = ref;
    out.proposal.GetFacc()->RefVertices().Clear();
    out.proposal.SetMidCurve(ZtMidCurve());
    out.proposal.ClearFeaturePoints();
    for (int v : out.facc) out.proposal.GetFacc()->AddRefVtx(jaw.GetVertex(v), out.faccDirection);
    for (int v : out.mid) {
        ZtMidCurve* curve = out.proposal.GetMidCurve();
        curve->AddRefVtx(jaw.GetVertex(v), curve->RefVertices().Size() == 1);
    }
    for (size_t i = 0; i < out.features.size(); ++i)
        out.proposal.AddFeaturePoint(jaw.GetVertex(out.features[i]), out.featureTypes[i]);
    UpdateFaccCurve(out.proposal);
    UpdateMidCurve(out.proposal);
}

}  // namespace

// The steps of the build; only `out` changes.
void BuildToothPreview(ZtToothRef& ref, double depth, ToothPreview& out, const ArchPreview* arch)
{
    if (ref.GetToothKind() == TOOTH_KIND_MISSING || ref.GetToothKind() == TOOTH_KIND_UNSET) return;
    if (!ref.HasToothSidePointFixed() || !ref.GetOwnJaw()) return;
    ztgeom::ZtToothCutInfo info;
    if (!GetToothCutInfoByToothSide(ref, info)) {
        out.note = "no frame from its side points";
        return;
    }
    if (!ref.GetToothSide()->GetSideCurve() && !UpdateToothSideCurve(ref)) {
        out.note = "no side curve from its side points";
        return;
    }
    ZtJaw* jaw = ref.GetOwnJaw();
    // The crown as the partition of the jaw's teeth gives it: no command runs.
    if (arch && arch->index < arch->teeth.size()) {
        CrownPartitionResult own;
        const CrownPartitionResult* cut = arch->cut;
        if (!cut) {
            std::shared_ptr<const CrownGraph> graph = arch->graph ? arch->graph : JawCrownGraph(*jaw);
            if (!graph) return;
            CrownPartitionOptions options = arch->options;
            options.region = CrownRegion::Around(int(arch->index));
            own = PartitionCrowns(*jaw, *graph, arch->teeth, options);
            cut = &own;
        }
        if (arch->index >= cut->teeth.size()) return;
        const CrownToothResult& tooth = cut->teeth[arch->index];
        out.solved = !cut->Cancelled();
        out.status = tooth.status;
        out.other = tooth.other >= 0 && size_t(tooth.other) < arch->teeth.size() ? arch->teeth[size_t(tooth.other)].id : -1;
        out.gumClick = tooth.gumClick;
        out.clickDistance = tooth.clickDistance;
        out.seed = tooth.seed;
        for (size_t k = 0; k < cut->teeth.size() && k < arch->teeth.size(); ++k) {
            const CrownToothResult& other = cut->teeth[k];
            if (k == arch->index || other.status != CrownStatus::ClicksOnOtherCrown || other.other < 0 ||
                size_t(other.other) >= arch->teeth.size())
                continue;
            out.onOtherCrown.emplace_back(arch->teeth[k].id, arch->teeth[size_t(other.other)].id);
        }
        if (tooth.status != CrownStatus::Cut || tooth.line.IsEmpty()) return;
        out.line = ZtCutLine(jaw, info.centre, info.axis * TeethCutStuff::kAxisLength);
        out.line.SetBorderVtx(tooth.line.GetBorderVtx());
        out.line.SetBorderVtxType(tooth.line.GetBorderVtxType());
        out.built = true;
        // The crown as the partition cut it (its line is its border).
        std::vector<int> crownFaces;
        for (size_t f = 0; f < cut->owner.size(); ++f)
            if (cut->owner[f] == int(arch->index)) crownFaces.push_back(int(f));
        ProposeFromCrown(ref, *jaw, info, tooth.core, crownFaces, out);
        return;
    }
    ZtToothCutCommandV2 command(jaw, info.centre, info.axis, info.size, &ref, true);
    command.SetCutToothDeep(depth);
    // Without the arch the command's outline is the preview and its queries
    // propose the reference's points.
    if (!command.Execute()) return;
    out.line = ZtCutLine(jaw, info.centre, info.axis * TeethCutStuff::kAxisLength);
    {
        const ZtCutLine& result = command.GetResult();
        out.line.SetBorderVtx(result.GetBorderVtx());
        out.line.SetBorderVtxType(result.GetBorderVtxType());
        out.line.SetBorderPts(result.GetBorderPts());
    }
    for (int k = 0; k < 2; ++k) SmoothBorder(out.line, kPreviewSmoothFactor);
    out.built = true;
    if (out.line.IsEmpty()) return;

    // The queries' proposal, where they find it.
    std::vector<ZtVertex> keys;
    ZtVertex keyVertex;
    int keyRegion = -1;
    std::vector<ZtVertex> midKeys, featureKeys;
    if (command.FindSideKeyPoints(keys, keyVertex, keyRegion, 0.25) && keys.size() >= 4) {
        out.facc = {keys[1].GetVtxId(), keys[0].GetVtxId()};
        command.FindSectionFeaturePoints(midKeys, keyVertex, keyRegion);
        command.FindTypeFeaturePoints(featureKeys, keyRegion, std::vector<ZtVertex>(keys));
    }
    for (const ZtVertex& v : midKeys) out.mid.push_back(v.IsValid() ? v.GetVtxId() : -1);
    const ZtVector mesial = ztgeom::MesialDirection(info, ref.GetFDI());
    const std::vector<int> queryTypes = QueryFeatureTypes(ref, mesial);
    for (size_t i = 0; i < featureKeys.size(); ++i) {
        out.features.push_back(featureKeys[i].IsValid() ? featureKeys[i].GetVtxId() : -1);
        out.featureTypes.push_back(i < queryTypes.size() ? queryTypes[i] : int(FEATURE_UNTYPED));
    }

    ProposeFromCrown(ref, *jaw, info, -1, {}, out);
}

}  // namespace ztseg
