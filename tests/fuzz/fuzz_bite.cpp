// The automatic bite and the contact map of two jaws, on hostile jaws,
// placements, directions and settings: nothing changes the jaws, every
// answer is finite, a failed bite answers the identity.
#include "MeshOpFuzz.h"
#include "ZtContactMap.h"
#include "ZtJawSurface.h"
#include "ZtPreciseBite.h"

namespace {

constexpr double kFieldPoints = 4096;

bool FiniteMatrix(const ZtMatrix& m)
{
    for (int r = 0; r < m.Rows(); ++r)
        for (int c = 0; c < m.Cols(); ++c)
            if (!std::isfinite(m.At(r, c))) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Reader in = fuzz::Begin(data, size);
    ZtMesh upper, lower;
    if (!fuzz::ReadMesh(in, upper) || !fuzz::ReadMesh(in, lower)) return 0;
    // Every query of the bite searches the upper jaw's faces near a point;
    // thousands of faces stacked over a few dozen vertices make every search
    // visit them all (slow, not endless, and no surface a scan has).
    if (upper.GetFaceCount() > 4 * upper.GetVertexCount() + 64) return 0;
    // And where the faces are slivers across the whole jaw no search tree
    // prunes them: every query tests them all. Jaws of a few teeth keep each
    // run short under the sanitizers.
    // The contact map measures every vertex of each jaw against the other's
    // faces: with slivers, vertices x faces tests; within a second of CPU.
    if (upper.GetFaceCount() > 1000 || lower.GetFaceCount() > 1000) return 0;
    if (upper.GetVertexCount() > 2000 || lower.GetVertexCount() > 2000) return 0;
    // Every bite closes on the upper jaw's distance sampled on a grid around it
    // (ZtDistanceField): every point of it a nearest-face search, a minute of
    // CPU in the unoptimised build for a jaw a few centimetres wide at the
    // page's cell. Here the grid has a budget of points: a jaw of any size is
    // sampled at a coarser cell (the same code that samples a surface of
    // unusual extent), so that realistic jaws are fuzzed too.
    const fuzz::MeshImage beforeUpper = fuzz::Capture(upper), beforeLower = fuzz::Capture(lower);
    ZtJawSurface upperSurface(upper);
    const ZtJawSurface lowerSurface(lower);
    upperSurface.SetFieldMostPoints(kFieldPoints);
    ZtPreciseBiteOptions o;
    o.upperPlace = ZtMatrix::s_GetTranslationMatrix(in.VectorParam(ZtVector(0, 0, 0)));
    o.closing = in.VectorParam(ZtVector(0, 0, 1));
    // Small enough for many runs a second; the steps are those of the page.
    // The work is points x faces x steps: where the faces are slivers across
    // the whole jaw no search tree prunes them, and every query tests them
    // all (slow, not endless). Kept to what runs many times a second under the
    // sanitizers: few points, one turn, short stages.
    o.maxPoints = in.IntParam(400);
    const int affordable = std::max(3, int(20'000 / std::max(1, upper.GetFaceCount())));
    if (o.maxPoints > affordable) o.maxPoints = affordable;
    // The search and the stages no longer than the page's own (points x
    // steps x kept fits is work, not a hang, however large).
    o.searchPoints = std::min(in.IntParam(30), affordable);
    o.searchShift = in.Param(2.0);
    o.searchTurns = {in.Param(3.0)};
    o.searchRings = std::min(in.IntParam(1), 2);
    o.searchKeep = std::min(in.IntParam(1), 8);
    o.searchSteps = std::min(in.IntParam(2), 8);
    o.stepsPerStage = std::min(in.IntParam(2), 12);
    o.reaches = {0.25};
    o.middleReaches = {0.25};
    o.searchReaches = {1.5, 0.3};
    o.fieldReach = in.Param(0.7);
    o.penetrationWeight = in.Param(50.0);
    o.minContactShare = in.Param(0.01);
    const ZtPreciseBiteResult bite = ZtPreciseBite(upperSurface, lower.GetPositions(), o);
    if (std::getenv("VARNELLO_FUZZ_VERBOSE"))
        std::fprintf(stderr, "bite: %d points, search %d (%d rings, keep %d, %d steps), %d steps a stage: %s\n",
                     o.maxPoints, o.searchPoints, o.searchRings, o.searchKeep, o.searchSteps, o.stepsPerStage,
                     bite.log.c_str());
    if (!FiniteMatrix(bite.correction)) fuzz::Broken("bite", "the correction is not finite");
    if (!bite.IsOk() && !bite.correction.IsIdentity()) fuzz::Broken("bite", "a failed bite moved the jaw");
    if (!std::isfinite(bite.maxPenetration) || !std::isfinite(bite.closingDistance))
        fuzz::Broken("bite", "a measure is not finite");

    // The contact map measures every vertex of each jaw against the other's
    // faces; where they are slivers across the jaw no search tree prunes
    // them, and each vertex tests them all (slow, not endless): measured
    // where that is at most a few hundred thousand tests.
    const double contactTests = double(upper.GetVertexCount()) * lower.GetFaceCount() +
                                double(lower.GetVertexCount()) * upper.GetFaceCount();
    ZtContactMapOptions co;
    co.reach = in.Param(0.2);
    const ZtMatrix place = ZtMatrix::s_GetTranslationMatrix(in.VectorParam(ZtVector(0, 0, 0)));
    const ZtContactMapResult map =
        contactTests <= 4e5 ? ZtContactMap(upperSurface, ZtMatrix(), lowerSurface, place, co) : ZtContactMapResult{};
    if (map.IsOk())
        for (int s = 0; s < 2; ++s) {
            const ZtMesh& m = s == 0 ? upper : lower;
            for (int f : map.sides[s].faces)
                if (!m.IsValidFace(f)) fuzz::Broken("contact map", "a face the jaw does not have");
            for (const auto& [v, d] : map.sides[s].distances)
                if (!m.IsValidVtx(v) || std::isnan(d)) fuzz::Broken("contact map", "a bad vertex distance");
            if (!std::isfinite(map.sides[s].area)) fuzz::Broken("contact map", "the area is not finite");
        }
    if (fuzz::MeshBytes(upper) != beforeUpper.bytes || fuzz::MeshBytes(lower) != beforeLower.bytes)
        fuzz::Broken("bite", "a jaw changed");
    return 0;
}
