#pragma once
// B-spline curves: the curves of tooth references (FACC curves, mid curves,
// tooth sides), of smoothed cut lines and of trim outlines.
//
// A curve has a degree p (3, or less when it has too few control points), a
// list of control points and a knot vector, and is parametrised over [0, 1]:
// Evaluate(0) is its start, Evaluate(1) its end.
//   - Open curves are clamped: their knot vector starts with p + 1 zeros and
//     ends with p + 1 ones, so the curve starts at its first control point and
//     ends at its last.
//   - Closed curves are periodic: n distinct control points, used cyclically
//     (control point j of the extended list is j mod n), and a knot vector of
//     n + 2p + 1 knots whose domain [knots[p], knots[n + p]] is [0, 1] and
//     whose first and last p + 1 spacings repeat each other (knots[j + n] -
//     knots[j] is the domain's length). The curve is smooth (C^(p-1)) through
//     Evaluate(0) = Evaluate(1).
//
// Fitting (the Create functions): the input points get chord-length
// parameters over [0, 1] (for a closed curve the closing chord from the last
// point back to the first counts too, and a last point equal to the first is
// dropped); GetPointParam gives them afterwards. A curve remembers these
// parameters, so they are part of its data and of its equality.
//
// Value semantics: copyable, comparable (==: same degree, closed flag,
// control points, knots and point parameters, exactly), and convertible to
// and from plain data (GetData, SetData) for storing in a file.
#include <memory>
#include <vector>

#include "ZtMatrix.h"
#include "ZtPoint.h"

// The plain data of a curve, as a file stores it.
struct ZtBSplineCurveData
{
    int degree = 3;
    bool closed = false;
    // Open: every control point. Closed: the n distinct control points.
    std::vector<ZtPoint> ctrlPoints;
    // Open: ctrlPoints + degree + 1 knots. Closed: ctrlPoints + 2 degree + 1.
    std::vector<double> knots;
    // The parameters the fitted points got (may be empty).
    std::vector<double> pointParams;

    bool operator==(const ZtBSplineCurveData& o) const = default;
};

class ZtBSplineCurve
{
public:
    static constexpr int kDefaultDegree = 3;

    // An empty curve (IsValid false): evaluates to the origin.
    ZtBSplineCurve() = default;

    // A curve through every point: cubic where there are at least 4 points
    // (3 for a closed curve), of lower degree otherwise. Null with fewer than
    // 2 points (3 for a closed curve, after dropping a last point equal to the
    // first) or when the points all coincide.
    static std::unique_ptr<ZtBSplineCurve> CreateInterpolateCurve(const std::vector<ZtPoint>& points, bool closed);

    // A curve with few control points that passes exactly through the points
    // listed in `fixedIndices` (and, when open, through the first and the
    // last point) and stays within `tolerance` of every other point, measured
    // from the point to the curve at the point's own parameter (so the true
    // distance to the curve is within it too). It is the least-squares fit
    // (with the fixed points as constraints, on knots spread over the data)
    // whose control-point count a bisection finds as the smallest that meets
    // the tolerance; a tolerance that only interpolation meets gives the
    // interpolating curve. Indices out of range and repeats in `fixedIndices`
    // are ignored. Null as for CreateInterpolateCurve. The crown-cut page
    // smooths cut lines with 0.015, the outside segmentation's outlines use
    // 0.08.
    static std::unique_ptr<ZtBSplineCurve> CreateApproximateCurve(const std::vector<ZtPoint>& points,
                                                                  const std::vector<int>& fixedIndices, bool closed,
                                                                  double tolerance);

    bool IsValid() const { return !m_ctrl.empty(); }
    bool IsClosed() const { return m_closed; }
    int GetDegree() const { return m_degree; }

    // The point at parameter t, clamped to [0, 1] (wrapped round for a closed
    // curve).
    ZtPoint Evaluate(double t) const;
    // The first derivative with respect to t (the tangent, not normalised).
    ZtVector Derivative(double t) const;
    // Point, first and second derivative at t.
    void EvaluateDerivatives(double t, ZtPoint& point, ZtVector& d1, ZtVector& d2) const;

    // The curve point nearest to p, its parameter and distance. A coarse
    // search over the whole curve followed by Newton steps; when `start` lies
    // in [0, 1] the Newton steps from it are tried too and the nearer answer
    // wins. False only for an empty curve.
    bool FindNearestPoint(const ZtPoint& p, double& t, ZtPoint& nearest, double start = -1.0) const;
    // The parameter the fitting gave input point `index`; -1 when the curve
    // has no such point.
    double GetPointParam(int index) const;
    const std::vector<double>& GetPointParams() const { return m_params; }

    // `count` points at evenly spaced parameters: from 0 to 1 inclusive on an
    // open curve, k / count on a closed one (the start is not repeated).
    void GetSamplePoints(int count, std::vector<ZtPoint>& points) const;
    // The control points (a closed curve's n distinct ones).
    const std::vector<ZtPoint>& CtrlPoints() const { return m_ctrl; }
    const std::vector<double>& Knots() const { return m_knots; }
    // The length, by adaptive sampling (relative error below 1e-6).
    double GetLength() const;

    // Runs the curve the other way: Evaluate(t) becomes the old Evaluate(1 - t);
    // point parameters follow.
    void Reverse();
    // Moves the curve by the affine transform m (control points as points).
    void Transform(const ZtMatrix& m);

    ZtBSplineCurveData GetData() const;
    // Takes the data when it describes a valid curve (degree 1 or more, knot
    // counts as above, knots non-decreasing with a domain of positive length;
    // point parameters within [0, 1]); false and unchanged otherwise. Empty
    // data (no control points) makes an empty curve.
    bool SetData(const ZtBSplineCurveData& data);

    bool operator==(const ZtBSplineCurve& o) const;
    bool operator!=(const ZtBSplineCurve& o) const { return !(*this == o); }

private:
    // The number of control points in the extended (cyclic) list.
    int ExtendedCount() const { return int(m_ctrl.size()) + (m_closed ? m_degree : 0); }
    const ZtPoint& ExtendedCtrl(int j) const { return m_ctrl[size_t(j % int(m_ctrl.size()))]; }
    // Maps t in [0, 1] into the knot domain.
    double ToKnot(double t) const;
    double DomainLength() const;

    int m_degree = kDefaultDegree;
    bool m_closed = false;
    std::vector<ZtPoint> m_ctrl;
    std::vector<double> m_knots;
    std::vector<double> m_params;

    friend class ZtBSplineSurface;
    friend class ZtNurbsHelper;
};

class ZtNurbsHelper
{
public:
    // Gives the curves one degree and one knot vector without changing their
    // shapes where that can be done exactly (open curves of equal degree: the
    // knots of all are inserted into each), and by refitting otherwise (each
    // curve sampled densely and fitted on the common knots; the change is
    // reported as the largest distance between a curve and its refit, 0 when
    // exact). Closed and open curves are not mixed: false when they are, or
    // when a curve is empty.
    static bool MakeCurvesCompatible(std::vector<ZtBSplineCurve*>& curves, double* maxChange = nullptr);
};
