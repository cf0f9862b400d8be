#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include "ZtPolygonTriangulation.h"

#include <cmath>
#include <list>

namespace ztgeom {

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
// Per face: how many boundaries lie between it and the outside (-1 unknown).
using Vb = CGAL::Triangulation_vertex_base_with_info_2<int, K>;
using Fb = CGAL::Constrained_triangulation_face_base_2<K, CGAL::Triangulation_face_base_with_info_2<int, K>>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
// Crossing constraints are found (and then refused), not an error.
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<K, Tds, CGAL::Exact_intersections_tag>;

// Floods the faces from the infinite one: a face across a constraint from a
// face of level n gets level n + 1.
void MarkLevels(Cdt& cdt)
{
    for (auto f = cdt.all_faces_begin(); f != cdt.all_faces_end(); ++f) f->info() = -1;
    std::list<Cdt::Edge> border;
    const auto flood = [&](Cdt::Face_handle start, int level) {
        if (start->info() != -1) return;
        std::list<Cdt::Face_handle> queue{start};
        while (!queue.empty()) {
            Cdt::Face_handle f = queue.front();
            queue.pop_front();
            if (f->info() != -1) continue;
            f->info() = level;
            for (int i = 0; i < 3; ++i) {
                Cdt::Face_handle n = f->neighbor(i);
                if (n->info() != -1) continue;
                if (cdt.is_constrained(Cdt::Edge(f, i)))
                    border.push_back(Cdt::Edge(f, i));
                else
                    queue.push_back(n);
            }
        }
    };
    flood(cdt.infinite_face(), 0);
    while (!border.empty()) {
        const Cdt::Edge e = border.front();
        border.pop_front();
        Cdt::Face_handle n = e.first->neighbor(e.second);
        if (n->info() == -1) flood(n, e.first->info() + 1);
    }
}

}  // namespace

bool TriangulatePolygonWithHoles(const std::vector<ZtPoint2>& outer, const std::vector<std::vector<ZtPoint2>>& holes,
                                 std::vector<std::array<int, 3>>& triangles)
{
    triangles.clear();
    std::vector<const std::vector<ZtPoint2>*> loops{&outer};
    for (const auto& h : holes) loops.push_back(&h);
    Cdt cdt;
    int next = 0;
    for (const auto* loop : loops) {
        if (loop->size() < 3) return false;
        std::vector<Cdt::Vertex_handle> handles;
        for (const ZtPoint2& p : *loop) {
            const int before = int(cdt.number_of_vertices());
            Cdt::Vertex_handle v = cdt.insert(K::Point_2(p.first, p.second));
            if (int(cdt.number_of_vertices()) == before) return false;  // a repeated point
            v->info() = next++;
            handles.push_back(v);
        }
        for (size_t i = 0; i < handles.size(); ++i) cdt.insert_constraint(handles[i], handles[(i + 1) % handles.size()]);
    }
    // A crossing adds a point of its own.
    if (int(cdt.number_of_vertices()) != next) return false;
    MarkLevels(cdt);
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
        if (f->info() % 2 != 1) continue;
        if (f->info() != 1) return false;  // a hole outside the outer boundary, or nested in another
        triangles.push_back({f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()});
    }
    // The triangles cover the region the boundaries enclose: a hole outside
    // the outer boundary (or crossing it) would leave the areas apart.
    const auto area = [](const std::vector<ZtPoint2>& loop) {
        double a = 0;
        for (size_t i = 0; i < loop.size(); ++i) {
            const ZtPoint2& p = loop[i];
            const ZtPoint2& q = loop[(i + 1) % loop.size()];
            a += p.first * q.second - q.first * p.second;
        }
        return std::abs(a) / 2;
    };
    std::vector<ZtPoint2> all(outer);
    for (const auto& h : holes) all.insert(all.end(), h.begin(), h.end());
    double expected = area(outer), covered = 0;
    for (const auto& h : holes) expected -= area(h);
    for (const auto& t : triangles) covered += area({all[size_t(t[0])], all[size_t(t[1])], all[size_t(t[2])]});
    if (triangles.empty() || std::abs(covered - expected) > 1e-9 * std::max(1.0, area(outer))) {
        triangles.clear();
        return false;
    }
    return true;
}

}  // namespace ztgeom
