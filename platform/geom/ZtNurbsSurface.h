#pragma once
// B-spline surfaces: the lofted surface through a row of section curves.
//
// A surface has a degree and a knot vector in each direction and a grid of
// control points, and is parametrised over [0, 1] x [0, 1]. In u it runs
// along the section curves (open and clamped, or closed and periodic as the
// curves are, ZtNurbsCurve.h); in v across them, open and clamped.
//
// Value semantics like ZtBSplineCurve: copyable, comparable (exactly), and
// convertible to and from plain data.
#include <array>
#include <memory>
#include <vector>

#include "ZtNurbsCurve.h"

struct ZtBSplineSurfaceData
{
    int degreeU = 3, degreeV = 3;
    bool closedU = false;
    int countU = 0, countV = 0;  // control points in each direction (closed u: distinct ones)
    // Row by row: point (i, j) of u index i and v index j is ctrlPoints[j * countU + i].
    std::vector<ZtPoint> ctrlPoints;
    std::vector<double> knotsU, knotsV;  // counts as for curves

    bool operator==(const ZtBSplineSurfaceData& o) const = default;
};

class ZtBSplineSurface
{
public:
    ZtBSplineSurface() = default;

    // The surface through the section curves in their order: v = 0 on the
    // first, v = 1 on the last, v of section l at the mean chord-length
    // parameter of the sections' control points; cubic across the sections
    // from 4 of them on. The curves are made compatible on copies
    // (ZtNurbsHelper::MakeCurvesCompatible); the caller's curves are not
    // changed. Null with fewer than 2 curves, an empty curve, or open and
    // closed curves mixed.
    static std::unique_ptr<ZtBSplineSurface> CreateLoftSurface(const std::vector<const ZtBSplineCurve*>& curves);

    bool IsValid() const { return !m_ctrl.empty(); }
    int GetCountU() const { return m_countU; }
    int GetCountV() const { return m_countV; }
    int GetDegreeU() const { return m_degreeU; }
    int GetDegreeV() const { return m_degreeV; }
    bool IsClosedU() const { return m_closedU; }
    const ZtPoint& CtrlPoint(int i, int j) const { return m_ctrl[size_t(j * m_countU + i)]; }

    // The point at (u, v), each clamped to [0, 1] (u wrapped on a closed surface).
    ZtPoint Evaluate(double u, double v) const;
    // The section curve at v (the curve of constant v).
    ZtBSplineCurve GetCurveAtV(double v) const;
    // A triangle mesh of the surface: nu x nv points on an even parameter grid
    // (point (a, b) at index b * nu + a), two triangles per grid cell, the
    // closing column joined on a closed surface.
    void Tessellate(int nu, int nv, std::vector<ZtPoint>& points, std::vector<std::array<int, 3>>& triangles) const;

    void Transform(const ZtMatrix& m);

    ZtBSplineSurfaceData GetData() const;
    // False (unchanged) unless the data describe a valid surface; empty data
    // make an empty surface.
    bool SetData(const ZtBSplineSurfaceData& data);

    bool operator==(const ZtBSplineSurface& o) const;
    bool operator!=(const ZtBSplineSurface& o) const { return !(*this == o); }

private:
    int m_degreeU = 3, m_degreeV = 3;
    bool m_closedU = false;
    int m_countU = 0, m_countV = 0;
    std::vector<ZtPoint> m_ctrl;
    std::vector<double> m_knotsU, m_knotsV;
};
