/*
 * Judges whether cut crowns may hold gum by measuring how much of each crown's area lies past two
 * margins: the box its FDI kind's textbook sizes allow, and, when the outline agrees with the
 * crown, the crown-outline command's faces. CutTeethThatMayHoldGum turns a per-face tooth map into
 * a partition result. It derives the rootward axis, builds the JawCrowns, attaches each crown's
 * outline and passes them to CrownsThatMayHoldGum. That function keeps the crowns over either area
 * threshold, and MayHoldGumTexts formats the findings.
 */
#include "CrownGum.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

#include "AutoCutAllTeeth.h"
#include "ToothSideGeometry.h"
#include "ZtToothCutCommandV2.h"
#include "ZtFDI.h"
#include "internal/CrownSeeds.h"
#include "ZtKDTree.h"

namespace ztseg {

namespace {

// The textbook means of permanent crowns (mm), by the tooth's place in its
// quadrant (1 central incisor ... 8 third molar): the width along the arch,
// the width across it and the crown's height.
struct KindSize
{
    double along, across, height;
};
constexpr KindSize kUpper[9] = {{0, 0, 0},       {8.5, 7.0, 10.5}, {6.5, 6.0, 9.0},  {7.5, 8.0, 10.0}, {7.0, 9.0, 8.5},
                                {6.5, 9.0, 7.5}, {10.0, 11.0, 7.5}, {9.0, 11.0, 7.0}, {8.5, 10.0, 6.5}};
constexpr KindSize kLower[9] = {{0, 0, 0},       {5.0, 6.0, 9.0},  {5.5, 6.0, 9.5},  {7.0, 7.5, 11.0}, {7.0, 7.5, 8.5},
                                {7.0, 8.0, 8.0}, {11.0, 10.5, 7.5}, {10.5, 10.0, 7.0}, {10.0, 9.5, 6.5}};
// A crown's own width scales its kind's other sizes, within these bounds.
constexpr double kScaleLow = 0.75, kScaleHigh = 1.35;

// For example, fdi 36 gives quadrant 3 and place 6, so kLower[6] = {11.0, 10.5, 7.5}. Place 0 or 9
// and quadrants outside 1 to 8 give false, and row 0 of each table is never read.
bool KindOf(int fdi, KindSize& out)
{
    const int quadrant = fdi / 10, place = fdi % 10;
    if (place < 1 || place > 8) return false;
    // Deciduous teeth (quadrants 5 to 8) count as the permanent kind of their place.
    const bool upper = quadrant == 1 || quadrant == 2 || quadrant == 5 || quadrant == 6;
    const bool lower = quadrant == 3 || quadrant == 4 || quadrant == 7 || quadrant == 8;
    if (!upper && !lower) return false;
    out = upper ? kUpper[place] : kLower[place];
    return true;
}

double FaceArea(const ZtMesh& jaw, int f)
{
    const auto& t = jaw.GetFaceVtx(f);
    // Half the length of the cross product of two edge vectors.
    return 0.5 * ((jaw.GetPos(t[1]) - jaw.GetPos(t[0])) * (jaw.GetPos(t[2]) - jaw.GetPos(t[0]))).Magnitude();
}

ZtPoint FaceMiddle(const ZtMesh& jaw, int f)
{
    ZtVector sum;
    for (int v : jaw.GetFaceVtx(f)) sum += jaw.GetPos(v).ToVector();
    return ZtPoint(sum / 3.0);
}

}  // namespace

CrownGumMeasure MeasureCrownGum(const ZtMesh& jaw, const JawCrown& crown, const CrownGumOptions& options)
{
    CrownGumMeasure m;
    KindSize kind;
    ZtVector n = crown.rootward;
    ZtVector along = crown.b - crown.a;
    // A zero rootward vector yields an all-zero measure; otherwise the along axis loses its
    // rootward component, so it lies across the occlusal axis.
    if (!n.Normalize()) return m;
    along -= n * (along % n);
    const double half = along.Magnitude() / 2;
    // Points closer than 0.2 mm, an unknown kind or a crown without faces yield an all-zero
    // measure.
    if (!KindOf(crown.fdi, kind) || !(half > 0.1) || !along.Normalize() || crown.faces.empty()) return m;
    const ZtVector across = (n * along).Normalized();
    const ZtPoint middle = ScalePoint(crown.a + crown.b, 0.5);
    // For example, points 12 mm apart on a 36 give 12 / 11 ≈ 1.09. Points 6 mm apart would give
    // 0.55, which is clamped to 0.75.
    const double scale = std::clamp(2 * half / kind.along, kScaleLow, kScaleHigh);
    // The crown's top: its most occlusal vertex.
    double top = 1e300;
    for (int f : crown.faces)
        for (int v : jaw.GetFaceVtx(f)) top = std::min(top, (jaw.GetPos(v) - middle) % n);
    const double alongLimit = half + options.alongMargin;
    // For the 36 scaled by 1.09: alongLimit = 6 + 1.5 = 7.5, acrossLimit = 5.25 × 1.09 + 1.5 ≈
    // 7.23, and depthLimit = 7.5 × 1.09 + 1.5 ≈ 9.68 mm.
    const double acrossLimit = 0.5 * kind.across * scale + options.acrossMargin;
    const double depthLimit = kind.height * scale + options.depthMargin;
    // The outline's faces, to measure what lies outside them.
    std::unordered_set<int> inOutline, inCrown(crown.faces.begin(), crown.faces.end());
    std::vector<ZtPoint> outlinePoints;
    double outlineArea = 0, shared = 0, crownArea = 0;
    for (int f : crown.outline)
        if (f >= 0 && f < jaw.GetFaceCount() && inOutline.insert(f).second) {
            for (int v : jaw.GetFaceVtx(f)) outlinePoints.push_back(jaw.GetPos(v));
            outlineArea += FaceArea(jaw, f);
            if (inCrown.count(f)) shared += FaceArea(jaw, f);
        }
    for (int f : inCrown)
        if (f >= 0 && f < jaw.GetFaceCount()) crownArea += FaceArea(jaw, f);
    // For example, an outline of 100 mm² with 90 inside a 150 mm² crown passes, since 90 ≥ 85 and
    // 90 ≥ 75. Otherwise the outline is ignored and outsideOutline stays 0.
    const bool withOutline = outlineArea > 0 && shared >= options.outlineInside * outlineArea &&
                             shared >= options.outlineCover * crownArea;
    // The tree holds the outline's vertices; without an outline it gets a single point and is
    // never searched.
    const ZtKDTree tree(withOutline ? outlinePoints : std::vector<ZtPoint>{middle});
    ZtVector beyondSum, outsideSum;
    for (int f : crown.faces) {
        if (f < 0 || f >= jaw.GetFaceCount()) continue;
        const double area = FaceArea(jaw, f);
        const ZtPoint p = FaceMiddle(jaw, f);
        const ZtVector d = p - middle;
        m.area += area;
        const bool pastAlong = std::fabs(d % along) > alongLimit;
        const bool pastAcross = std::fabs(d % across) > acrossLimit;
        // Depth counts from the crown's top rather than from the middle of its points.
        const bool pastDepth = (d % n) - top > depthLimit;
        if (pastAlong) m.beyondAlong += area;
        if (pastAcross) m.beyondAcross += area;
        if (pastDepth) m.beyondDepth += area;
        if (pastAlong || pastAcross || pastDepth) {
            // A face past several limits adds its area to each of those limits but only once to
            // `beyond`.
            m.beyond += area;
            beyondSum += p.ToVector() * area;
        }
        if (withOutline && !inOutline.count(f)) {
            ZtPoint q;
            int index = -1;
            // A face not in the outline counts as outside only when its middle is farther than
            // outlineMargin from every outline vertex.
            if (tree.SearchNearest(p, q, index) > options.outlineMargin) {
                m.outsideOutline += area;
                outsideSum += p.ToVector() * area;
            }
        }
    }
    // Where it reaches farthest past its margin: outside the outline, else beyond its kind's size.
    m.where = m.outsideOutline > 0 ? ZtPoint(outsideSum / m.outsideOutline)
              : m.beyond > 0       ? ZtPoint(beyondSum / m.beyond)
                                   : middle;
    return m;
}

std::vector<CrownGumFinding> CrownsThatMayHoldGum(const ZtMesh& jaw, const std::vector<JawCrown>& crowns,
                                                  const CrownGumOptions& options)
{
    std::vector<CrownGumFinding> out;
    for (size_t i = 0; i < crowns.size(); ++i) {
        const CrownGumMeasure m = MeasureCrownGum(jaw, crowns[i], options);
        // A crown is named when either area reaches its threshold.
        if (m.beyond < options.beyondArea && m.outsideOutline < options.outlineArea) continue;
        CrownGumFinding finding;
        finding.id = crowns[i].id;
        finding.fdi = crowns[i].fdi;
        finding.index = int(i);
        finding.beyond = m.beyond;
        finding.outsideOutline = m.outsideOutline;
        finding.where = m.where;
        out.push_back(finding);
    }
    return out;
}

std::vector<JawCrown> JawCrownsOf(const ZtMesh& jaw, const std::vector<CrownTooth>& teeth,
                                  const CrownPartitionResult& cut)
{
    std::vector<JawCrown> crowns;
    // The result's per-tooth entries must match the teeth one to one; otherwise no crowns are
    // returned.
    if (cut.teeth.size() != teeth.size()) return crowns;
    std::vector<int> slot(teeth.size(), -1);
    for (size_t k = 0; k < teeth.size(); ++k) {
        const CrownTooth& t = teeth[k];
        // Only teeth with status Cut and two valid clicked vertices become crowns.
        if (cut.teeth[k].status != CrownStatus::Cut || t.clicks.size() < 2 || !jaw.IsValidVtx(t.clicks[0]) ||
            !jaw.IsValidVtx(t.clicks[1]))
            continue;
        JawCrown c;
        c.id = t.id;
        c.fdi = ZtFDI::FromID(t.id).GetFDI();
        c.a = jaw.GetPos(t.clicks[0]);
        c.b = jaw.GetPos(t.clicks[1]);
        // The partition's axis is used unless it is zero; then the tooth's own view is used.
        c.rootward = cut.rootward.SquaredMagnitude() > 0 ? cut.rootward : t.view;
        // slot maps a tooth index to its crown index, or −1 for a skipped tooth, so faces owned by
        // skipped teeth are dropped below.
        slot[k] = int(crowns.size());
        crowns.push_back(std::move(c));
    }
    for (size_t f = 0; f < cut.owner.size(); ++f) {
        const int k = cut.owner[f];
        if (k >= 0 && size_t(k) < slot.size() && slot[size_t(k)] >= 0) crowns[size_t(slot[size_t(k)])].faces.push_back(int(f));
    }
    return crowns;
}

std::vector<int> OutlineCrownFaces(ZtToothRef& ref, double depth)
{
    ztgeom::ZtToothCutInfo info;
    // Returns no faces when the reference lacks a jaw, a tooth side or cut info, or when its side
    // curve is missing and cannot be updated.
    if (!ref.GetOwnJaw() || !ref.GetToothSide() || !GetToothCutInfoByToothSide(ref, info)) return {};
    if (!ref.GetToothSide()->GetSideCurve() && !UpdateToothSideCurve(ref)) return {};
    ZtToothCutCommandV2 command(ref.GetOwnJaw(), info.centre, info.axis, info.size, &ref, true);
    command.SetCutToothDeep(depth);
    if (!command.Execute()) return {};
    return command.GetCrownFaces();
}

ZtVector CrownsRootward(const ZtMesh& jaw, const std::vector<CrownTooth>& teeth)
{
    // The occlusal axis of all the points, as the partition takes it.
    std::vector<std::pair<ZtPoint, ZtPoint>> points;
    std::vector<ZtVector> views;
    for (const CrownTooth& t : teeth) {
        if (t.clicks.size() < 2 || !jaw.IsValidVtx(t.clicks[0]) || !jaw.IsValidVtx(t.clicks[1])) continue;
        points.emplace_back(jaw.GetPos(t.clicks[0]), jaw.GetPos(t.clicks[1]));
        views.push_back(t.view);
    }
    ZtVector rootward;
    // Uses the partition's default options, so the axis matches the one the partition takes.
    if (internal::OcclusalAxis(points, views, CrownPartitionOptions(), rootward)) return rootward;
    // Teeth clicked on one side of the arch only give no plane: the jaw's own
    // occlusal direction then, never a view that may look at the crowns from
    // their side.
    ZtVector occlusal;
    // Negated because the jaw's occlusal direction points away from the roots.
    if (JawOcclusalDirection(jaw, occlusal)) return -occlusal;
    return {};
}

std::vector<CrownGumFinding> CutTeethThatMayHoldGum(const ZtJaw& jaw, const ZtToothRefStore& refs,
                                                    const std::vector<int>& toothOfFace, double depth,
                                                    const CrownGumOptions& options)
{
    // The map must give an entry for every jaw face.
    if (int(toothOfFace.size()) != jaw.GetFaceCount()) return {};
    std::vector<ZtToothRef*> order;
    const std::vector<CrownTooth> teeth = CrownTeethOfJaw(refs, jaw, &order);
    CrownPartitionResult cut;
    cut.teeth.resize(teeth.size());
    cut.owner.assign(toothOfFace.size(), -1);
    std::map<int, int> indexOf;
    // Faces whose id names none of the teeth stay −1. A tooth that owns any face is marked Cut, so
    // JawCrownsOf keeps it.
    for (size_t k = 0; k < teeth.size(); ++k) indexOf[teeth[k].id] = int(k);
    for (size_t f = 0; f < toothOfFace.size(); ++f)
        if (const auto it = indexOf.find(toothOfFace[f]); it != indexOf.end()) {
            cut.owner[f] = it->second;
            cut.teeth[size_t(it->second)].status = CrownStatus::Cut;
        }
    cut.rootward = CrownsRootward(jaw, teeth);
    std::vector<JawCrown> crowns = JawCrownsOf(jaw, teeth, cut);
    for (JawCrown& c : crowns)
        for (size_t k = 0; k < teeth.size(); ++k)
            if (teeth[k].id == c.id) c.outline = OutlineCrownFaces(*order[k], depth);
    return CrownsThatMayHoldGum(jaw, crowns, options);
}

std::string MayHoldGumText(int fdi) { return "牙位 " + std::to_string(fdi) + " 的牙冠可能带有牙龈：请检查其边缘"; }

std::string MayHoldGumTexts(const std::vector<CrownGumFinding>& findings)
{
    std::string text;
    // Lines are joined with newlines, with none before the first.
    for (const CrownGumFinding& f : findings) text += (text.empty() ? "" : "\n") + MayHoldGumText(f.fdi);
    return text;
}

}  // namespace ztseg
