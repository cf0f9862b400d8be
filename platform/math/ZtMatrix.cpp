/*
 * Small matrices sit in a fixed 4 x 4 array whose logical size is m_rows by m_cols, and cells
 * outside that size still exist. Products, equality and printing loop over the logical size, while
 * determinant and inverse copy that block into an Eigen matrix. Point and vector products always
 * compute three coordinates from the upper rows of the array.
 */
#include "ZtMatrix.h"

#include <cassert>
#include <cmath>
#include <ostream>

#include <Eigen/Dense>

ZtMatrix::ZtMatrix() { SetIdentity(); }

ZtMatrix::ZtMatrix(int rows, int cols) : m_rows(rows), m_cols(cols)
{
    assert(rows >= 1 && rows <= 4 && cols >= 1 && cols <= 4);
    SetIdentity();
}

// Fills the whole 4 x 4 array, not only the logical size.
void ZtMatrix::SetIdentity()
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m_a[r][c] = (r == c) ? 1.0 : 0.0;
}

void ZtMatrix::SetZero()
{
    for (auto& row : m_a) row.fill(0.0);
}

bool ZtMatrix::IsIdentity(double tol) const
{
    // A non-square matrix is never the identity; only cells within the logical size are compared.
    if (m_rows != m_cols) return false;
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_cols; ++c)
            if (std::fabs(m_a[r][c] - (r == c ? 1.0 : 0.0)) > tol) return false;
    return true;
}

namespace {
Eigen::MatrixXd ToEigen(const ZtMatrix& m)
{
    Eigen::MatrixXd e(m.Rows(), m.Cols());
    for (int r = 0; r < m.Rows(); ++r)
        for (int c = 0; c < m.Cols(); ++c) e(r, c) = m.At(r, c);
    return e;
}
}  // namespace

double ZtMatrix::Determinant() const
{
    // A non-square matrix gives 0, the same as a singular one.
    if (m_rows != m_cols) return 0.0;
    return ToEigen(*this).determinant();
}

bool ZtMatrix::Inverse()
{
    if (m_rows != m_cols) return false;
    const Eigen::MatrixXd e = ToEigen(*this);
    Eigen::FullPivLU<Eigen::MatrixXd> lu(e);
    // FullPivLU decides singularity with its own rank threshold; on false the elements are left
    // unchanged.
    if (!lu.isInvertible()) return false;
    const Eigen::MatrixXd inv = lu.inverse();
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_cols; ++c) m_a[r][c] = inv(r, c);
    return true;
}

ZtMatrix ZtMatrix::Inverted() const
{
    ZtMatrix m(*this);
    // The result of Inverse is dropped, so a singular or non-square matrix comes back unchanged.
    m.Inverse();
    return m;
}

ZtMatrix ZtMatrix::Transposed() const
{
    ZtMatrix t(m_cols, m_rows);
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_cols; ++c) t.m_a[c][r] = m_a[r][c];
    return t;
}

ZtMatrix ZtMatrix::operator*(const ZtMatrix& o) const
{
    assert(m_cols == o.m_rows);
    ZtMatrix p(m_rows, o.m_cols);
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < o.m_cols; ++c) {
            double s = 0;
            for (int k = 0; k < m_cols; ++k) s += m_a[r][k] * o.m_a[k][c];
            p.m_a[r][c] = s;
        }
    return p;
}

ZtPoint ZtMatrix::operator*(const ZtPoint& p) const
{
    ZtPoint q;
    for (int r = 0; r < 3; ++r) {
        double s = m_a[r][0] * p.x + m_a[r][1] * p.y + m_a[r][2] * p.z;
        // Only a matrix with four columns adds the translation column.
        if (m_cols == 4) s += m_a[r][3];
        q[r] = s;
    }
    if (m_rows == 4 && m_cols == 4) {
        const double w = m_a[3][0] * p.x + m_a[3][1] * p.y + m_a[3][2] * p.z + m_a[3][3];
        // Homogeneous divide. Affine matrices have w = 1 and skip it, and w = 0 leaves the point
        // undivided.
        if (w != 1.0 && w != 0.0) q = q / w;
    }
    return q;
}

ZtVector ZtMatrix::operator*(const ZtVector& v) const
{
    ZtVector q;
    for (int r = 0; r < 3; ++r) q[r] = m_a[r][0] * v.x + m_a[r][1] * v.y + m_a[r][2] * v.z;
    return q;
}

bool ZtMatrix::operator==(const ZtMatrix& o) const
{
    if (m_rows != o.m_rows || m_cols != o.m_cols) return false;
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_cols; ++c)
            if (std::fabs(m_a[r][c] - o.m_a[r][c]) > kEqualTolerance) return false;
    return true;
}

ZtVector ZtMatrix::GetTranslation() const { return {m_a[0][3], m_a[1][3], m_a[2][3]}; }

void ZtMatrix::SetTranslation(const ZtVector& t)
{
    m_a[0][3] = t.x;
    m_a[1][3] = t.y;
    m_a[2][3] = t.z;
}

ZtMatrix ZtMatrix::GetRotation3() const
{
    ZtMatrix r(3, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m_a[i][j] = m_a[i][j];
    return r;
}

void ZtMatrix::SetRotation3(const ZtMatrix& r)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m_a[i][j] = r.m_a[i][j];
}

ZtMatrix ZtMatrix::s_GetRotationMatrix(const ZtVector& axis, double angle)
{
    ZtMatrix m;
    ZtVector k = axis;
    if (!k.Normalize()) return m;  // no axis: no rotation
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    // Rodrigues' formula. For axis (0,0,1) and angle pi/2, c = 0 and s = 1, so m[0][1] = -1 and
    // m[1][0] = 1, taking (1,0,0) to (0,1,0).
    m[0][0] = t * k.x * k.x + c;
    m[0][1] = t * k.x * k.y - s * k.z;
    m[0][2] = t * k.x * k.z + s * k.y;
    m[1][0] = t * k.x * k.y + s * k.z;
    m[1][1] = t * k.y * k.y + c;
    m[1][2] = t * k.y * k.z - s * k.x;
    m[2][0] = t * k.x * k.z - s * k.y;
    m[2][1] = t * k.y * k.z + s * k.x;
    m[2][2] = t * k.z * k.z + c;
    return m;
}

ZtMatrix ZtMatrix::s_GetRotationMatrix(const ZtPoint& center, const ZtVector& axis, double angle)
{
    const ZtVector c = center.ToVector();
    // The rightmost matrix acts first: move center to the origin, rotate, then move back, so
    // center stays fixed.
    return s_GetTranslationMatrix(c) * s_GetRotationMatrix(axis, angle) * s_GetTranslationMatrix(-c);
}

ZtMatrix ZtMatrix::s_GetTranslationMatrix(const ZtVector& t)
{
    ZtMatrix m;
    m.SetTranslation(t);
    return m;
}

ZtMatrix ZtMatrix::s_GetScaleMatrix(double s)
{
    ZtMatrix m;
    // Uniform scale about the origin; m[3][3] stays 1 and the translation stays 0.
    m[0][0] = m[1][1] = m[2][2] = s;
    return m;
}

std::ostream& operator<<(std::ostream& os, const ZtMatrix& m)
{
    os << '[';
    for (int r = 0; r < m.Rows(); ++r) {
        if (r) os << "; ";
        for (int c = 0; c < m.Cols(); ++c) os << (c ? " " : "") << m[r][c];
    }
    return os << ']';
}
