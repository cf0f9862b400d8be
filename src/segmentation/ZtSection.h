#pragma once
// One plane section of a mesh as an ordered list of points, with the plane it
// lies in.
#include <vector>

#include "ZtMesh.h"
#include "ZtPlane.h"

class ZtSection
{
public:
    ZtSection() = default;
    ZtSection(const ZtPlane& plane, std::vector<ZtPoint> points) : m_plane(plane), m_points(std::move(points)) {}
    // The points of a section loop of ZtMesh::Intersect.
    ZtSection(const ZtPlane& plane, const ZtSectionLoop& loop);

    const ZtPlane& GetPlane() const { return m_plane; }
    const std::vector<ZtPoint>& GetPoints() const { return m_points; }
    int Size() const { return int(m_points.size()); }

    // The concave corners of the section: for each point, the best cosine
    // between a chord to one of the next kWindow points and a chord to one of
    // the kWindow points before it; a corner whose best pair turns against
    // the plane's normal is concave. Weaker corners within kWindow positions
    // of a stronger one are suppressed. Appends the indices of the concave
    // corners that remain, in order, and their scores.
    static constexpr int kWindow = 4;
    void FindConcavePoint(std::vector<int>& indices, std::vector<double>& scores) const;

private:
    ZtPlane m_plane;
    std::vector<ZtPoint> m_points;
};
