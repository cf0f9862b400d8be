/*
 * Builds the answer a tooth segmentation program would give for a jaw whose faces already carry
 * FDI numbers, and the helpers that supply those numbers from a labelled scan. ReadTruth loads a
 * scan with one label per kept triangle, and MeanDistance picks which scan a jaw matches.
 * TransferLabels copies labels face by face through a nearest-centre search, and AnswerFromLabels
 * groups the labelled faces into crowns. AnswerFromLabels orders the crowns by ZtFDI::GetCmpIndex,
 * takes each crown's margin as its outline, and calls Landmarks with the direction between its
 * neighbours' centres.
 */
#include "AiSegStandIn.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "JawCase.h"
#include "JawGen.h"
#include "ZtFDI.h"
#include "ZtKDTree.h"
#include "ZtPlane.h"
#include "ZtStl.h"

namespace aiseg {

namespace {

// One tooth's faces, its distinct vertices in ascending index order (filled from a std::set), and
// their mean position.
struct Crown
{
    int fdi = 0;
    std::vector<int> faces;
    std::vector<int> vertices;
    ZtPoint centre;
};

// On empty ids the sum is returned undivided, which avoids a division by zero.
ZtPoint Mean(const ZtMesh& mesh, const std::vector<int>& ids)
{
    ZtPoint sum;
    for (int v : ids) sum += mesh.GetPos(v);
    return ids.empty() ? sum : sum / double(ids.size());
}

// The vertex of `ids` that maximises `score`, among those `keep` accepts; -1 for none.
int Best(const std::vector<int>& ids, const std::function<bool(int)>& keep, const std::function<double(int)>& score)
{
    // The -1e300 start lets any finite score win; on equal scores the first vertex in ids is kept.
    int best = -1;
    double bestScore = -1e300;
    for (int v : ids) {
        if (!keep(v)) continue;
        const double s = score(v);
        if (s > bestScore) {
            bestScore = s;
            best = v;
        }
    }
    return best;
}

// Works in a crown frame centred on the margin's mean: the fitted margin plane's normal, turned
// towards the crown's centre, is the axis. `along` with its axial part removed is the mesial
// direction, reversed for quadrants other than 1 and 4. The direction across the axis and mesial
// direction, turned away from the arch centre, is buccal. Returns no landmarks when the plane fit
// fails, when `along` is parallel to the axis, or when any pick finds no vertex.
std::vector<ZtPoint> Landmarks(const ZtMesh& jaw, const Crown& crown, const std::vector<int>& margin,
                               const ZtVector& along, const ZtPoint& archCentre)
{
    const ZtPoint mc = Mean(jaw, margin);
    std::vector<ZtPoint> marginPts;
    for (int v : margin) marginPts.push_back(jaw.GetPos(v));
    ZtPlane plane;
    if (!plane.LeastSquareFit(marginPts)) return {};
    ZtVector axis = plane.Normal();
    if ((crown.centre - mc) % axis < 0) axis = -axis;
    axis.Normalize();
    ZtVector a = along - axis * (along % axis);
    if (!a.Normalize()) return {};
    const int quadrant = crown.fdi / 10;
    const ZtVector mesial = quadrant == 1 || quadrant == 4 ? a : -a;
    ZtVector buccal = axis * a;
    ZtVector out = mc - archCentre;
    if (buccal % out < 0) buccal = -buccal;
    buccal.Normalize();

    // H is the height above the margin's mean, U the mesial offset and S the buccal offset of a
    // vertex.
    const auto H = [&](int v) { return (jaw.GetPos(v) - mc) % axis; };
    const auto U = [&](int v) { return (jaw.GetPos(v) - mc) % mesial; };
    const auto S = [&](int v) { return (jaw.GetPos(v) - mc) % buccal; };
    // Starting at zero puts the margin's mean inside every range, so top >= 0 and uMin <= 0 <=
    // uMax.
    double top = 0, uMin = 0, uMax = 0, sMax = 0, sMin = 0;
    for (int v : crown.vertices) {
        top = std::max(top, H(v));
        uMin = std::min(uMin, U(v));
        uMax = std::max(uMax, U(v));
        sMax = std::max(sMax, S(v));
        sMin = std::min(sMin, S(v));
    }
    // The floor keeps the 30% bands below defined when every vertex lies at one U.
    const double w = std::max(uMax - uMin, 1e-6);
    const auto all = [](int) { return true; };
    // Only vertices past half of the furthest buccal reach count as the buccal surface.
    const auto buccalSurface = [&](int v) { return S(v) > 0.5 * sMax; };
    // Picks the buccal vertex nearest, in the height and mesial plane, to height t on the line U =
    // 0; with top = 10 the two FACC ends aim at heights 8 and 2.5.
    const auto facc = [&](double t) {
        return Best(crown.vertices, buccalSurface, [&](int v) {
            const double dh = H(v) - t, du = U(v);
            return -(dh * dh + du * du);
        });
    };
    std::vector<int> ids;
    ids.push_back(facc(0.8 * top));
    ids.push_back(facc(0.25 * top));
    // Mid-curve ends: in the mesial (then distal) 30% of the width, the vertex that is high and
    // near S = 0.
    ids.push_back(Best(crown.vertices, [&](int v) { return U(v) > uMax - 0.3 * w; },
                       [&](int v) { return H(v) - std::abs(S(v)); }));
    // The mid-curve middle: the highest vertex, penalised for lying off the crown's centre lines.
    ids.push_back(Best(crown.vertices, all, [&](int v) { return H(v) - 0.5 * std::abs(U(v)) - 0.5 * std::abs(S(v)); }));
    ids.push_back(Best(crown.vertices, [&](int v) { return U(v) < uMin + 0.3 * w; },
                       [&](int v) { return H(v) - std::abs(S(v)); }));
    const int position = crown.fdi % 10;
    const auto highest = [&](const std::function<bool(int)>& keep) { return Best(crown.vertices, keep, H); };
    // Positions 1 to 3 add 2 points (7 in all), 4 and 5 add 3 (8), the rest add 4 (9).
    if (position <= 3) {
        // Labial point: in the upper half, the vertex furthest buccal with a pull towards the top.
        ids.push_back(Best(crown.vertices, [&](int v) { return H(v) > 0.5 * top; },
                           [&](int v) { return S(v) + 0.5 * H(v); }));
        // Lingual point: in the middle 30% to 70% of the height, the vertex furthest lingual.
        ids.push_back(Best(crown.vertices, [&](int v) { return H(v) > 0.3 * top && H(v) < 0.7 * top; },
                           [&](int v) { return -S(v); }));
    } else if (position <= 5) {
        ids.push_back(highest([&](int v) { return S(v) > 0; }));
        ids.push_back(highest([&](int v) { return S(v) < 0; }));
        ids.push_back(highest([&](int v) { return U(v) > uMax - 0.3 * w; }));
    } else {
        // Molar cusps: the highest vertex in each U and S quarter, in the order mesio-buccal,
        // disto-buccal, disto-lingual, mesio-lingual.
        ids.push_back(highest([&](int v) { return U(v) > 0 && S(v) > 0; }));
        ids.push_back(highest([&](int v) { return U(v) < 0 && S(v) > 0; }));
        ids.push_back(highest([&](int v) { return U(v) < 0 && S(v) < 0; }));
        ids.push_back(highest([&](int v) { return U(v) > 0 && S(v) < 0; }));
    }
    (void)sMin;
    std::vector<ZtPoint> out2;
    for (int v : ids) {
        if (v < 0) return {};
        out2.push_back(jaw.GetPos(v));
    }
    return out2;
}

}  // namespace

// Faces beyond fdiPerFace, and faces whose FDI number maps to label 0, keep label 0. Crowns live
// in a std::map, so the pointers in `order` stay valid while it is read.
ztai::JawAnswer AnswerFromLabels(const ZtMesh& jaw, const std::vector<int>& fdiPerFace, int landmarkLimit)
{
    ztai::JawAnswer answer;
    answer.faceLabels.assign(size_t(jaw.GetFaceCount()), 0);
    std::map<int, Crown> crowns;  // by arch order
    for (int f = 0; f < jaw.GetFaceCount() && f < int(fdiPerFace.size()); ++f) {
        const int fdi = fdiPerFace[size_t(f)];
        const int label = ztai::FdiToLabel(fdi);
        if (label == 0) continue;
        answer.faceLabels[size_t(f)] = label;
        Crown& c = crowns[ZtFDI(fdi).GetCmpIndex()];
        c.fdi = fdi;
        c.faces.push_back(f);
    }
    std::vector<int> allTeeth;
    std::vector<Crown*> order;
    for (auto& [cmp, c] : crowns) {
        std::set<int> vs;
        for (int f : c.faces)
            for (int v : jaw.GetFaceVtx(f)) vs.insert(v);
        c.vertices.assign(vs.begin(), vs.end());
        c.centre = Mean(jaw, c.vertices);
        allTeeth.insert(allTeeth.end(), c.vertices.begin(), c.vertices.end());
        order.push_back(&c);
    }
    const ZtPoint archCentre = Mean(jaw, allTeeth);
    for (size_t k = 0; k < order.size(); ++k) {
        const Crown& c = *order[k];
        // The first and last crowns use their own centre for the missing neighbour, so their
        // direction is a one-sided difference.
        const ZtPoint prev = k > 0 ? order[k - 1]->centre : c.centre;
        const ZtPoint next = k + 1 < order.size() ? order[k + 1]->centre : c.centre;
        const std::vector<int> margin = jawgen::CrownMargin(jaw, c.faces);
        // A crown with fewer than 3 margin vertices, or a jaw with a single crown (no direction
        // along the arch), gets neither outline nor landmarks.
        if (margin.size() < 3 || order.size() < 2) continue;
        const int label = ztai::FdiToLabel(c.fdi);
        std::vector<ZtPoint>& outline = answer.outlines[label];
        for (int v : margin) outline.push_back(jaw.GetPos(v));
        std::vector<ZtPoint> marks = Landmarks(jaw, c, margin, next - prev, archCentre);
        // A limit of 0 leaves an empty landmark list; a negative limit keeps all of them.
        if (landmarkLimit >= 0 && int(marks.size()) > landmarkLimit) marks.resize(size_t(landmarkLimit));
        answer.landmarksByLabel[label] = std::move(marks);
    }
    return answer;
}

// The label file counts the triangles of the STL file, not the faces kept, so labels of the
// triangles the reader skipped are dropped by walking `read.skipped`. That list must be in
// ascending order: with 5 triangles and {1, 3} skipped, the labels of triangles 0, 2 and 4 remain.
bool ReadTruth(const std::filesystem::path& folder, const std::string& stem, Truth& out, std::string* error)
{
    const ZtStlReadResult read = ztstl::Read(folder / (stem + ".stl"), out.mesh);
    if (!read.Ok()) {
        if (error) *error = read.message;
        return false;
    }
    std::vector<int> perTriangle;
    if (!jawgen::ReadLabels(folder / (stem + ".fdi"), perTriangle, error)) return false;
    if (int(perTriangle.size()) != read.fileTriangles) {
        if (error) *error = "the label file does not hold one label per triangle";
        return false;
    }
    // Labels of the faces the reader kept.
    out.labels.clear();
    size_t skip = 0;
    for (int t = 0; t < read.fileTriangles; ++t) {
        if (skip < read.skipped.size() && read.skipped[skip] == t) {
            ++skip;
            continue;
        }
        out.labels.push_back(perTriangle[size_t(t)]);
    }
    return true;
}

namespace {
// The centroid of the face's three corners.
ZtPoint FaceCentre(const ZtMesh& m, int f)
{
    const auto v = m.GetFaceVtx(f);
    return (m.GetPos(v[0]) + m.GetPos(v[1]) + m.GetPos(v[2])) / 3.0;
}
}  // namespace

std::vector<int> TransferLabels(const ZtMesh& jaw, const Truth& truth)
{
    std::vector<ZtPoint> centres;
    for (int f = 0; f < truth.mesh.GetFaceCount(); ++f) centres.push_back(FaceCentre(truth.mesh, f));
    ZtKDTree tree(std::move(centres));
    std::vector<int> labels(size_t(jaw.GetFaceCount()), 0);
    for (int f = 0; f < jaw.GetFaceCount(); ++f) {
        // A nearest index outside truth.labels leaves the face as gum (0).
        const int t = tree.SearchNearest(FaceCentre(jaw, f));
        if (t >= 0 && size_t(t) < truth.labels.size()) labels[size_t(f)] = truth.labels[size_t(t)];
    }
    return labels;
}

// Samples about 500 jaw vertices: with 2000 vertices the step is 4. An empty mesh on either side
// gives 1e300, so it never wins the comparison; otherwise n is at least 1.
double MeanDistance(const ZtMesh& jaw, const Truth& truth)
{
    std::vector<ZtPoint> pts;
    for (int v = 0; v < truth.mesh.GetVertexCount(); ++v) pts.push_back(truth.mesh.GetPos(v));
    if (pts.empty() || jaw.GetVertexCount() == 0) return 1e300;
    ZtKDTree tree(std::move(pts));
    const int step = std::max(1, jaw.GetVertexCount() / 500);
    double sum = 0;
    int n = 0;
    for (int v = 0; v < jaw.GetVertexCount(); v += step, ++n) {
        ZtPoint nearest;
        int index = -1;
        sum += tree.SearchNearest(jaw.GetPos(v), nearest, index);
    }
    return sum / n;
}

}  // namespace aiseg
