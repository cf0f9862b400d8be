#pragma once
// A right-handed orthonormal frame: an origin and X, Y, Z axes. SetFrame takes
// the X and Y axes and completes Z = X x Y (Y is first made orthogonal to X).
// GetMatrix maps frame coordinates to world coordinates (columns X, Y, Z, origin).
#include <vector>

#include "ZtMatrix.h"

class ZtFrame
{
public:
    // The world frame.
    ZtFrame() = default;
    ZtFrame(const ZtPoint& origin, const ZtVector& x, const ZtVector& y) { SetOrigin(origin); SetFrame(x, y); }

    void SetOrigin(const ZtPoint& o) { m_origin = o; }
    // False (axes unchanged) when X is zero or Y is parallel to X.
    bool SetFrame(const ZtVector& x, const ZtVector& y);
    // Marks the frame as unset (IsValid false), as a jaw without a frame has.
    void Invalidate() { m_valid = false; }

    const ZtPoint& GetOrigin() const { return m_origin; }
    const ZtVector& DirX() const { return m_x; }
    const ZtVector& DirY() const { return m_y; }
    const ZtVector& DirZ() const { return m_z; }
    // Set and orthonormal within tolerance.
    bool IsValid() const;

    // Moves the frame by a rigid transform (origin as a point, axes as
    // vectors); an unset frame stays unset.
    void Transform(const ZtMatrix& m);
    ZtMatrix GetMatrix() const;
    // The rigid transform that, applied to this frame, lays it onto `target`:
    // target.GetMatrix() * this->GetMatrix()^-1.
    ZtMatrix GetTransformToNewFrame(const ZtFrame& target) const;

    // Frame of principal components: origin at the centroid, X along the largest
    // variance, Y the second, Z = X x Y. With `orient` true, X and Y are turned so
    // that the majority of the points lies on their positive side (repeatable
    // for the same cloud). False with fewer than three points.
    bool CreateByPCA(const std::vector<ZtPoint>& pts, bool orient);

    bool operator==(const ZtFrame& o) const;

private:
    ZtPoint m_origin;
    ZtVector m_x{1, 0, 0};
    ZtVector m_y{0, 1, 0};
    ZtVector m_z{0, 0, 1};
    bool m_valid = true;
};
