/*
 * Implements the CPU picker. PickSurface finds the nearest triangle on the cursor line among the
 * visible, undeleted, non-empty meshes; Neighbourhood floods the front-facing faces around that
 * hit; NearestVertex and NearestEdge search only those faces. DoSelect tries vertex, edge, face
 * and then entity, in that order. Element objects sit in one map keyed by mesh, kind and id,
 * stamped on each hand-out so Prune can drop stale unselected ones.
 */
#include "ZtOpenGLSelect.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "ZtMeshTree.h"
#include "ZtModel.h"
#include "ZtRenderStatus.h"
#include "ZtSystemOption.h"
#include "ZtViewManager.h"

namespace {

// Caps the flood in Neighbourhood, so a dense mesh under a wide hit precision cannot visit
// unbounded faces.
constexpr int kMaxFloodFaces = 50000;

bool IsElementKind(std::uint64_t t) { return t == ZT_OBJ_VERTEX || t == ZT_OBJ_EDGE || t == ZT_OBJ_FACE; }

// The projection parameter is clamped to the segment, and a zero-length segment measures to a.
// Example: a=(0,0), b=(10,0), p=(15,3) gives t=1.5, clamped to 1, so the distance is
// hypot(5,3)≈5.83.
double SegmentDistance(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a, ap = p - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    double t = len2 > 0 ? QPointF::dotProduct(ap, ab) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF d = p - (a + ab * t);
    return std::hypot(d.x(), d.y());
}

}  // namespace

// Above the fit the result is truncated, so five times the fit gives 20.
int HitPrecisionAtScale(double scale, double fitScale)
{
    return scale <= fitScale ? 10 : int(4.0 * scale / fitScale);
}

ZtOpenGLSelect::~ZtOpenGLSelect() = default;

std::vector<ZtMeshEntity*> ZtOpenGLSelect::Candidates(const std::function<bool(const ZtMeshEntity&)>& accept) const
{
    std::vector<ZtMeshEntity*> out;
    if (!m_model) return out;
    for (ZtEntity* e : m_model->GetEntities()) {
        if (!e->IsKindOf(ZT_OBJ_MESH) || e->IsDeleted() || !e->IsVisible()) continue;
        auto* m = dynamic_cast<ZtMeshEntity*>(e);
        if (!m || m->IsEmpty()) continue;
        if (accept && !accept(*m)) continue;
        out.push_back(m);
    }
    return out;
}

ZtOpenGLSelect::SurfaceHit ZtOpenGLSelect::PickSurface(const ZtLine& line,
                                                       const std::function<bool(const ZtMeshEntity&)>& accept) const
{
    SurfaceHit best;
    for (ZtMeshEntity* m : Candidates(accept)) {
        const ZtBBox& box = m->GetBBox();
        // Cheap rejection: the line's distance from the box centre.
        if (line.DistanceToPoint(box.Center()) > 0.5 * box.Diagonal() + 1e-9) continue;
        // A tree still building (on a worker, after the mesh came or changed)
        // is not waited for: every triangle is tested, with the same answer.
        const ZtTriangleTree* tree = ZtMeshTreeCache::GetInstance().ReadyTree(*m);
        ZtRayHit hit;
        const double tMax = best.IsHit() ? best.hit.t : std::numeric_limits<double>::infinity();
        // Only hits nearer than the best so far are looked for; the lower bound of minus infinity
        // lets hits behind the line's origin count too.
        const bool found = tree ? tree->Intersect(*m, line, hit, -std::numeric_limits<double>::infinity(), tMax)
                                : ZtTriangleTree::IntersectBruteForce(*m, line, hit, -std::numeric_limits<double>::infinity(), tMax);
        if (found && (!best.IsHit() || hit.t < best.hit.t)) {
            best.entity = m;
            best.hit = hit;
        }
    }
    return best;
}

// No box rejection and no tree, so it answers independently of both.
ZtOpenGLSelect::SurfaceHit ZtOpenGLSelect::PickSurfaceBruteForce(
    const ZtLine& line, const std::function<bool(const ZtMeshEntity&)>& accept) const
{
    SurfaceHit best;
    for (ZtMeshEntity* m : Candidates(accept)) {
        ZtRayHit hit;
        if (ZtTriangleTree::IntersectBruteForce(*m, line, hit) && (!best.IsHit() || hit.t < best.hit.t)) {
            best.entity = m;
            best.hit = hit;
        }
    }
    return best;
}

// A vertex spreads the search only when its projection lies within `pixels` of the point, and each
// vertex spreads once. The hit face is always in the result, even when all its vertices lie
// farther away.
void ZtOpenGLSelect::Neighbourhood(const SurfaceHit& hit, const QPointF& point, const ZtViewRegion& view,
                                   double pixels, std::vector<int>& faces) const
{
    faces.clear();
    if (!hit.IsHit()) return;
    const ZtMesh& mesh = *hit.entity;
    const ZtVector dir = view.CursorRay(point).Direction();
    // Stay on the side of the surface the hit face shows.
    const double side = mesh.GetFaceNormal(hit.hit.face) % dir > 0 ? 1.0 : -1.0;
    const ZtViewRegion::Projector project = view.MakeProjector();
    std::unordered_set<int> seenFaces{hit.hit.face};
    std::unordered_set<int> seenVertices;
    faces.push_back(hit.hit.face);
    // The cap is checked once per face expanded, so the last expansion can push the list a little
    // past kMaxFloodFaces.
    for (size_t i = 0; i < faces.size() && int(faces.size()) < kMaxFloodFaces; ++i) {
        for (int v : mesh.GetFaceVtx(faces[i])) {
            if (!seenVertices.insert(v).second) continue;
            const QPointF s = project(mesh.GetPos(v));
            if (std::hypot(s.x() - point.x(), s.y() - point.y()) > pixels) continue;
            for (int f : mesh.GetVertexFaceIds(v)) {
                if (seenFaces.count(f)) continue;
                if ((mesh.GetFaceNormal(f) % dir) * side < 0) continue;  // turned away
                seenFaces.insert(f);
                faces.push_back(f);
            }
        }
    }
}

int ZtOpenGLSelect::NearestVertex(const SurfaceHit& hit, const QPointF& point, const ZtViewRegion& view,
                                  double pixels) const
{
    std::vector<int> faces;
    Neighbourhood(hit, point, view, pixels, faces);
    if (faces.empty()) return -1;
    const ZtMesh& mesh = *hit.entity;
    const ZtViewRegion::Projector project = view.MakeProjector();
    int best = -1;
    // Starting bestD at `pixels` makes it the limit; a vertex exactly at `pixels` still wins
    // through the tie branch while best is -1.
    double bestD = pixels, bestDepth = -std::numeric_limits<double>::infinity();
    for (int f : faces)
        for (int v : mesh.GetFaceVtx(f)) {
            const QPointF s = project(mesh.GetPos(v));
            const double depth = project.Depth(mesh.GetPos(v));
            const double d = std::hypot(s.x() - point.x(), s.y() - point.y());
            // Nearest on the screen; of equally near ones the one nearer the viewer.
            if (d < bestD || (d == bestD && (best < 0 || depth > bestDepth))) {
                best = v;
                bestD = d;
                bestDepth = depth;
            }
        }
    return best;
}

int ZtOpenGLSelect::NearestEdge(const SurfaceHit& hit, const QPointF& point, const ZtViewRegion& view,
                                double pixels) const
{
    std::vector<int> faces;
    Neighbourhood(hit, point, view, pixels, faces);
    if (faces.empty()) return -1;
    const ZtMesh& mesh = *hit.entity;
    const ZtViewRegion::Projector project = view.MakeProjector();
    int bestA = -1, bestB = -1;
    // With `<=`, a later edge at the same distance replaces an earlier one; an edge shared by two
    // faces is seen once from each.
    double bestD = pixels;
    for (int f : faces) {
        const auto& t = mesh.GetFaceVtx(f);
        for (int k = 0; k < 3; ++k) {
            const int a = t[size_t(k)], b = t[size_t((k + 1) % 3)];
            const double d = SegmentDistance(point, project(mesh.GetPos(a)), project(mesh.GetPos(b)));
            if (d <= bestD) {
                bestD = d;
                bestA = a;
                bestB = b;
            }
        }
    }
    // The end vertices become the mesh's edge id; -1 when no edge came within `pixels`.
    return bestA < 0 ? -1 : mesh.GetEdgeIdFromVertex(bestA, bestB);
}

ZtObject* ZtOpenGLSelect::DoSelect(const QPoint& point)
{
    return DoSelect(point, ZtRenderStatus::GetInstance().GetSelectFilter(), ZtViewManager::GetInstance().GetActiveView());
}

ZtObject* ZtOpenGLSelect::DoSelect(const QPoint& point, const ZtSelectFilter& filter, const ZtViewRegion* view)
{
    // Nothing is cast without a model, a view, or a filter that picks something.
    if (!m_model || !view || filter.PicksNothing()) return nullptr;
    const bool wantV = filter.Exists(ZT_OBJ_VERTEX), wantE = filter.Exists(ZT_OBJ_EDGE), wantF = filter.Exists(ZT_OBJ_FACE);
    // True when the filter is empty or names a kind other than vertex, edge or face, so a whole
    // entity may be the answer.
    bool entityKinds = filter.Types().empty();
    for (std::uint64_t t : filter.Types())
        if (!IsElementKind(t)) entityKinds = true;
    auto acceptEntity = [&](const ZtMeshEntity& e) { return filter.Types().empty() || filter.Accepts(e.GetObjectType()); };
    const ZtLine ray = view->CursorRay(point);
    const QPointF p(point);

    if (wantV || wantE || wantF) {
        // Only a filter naming entity kinds narrows the element search; element kinds alone search
        // every mesh.
        const SurfaceHit hit = entityKinds && !filter.Types().empty() ? PickSurface(ray, acceptEntity) : PickSurface(ray);
        if (hit.IsHit()) {
            const double pixels = ZtSystemOption::GetInstance().GetHitPrecision();
            if (wantV) {
                const int v = NearestVertex(hit, p, *view, pixels);
                if (v >= 0) return GetVertexObject(hit.entity, v);
            }
            if (wantE) {
                const int e = NearestEdge(hit, p, *view, pixels);
                if (e >= 0) return GetEdgeObject(hit.entity, e);
            }
            // With faces wanted, a surface hit always returns here, so the entity fallback is not
            // reached.
            if (wantF) return GetFaceObject(hit.entity, hit.hit.face);
        }
    }
    if (!entityKinds) return nullptr;
    // Picked again with the entity test, since the first pick may have run over every mesh.
    const SurfaceHit hit = PickSurface(ray, acceptEntity);
    return hit.entity;
}

// One object per (mesh, kind, id), made on first request. Prune runs before the insert, so it
// cannot drop the new object; every hand-out takes the next stamp, which Prune reads as recency.
template <class T>
T* ZtOpenGLSelect::Element(ZtMeshEntity* owner, int kind, int id)
{
    if (!owner) return nullptr;
    const Key key{owner, kind, id};
    auto it = m_elements.find(key);
    if (it == m_elements.end()) {
        Prune();
        it = m_elements.emplace(key, Slot{std::make_unique<T>(owner, id), 0}).first;
    }
    it->second.stamp = ++m_stamp;
    return static_cast<T*>(it->second.object.get());
}

ZtVertexObject* ZtOpenGLSelect::GetVertexObject(ZtMeshEntity* owner, int id)
{
    // An invalid id gives null and makes no map entry.
    return owner && owner->IsValidVtx(id) ? Element<ZtVertexObject>(owner, ZT_OBJ_VERTEX, id) : nullptr;
}

ZtEdgeObject* ZtOpenGLSelect::GetEdgeObject(ZtMeshEntity* owner, int id)
{
    return owner && id >= 0 && id < owner->GetEdgeCount() ? Element<ZtEdgeObject>(owner, ZT_OBJ_EDGE, id) : nullptr;
}

ZtFaceObject* ZtOpenGLSelect::GetFaceObject(ZtMeshEntity* owner, int id)
{
    return owner && owner->IsValidFace(id) ? Element<ZtFaceObject>(owner, ZT_OBJ_FACE, id) : nullptr;
}

std::vector<ZtMeshElementObject*> ZtOpenGLSelect::GetElementObjects(const ZtMesh* mesh) const
{
    std::vector<ZtMeshElementObject*> out;
    // Keys order by mesh first, so a mesh's objects are contiguous; kind 0 with the smallest id
    // reaches the first of them, as the kinds used are 8, 16 and 32.
    for (auto it = m_elements.lower_bound(Key{mesh, 0, std::numeric_limits<int>::min()});
         it != m_elements.end() && std::get<0>(it->first) == mesh; ++it)
        out.push_back(it->second.object.get());
    return out;
}

void ZtOpenGLSelect::ResetElementStates(const ZtMesh* mesh)
{
    for (ZtMeshElementObject* o : GetElementObjects(mesh)) {
        o->SetSelected(false);
        o->SetHighLight(0);
    }
}

// Pointers handed out for this mesh's elements are destroyed with their entries.
void ZtOpenGLSelect::ForgetMesh(const ZtMesh* mesh)
{
    auto first = m_elements.lower_bound(Key{mesh, 0, std::numeric_limits<int>::min()});
    auto last = first;
    while (last != m_elements.end() && std::get<0>(last->first) == mesh) ++last;
    m_elements.erase(first, last);
}

void ZtOpenGLSelect::Clear() { m_elements.clear(); }

// Keeps every selected or highlighted object and those among the newest kKeepRecent stamps.
// Example: m_stamp 20000 gives keepFrom 15904, so stamps from 15905 stay. The map may stay above
// the limit.
void ZtOpenGLSelect::Prune()
{
    if (int(m_elements.size()) < kMaxElementObjects) return;
    // Avoids unsigned underflow early on; keepFrom 0 then drops nothing, as stamps start at 1.
    const std::uint64_t keepFrom = m_stamp > std::uint64_t(kKeepRecent) ? m_stamp - kKeepRecent : 0;
    for (auto it = m_elements.begin(); it != m_elements.end();) {
        const auto& o = *it->second.object;
        if (!o.IsSelected() && o.GetHighLight() == 0 && it->second.stamp <= keepFrom) it = m_elements.erase(it);
        else ++it;
    }
}
