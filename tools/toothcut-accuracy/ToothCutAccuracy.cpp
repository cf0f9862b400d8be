/*
 * Measures how closely the tooth cut reproduces a labelled jaw: a scan with one label per face is
 * loaded, a tooth reference is placed either from the label geometry (a contact vertex at each end
 * of the crown along the arch) or from planned clicks sent through the page clicker, and the cut
 * command is then run on the labelled jaw. Each cut is scored by the Dice coefficient of its crown
 * faces against the labelled faces and by the distance of its border vertices from the labelled
 * boundary. MeasureJaw and MeasureTooth pick the placement mode, MeasureClicked adapts a page
 * result, and MeasureReference does the cutting and scoring. Everything relies on `labels` holding
 * exactly one entry per face of `jaw.jaw`, which LoadLabelledJaw checks.
 */
#include "ToothCutAccuracy.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <set>

#include "JawGen.h"
#include "PageClicks.h"
#include "ToothReferencePage.h"
#include "CrownFill.h"
#include "ToothSideGeometry.h"
#include "ZtFrame.h"
#include "ZtKDTree.h"
#include "ZtStl.h"
#include "ZtToothCutCommandV2.h"
#include "ZtToothRef.h"

namespace toothcut {

namespace {

// Label mode: how far beyond the crown's end its side point lies by default
// (the side curve reaches beyond the side points by itself).
constexpr double kLabelBeyond = 0.0;

// An empty vertex list gives a default-constructed point instead of a division by zero.
ZtPoint Centroid(const ZtMesh& m, const std::vector<int>& vertices)
{
    ZtVector sum;
    for (int v : vertices) sum += m.GetPos(v).ToVector();
    return vertices.empty() ? ZtPoint() : ZtPoint(sum / double(vertices.size()));
}

// The face ids come out ascending, which is the sorted order Dice needs for the labelled side.
std::vector<int> LabelFaces(const std::vector<int>& labels, int fdi)
{
    std::vector<int> out;
    for (int f = 0; f < int(labels.size()); ++f)
        if (labels[size_t(f)] == fdi) out.push_back(f);
    return out;
}

// The rootward unit normal of the occlusal plane: across the plane of the
// crowns' centroids, towards the gum.
ZtVector Rootward(const LabelledJaw& jaw, const std::map<int, ZtPoint>& centres)
{
    std::vector<ZtPoint> pts;
    for (const auto& [fdi, c] : centres) pts.push_back(c);
    ZtPlane plane;
    // Fallback normal along z, signed by whether the jaw is upper; it is used when there are fewer
    // than three centres or the plane fit fails.
    ZtVector n(0, 0, jaw.jaw->IsUp() ? 1 : -1);
    if (pts.size() >= 3 && plane.LeastSquareFit(pts)) n = plane.Normal();
    const ZtPoint gum = Centroid(*jaw.jaw, LabelVertices(*jaw.jaw, jaw.labels, 0));
    const ZtPoint crowns = Centroid(*jaw.jaw, [&] {
        std::vector<int> all;
        for (const auto& [fdi, c] : centres) {
            const auto v = LabelVertices(*jaw.jaw, jaw.labels, fdi);
            all.insert(all.end(), v.begin(), v.end());
        }
        return all;
    }());
    // `%` is the dot product, so the normal is flipped until it points from the crowns' vertex
    // centroid towards the gum's (label 0), whichever way the fit returned it.
    if ((gum - crowns) % n < 0) n = -n;
    return n;
}

}  // namespace

// One centroid per labelled tooth; the direction looked along is the rootward normal of their
// plane.
ZtVector OcclusalViewDirection(const LabelledJaw& jaw)
{
    std::map<int, ZtPoint> centres;
    for (int t : jaw.teeth) centres[t] = Centroid(*jaw.jaw, LabelVertices(*jaw.jaw, jaw.labels, t));
    return Rootward(jaw, centres);
}

// Removes the entries at the skipped indices and keeps the order, compacting in place;
// out-of-range and repeated indices are ignored. Example: labels [11, 12, 13, 14] with skipped [1,
// 1, 9] give [11, 13, 14].
std::vector<int> DropSkipped(std::vector<int> labels, const std::vector<int>& skipped)
{
    std::vector<char> drop(labels.size(), 0);
    for (int i : skipped)
        if (i >= 0 && size_t(i) < drop.size()) drop[size_t(i)] = 1;
    size_t k = 0;
    for (size_t i = 0; i < labels.size(); ++i)
        if (!drop[i]) labels[k++] = labels[i];
    labels.resize(k);
    return labels;
}

// Collects the vertices of every face labelled `fdi`, sorted and deduplicated; label 0 yields the
// gum's vertices.
std::vector<int> LabelVertices(const ZtMesh& m, const std::vector<int>& labels, int fdi)
{
    std::vector<int> out;
    for (int f = 0; f < m.GetFaceCount(); ++f)
        if (labels[size_t(f)] == fdi)
            for (int v : m.GetFaceVtx(f)) out.push_back(v);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The result is 2|A∩B| / (|A| + |B|), and both lists must be ascending for set_intersection.
// Example: {1, 2, 3} against {2, 3, 4} gives 2·2/6 ≈ 0.667. Two empty sets count as a perfect 1.
double Dice(const std::vector<int>& a, const std::vector<int>& b)
{
    if (a.empty() && b.empty()) return 1.0;
    std::vector<int> both;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
    return 2.0 * double(both.size()) / double(a.size() + b.size());
}

namespace {

// The distance from p to the segment from a to b.
double SegmentDistance(const ZtPoint& p, const ZtPoint& a, const ZtPoint& b)
{
    const ZtVector ab = b - a;
    const double length2 = ab % ab;
    // The projection parameter is clamped to [0, 1] so the nearest point stays on the segment; a
    // zero-length segment measures to `a`.
    const double t = length2 > 0 ? std::clamp(((p - a) % ab) / length2, 0.0, 1.0) : 0.0;
    return p.DistanceToPoint(a + ab * t);
}

}  // namespace

// Invalid line vertices are skipped, so the result can be shorter than the input. It is empty when
// the tooth has no boundary edge.
std::vector<double> BoundaryDistances(const LabelledJaw& jaw, int fdi, const std::vector<int>& lineVertices)
{
    // The labelled boundary as segments: its edges between the tooth's faces
    // and the others. A line on the boundary is 0 from it everywhere.
    const ZtJaw& m = *jaw.jaw;
    std::vector<std::array<int, 2>> segments;
    std::vector<ZtPoint> middles;
    double reach = 0;  // the largest half length of a segment
    for (int e = 0; e < m.GetEdgeCount(); ++e) {
        const std::vector<int> faces = m.GetEdge(e).GetFaceIds();
        int in = 0;
        for (int f : faces) in += jaw.labels[size_t(f)] == fdi;
        // An edge counts only when some, but not all, of its faces carry the tooth's label. A
        // mesh-border edge with one face is therefore never part of the boundary.
        if (in == 0 || in == int(faces.size())) continue;
        const auto ends = m.GetEdge(e).Get2VtxId();
        segments.push_back({ends[0], ends[1]});
        middles.push_back(ScalePoint(m.GetPos(ends[0]) + m.GetPos(ends[1]), 0.5));
        reach = std::max(reach, 0.5 * m.GetPos(ends[0]).DistanceToPoint(m.GetPos(ends[1])));
    }
    std::vector<double> d;
    if (segments.empty()) return d;
    const ZtKDTree tree(middles);
    for (int j : lineVertices) {
        if (!m.IsValidVtx(j)) continue;
        const ZtPoint& p = m.GetPos(j);
        // No segment whose middle lies farther than the nearest middle and
        // a half length comes nearer than that middle's own segment.
        ZtPoint q;
        int index = -1;
        const double nearest = tree.SearchNearest(p, q, index);
        double best = SegmentDistance(p, m.GetPos(segments[size_t(index)][0]), m.GetPos(segments[size_t(index)][1]));
        // Example: if the nearest middle is 0.3 mm away and the longest half segment is 0.5 mm,
        // every segment whose middle lies within 0.8 mm is checked exactly.
        for (int i : tree.SearchRadius(p, nearest + reach))
            best = std::min(best, SegmentDistance(p, m.GetPos(segments[size_t(i)][0]), m.GetPos(segments[size_t(i)][1])));
        d.push_back(best);
    }
    // Returned ascending so that Percentile can read it directly.
    std::sort(d.begin(), d.end());
    return d;
}

// Averages the length of each edge that touches at least one non-gum face; it gives 0 when there
// is no such edge.
double MeanCrownEdge(const LabelledJaw& jaw)
{
    const ZtJaw& m = *jaw.jaw;
    double sum = 0;
    int count = 0;
    for (int e = 0; e < m.GetEdgeCount(); ++e) {
        bool crown = false;
        for (int f : m.GetEdge(e).GetFaceIds()) crown = crown || jaw.labels[size_t(f)] != 0;
        if (!crown) continue;
        const auto ends = m.GetEdge(e).Get2VtxId();
        sum += m.GetPos(ends[0]).DistanceToPoint(m.GetPos(ends[1]));
        ++count;
    }
    return count ? sum / count : 0.0;
}

double LineGoal(const LabelledJaw& jaw) { return std::max(kLineGoalFloor, MeanCrownEdge(jaw)); }

// Nearest rank: rank = ceil(p·n), read at rank − 1 and clamped to the list. Example: 20 values at
// p = 0.95 give rank 19, index 18; p = 0 reads the smallest.
double Percentile(const std::vector<double>& ascending, double p)
{
    if (ascending.empty()) return 0;
    const size_t rank = size_t(std::ceil(p * double(ascending.size())));
    return ascending[std::min(ascending.size() - 1, rank > 0 ? rank - 1 : 0)];
}

// The teeth are the distinct non-zero labels, stable-sorted by ZtFDI's compare index.
// PlaceReference takes each tooth's neighbours in that order.
void MakeLabelledJaw(const ZtMesh& mesh, std::vector<int> labels, bool upper, LabelledJaw& out)
{
    out.jaw = std::make_unique<ZtJaw>();
    out.jaw->CopyGeometry(mesh);
    out.jaw->SetUp(upper);
    out.jaw->InitFace2ToothIndex();
    out.labels = std::move(labels);
    std::set<int> teeth;
    for (int l : out.labels)
        if (l != 0) teeth.insert(l);
    out.teeth.assign(teeth.begin(), teeth.end());
    std::stable_sort(out.teeth.begin(), out.teeth.end(),
                     [](int a, int b) { return ZtFDI(a).GetCmpIndex() < ZtFDI(b).GetCmpIndex(); });
}

bool LoadLabelledJaw(const std::string& stl, const std::string& labelFile, LabelledJaw& out, std::string& error)
{
    ZtMesh mesh;
    const ZtStlReadResult read = ztstl::Read(stl, mesh);
    if (!read.Ok()) {
        error = "cannot read " + stl + ": " + read.message;
        return false;
    }
    std::vector<int> labels;
    if (!jawgen::ReadLabels(labelFile, labels, &error)) return false;
    // The label file must have a line for every triangle in the file, including the ones the
    // reader then skips.
    if (int(labels.size()) != read.fileTriangles) {
        error = "the label file has " + std::to_string(labels.size()) + " lines for " +
                std::to_string(read.fileTriangles) + " triangles";
        return false;
    }
    // The reader skips triangles without surface: their labels go with them.
    labels = DropSkipped(std::move(labels), read.skipped);
    if (int(labels.size()) != mesh.GetFaceCount()) {
        error = stl + ": the triangles read do not match the file's";
        return false;
    }
    // The jaw is upper when labels in quadrants 1, 2, 5 and 6 are at least as many as those in 3
    // to 8; a tie counts as upper. Gum (0) and any other quotient count for neither side.
    int upper = 0, lower = 0;
    for (int l : labels) {
        const int q = l / 10;
        if (q == 1 || q == 2 || q == 5 || q == 6) ++upper;
        else if (q >= 3 && q <= 8) ++lower;
    }
    MakeLabelledJaw(mesh, std::move(labels), upper >= lower, out);
    return true;
}

// Returns null when the tooth is not labelled, has fewer than 10 vertices, has no usable arch
// direction, gets no two distinct end vertices, or its side curve cannot be built.
std::unique_ptr<ZtToothRef> PlaceReference(const LabelledJaw& jaw, int fdi, const Options& options)
{
    const ZtJaw& m = *jaw.jaw;
    std::map<int, ZtPoint> centres;
    for (int t : jaw.teeth) centres[t] = Centroid(m, LabelVertices(m, jaw.labels, t));
    const auto at = std::find(jaw.teeth.begin(), jaw.teeth.end(), fdi);
    if (at == jaw.teeth.end()) return nullptr;
    const std::vector<int> vertices = LabelVertices(m, jaw.labels, fdi);
    if (vertices.size() < 10) return nullptr;
    const ZtVector rootward = Rootward(jaw, centres);

    // Along the arch: from the previous tooth's centre to the next one's.
    const size_t k = size_t(at - jaw.teeth.begin());
    // The first and last teeth use their own centre for the missing neighbour, so the direction
    // then runs from the one neighbour they have.
    const ZtPoint before = k > 0 ? centres[jaw.teeth[k - 1]] : centres[fdi];
    const ZtPoint after = k + 1 < jaw.teeth.size() ? centres[jaw.teeth[k + 1]] : centres[fdi];
    ZtVector along = after - before;
    // The rootward part is removed so the direction lies in the occlusal plane; Normalize fails on
    // a zero vector, for example when the jaw has a single tooth.
    along -= rootward * (along % rootward);
    if (!along.Normalize()) return nullptr;

    // The crown's two ends along the arch: of the vertices within the end
    // band of each end, the one nearest the crown's middle across the arch
    // (a contact lies in the middle of the proximal surface).
    double lo = 1e300, hi = -1e300;
    for (int v : vertices) {
        const double s = m.GetPos(v).ToVector() % along;
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    // This vector is perpendicular both to the arch direction and to the rootward direction;
    // `middle` is the tooth centre's coordinate along it.
    const ZtVector across = (along * rootward).Normalized();
    const double middle = centres[fdi].ToVector() % across;
    int a = -1, b = -1;
    double bestA = 1e300, bestB = 1e300;
    for (int v : vertices) {
        const double s = m.GetPos(v).ToVector() % along;
        const double off = std::fabs(m.GetPos(v).ToVector() % across - middle);
        const double band = options.endBand.value_or(kDefaultEndBand);
        // Example: with lo = 2 and a band of 0.5, only vertices with s ≤ 2.5 compete for end `a`,
        // and the one closest to the crown's middle line wins.
        if (s <= lo + band && off < bestA) bestA = off, a = v;
        if (s >= hi - band && off < bestB) bestB = off, b = v;
    }
    if (a < 0 || b < 0 || a == b) return nullptr;
    double beyond = options.beyond.value_or(kLabelBeyond);
    // The ratio caps the distance at a fraction of the crown's length: beyond 1, ratio 0.1 and
    // length 8 give 0.8.
    if (options.beyondRatio > 0) beyond = std::min(beyond, options.beyondRatio * (hi - lo));
    if (beyond > 0) {
        // The jaw vertex nearest to the point beyond each end.
        auto nearest = [&](const ZtPoint& p) {
            int best = -1;
            double d = 1e300;
            // This is a linear scan over every jaw vertex, so the vertex found may lie on the gum
            // or on a neighbour.
            for (int v = 0; v < m.GetVertexCount(); ++v) {
                const double e = m.GetPos(v).SquaredDistanceToPoint(p);
                if (e < d) d = e, best = v;
            }
            return best;
        };
        a = nearest(m.GetPos(a) - along * beyond);
        b = nearest(m.GetPos(b) + along * beyond);
        if (a < 0 || b < 0 || a == b) return nullptr;
    }

    auto ref = std::make_unique<ZtToothRef>(ZtFDI(fdi), const_cast<ZtJaw*>(&m));
    ref->SetToothKind(TOOTH_KIND_NORMAL);
    // Both contact vertices take the rootward direction, `a` first and then `b`.
    ref->GetToothSide()->AddRefVtx(m.GetVertex(a), rootward);
    ref->GetToothSide()->AddRefVtx(m.GetVertex(b), rootward);
    const double factor = options.sideFactor > 0 ? options.sideFactor : ztseg::DefaultSideFactor();
    ref->GetToothSide()->SetFactor(factor, factor);
    if (!ztseg::UpdateToothSideCurve(*ref)) return nullptr;
    return ref;
}

// The score of a reference the page made from clicks.
ToothScore MeasureClicked(const LabelledJaw& jaw, int fdi, const PageToothResult& clicked, const Options& options)
{
    // A page reference is measured only once its side is fixed; otherwise the score stays
    // unplaced.
    ToothScore score = MeasureReference(jaw, fdi, clicked.sideFixed ? clicked.reference.get() : nullptr, options);
    score.complete = clicked.complete;
    // When the page made no reference, the gaps are those of a blank one.
    score.lacking = clicked.reference ? clicked.lacking : ReferenceGaps(ZtToothRef());
    return score;
}

ToothScore MeasureTooth(const LabelledJaw& jaw, int fdi, const Options& options)
{
    // Labels mode places the reference from geometry; otherwise one tooth's planned contact clicks
    // go through a fresh planner and page clicker.
    if (options.placement == Placement::Labels) {
        const std::unique_ptr<ZtToothRef> ref = PlaceReference(jaw, fdi, options);
        return MeasureReference(jaw, fdi, ref.get(), options);
    }
    const ClickPlanner planner(jaw);
    PageClicker clicker(*jaw.jaw, jaw.jaw->IsUp());
    return MeasureClicked(jaw, fdi, clicker.ClickTooth(planner.ContactClicks(fdi, options)), options);
}

ToothScore MeasureReference(const LabelledJaw& jaw, int fdi, const ZtToothRef* placed, const Options& options)
{
    ToothScore score;
    score.fdi = fdi;
    const ZtJaw& m = *jaw.jaw;
    const std::vector<int> truth = LabelFaces(jaw.labels, fdi);
    // Without a reference only `fdi` is set, so the tooth scores as not placed with Dice 0.
    if (!placed) return score;
    // The reference measured on the labelled jaw (a copy's vertex ids are the jaw's).
    auto ref = std::make_unique<ZtToothRef>(*placed);
    // The copy is pointed back at the labelled jaw, so its vertex ids index `m`.
    ref->SetOwnJaw(const_cast<ZtJaw*>(&m));
    score.complete = ref->IsComplete();
    ztgeom::ZtToothCutInfo frame;
    // The side curve is rebuilt on the copy; if it or the cut frame fails, `placed` stays false.
    if (!ztseg::UpdateToothSideCurve(*ref) || !ztseg::GetToothCutInfoByToothSide(*ref, frame)) return score;
    score.placed = true;
    score.frame = frame;
    for (const ZtRefVertex& v : ref->GetToothSide()->RefVertices().Items()) score.clicks.push_back(m.GetPos(v.id));

    // The timing covers building the command and running it, not the scoring that follows.
    const auto start = std::chrono::steady_clock::now();
    ZtToothCutCommandV2 command(const_cast<ZtJaw*>(&m), frame.centre, frame.axis, frame.size, ref.get(), true);
    command.SetCutToothDeep(options.cutDepth);
    score.executed = command.Execute();
    score.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const std::vector<int>& border = command.GetResult().GetBorderVtx();
    score.outline = int(border.size());
    score.border = border;
    score.region = command.GetRegionFaces();
    // The seeds are indices into the region's faces and are mapped to jaw face ids through
    // GetRegionFaces.
    for (int f : command.GetCutSeeds().sources) score.sources.push_back(command.GetRegionFaces()[size_t(f)]);
    for (int f : command.GetCutSeeds().sinks) score.sinks.push_back(command.GetRegionFaces()[size_t(f)]);
    // A successful snap records both ends, each with whether a contact was found there.
    if (command.GetSnap().ok)
        for (int k = 0; k < 2; ++k) {
            score.snapped.push_back(command.GetSnap().end[size_t(k)]);
            score.contact.push_back(command.GetSnap().found[size_t(k)]);
        }
    // With no border there is no crown, so Dice and the distances stay at their defaults.
    if (!score.executed || border.empty()) return score;

    // The crown: the region's faces the outline encloses, filled from the
    // region vertex nearest the axis point.
    std::vector<int> cut = command.GetCrownFaces();
    const ZtMesh* region = command.GetRegion();
    score.dice = Dice(cut, truth);
    score.cut = cut;
    // The crown counts as unseparated when it takes at least 98% of the region, for example 980 of
    // 1000 faces.
    score.unseparated = double(cut.size()) >= 0.98 * region->GetFaceCount();

    score.distances = BoundaryDistances(jaw, fdi, border);
    if (!score.distances.empty()) {
        double sum = 0;
        for (double x : score.distances) sum += x;
        score.meanDistance = sum / double(score.distances.size());
        score.p95Distance = Percentile(score.distances, 0.95);
    }
    return score;
}

// Scores come back in `jaw.teeth` order. In click mode a single planner and clicker serve every
// tooth.
std::vector<ToothScore> MeasureJaw(const LabelledJaw& jaw, const Options& options)
{
    std::vector<ToothScore> out;
    if (options.placement == Placement::Labels) {
        for (int fdi : jaw.teeth) out.push_back(MeasureTooth(jaw, fdi, options));
        return out;
    }
    const ClickPlanner planner(jaw);
    PageClicker clicker(*jaw.jaw, jaw.jaw->IsUp());
    for (int fdi : jaw.teeth)
        out.push_back(MeasureClicked(jaw, fdi, clicker.ClickTooth(planner.ContactClicks(fdi, options)), options));
    return out;
}

}  // namespace toothcut
