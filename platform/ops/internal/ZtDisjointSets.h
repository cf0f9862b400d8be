#pragma once
// Disjoint sets over 0..n-1 (union-find with path halving), for the
// operations that split faces into parts. Join keeps the smaller root, so a
// part's root is its lowest member.
#include <algorithm>
#include <numeric>
#include <vector>

class ZtDisjointSets
{
public:
    ZtDisjointSets() = default;
    explicit ZtDisjointSets(int n) { Reset(n); }
    // Every one of 0..n-1 on its own again (the memory kept).
    void Reset(int n)
    {
        m_parent.resize(size_t(std::max(n, 0)));
        std::iota(m_parent.begin(), m_parent.end(), 0);
    }
    int Find(int a)
    {
        while (m_parent[size_t(a)] != a) a = m_parent[size_t(a)] = m_parent[size_t(m_parent[size_t(a)])];
        return a;
    }
    void Join(int a, int b)
    {
        a = Find(a);
        b = Find(b);
        if (a != b) m_parent[size_t(std::max(a, b))] = std::min(a, b);
    }

private:
    std::vector<int> m_parent;
};
