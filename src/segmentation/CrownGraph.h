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
// The graph is plain arrays (the solver maps them, CrownFields.h), so that
// this header and the partition's bring no solver with them.
//
// Who keeps a jaw's graph: the jaw itself, with its other derived data
// (JawCrownGraph), or the caller of one solve (MakeCrownGraph). Thread
// safety: built by one thread, then only read.
#include <cstdint>
#include <memory>
#include <vector>

#include "CrownPartitionOptions.h"
#include "ZtMesh.h"

class ZtMeshParameters;

namespace ztseg {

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
    // (nodeVertices[nodeStart[n] .. nodeStart[n + 1])) and area.
    int nodes = 0;
    std::vector<int> node, nodeStart, nodeVertices;
    std::vector<double> nodeArea;
    // The nodes' Laplacian, its lower triangle by columns (compressed
    // sparse columns: the rows and values of column j at
    // [laplacianStart[j], laplacianStart[j + 1])): the sum of a node's
    // conductances on the diagonal, minus the conductance between two nodes
    // off it; the nodes in fill-reducing order.
    std::vector<int> laplacianStart, laplacianRow;
    std::vector<double> laplacianValue;
    // True when every node is one vertex (the fields need no refinement).
    bool identity = false;
};

// Null for a jaw without faces or parameter data that do not fit it (built
// for another geometry).
std::shared_ptr<const CrownGraph> BuildCrownGraph(const ZtMesh& jaw, std::shared_ptr<const ZtMeshParameters> data,
                                                  const CrownGraphOptions& options = {});

// The jaw's graph from its parameter data (ZtParameterData.h, kept with a
// jaw), or from data computed here for a mesh that is no jaw; null for a
// mesh without faces. Made now, kept by the caller.
std::shared_ptr<const CrownGraph> MakeCrownGraph(const ZtMesh& jaw, const CrownGraphOptions& options = {});

// The jaw's graph kept with the jaw (ZtJaw::GetDerivedData) for its present
// geometry, made now when there is none, so that every preview and the
// finish solve on one graph and it goes with the jaw or its next edit; for
// a mesh that is no jaw, made now and not kept. Null for a mesh without
// faces. Safe from any thread.
std::shared_ptr<const CrownGraph> JawCrownGraph(const ZtMesh& jaw);
// The graph kept with the jaw for its present geometry; null when there is none.
std::shared_ptr<const CrownGraph> FindJawCrownGraph(const ZtMesh& jaw);
// Drops the graph kept with the jaw (its memory handed back on a worker).
void DropJawCrownGraph(const ZtMesh& jaw);

}  // namespace ztseg
