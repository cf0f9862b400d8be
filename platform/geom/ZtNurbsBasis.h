#pragma once
// B-spline basis functions shared by the curve and surface code (after Piegl
// and Tiller, The NURBS Book, algorithms A2.1 to A2.3 and A5.1). Internal to
// the geometry library.
#include <algorithm>
#include <vector>

#include "ZtPoint.h"

namespace ztnurbs {

constexpr int kMaxDegree = 7;

// The span s with U[s] <= u < U[s + 1] among the spans of n control points of
// degree p (s in p .. n - 1); u at or past the domain's end gives n - 1.
inline int FindSpan(int n, int p, double u, const std::vector<double>& U)
{
    if (u >= U[size_t(n)]) return n - 1;
    if (u <= U[size_t(p)]) return p;
    int lo = p, hi = n;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (u < U[size_t(mid)]) hi = mid;
        else lo = mid;
    }
    return lo;
}

// The p + 1 non-zero basis functions at u in span s.
inline void BasisFuns(int s, double u, int p, const std::vector<double>& U, double* N)
{
    double left[kMaxDegree + 1], right[kMaxDegree + 1];
    N[0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[j] = u - U[size_t(s + 1 - j)];
        right[j] = U[size_t(s + j)] - u;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double den = right[r + 1] + left[j - r];
            const double temp = den != 0.0 ? N[r] / den : 0.0;
            N[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        N[j] = saved;
    }
}

// The basis functions and their derivatives up to order nd (at most 2) at u
// in span s: ders[k][r] is the k-th derivative of function s - p + r.
inline void DersBasisFuns(int s, double u, int p, int nd, const std::vector<double>& U, double ders[][kMaxDegree + 1])
{
    double ndu[kMaxDegree + 1][kMaxDegree + 1];
    double left[kMaxDegree + 1], right[kMaxDegree + 1];
    ndu[0][0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[j] = u - U[size_t(s + 1 - j)];
        right[j] = U[size_t(s + j)] - u;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            ndu[j][r] = right[r + 1] + left[j - r];
            const double temp = ndu[j][r] != 0.0 ? ndu[r][j - 1] / ndu[j][r] : 0.0;
            ndu[r][j] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        ndu[j][j] = saved;
    }
    for (int j = 0; j <= p; ++j) ders[0][j] = ndu[j][p];
    for (int k = 1; k <= nd; ++k)
        for (int j = 0; j <= p; ++j) ders[k][j] = 0.0;
    double a[2][kMaxDegree + 1];
    for (int r = 0; r <= p; ++r) {
        int s1 = 0, s2 = 1;
        a[0][0] = 1.0;
        for (int k = 1; k <= std::min(nd, p); ++k) {
            double d = 0.0;
            const int rk = r - k, pk = p - k;
            if (r >= k) {
                a[s2][0] = ndu[pk + 1][rk] != 0.0 ? a[s1][0] / ndu[pk + 1][rk] : 0.0;
                d = a[s2][0] * ndu[rk][pk];
            }
            const int j1 = rk >= -1 ? 1 : -rk;
            const int j2 = (r - 1 <= pk) ? k - 1 : p - r;
            for (int j = j1; j <= j2; ++j) {
                a[s2][j] = ndu[pk + 1][rk + j] != 0.0 ? (a[s1][j] - a[s1][j - 1]) / ndu[pk + 1][rk + j] : 0.0;
                d += a[s2][j] * ndu[rk + j][pk];
            }
            if (r <= pk) {
                a[s2][k] = ndu[pk + 1][r] != 0.0 ? -a[s1][k - 1] / ndu[pk + 1][r] : 0.0;
                d += a[s2][k] * ndu[r][pk];
            }
            ders[k][r] = d;
            std::swap(s1, s2);
        }
    }
    double f = p;
    for (int k = 1; k <= std::min(nd, p); ++k) {
        for (int j = 0; j <= p; ++j) ders[k][j] *= f;
        f *= p - k;
    }
}

// Inserts knot u once into an open curve of degree p (Boehm's algorithm):
// the shape is unchanged, one control point more.
template <class P>
void InsertKnot(std::vector<P>& ctrl, std::vector<double>& U, int p, double u)
{
    const int n = int(ctrl.size());
    const int k = FindSpan(n, p, u, U);
    std::vector<P> out(size_t(n + 1));
    for (int i = 0; i <= k - p; ++i) out[size_t(i)] = ctrl[size_t(i)];
    for (int i = k; i < n; ++i) out[size_t(i + 1)] = ctrl[size_t(i)];
    for (int i = k - p + 1; i <= k; ++i) {
        const double den = U[size_t(i + p)] - U[size_t(i)];
        const double a = den != 0.0 ? (u - U[size_t(i)]) / den : 0.0;
        out[size_t(i)] = ctrl[size_t(i - 1)] * (1.0 - a) + ctrl[size_t(i)] * a;
    }
    U.insert(U.begin() + k + 1, u);
    ctrl = std::move(out);
}

}  // namespace ztnurbs
