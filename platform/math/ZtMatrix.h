#pragma once
// Small dense matrices, up to 4 x 4, stored row-major. A 4 x 4 matrix is an
// affine transform acting on column vectors: M * p transforms a point (with
// translation), M * v a vector (without). A * B applies B first.
// Two matrices are equal when they have the same size and every element
// differs by at most 1e-8.
#include <array>
#include <iosfwd>

#include "ZtPoint.h"

class ZtMatrix
{
public:
    static constexpr double kEqualTolerance = 1e-8;

    // The 4 x 4 identity.
    ZtMatrix();
    // A rows x cols matrix (each 1 to 4), identity on the diagonal.
    ZtMatrix(int rows, int cols);

    int Rows() const { return m_rows; }
    int Cols() const { return m_cols; }

    double* operator[](int r) { return m_a[r].data(); }
    const double* operator[](int r) const { return m_a[r].data(); }
    double& At(int r, int c) { return m_a[r][c]; }
    double At(int r, int c) const { return m_a[r][c]; }

    void SetIdentity();
    void SetZero();
    bool IsIdentity(double tol = kEqualTolerance) const;

    // Inverts in place; false (and unchanged) when not square or singular.
    bool Inverse();
    ZtMatrix Inverted() const;
    ZtMatrix Transposed() const;
    double Determinant() const;

    // Matrix product; the sizes must agree (columns of this = rows of o).
    ZtMatrix operator*(const ZtMatrix& o) const;
    ZtMatrix& operator*=(const ZtMatrix& o) { return *this = *this * o; }
    // Point product: 4 x 4 applies rotation and translation, 3 x 3 the linear part only.
    ZtPoint operator*(const ZtPoint& p) const;
    // Vector product: only the upper-left 3 x 3 block acts.
    ZtVector operator*(const ZtVector& v) const;

    bool operator==(const ZtMatrix& o) const;
    bool operator!=(const ZtMatrix& o) const { return !(*this == o); }

    // Translation column of a 4 x 4 matrix.
    ZtVector GetTranslation() const;
    void SetTranslation(const ZtVector& t);
    // The upper-left 3 x 3 block.
    ZtMatrix GetRotation3() const;
    void SetRotation3(const ZtMatrix& r);

    // 4 x 4 rotation of `angle` radians about `axis` (right-handed), through the origin.
    static ZtMatrix s_GetRotationMatrix(const ZtVector& axis, double angle);
    // 4 x 4 rotation about an axis through `center`.
    static ZtMatrix s_GetRotationMatrix(const ZtPoint& center, const ZtVector& axis, double angle);
    static ZtMatrix s_GetTranslationMatrix(const ZtVector& t);
    static ZtMatrix s_GetScaleMatrix(double s);

private:
    int m_rows = 4;
    int m_cols = 4;
    std::array<std::array<double, 4>, 4> m_a{};
};

// The 4 x 4 matrix by its own name, for callers that insist on the size.
class ZtMatrix4X4 : public ZtMatrix
{
public:
    ZtMatrix4X4() : ZtMatrix(4, 4) {}
    ZtMatrix4X4(const ZtMatrix& m) : ZtMatrix(m) {}
};

// Product of two matrices, a helper for callers that compose view rotations.
inline ZtMatrix MultiplyMatrices(const ZtMatrix& a, const ZtMatrix& b) { return a * b; }

std::ostream& operator<<(std::ostream& os, const ZtMatrix& m);
