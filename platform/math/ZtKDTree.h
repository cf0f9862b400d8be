#pragma once
// A k-d tree over a fixed list of points; indices refer to that list.
#include <memory>
#include <vector>

#include "ZtPoint.h"

class ZtKDTree
{
public:
    explicit ZtKDTree(std::vector<ZtPoint> pts);
    ~ZtKDTree();
    ZtKDTree(const ZtKDTree&) = delete;
    ZtKDTree& operator=(const ZtKDTree&) = delete;

    int Size() const { return int(m_pts.size()); }
    const std::vector<ZtPoint>& Points() const { return m_pts; }

    // Distance from p to the nearest point of the tree; `nearest` and `index`
    // receive that point and its index. On an empty tree: -1, index -1.
    double SearchNearest(const ZtPoint& p, ZtPoint& nearest, int& index) const;
    // Index of the nearest point, -1 on an empty tree.
    int SearchNearest(const ZtPoint& p) const;
    // The k nearest points, nearest first.
    std::vector<int> SearchKNearest(const ZtPoint& p, int k) const;
    // Indices of every point within `radius` of p, nearest first.
    std::vector<int> SearchRadius(const ZtPoint& p, double radius) const;

private:
    struct Impl;
    std::vector<ZtPoint> m_pts;
    std::unique_ptr<Impl> m_impl;
};
