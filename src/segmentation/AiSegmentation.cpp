#include "AiSegmentation.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "ToothSideGeometry.h"
#include "ZtAiSegExchange.h"
#include "ZtKDTree.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"
#include "ZtPlane.h"
#include "ZtPolyline.h"
#include "ZtProgramRunner.h"

namespace fs = std::filesystem;

namespace ztseg {

namespace {

using JawAnswer = ztai::JawAnswerRead;

// The landmarks a tooth needs: two FACC ends and three mid-curve points,
// and for the front teeth (positions 1 to 3) the two feature points the
// lingual point may replace.
size_t RequiredLandmarks(int fdi) { return fdi % 10 <= 3 ? 7 : 5; }

bool IsMolar(int position) { return position >= 6; }
bool IsCanineOrPremolar(int position) { return position >= 3 && position <= 5; }

// The type of the answer's feature point `index` (landmark 5 + index) of a
// tooth, in the answer's order: a front tooth's labial point at its edge (a
// canine's cusp) and its lingual point; a premolar's buccal cusp, lingual
// cusp and mesial ridge; a molar's mesio-buccal, disto-buccal, disto-lingual
// and mesio-lingual cusps. Points beyond these carry no type.
int LandmarkFeatureType(int position, size_t index)
{
    static const std::vector<int> front = {FEATURE_CUSP, FEATURE_LINGUAL};
    static const std::vector<int> premolar = {FEATURE_CUSP, FEATURE_MESIOLINGUAL, FEATURE_RIDGE};
    static const std::vector<int> molar = {FEATURE_MESIOBUCCAL, FEATURE_DISTOBUCCAL, FEATURE_DISTOLINGUAL,
                                           FEATURE_MESIOLINGUAL};
    const std::vector<int>& types = IsMolar(position) ? molar : position >= 4 ? premolar : front;
    return index < types.size() ? types[index] : int(FEATURE_UNTYPED);
}

AiSegmentationResult Refuse(AiSegmentationResult& r, ZtOpStatus status, const std::string& why)
{
    r.status = status;
    r.teeth.clear();
    r.log = "AI segmentation: " + why;
    return std::move(r);
}

// Drops the outlines too short to be a crown (their tooth is missing); false
// when a found tooth has too few landmarks, with its label in `bad`.
bool FilterAnswer(JawAnswer& a, bool upper, size_t minOutline, int& bad)
{
    for (auto it = a.outlines.begin(); it != a.outlines.end();) {
        const int label = it->first;
        if (it->second.size() >= minOutline) {
            ++it;
            continue;
        }
        a.landmarks.erase(label - 1);
        a.meshes.erase(label);
        it = a.outlines.erase(it);
    }
    for (const auto& [label, outline] : a.outlines) {
        if (label < 1) continue;
        const auto marks = a.landmarks.find(label - 1);
        if (marks == a.landmarks.end()) continue;  // no landmarks: the tooth counts as missing
        if (marks->second.size() < RequiredLandmarks(ztai::LabelToFdi(label, upper))) {
            bad = label;
            return false;
        }
    }
    return true;
}

// Drops the teeth whose outline or landmarks do not lie on the jaw (a point
// further than `maxOff` from every jaw vertex, or not a number): such an
// answer is not of this jaw, and its tooth counts as missing. Gives how many
// went.
int DropOutlinesOffTheJaw(JawAnswer& a, const ZtKDTree& jaw, double maxOff)
{
    const auto onJaw = [&](const std::vector<ZtPoint>& points) {
        for (const ZtPoint& p : points) {
            if (!p.IsFinite()) return false;
            ZtPoint at;
            int index = -1;
            const double d = jaw.SearchNearest(p, at, index);
            if (index < 0 || !(d <= maxOff)) return false;
        }
        return true;
    };
    int dropped = 0;
    for (auto it = a.outlines.begin(); it != a.outlines.end();) {
        const int label = it->first;
        const auto marks = a.landmarks.find(label - 1);
        if (onJaw(it->second) && (marks == a.landmarks.end() || onJaw(marks->second))) {
            ++it;
            continue;
        }
        ++dropped;
        a.landmarks.erase(label - 1);
        a.meshes.erase(label);
        it = a.outlines.erase(it);
    }
    return dropped;
}

// An outline seen along a plane's normal: its points in the plane's two
// directions, and their box.
struct FlatOutline
{
    std::vector<ZtPoint> points;  // (u, v, 0)
    double lo[2] = {0, 0}, hi[2] = {0, 0};
};

FlatOutline Flatten(const std::vector<ZtPoint>& outline, const ZtVector& u, const ZtVector& v)
{
    FlatOutline f;
    for (const ZtPoint& p : outline) {
        const ZtPoint q(p.ToVector() % u, p.ToVector() % v, 0);
        if (f.points.empty()) {
            f.lo[0] = f.hi[0] = q.x;
            f.lo[1] = f.hi[1] = q.y;
        }
        f.lo[0] = std::min(f.lo[0], q.x), f.hi[0] = std::max(f.hi[0], q.x);
        f.lo[1] = std::min(f.lo[1], q.y), f.hi[1] = std::max(f.hi[1], q.y);
        f.points.push_back(q);
    }
    return f;
}

// The part of `a`'s area that lies inside `b`, sampled on a grid over `a`'s
// box; -1 when `a` encloses no sample.
double InsideFraction(const FlatOutline& a, const FlatOutline& b)
{
    constexpr int kSamples = 24;
    int inA = 0, inBoth = 0;
    for (int i = 0; i < kSamples; ++i)
        for (int j = 0; j < kSamples; ++j) {
            const ZtPoint q(a.lo[0] + (a.hi[0] - a.lo[0]) * (i + 0.5) / kSamples,
                            a.lo[1] + (a.hi[1] - a.lo[1]) * (j + 0.5) / kSamples, 0);
            if (!ZtPolyline::InsidePolygon(a.points, q)) continue;
            ++inA;
            if (q.x >= b.lo[0] && q.x <= b.hi[0] && q.y >= b.lo[1] && q.y <= b.hi[1] &&
                ZtPolyline::InsidePolygon(b.points, q))
                ++inBoth;
        }
    return inA ? double(inBoth) / inA : -1.0;
}

// The reference and preview line of one found tooth.
void BuildTooth(ZtModel& model, AiTooth& tooth, std::vector<ZtPoint> P, const std::vector<ZtPoint>& Q,
                ZtPlane& jawPlane, const std::function<int(const ZtPoint&)>& nearest,
                const AiSegmentationOptions& options)
{
    ZtJaw* jaw = tooth.jaw;
    ZtToothRef& ref = *tooth.reference;
    const int position = tooth.fdi % 10;

    // The middle of the mid curve.
    const ZtPoint c = (P[2] + P[3] + P[4]) / 3.0;
    const double d2 = P[2].DistanceToPoint(c), d3 = P[3].DistanceToPoint(c), d4 = P[4].DistanceToPoint(c);
    if (d3 >= d2 && d4 >= d2)
        std::swap(P[2], P[3]);
    else if (d2 >= d4 && d3 >= d4)
        std::swap(P[4], P[3]);
    const ZtPoint M = (P[2] + P[4] + c) / 3.0;

    // The tooth's plane and the outline's vertices.
    ZtPlane toothPlane;
    toothPlane.LeastSquareFit(Q);
    std::vector<int> V;
    ZtVector sum;
    for (const ZtPoint& q : Q) {
        const int v = nearest(q);
        if (v >= 0 && (V.empty() || V.back() != v)) V.push_back(v);
        sum += jawPlane.ProjectPoint(q).ToVector() + toothPlane.ProjectPoint(q).ToVector();
    }
    while (V.size() > 1 && V.front() == V.back()) V.pop_back();
    const ZtPoint S = ZtPoint(sum / (2.0 * double(Q.size())));

    // The axes.
    ZtVector D = S - M;
    ZtVector T = P[2] - M;
    ZtVector E = P[0] - P[1];
    if (E % D < 0) E = -E;
    D.Normalize();
    const ZtVector m = M.ToVector();
    const ZtPlane across(M, m * E);
    const ZtVector Dp = across.ProjectVector(D);
    if (Dp % D > 0.65) D = Dp;
    ZtVector W = D * T;
    if (W % m < 0) W = -W;
    ZtVector N1 = jawPlane.Normal(), N2 = toothPlane.Normal();
    if (N1 % D < 0) N1 = -N1;
    if (N2 % D < 0) N2 = -N2;
    if (IsMolar(position))
        D = N1 + N2;
    else if (IsCanineOrPremolar(position))
        D = D + N1 + N2;
    const ZtVector faccDirection = W;  // before normalising
    T = W * D;
    W.Normalize();
    const ZtPlane measure(M, T);
    const ZtLine L1(M, D), L2(M, W);

    // The highest outline vertices on the buccal and the lingual side.
    double best1 = 0, best2 = 0;
    int i1 = -1, i2 = -1;
    for (int v : V) {
        const ZtPoint p = jaw->GetPos(v);
        double t1 = 0, t2 = 0;
        L1.ProjectPoint(p, t1);
        L2.ProjectPoint(p, t2);
        const double dp = std::abs(measure.DistanceToPoint(p));
        if (t1 > best1 && t2 > 0.25 && (!IsMolar(position) || dp < 0.22)) {
            best1 = t1;
            i1 = v;
        }
        if (t1 > best2 && t2 < -0.25) {
            best2 = t1;
            i2 = v;
        }
    }
    const ZtVector U = D.Normalized() * options.faccUpMove;
    if (i1 >= 0) {
        const ZtPoint hi = jaw->GetPos(i1);
        if (P[1].DistanceToPoint(M) > P[0].DistanceToPoint(M)) {
            P[1] = hi - U;
            P[0] = P[0] + U * 0.8 + W * 0.8;
        } else {
            P[0] = hi - U;
            P[1] = P[1] + U * 0.8 + W * 0.8;
        }
    }
    if (i2 >= 0 && position <= 3 && P.size() >= 7) {
        const ZtPoint q = jaw->GetPos(i2);
        if (P[6].DistanceToPoint(q) > P[5].DistanceToPoint(q))
            P[5] = q - U;
        else
            P[6] = q - U;
    }

    // The points, each as its nearest jaw vertex (the second mid-curve point
    // is the mid vertex); the curves once at the end.
    ref.GetFacc()->AddRefVtx(jaw->GetVertex(nearest(P[0])), faccDirection);
    ref.GetFacc()->AddRefVtx(jaw->GetVertex(nearest(P[1])), faccDirection);
    for (int i = 2; i <= 4; ++i) {
        ZtMidCurve& mid = *ref.GetMidCurve();
        const ZtVertex v = jaw->GetVertex(nearest(P[size_t(i)]));
        if (!mid.IsMidCurveVtx(v)) mid.AddRefVtx(v, mid.RefVertices().Size() == 1);
    }
    for (size_t i = 5; i < P.size(); ++i)
        ref.AddFeaturePoint(jaw->GetVertex(nearest(P[i])), LandmarkFeatureType(position, i - 5));
    UpdateFaccCurve(ref);
    UpdateMidCurve(ref);

    // The direction of the cut line.
    ZtVector G = D;
    ZtVector N = jawPlane.Normal();
    if (N % D < 0 && position == 1) {
        N = -N;
        jawPlane.Flip();
    }
    N.Normalize();
    G.Normalize();
    const double angle = N.AngleWith(G) * 180.0 / 3.14159265359;
    if (angle >= 35)
        G = N;
    else if (angle >= 15)
        G = G * 0.7 + N * 0.3;
    if (IsMolar(position)) G = N;

    // The preview line along the outline.
    tooth.preview = std::make_unique<TeethCutStuff>(&ref, jaw, jaw->GetVertex(nearest(M)), G);
    tooth.preview->SetModel(&model);
    ZtCutLine* line = tooth.preview->GetCutLine();
    line->SetBorderVtx(V);
    line->SetBorderVtxType(std::vector<ZtPointType_e>(V.size(), ZT_PT_PATH));
    for (int n = 0; n < options.fitTimes; ++n) tooth.preview->SmoothBorder(options.fitError);
    for (int n = 0; n < 2; ++n) tooth.preview->SmoothBorder(0.015);
    line->SetSmoothTime(0);
    tooth.preview->SetClosed(!V.empty());

    // The tooth side, as a technician clicks it: the crown's two ends along
    // its mid curve, inside the outline, looked at rootward.
    int first = -1, second = -1;
    if (CrownEndPoints(*jaw, line->GetBorderVtx(), nearest(M), D, P[4] - P[2], first, second)) {
        const ZtVector rootward = RootwardViewDirection(*jaw, D.Normalized());
        ZtToothSide& side = *ref.GetToothSide();
        side.AddRefVtx(jaw->GetVertex(first), rootward);
        side.AddRefVtx(jaw->GetVertex(second), rootward);
        UpdateToothSideCurve(ref);
    }
}

}  // namespace

std::vector<std::pair<int, int>> OverlappingOutlines(const std::map<int, std::vector<ZtPoint>>& outlines,
                                                     const ZtVector& planeNormal, double maxOverlap)
{
    std::vector<std::pair<int, int>> pairs;
    ZtVector n = planeNormal;
    if (!n.Normalize()) return pairs;
    ZtVector u = std::fabs(n.x) < 0.9 ? ZtVector(1, 0, 0) : ZtVector(0, 1, 0);
    u = (u - n * (u % n)).Normalized();
    const ZtVector v = n * u;
    std::vector<std::pair<int, FlatOutline>> flat;
    for (const auto& [label, outline] : outlines)
        if (label != 0 && outline.size() >= 3) flat.emplace_back(label, Flatten(outline, u, v));
    for (size_t i = 0; i < flat.size(); ++i)
        for (size_t j = i + 1; j < flat.size(); ++j) {
            const FlatOutline &a = flat[i].second, &b = flat[j].second;
            if (a.hi[0] < b.lo[0] || b.hi[0] < a.lo[0] || a.hi[1] < b.lo[1] || b.hi[1] < a.lo[1]) continue;
            // The smaller outline's share inside the larger one.
            const double areaA = (a.hi[0] - a.lo[0]) * (a.hi[1] - a.lo[1]);
            const double areaB = (b.hi[0] - b.lo[0]) * (b.hi[1] - b.lo[1]);
            const double inside = areaA <= areaB ? InsideFraction(a, b) : InsideFraction(b, a);
            if (inside > maxOverlap) pairs.emplace_back(flat[i].first, flat[j].first);
        }
    return pairs;
}

AiSegmentationResult RunAiSegmentation(ZtModel& model, const AiSegmentationOptions& options, const AiWaitRunner& wait)
{
    AiSegmentationResult r;
    // Both jaws, told apart by their up flag.
    ZtJaw* upper = model.GetJaw(true);
    ZtJaw* lower = model.GetJaw(false);
    if (!upper || !lower || upper->IsDeleted() || lower->IsDeleted())
        return Refuse(r, ZtOpStatus::InvalidInput, "needs both jaws");
    const fs::path folder = options.programFolder;
    const fs::path input = folder / options.inputFolder;
    const fs::path results = folder / options.resultFolder;
    std::vector<std::string> names;
    if (!FuncOutPutCutToothData::OutPutData(&model, input.string(), names, false) || names.size() != 2)
        return Refuse(r, ZtOpStatus::Failed, "the jaws could not be written into " + input.string());
    // names[0] is the upper jaw's, names[1] the lower jaw's. A stale answer is never read as new.
    std::error_code ec;
    fs::create_directories(results, ec);
    for (const std::string& n : names) {
        fs::remove(ztai::LabelledJawPath(results, n), ec);
        fs::remove(ztai::SegPath(results, n), ec);
    }
    ZtProgramRun run;
    run.program = folder / options.program;
    run.arguments = {"--out", options.resultFolder, (fs::path(options.inputFolder) / names[1]).string(),
                     (fs::path(options.inputFolder) / names[0]).string()};
    run.workingFolder = folder;
    run.timeout = options.timeout;
    // What the program writes goes into a bounded log beside its folders.
    run.outputLog = folder / (options.program + ".log");
    // The program's run, the reading of its answers (lower jaw first) and
    // the building of every tooth from them all happen inside the wait: a
    // large answer takes a while, and the wait's cancel stops each step.
    ZtProgramResult ran;
    JawAnswer answers[2];
    bool read = false;
    bool stopped = false;  // cancelled while the teeth were built
    std::string refused;
    std::vector<AiTooth> teeth;
    std::vector<std::pair<int, int>> overlapping;
    int found = 0, offJaw = 0;
    const auto work = [&](const ZtCancelCheck& cancelled) {
        run.cancelled = cancelled;
        ran = ZtRunProgram(run);
        if (ran.status == ZtProgramStatus::Cancelled || ran.status == ZtProgramStatus::TimedOut) return false;
        for (int j : {1, 0}) {
            const std::string& name = names[size_t(j)];
            ZtJaw* jaw = j == 0 ? upper : lower;
            if (!ztai::ReadAnswer(ztai::LabelledJawPath(results, name), ztai::SegPath(results, name), answers[j],
                                  cancelled, size_t(jaw->GetFaceCount())))
                return false;
        }
        read = true;
        for (int j = 0; j < 2; ++j) {
            int bad = 0;
            if (!FilterAnswer(answers[j], j == 0, options.minOutlinePoints, bad)) {
                refused = "too few landmarks for label " + std::to_string(bad);
                return false;
            }
        }
        // Each jaw's vertices, the outlines on it and its plane, then the
        // outlines that overlap (both jaws' named), before any tooth is built.
        std::unique_ptr<ZtKDTree> trees[2];
        ZtPlane jawPlanes[2];
        bool hasJawPlane[2] = {false, false};
        for (int j = 0; j < 2; ++j) {
            ZtJaw* jaw = j == 0 ? upper : lower;
            JawAnswer& a = answers[j];
            std::vector<ZtPoint> pts;
            for (int v = 0; v < jaw->GetVertexCount(); ++v) pts.push_back(jaw->GetPos(v));
            trees[j] = std::make_unique<ZtKDTree>(std::move(pts));
            offJaw += DropOutlinesOffTheJaw(a, *trees[j], options.maxOffJaw);
            std::vector<ZtPoint> all;
            for (const auto& [label, outline] : a.outlines)
                if (label != 0) all.insert(all.end(), outline.begin(), outline.end());
            hasJawPlane[j] = jawPlanes[j].LeastSquareFit(all);
            if (!hasJawPlane[j]) continue;
            std::map<int, std::vector<ZtPoint>> foundOutlines;
            for (const auto& [label, outline] : a.outlines)
                if (label >= 1 && label <= ztai::kMaxLabel && a.landmarks.count(label - 1)) foundOutlines[label] = outline;
            for (const auto& [p, q] : OverlappingOutlines(foundOutlines, jawPlanes[j].Normal(), options.maxOutlineOverlap))
                overlapping.emplace_back(ztai::LabelToFdi(p, j == 0), ztai::LabelToFdi(q, j == 0));
        }
        if (!overlapping.empty()) return false;  // two teeth on one crown: no answer for this case
        for (int j = 0; j < 2; ++j) {
            ZtJaw* jaw = j == 0 ? upper : lower;
            JawAnswer& a = answers[j];
            const ZtKDTree& tree = *trees[j];
            const std::function<int(const ZtPoint&)> nearest = [&](const ZtPoint& p) { return tree.SearchNearest(p); };
            ZtPlane& jawPlane = jawPlanes[j];
            for (int k = 1; k <= ztai::kMaxLabel; ++k) {
                if (ZtCancelled(cancelled)) {
                    stopped = true;
                    return false;
                }
                AiTooth tooth;
                tooth.fdi = ztai::LabelToFdi(k, j == 0);
                tooth.jaw = jaw;
                tooth.reference = std::make_unique<ZtToothRef>(ZtFDI(tooth.fdi), jaw);
                const auto marks = a.landmarks.find(k - 1);
                const auto outline = a.outlines.find(k);
                tooth.found = marks != a.landmarks.end() && outline != a.outlines.end() && hasJawPlane[j];
                if (tooth.found) {
                    // A crown's margin needs no more points than the build
                    // is bounded to; a denser one is resampled along itself.
                    const std::vector<ZtPoint> margin =
                        outline->second.size() > options.maxBuildOutlinePoints
                            ? ztai::ResampleClosedPolyline(outline->second, options.maxBuildOutlinePoints)
                            : outline->second;
                    BuildTooth(model, tooth, marks->second, margin, jawPlane, nearest, options);
                    ++found;
                }
                teeth.push_back(std::move(tooth));
                if (options.toothBuilt) options.toothBuilt(int(teeth.size()), 2 * ztai::kMaxLabel);
            }
        }
        return true;
    };
    if (wait)
        wait(work);
    else
        work({});
    r.cancelled = ran.status == ZtProgramStatus::Cancelled || answers[0].cancelled || answers[1].cancelled || stopped;
    const std::string program = run.program.string() + " " + ran.message;
    if (r.cancelled) return Refuse(r, ZtOpStatus::Failed, "cancelled (" + program + ")");
    if (!read) return Refuse(r, ZtOpStatus::Failed, "no answer read (" + program + ")");
    if (!refused.empty()) return Refuse(r, ZtOpStatus::Failed, refused);
    if (!overlapping.empty()) {
        std::sort(overlapping.begin(), overlapping.end());
        std::ostringstream why;
        why << "the outlines of two teeth lie on one crown:";
        for (const auto& [p, q] : overlapping) why << " " << p << " and " << q << ";";
        r.overlapping = overlapping;
        return Refuse(r, ZtOpStatus::Failed, why.str());
    }
    // An answer none of whose outlines lies on its jaw is no answer for this case.
    if (found == 0 && offJaw > 0)
        return Refuse(r, ZtOpStatus::Failed, std::to_string(offJaw) + " outlines, none on its jaw");
    r.teeth = std::move(teeth);
    std::ostringstream log;
    log << "AI segmentation: " << found << " teeth found (" << program << ")";
    if (offJaw > 0) log << "; " << offJaw << " outlines refused, not on their jaw";
    r.log = log.str();
    return r;
}

}  // namespace ztseg
