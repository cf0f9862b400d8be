#pragma once
// A virtual gum under the cut teeth of one jaw: a closed, horseshoe-shaped
// body swept along the arch. The arch runs through the centres of the teeth's
// borders in arch order (a little beyond the last teeth); at every station
// across it the gum reaches from the outermost to the innermost border point
// near the station, at the height of those border points, down to the base,
// which lies the base height below the deepest border point along the jaw
// frame's Z (the root direction). The base is as wide as the top times the
// equidistance factor. The ends of the arch are closed.
#include <vector>

#include "ZtFrame.h"
#include "ZtMesh.h"
#include "ZtOpResult.h"

class ZtTooth;

struct ZtCreateGumOptions
{
    ZtFrame jawFrame;                           // Z: the way the roots grow; must be valid
    std::vector<std::vector<ZtPoint>> borders;  // each tooth's border points, teeth in arch order
    double baseHeight = 8;                      // millimetres, in (0, 50]
    double isoFactor = 1;                       // in [1, 2]
    double spacing = 0.5;                       // millimetres between stations and rows, at most
    ZtCancelCheck cancelled;                    // asked station by station (ZtOpResult.h)
};

struct ZtCreateGumResult : ZtOpResult
{
    int stations = 0;
};

// Replaces the geometry of `gum` (faces of style 0). InvalidInput for fewer
// than two teeth with borders, an invalid frame or parameters out of range;
// on failure `gum` is unchanged.
ZtCreateGumResult ZtCreateGum(ZtMesh& gum, const ZtCreateGumOptions& options);

// The precomputed part of a gum: the arch and its stations depend only on the
// teeth and the frame, so a change of the base height or the factor re-solves
// from here (ZtSolveGum) without measuring the teeth again.
struct ZtGumPrecompute
{
    ZtFrame frame;
    std::vector<ZtPoint> arch;      // station points (jaw frame coordinates, z = 0)
    std::vector<ZtVector> outward;  // unit, in the jaw plane
    std::vector<double> outer, inner;  // offsets of the outer and the inner edge per station
    // Per station, the height of the top at kTopSamples + 1 even steps from
    // the inner to the outer edge: it follows the borders (up into the
    // papillae between the teeth) and runs under the crowns elsewhere.
    static constexpr int kTopSamples = 24;
    std::vector<std::vector<double>> top;
    double deepest = 0;
    double spacing = 0.5;
};
// Both ask `cancelled` station by station: Failed "cancelled" when it
// answered true, `out` and `gum` as they were.
ZtCreateGumResult ZtPrecomputeGum(const ZtCreateGumOptions& options, ZtGumPrecompute& out);
ZtCreateGumResult ZtSolveGum(const ZtGumPrecompute& pre, double baseHeight, double isoFactor, ZtMesh& gum,
                             const ZtCancelCheck& cancelled = {});

// The options of the gum under the given teeth: each tooth's border (the
// crown's border as the tooth keeps it, else its longest boundary loop) in
// the order given, and the jaw frame, or, when that is invalid, a frame from
// the teeth (Z from their crowns towards their borders).
ZtCreateGumOptions ZtGumOptionsOfTeeth(const ZtFrame& jawFrame, const std::vector<ZtTooth*>& teeth);

// The gum command the gum page calls: the gum of the given teeth (border loops of their
// meshes) along the jaw frame. An invalid frame is replaced by one from the
// teeth (Z from their crowns towards their borders).
class ZtCreateGumCommand
{
public:
    ZtCreateGumCommand(const ZtFrame& jawFrame, std::vector<ZtTooth*> teeth) : m_frame(jawFrame), m_teeth(std::move(teeth)) {}
    void SetGumParam(double baseHeight, double isoFactor)
    {
        m_baseHeight = baseHeight;
        m_isoFactor = isoFactor;
    }
    // Kept for the callers; the gum is always solid and repaired.
    void EnableInnerFill(bool) {}
    void EnableRefine(bool) {}
    void SetRepairGum(bool) {}
    bool Execute();
    const ZtMesh& GetMesh() const { return m_mesh; }
    const ZtCreateGumResult& GetResult() const { return m_result; }

private:
    ZtFrame m_frame;
    std::vector<ZtTooth*> m_teeth;
    double m_baseHeight = 8;
    double m_isoFactor = 1;
    ZtMesh m_mesh;
    ZtCreateGumResult m_result;
};
