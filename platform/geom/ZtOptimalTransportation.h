#pragma once
// Curve reconstruction from a cloud of points in a plane, by optimal
// transport (CGAL's Optimal_transportation_reconstruction_2). The points are
// taken in the x-y plane of their coordinates.
//
// Steps:
//   1. A cloud of more than kMaxInputPoints is thinned to that many (every
//      k-th point in input order, which keeps the cloud's density): the
//      reconstruction's cost grows steeply with its input.
//   2. The reconstruction simplifies the cloud's triangulation by edge
//      collapses under a Wasserstein tolerance (the square root of the
//      transport cost per point). The tolerance starts fine (half the mean
//      distance between neighbouring points, at least 0.05) and grows by
//      steps of 1.4 up to a tenth of the cloud's box diagonal; the first
//      reconstruction whose segments close into a loop is kept, or else the
//      one with the longest open line (SetTolerance fixes one tolerance).
//   3. Chaining: of the connected pieces of segments, the longest. Its spurs
//      (chains hanging from it, left by outliers and noise) are pruned. When
//      the largest face that what remains encloses is bounded by at least
//      80 % of the piece's length and half of all segments' length, that
//      boundary is the loop (small faces are loops inside a noisy band).
//      Otherwise the line is the path between the piece's two mutually
//      farthest vertices; it is closed across its ends when they are at
//      most a tenth of its length (or the support reach below) apart.
//      Loops run counter-clockwise; a closed result repeats its first point
//      at its end.
//   4. Points are inserted so that consecutive points are at most
//      GetMaxSpacing() apart; in six passes each point moves across the line
//      towards the centroid of the input points near it and the line is
//      lightly smoothed, so that the reconstruction's coarse polygon follows
//      the middle of the samples.
//   5. Support: a point farther than 1 mm (or four times the mean
//      neighbour distance) from every input point lies in a gap of the
//      samples (a segment bridging two separate pieces of curve). The line is
//      cut there, and as far again along the line on both sides; the longest
//      remaining run is the result. A loop that had to be cut is open.
// The result has the mean z of the input. The reconstruction runs its
// exhaustive collapse queue (its random sampling is seeded by the clock), but
// CGAL settles some equally good collapses by the memory addresses of its
// triangulation, so two runs on one input may differ a little when the
// allocator's state differs: their curves lie within the samples' spread of
// each other, and they agree on a closed or an open result except in
// borderline cases.
//
// ZtReconstructCurve is the operation (ZtOpResult.h's convention: options
// in, a result with its log line out); ZtOptimalTransportation, the class
// the outline command calls, is a shell over it.
#include <utility>
#include <vector>

#include "ZtOpResult.h"
#include "ZtPoint.h"

struct ZtCurveReconstructionOptions
{
    // One Wasserstein tolerance instead of the growing ones of step 2 (0
    // lets them grow), >= 0.
    double tolerance = 0;
    // The largest distance between consecutive result points, > 0.
    double maxSpacing = 0.25;
};

struct ZtCurveReconstructionResult : ZtOpResult
{
    std::vector<ZtPoint> points;  // the ordered polyline (a loop repeats its first point at its end)
    bool closed = false;
    // The reconstruction's own segments before chaining (for inspection).
    std::vector<std::pair<ZtPoint, ZtPoint>> segments;
};

// InvalidInput for a negative tolerance or a spacing not above 0; Failed
// (empty result) with fewer than 3 distinct points or when no two points of
// a line come out.
ZtCurveReconstructionResult ZtReconstructCurve(const std::vector<ZtPoint>& points,
                                               const ZtCurveReconstructionOptions& options = {});

class ZtOptimalTransportation
{
public:
    static constexpr int kMaxInputPoints = 300;

    explicit ZtOptimalTransportation(std::vector<ZtPoint> points);

    // One Wasserstein tolerance for the reconstruction instead of the growing
    // ones of step 2 (0, the default, lets them grow).
    void SetTolerance(double tolerance) { m_tolerance = tolerance; }
    // The largest distance between consecutive result points (default 0.25,
    // so that every point of the curve is near a result point).
    void SetMaxSpacing(double spacing) { m_spacing = spacing; }
    double GetMaxSpacing() const { return m_spacing; }

    // Runs the reconstruction. False (empty result) with fewer than 3 distinct
    // points or when no two points of a line come out.
    bool Execute();
    // The ordered polyline; empty before a successful Execute.
    void GetResult(std::vector<ZtPoint>& points) const { points = m_result.points; }
    const std::vector<ZtPoint>& GetResult() const { return m_result.points; }
    // The result is one closed loop (first point equal to the last).
    bool IsClosed() const { return m_result.closed; }
    // The reconstruction's own segments before chaining, as point pairs
    // (for inspection).
    const std::vector<std::pair<ZtPoint, ZtPoint>>& GetSegments() const { return m_result.segments; }
    // The whole result, with its status and log line.
    const ZtCurveReconstructionResult& GetReconstruction() const { return m_result; }

private:
    std::vector<ZtPoint> m_input;
    double m_tolerance = 0;
    double m_spacing = 0.25;
    ZtCurveReconstructionResult m_result;
};
