#pragma once
// The per-jaw data of the crown partition (CrownPartition.h), built once for
// a jaw and its geometry stamp and read by every solve on it, the previews'
// and the finish's alike:
//   - the vertex graph: each vertex's neighbours along the mesh edges, the
//     conductance of each edge (its cotangent weight, little across a concave
//     crease) and each vertex's area, from the jaw's parameter data
//     (ZtParameterData: curvature and the cotangent Laplacian are computed
//     there once);
//   - the scan's own border: the vertices of border runs at least
//     `scanBorder` long (a hole's rim is shorter);
//   - the coarse level the fields are solved on: the vertices of one cell of
//     `cell` millimetres that are joined inside the cell by edges between
//     vertices of one kind (concave or not) make one node, so that a crease
//     keeps nodes of its own; the nodes' graph sums the conductances of the
//     edges between them. On a scan whose edges are about as long as a cell
//     or longer most nodes are single vertices; on a fine one a node holds
//     several, and the solve costs the same for one surface however finely
//     it is meshed;
//   - the nodes numbered in a fill-reducing order (minimum degree) of their
//     graph, so that every factorisation of a solve keeps that order.
// Thread safety: built by one thread, then only read.
#include <cstdint>
#include <memory>
#include <vector>

#include <Eigen/SparseCore>

#include "ZtMesh.h"

class ZtMeshParameters;

namespace ztseg::internal {

struct CrownGraphOptions
{
    // An edge's conductance: its cotangent weight, at least minCotangent,
    // times exp(H / concaveScale) where the mean H of its ends' mean
    // curvatures (1/mm) is negative (concave), at least minConcave.
    double minCotangent = 0.05;
    double concaveScale = 0.05;
    double minConcave = 0.01;
    // A vertex whose mean curvature is below this (1/mm) is of the concave kind.
    double concave = -0.1;
    // The coarse level's cell (mm).
    double cell = 0.3;
    // A border run at least this long (mm) is the scan's own edge.
    double scanBorder = 30.0;
};

struct CrownGraph
{
    CrownGraphOptions options;
    // The jaw's parameter data it was built from (curvature, normals, the
    // vertices' search tree).
    std::shared_ptr<const ZtMeshParameters> data;
    std::uint64_t stamp = 0;  // the jaw's geometry stamp it was built for
    int vertices = 0;
    // The neighbours of vertex v: to[start[v] .. start[v + 1]), with the
    // conductance of each edge in `weight` (both directions listed).
    std::vector<int> start, to;
    std::vector<double> weight;
    std::vector<double> area;       // per vertex (mm^2)
    std::vector<double> curvature;  // per vertex, mean curvature (1/mm)
    std::vector<char> border;       // per vertex: on the scan's own border
    double meanEdge = 0;            // the mean edge length (mm)
    // The coarse level: per vertex its node; per node its vertices
    // (nodeVertices[nodeStart[n] .. nodeStart[n + 1])) and area; the nodes'
    // Laplacian (the sum of a node's conductances on the diagonal, minus the
    // conductance between two nodes off it; the lower triangle), the nodes
    // in fill-reducing order.
    int nodes = 0;
    std::vector<int> node, nodeStart, nodeVertices;
    std::vector<double> nodeArea;
    Eigen::SparseMatrix<double> laplacian;
    // True when every node is one vertex (the fields need no refinement).
    bool identity = false;
};

// Null for a jaw without faces or parameter data that do not fit it (built
// for another geometry).
std::shared_ptr<const CrownGraph> BuildCrownGraph(const ZtMesh& jaw, std::shared_ptr<const ZtMeshParameters> data,
                                                  const CrownGraphOptions& options = {});

// The vertices of the border runs of the jaw at least `length` long (one
// flag per vertex).
std::vector<char> ScanBorderVertices(const ZtMesh& jaw, double length);

// Nodes of the vertices of one cell joined by same-kind edges inside it,
// numbered in order of their first vertex (one per vertex).
std::vector<int> CellNodes(const ZtMesh& jaw, const std::vector<char>& kind, double cell, int& nodes);

}  // namespace ztseg::internal
