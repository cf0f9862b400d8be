/*
 * Solves one field per label over the crown graph and answers, per vertex, which label leads.
 * Solve numbers the region's nodes, assembles a screened Laplacian system, factors it once and
 * solves each label. In that system, seeds pull towards their label and held nodes fix the gum
 * (the last label) at 1. One row of L values is stored per unknown, plus one shared row for the
 * held nodes. Refine then recomputes a band of vertices round the label fronts with Gauss-Seidel
 * sweeps at vertex level. The readers use a band vertex's own values first, else its node's row;
 * m_graph must outlive them.
 */
#include "internal/CrownFields.h"

#include <algorithm>
#include <cmath>

#include <Eigen/SparseCholesky>

namespace ztseg::internal {

namespace {

// Every cancellation check in this file goes through here.
bool Cancelled(const ZtCancelCheck& cancel) { return ZtCancelled(cancel); }

}  // namespace

namespace {

using Lower = Eigen::Map<const Eigen::SparseMatrix<double>>;

// The graph's Laplacian as the solver reads it (no copy).
Lower LaplacianOf(const CrownGraph& g)
{
    // Views the graph's column starts, row indices and values as a g.nodes × g.nodes
    // compressed-column matrix; those arrays must outlive the returned map.
    return Lower(g.nodes, g.nodes, Eigen::Index(g.laplacianValue.size()), g.laplacianStart.data(),
                 g.laplacianRow.data(), g.laplacianValue.data());
}

// The linear system of one solve: its matrix's lower triangle and one
// right-hand side per label.
struct System
{
    int n = 0;  // unknowns
    Eigen::SparseMatrix<double> matrix;
    Eigen::MatrixXd rhs;
};

using Solver = Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower, Eigen::NaturalOrdering<int>>;

}  // namespace

// Returns the unknown count n and fills m_nodeIndex: unknowns get 0..n-1 in node order, held nodes
// share n, nodes outside the region stay -1. For example, region nodes A, B(held), C, D(held), E
// give 0, 3, 1, 3, 2 with n = 3.
int CrownFields::NumberNodes(const FieldProblem& problem)
{
    const CrownGraph& g = *m_graph;
    // The nodes of the region, in the graph's (fill-reducing) order.
    std::vector<char> nodeIn(size_t(g.nodes), problem.region.empty() ? 1 : 0);
    if (!problem.region.empty())
        for (int v = 0; v < g.vertices; ++v)
            if (problem.region[size_t(v)]) nodeIn[size_t(g.node[size_t(v)])] = 1;
    // The nodes held fully by the gum's seed (every vertex seeded wholly
    // for the gum and for nothing else) take the gum's field outright; the
    // others are the system's unknowns.
    std::vector<char> hard(size_t(g.nodes), 0);
    {
        std::vector<char> full(size_t(g.vertices), 0);
        // A vertex is held only with a gum seed weight of at least 1; a seed of any other label
        // clears it again, whatever order the entries come in.
        for (const auto& [v, w] : problem.priors.back()) full[size_t(v)] = w >= 1.0;
        for (int l = 0; l + 1 < m_labels; ++l)
            for (const auto& [v, w] : problem.priors[size_t(l)]) full[size_t(v)] = 0;
        for (int k = 0; k < g.nodes; ++k) {
            if (!nodeIn[size_t(k)]) continue;
            bool all = true;
            // A single vertex of the node that is not held keeps the whole node an unknown.
            for (int i = g.nodeStart[size_t(k)]; i < g.nodeStart[size_t(k) + 1] && all; ++i)
                all = full[size_t(g.nodeVertices[size_t(i)])] != 0;
            hard[size_t(k)] = all;
        }
    }
    int n = 0;
    for (int k = 0; k < g.nodes; ++k)
        if (nodeIn[size_t(k)] && !hard[size_t(k)]) m_nodeIndex[size_t(k)] = n++;
    // The row of the held nodes follows the unknowns'.
    for (int k = 0; k < g.nodes; ++k)
        if (hard[size_t(k)]) m_nodeIndex[size_t(k)] = n;
    return n;
}

namespace {

// The system over the n unknowns: the region's part of the Laplacian (its
// diagonal made again from the conductances inside the region, so that the
// region's edge is free), plus the priors on the diagonal; a held node's
// conductance feeds the gum's right-hand side.
System Assemble(const FieldProblem& problem, const std::vector<int>& nodeIndex, int n)
{
    const CrownGraph& g = *problem.graph;
    const int L = int(problem.priors.size());
    System s;
    s.n = n;
    // The right-hand sides: each label's prior on the nodes.
    s.rhs = Eigen::MatrixXd::Zero(n, L);
    for (int l = 0; l < L; ++l)
        for (const auto& [v, w] : problem.priors[size_t(l)]) {
            const int row = nodeIndex[size_t(g.node[size_t(v)])];
            // Seeds on held nodes (row n) are dropped, since those nodes are not solved. Each seed
            // adds strength × vertex area × weight: strength 10, area 0.2 and weight 0.5 add 1.
            if (row >= 0 && row < n) s.rhs(row, l) += problem.strength * g.area[size_t(v)] * w;
        }
    // Every unknown also gets a pull towards the gum of background × node area, so a node far from
    // all seeds drifts to the gum.
    for (int k = 0; k < g.nodes; ++k)
        if (nodeIndex[size_t(k)] >= 0 && nodeIndex[size_t(k)] < n)
            s.rhs(nodeIndex[size_t(k)], L - 1) += problem.background * g.nodeArea[size_t(k)];
    // priorSum is taken before the held-node couplings below are added to the gum column, so the
    // diagonal gains only seed and background weight. Each row then reads (conductances +
    // priorSum)·x = Σ conductance·neighbour x + rhs.
    const Eigen::VectorXd priorSum = s.rhs.rowwise().sum();
    const Lower laplacian = LaplacianOf(g);
    std::vector<double> diagonal(size_t(n), 0.0);
    std::vector<Eigen::Triplet<double>> t;
    t.reserve(size_t(laplacian.nonZeros()) + size_t(n));
    for (int j = 0; j < laplacian.outerSize(); ++j) {
        const int cj = nodeIndex[size_t(j)];
        if (cj < 0) continue;
        for (Lower::InnerIterator it(laplacian, j); it; ++it) {
            const int i = int(it.row());
            if (i == j) continue;
            const int ci = nodeIndex[size_t(i)];
            // Nodes outside the region are dropped together with their conductances, which leaves
            // the region's edge free. A pair of held nodes has no unknown to feed.
            if (ci < 0 || (ci == n && cj == n)) continue;
            const double w = -it.value();
            if (ci < n && cj < n) {
                // Stored in the lower triangle, as the solver reads it. The stored value is minus
                // the conductance, and the conductance goes to both ends' diagonals.
                t.emplace_back(std::max(ci, cj), std::min(ci, cj), -w);
                diagonal[size_t(ci)] += w;
                diagonal[size_t(cj)] += w;
            } else {
                // An edge to a held node: the held row's value (1 for the gum, 0 for the others)
                // times the conductance moves to the right-hand side, and the conductance still
                // adds to the unknown's diagonal.
                const int free = ci < n ? ci : cj;
                diagonal[size_t(free)] += w;
                s.rhs(free, L - 1) += w;
            }
        }
    }
    for (int r = 0; r < n; ++r) t.emplace_back(r, r, diagonal[size_t(r)] + priorSum(r));
    s.matrix.resize(n, n);
    s.matrix.setFromTriplets(t.begin(), t.end());
    return s;
}

// The system factored once (the graph's node order is fill-reducing
// already); false when it is not positive definite.
bool Factor(const System& s, Solver& solver)
{
    solver.compute(s.matrix);
    return solver.info() == Eigen::Success;
}

// One solve per label with the one factorisation; false when cancelled.
bool SolveLabels(const System& s, const Solver& solver, Eigen::MatrixXd& x, const ZtCancelCheck& cancel)
{
    x.resize(s.n, s.rhs.cols());
    for (Eigen::Index l = 0; l < s.rhs.cols(); ++l) {
        // Cancellation is checked before each label's solve; a solve already started runs to its
        // end.
        if (Cancelled(cancel)) return false;
        x.col(l) = solver.solve(s.rhs.col(l));
    }
    return true;
}

}  // namespace

bool CrownFields::Solve(const FieldProblem& problem, const ZtCancelCheck& cancel)
{
    const CrownGraph& g = *problem.graph;
    m_graph = &g;
    m_labels = int(problem.priors.size());
    m_nodeIndex.assign(size_t(g.nodes), -1);
    m_x.clear();
    m_band.clear();
    m_bandX.clear();
    m_bandIndex.assign(size_t(g.vertices), -1);
    // Each false return before the fields are stored leaves m_x empty or every index -1, so At
    // answers nullptr for every vertex.
    if (m_labels == 0 || g.nodes == 0) return false;
    const int n = NumberNodes(problem);
    if (n == 0) return false;
    const System system = Assemble(problem, m_nodeIndex, n);
    if (Cancelled(cancel)) return false;
    Solver solver;
    Eigen::MatrixXd x;
    if (!Factor(system, solver) || Cancelled(cancel) || !SolveLabels(system, solver, x, cancel)) {
        std::fill(m_nodeIndex.begin(), m_nodeIndex.end(), -1);
        return false;
    }
    const int L = m_labels;
    // m_x is row-major with L values per row, plus an extra row n for the held nodes: for L = 3,
    // the held row's gum entry is m_x[3n + 2], set to 1, with the others at 0.
    m_x.assign(size_t(n + 1) * size_t(L), 0.0);
    for (int r = 0; r < n; ++r)
        for (int l = 0; l < L; ++l) m_x[size_t(r) * size_t(L) + size_t(l)] = x(r, l);
    m_x[size_t(n) * size_t(L) + size_t(L - 1)] = 1.0;  // the held nodes: the gum's
    // The refinement runs only when g.identity is unset and refineSweeps is positive; Refine's
    // result, false when cancelled, is then Solve's.
    if (g.identity || problem.refineSweeps <= 0) return true;
    return Refine(problem, cancel);
}

void CrownFields::FindBand()
{
    const CrownGraph& g = *m_graph;
    const int L = m_labels;
    // The vertices of edges between nodes of two labels, and a few rings
    // round them.
    const auto nodeLabel = [&](int node) {
        // A node's label is the first largest of its L field values.
        const double* f = &m_x[size_t(m_nodeIndex[size_t(node)]) * size_t(L)];
        return int(std::max_element(f, f + L) - f);
    };
    std::vector<int> labelOf(size_t(g.nodes), -1);
    for (int k = 0; k < g.nodes; ++k)
        if (m_nodeIndex[size_t(k)] >= 0) labelOf[size_t(k)] = nodeLabel(k);
    const auto in = [&](int v) { return m_nodeIndex[size_t(g.node[size_t(v)])] >= 0; };
    std::vector<int> front;
    // The front: region vertices with at least one region neighbour whose node has another label;
    // the break adds each vertex once.
    for (int v = 0; v < g.vertices; ++v) {
        if (!in(v)) continue;
        const int lv = labelOf[size_t(g.node[size_t(v)])];
        for (int i = g.start[size_t(v)]; i < g.start[size_t(v) + 1]; ++i) {
            const int w = g.to[size_t(i)];
            if (in(w) && labelOf[size_t(g.node[size_t(w)])] != lv) {
                front.push_back(v);
                break;
            }
        }
    }
    for (int v : front) m_bandIndex[size_t(v)] = int(m_band.size()), m_band.push_back(v);
    // Ring count follows the cell size measured in mean edges: cell 0.5 and mean edge 0.2 give
    // ceil(2.5) + 1 = 4 rings, and never fewer than 2.
    const int rings = std::max(2, int(std::ceil(g.options.cell / std::max(g.meanEdge, 1e-6))) + 1);
    for (int ring = 0; ring < rings; ++ring) {
        // front always holds the entries appended last, so from is where the previous ring starts
        // in m_band.
        const size_t from = m_band.size() - front.size();
        std::vector<int> next;
        for (size_t q = from; q < m_band.size(); ++q) {
            const int v = m_band[q];
            for (int i = g.start[size_t(v)]; i < g.start[size_t(v) + 1]; ++i) {
                const int w = g.to[size_t(i)];
                if (in(w) && m_bandIndex[size_t(w)] < 0) {
                    // The index is set when the vertex is queued, so a vertex reached from two
                    // front vertices joins only once.
                    m_bandIndex[size_t(w)] = int(m_band.size() + next.size());
                    next.push_back(w);
                }
            }
        }
        m_band.insert(m_band.end(), next.begin(), next.end());
        front = std::move(next);
        if (front.empty()) break;
    }
}

bool CrownFields::Refine(const FieldProblem& problem, const ZtCancelCheck& cancel)
{
    const CrownGraph& g = *m_graph;
    const int L = m_labels;
    FindBand();
    const size_t nb = m_band.size();
    m_bandX.resize(nb * size_t(L));
    std::vector<double> seeded(nb * size_t(L), 0.0), total(nb, 0.0);
    for (size_t q = 0; q < nb; ++q) {
        const int v = m_band[q];
        const double* f = &m_x[size_t(m_nodeIndex[size_t(g.node[size_t(v)])]) * size_t(L)];
        std::copy(f, f + L, &m_bandX[q * size_t(L)]);
        // Band values start from their node's solve. seeded rebuilds Assemble's right-hand side
        // per vertex: background × vertex area on the gum, plus the vertex's own seeds below.
        seeded[q * size_t(L) + size_t(L - 1)] = problem.background * g.area[size_t(v)];
    }
    for (int l = 0; l < L; ++l)
        for (const auto& [v, w] : problem.priors[size_t(l)])
            if (m_bandIndex[size_t(v)] >= 0)
                seeded[size_t(m_bandIndex[size_t(v)]) * size_t(L) + size_t(l)] += problem.strength * g.area[size_t(v)] * w;
    // total is the vertex's seed weight, the prior term of its diagonal.
    for (size_t q = 0; q < nb; ++q)
        for (int l = 0; l < L; ++l) total[q] += seeded[q * size_t(L) + size_t(l)];
    // Each band vertex updates only the labels present round it (a field
    // above kPresent at its node or a neighbour's); the others keep their
    // nodes' (all but nothing).
    constexpr double kPresent = 1e-4;
    std::vector<int> activeStart(nb + 1, 0), active;
    {
        std::vector<char> present(static_cast<size_t>(L));
        for (size_t q = 0; q < nb; ++q) {
            const int v = m_band[q];
            std::fill(present.begin(), present.end(), 0);
            const auto mark = [&](int w) {
                const int row = m_nodeIndex[size_t(g.node[size_t(w)])];
                if (row < 0) return;
                const double* f = &m_x[size_t(row) * size_t(L)];
                for (int l = 0; l < L; ++l) present[size_t(l)] |= f[l] > kPresent;
            };
            mark(v);
            for (int i = g.start[size_t(v)]; i < g.start[size_t(v) + 1]; ++i) mark(g.to[size_t(i)]);
            // A label seeded at the vertex is updated even when no field near it exceeds kPresent.
            for (int l = 0; l < L; ++l)
                if (present[size_t(l)] || seeded[q * size_t(L) + size_t(l)] > 0) active.push_back(l);
            activeStart[q + 1] = int(active.size());
        }
    }
    // Gauss-Seidel sweeps of the same equation on the band's vertices.
    std::vector<double> sum(static_cast<size_t>(L));
    for (int sweep = 0; sweep < problem.refineSweeps; ++sweep) {
        if (Cancelled(cancel)) return false;
        for (size_t q = 0; q < nb; ++q) {
            const int v = m_band[q];
            const int* labels = active.data() + activeStart[q];
            const int count = activeStart[q + 1] - activeStart[q];
            for (int a = 0; a < count; ++a) sum[size_t(labels[a])] = 0.0;
            double wsum = 0;
            for (int i = g.start[size_t(v)]; i < g.start[size_t(v) + 1]; ++i) {
                const int w = g.to[size_t(i)];
                // A neighbour in the band gives its band values, already updated this sweep when
                // it comes earlier in m_band; others give their node's row. Neighbours outside the
                // region give nullptr and drop out, as in Assemble.
                const double* f = At(w);
                if (!f) continue;
                const double c = g.weight[size_t(i)];
                wsum += c;
                for (int a = 0; a < count; ++a) sum[size_t(labels[a])] += c * f[labels[a]];
            }
            const double denominator = wsum + total[q];
            // A vertex with no conductance into the region and no seed keeps its node's values.
            if (!(denominator > 0)) continue;
            double* x = &m_bandX[q * size_t(L)];
            for (int a = 0; a < count; ++a) {
                const int l = labels[a];
                // Two neighbours with conductance 1 and fields 1 and 0 for l, and no seed, give x
                // = (1 + 0) / (2 + 0) = 0.5.
                x[l] = (sum[size_t(l)] + seeded[q * size_t(L) + size_t(l)]) / denominator;
            }
        }
    }
    return true;
}

const double* CrownFields::At(int v) const
{
    // A band vertex has its own row; any other vertex reads its node's row, and a held node's
    // vertices read row n.
    const int b = m_bandIndex[size_t(v)];
    if (b >= 0) return &m_bandX[size_t(b) * size_t(m_labels)];
    const int row = m_nodeIndex[size_t(m_graph->node[size_t(v)])];
    return row >= 0 && !m_x.empty() ? &m_x[size_t(row) * size_t(m_labels)] : nullptr;
}

int CrownFields::VertexLabel(int v) const
{
    const double* f = At(v);
    // Ties go to the lowest label, because max_element returns the first largest; the result is -1
    // when the vertex has no field.
    return f ? int(std::max_element(f, f + m_labels) - f) : -1;
}

// A notLabel of -1 matches no label, so every label competes.
int CrownFields::FaceLabel(const std::array<int, 3>& face) const { return FaceLabelBut(face, -1); }

int CrownFields::FaceLabelBut(const std::array<int, 3>& face, int notLabel) const
{
    const double* f[3] = {At(face[0]), At(face[1]), At(face[2])};
    // One vertex without a field leaves the whole face unlabelled (-1).
    if (!f[0] || !f[1] || !f[2]) return -1;
    int best = -1;
    double bestSum = -1;
    for (int l = 0; l < m_labels; ++l) {
        if (l == notLabel) continue;
        const double s = f[0][l] + f[1][l] + f[2][l];
        // Compares the sum of the three vertices' fields for each label; the strict > keeps the
        // lowest label on a tie. With one label and notLabel 0, the result is -1.
        if (s > bestSum) bestSum = s, best = l;
    }
    return best;
}

}  // namespace ztseg::internal
