/*
 * Builds a nanoflann k-d tree over the object's own point list and answers nearest, k-nearest and
 * radius queries with indices into that list. The tree reads coordinates through PointCloud, which
 * holds the address of m_pts, so those points must stay in place for the tree's life; a copy would
 * read another object's vector, and copying is deleted. An empty list builds no tree, and each
 * query then returns -1 or an empty result.
 */
#include "ZtKDTree.h"

#include <nanoflann.hpp>

namespace {
struct PointCloud
{
    const std::vector<ZtPoint>* pts;
    size_t kdtree_get_point_count() const { return pts->size(); }
    double kdtree_get_pt(size_t i, size_t dim) const { return (*pts)[i][int(dim)]; }
    template <class BBOX>
    bool kdtree_get_bbox(BBOX&) const { return false; }
};
using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, PointCloud>, PointCloud, 3, uint32_t>;
}  // namespace

struct ZtKDTree::Impl
{
    PointCloud cloud;
    Tree tree;
    explicit Impl(const std::vector<ZtPoint>* pts)
        : cloud{pts}, tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(16))
    {
        tree.buildIndex();
    }
};

ZtKDTree::ZtKDTree(std::vector<ZtPoint> pts) : m_pts(std::move(pts))
{
    if (!m_pts.empty()) m_impl = std::make_unique<Impl>(&m_pts);
}

ZtKDTree::~ZtKDTree() = default;

double ZtKDTree::SearchNearest(const ZtPoint& p, ZtPoint& nearest, int& index) const
{
    index = -1;
    if (!m_impl) return -1.0;
    uint32_t idx = 0;
    double d2 = 0;
    const double q[3] = {p.x, p.y, p.z};
    // The L2 adaptor yields squared distances, hence the square root.
    m_impl->tree.knnSearch(q, 1, &idx, &d2);
    index = int(idx);
    nearest = m_pts[idx];
    return std::sqrt(d2);
}

int ZtKDTree::SearchNearest(const ZtPoint& p) const
{
    ZtPoint n;
    int idx;
    SearchNearest(p, n, idx);
    return idx;
}

std::vector<int> ZtKDTree::SearchKNearest(const ZtPoint& p, int k) const
{
    std::vector<int> out;
    if (!m_impl || k <= 0) return out;
    // k is clamped to the number of points.
    const size_t kk = std::min<size_t>(size_t(k), m_pts.size());
    std::vector<uint32_t> idx(kk);
    std::vector<double> d2(kk);
    const double q[3] = {p.x, p.y, p.z};
    const size_t found = m_impl->tree.knnSearch(q, kk, idx.data(), d2.data());
    out.assign(idx.begin(), idx.begin() + long(found));
    return out;
}

std::vector<int> ZtKDTree::SearchRadius(const ZtPoint& p, double radius) const
{
    std::vector<int> out;
    if (!m_impl || radius < 0) return out;
    std::vector<std::pair<uint32_t, double>> hits;
    const double q[3] = {p.x, p.y, p.z};
    // The tree works in squared distances, so the radius is squared; the true flag asks for hits
    // sorted by distance.
    m_impl->tree.radiusSearch(q, radius * radius, hits, nanoflann::SearchParams(32, 0, true));
    out.reserve(hits.size());
    for (const auto& h : hits) out.push_back(int(h.first));
    return out;
}
