// The automatic bite and the contact map of two jaws, on hostile jaws,
// placements, directions and settings: nothing changes the jaws, every
// answer is finite, a failed bite answers the identity.
#include "MeshOpFuzz.h"
#include "ZtContactMap.h"
#include "ZtJawSurface.h"
#include "ZtIntercuspBite.h"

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
    ZtIntercuspBiteOptions o;
    o.upperPlace = ZtMatrix::s_GetTranslationMatrix(in.VectorParam(ZtVector(0, 0, 0)));
    o.closing = in.VectorParam(ZtVector(0, 0, 1));
    // The search's reach and cell no larger than the page's (shifts x turns
    // x samples is work, not a hang, however large); the lower jaw's own
    // surface measured both ways, as the page does.
    o.reach = std::min(std::fabs(in.Param(2.0)), 6.0);
    o.turnReach = std::min(std::fabs(in.Param(3.0)), 10.0);
    o.cell = std::clamp(std::fabs(in.Param(0.2)), 0.1, 1.0);
    o.lowerSurface = &lowerSurface;
    o.start = static_cast<ZtBiteStart>(std::clamp(in.IntParam(0), 0, 2));
    const ZtPreciseBiteResult bite = ZtIntercuspBite(upperSurface, lower.GetPositions(), o);
    if (std::getenv("VARNELLO_FUZZ_VERBOSE"))
        std::fprintf(stderr, "bite: reach %.1f mm, %.1f degrees, cell %.2f mm: %s\n", o.reach, o.turnReach, o.cell,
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
