#pragma once
// The solve of the crown partition (CrownPartition.h): a harmonic field per
// label over the jaw's graph (CrownGraph.h) with priors, and the labels of
// the vertices and faces from it.
//
//   (L + S) x_l = s_l,  s_l = strength * area * prior_l,
//   S = diag(sum_l s_l + background * area)
//
// L the graph's Laplacian, the background a faint prior of the last label
// (the gum) everywhere. The fields of each vertex sum to 1. Solved on the
// coarse nodes (each node's prior the sum of its vertices'), one
// factorisation and one right-hand side per label; where a node holds
// several vertices, the vertices where the nodes' labels differ (and a few
// rings round them) are refined by Gauss-Seidel sweeps of the same equation
// on the vertices, the others keeping their node's fields.
//
// Solve runs: number the unknowns (the region's nodes less those the gum
// holds outright), assemble the system, factor it, solve each label, refine
// the band where labels meet.
#include <array>
#include <utility>
#include <vector>

#include "CrownGraph.h"
#include "ZtOpResult.h"

namespace ztseg::internal {


struct FieldProblem
{
    const CrownGraph* graph = nullptr;
    // One prior per label, the gum's last: vertices with weights in (0, 1].
    std::vector<std::vector<std::pair<int, double>>> priors;
    // Per vertex: in the solve (empty: every vertex). Where a node holds
    // vertices in and out, the whole node is in.
    std::vector<char> region;
    double strength = 100.0;
    double background = 1e-3;
    int refineSweeps = 12;
};

class CrownFields
{
public:
    // False when cancelled or the factorisation failed (then every label is -1).
    bool Solve(const FieldProblem& problem, const ZtCancelCheck& cancel = {});

    int Labels() const { return m_labels; }
    bool InRegion(int v) const { return m_nodeIndex[size_t(m_graph->node[size_t(v)])] >= 0; }
    // The fields at vertex v (Labels() values; null outside the region).
    const double* At(int v) const;
    // The label of the largest field at v; -1 outside the region.
    int VertexLabel(int v) const;
    // The label whose fields at the face's three vertices sum highest; -1
    // when a vertex lies outside the region.
    int FaceLabel(const std::array<int, 3>& face) const;
    // The label other than `not` whose fields at the face's vertices sum highest.
    int FaceLabelBut(const std::array<int, 3>& face, int notLabel) const;
    // Vertices refined on the fine level (0 when every node is one vertex).
    size_t Refined() const { return m_band.size(); }

private:
    // The unknowns: m_nodeIndex of the region's nodes; their count.
    int NumberNodes(const FieldProblem& problem);
    // The band where the nodes' labels differ, and its fields by sweeps.
    void FindBand();
    bool Refine(const FieldProblem& problem, const ZtCancelCheck& cancel);

    const CrownGraph* m_graph = nullptr;
    int m_labels = 0;
    std::vector<int> m_nodeIndex;  // per node: its row in m_x, -1 outside the region
    std::vector<double> m_x;       // rows of Labels() values
    std::vector<int> m_bandIndex;  // per vertex: its row in m_band, -1 none
    std::vector<int> m_band;       // refined vertices
    std::vector<double> m_bandX;   // rows of Labels() values
};

}  // namespace ztseg::internal
