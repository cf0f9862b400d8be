/*
 * Builds and caches the contact surfaces of jaws, keyed by jaw pointer, and uses them to solve the
 * bite and measure contacts. A surface is built either on the caller's thread (`Surface`,
 * `Precompute`) or on one worker thread from mesh copies taken beforehand
 * (`PrecomputeInBackground`). `m_ready`, guarded by `m_lock` and signalled through `m_done`, tells
 * waiters the worker has finished, and `Join` then reclaims the thread. `SolveBite` gathers the
 * lower teeth's posed points, corner areas, arch sides and units, the upper teeth's centres and a
 * closing direction into `ZtIntercuspBiteOptions`, then runs `ZtIntercuspBite` against the cached
 * upper surface.
 */
#include "ZtTeethBite.h"

#include <atomic>
#include <chrono>

#include "ZtIntercuspBite.h"
#include "ZtLocalFrame.h"

namespace {

// The side of the arch of a tooth by its FDI number: 0 the patient's right
// (quadrants 1 and 4, deciduous 5 and 8), 1 the left, -1 not known.
signed char ToothSide(int fdi)
{
    // The tens digit is the quadrant: 36 gives 3, so the left side (1).
    switch (fdi / 10) {
    case 1: case 4: case 5: case 8: return 0;
    case 2: case 3: case 6: case 7: return 1;
    default: return -1;
    }
}

}  // namespace

namespace {
// A function-local static, so one hook is shared by every cache; a test can run code on the worker
// before it builds anything.
std::function<void()>& BackgroundHook()
{
    static std::function<void()> hook;
    return hook;
}
}  // namespace

void ZtBiteCache::SetBackgroundHookForTest(std::function<void()> hook) { BackgroundHook() = std::move(hook); }

ZtBiteCache::~ZtBiteCache()
{
    // Setting the stop flag before joining lets the worker leave its loop after the surface it is
    // building now, not after all of them.
    m_stop = true;
    Join();
}

void ZtBiteCache::Join()
{
    // Two threads joining the same `std::thread` at once is a data race; the lock makes them take
    // turns, and the later one finds it no longer joinable.
    std::lock_guard<std::mutex> lock(m_joinLock);
    if (m_worker.joinable()) m_worker.join();
}

void ZtBiteCache::Precompute(const ZtJaw* upper, const ZtJaw* lower)
{
    // `Surface` waits for any worker, then builds or reuses each surface here; the placements it
    // fills are not needed.
    Join();
    ZtMatrix place;
    if (upper) Surface(*upper, place);
    if (lower) Surface(*lower, place);
}

void ZtBiteCache::PrecomputeInBackground(const ZtJaw* upper, const ZtJaw* lower)
{
    // Assigning to a `std::thread` that is still joinable calls `std::terminate`, so the previous
    // worker must be joined first.
    Join();
    // Copies of the geometry, taken here; the worker builds from them.
    struct Job
    {
        const ZtJaw* jaw;
        ZtMesh copy;
    };
    auto jobs = std::make_shared<std::vector<Job>>();
    ZtMatrix place;
    for (const ZtJaw* jaw : {upper, lower}) {
        if (!jaw) continue;
        std::lock_guard<std::mutex> lock(m_mapLock);
        auto it = m_surfaces.find(jaw);
        // Only jaws with no cached surface, or one that `PlacementOf` can no longer match to the
        // jaw, are queued for a rebuild.
        if (it != m_surfaces.end() && it->second && it->second->PlacementOf(*jaw, place)) continue;
        // The copy is taken on the caller's thread, so the worker never reads the live jaw, which
        // may change meanwhile.
        jobs->push_back({jaw, ZtMesh(*jaw)});
    }
    // With nothing to build, `m_ready` is left as it was and no thread is started.
    if (jobs->empty()) return;
    // Cleared before the thread starts, so a `Wait` from now on blocks until the worker sets it
    // again.
    m_ready = false;
    m_stop = false;
    std::function<void()> hook = BackgroundHook();
    m_worker = std::thread([this, jobs, hook] {
        if (hook) hook();
        for (Job& job : *jobs) {
            // A stop skips the remaining jobs, but the worker still sets `m_ready` and notifies,
            // so waiters are released.
            if (m_stop) break;
            // The surface is built outside the map lock; only the insertion below holds it.
            auto s = std::make_shared<ZtJawSurface>(job.copy);
            ++m_builds;
            std::lock_guard<std::mutex> lock(m_mapLock);
            m_surfaces[job.jaw] = s;
        }
        {
            // Setting the flag under `m_lock` means a waiter cannot check it and then miss the
            // notification.
            std::lock_guard<std::mutex> lock(m_lock);
            m_ready = true;
        }
        m_done.notify_all();
    });
}

bool ZtBiteCache::Wait(const ZtCancelCheck& cancelled)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Waiting in 20 ms slices lets a cancellation end the wait, returning false with the worker
    // still running; when `m_ready` is already set, it returns at once.
    while (!m_ready) {
        if (ZtCancelled(cancelled)) return false;
        m_done.wait_for(lock, std::chrono::milliseconds(20));
    }
    lock.unlock();
    // Once the worker has signalled, joining it clears the thread object for the next background
    // run.
    Join();
    return true;
}

void ZtBiteCache::Clear()
{
    // Waiting first keeps a running worker from inserting surfaces after the map has been cleared.
    Wait();
    std::lock_guard<std::mutex> lock(m_mapLock);
    m_surfaces.clear();
}

std::shared_ptr<const ZtJawSurface> ZtBiteCache::ReadySurfaceOf(const ZtJaw& jaw, ZtMatrix& place)
{
    // Never blocks: it gives null while a background build is unfinished, and also for a missing
    // or stale surface.
    if (!m_ready) return nullptr;
    std::shared_ptr<ZtJawSurface> s;
    {
        std::lock_guard<std::mutex> lock(m_mapLock);
        const auto it = m_surfaces.find(&jaw);
        if (it != m_surfaces.end()) s = it->second;
    }
    if (s && s->PlacementOf(jaw, place)) return s;
    return nullptr;
}

const ZtJawSurface& ZtBiteCache::Surface(const ZtJaw& jaw, ZtMatrix& place)
{
    Wait();
    std::lock_guard<std::mutex> lock(m_mapLock);
    // `operator[]` inserts an empty pointer for a new jaw, which the build below then fills.
    std::shared_ptr<ZtJawSurface>& s = m_surfaces[&jaw];
    if (s && s->PlacementOf(jaw, place)) return *s;
    s = std::make_shared<ZtJawSurface>(jaw);
    ++m_builds;
    // A surface built from the jaw as it stands needs no placement.
    place.SetIdentity();
    return *s;
}

std::shared_ptr<const ZtJawSurface> ZtBiteCache::SurfaceOf(const ZtJaw* jaw, const ZtMesh& copy, ZtMatrix& place)
{
    Wait();
    std::shared_ptr<ZtJawSurface> s;
    {
        std::lock_guard<std::mutex> lock(m_mapLock);
        auto it = m_surfaces.find(jaw);
        if (it != m_surfaces.end()) s = it->second;
    }
    // On a miss, a surface is built from the copy and handed back without being stored in the
    // cache.
    if (s && s->PlacementOf(copy, place)) return s;
    place.SetIdentity();
    return std::make_shared<ZtJawSurface>(copy);
}

namespace {

// The bite of ZtIntercuspBite.h with the page's jaws and teeth, from `start`.
bool SolveBite(ZtBiteStart start, ZtJaw* upperJaw, const std::vector<ZtTooth*>& lowerTeeth,
               const std::vector<ZtTooth*>& upperTeeth, const ZtMatrix& upperPose, const ZtMatrix& lowerPose,
               ZtMatrix& correction, ZtBiteCache* cache, ZtPreciseBiteResult* detail, const ZtCancelCheck& cancelled)
{
    // Reset first, so every early failure leaves an identity correction and an empty detail.
    correction.SetIdentity();
    if (detail) *detail = ZtPreciseBiteResult();
    if (!upperJaw || upperJaw->IsEmpty()) return false;
    // The teeth's vertices with their triangles, the share of the surface
    // each stands for (a third of its faces' areas), the side of the arch of
    // its tooth and its place along the arch.
    std::vector<ZtPoint> points;
    ZtIntercuspBiteOptions o;
    o.start = start;
    const ZtJaw* lowerJaw = nullptr;
    for (const ZtTooth* t : lowerTeeth) {
        if (!t) continue;
        // The lower jaw is taken as the parent of the first non-null tooth.
        if (!lowerJaw) lowerJaw = t->GetParent();
        // Offsets this tooth's vertex ids into the shared point list.
        const int first = int(points.size());
        for (const ZtPoint& p : t->GetPositions()) points.push_back(lowerPose * p);
        o.pointAreas.resize(points.size(), 0.0);
        for (int f = 0; f < t->GetFaceCount(); ++f) {
            const ZtTriangle& tri = t->GetFaceVtx(f);
            o.lowerFaces.push_back({first + tri[0], first + tri[1], first + tri[2]});
            const ZtPoint &a = t->GetPos(tri[0]), &b = t->GetPos(tri[1]), &c = t->GetPos(tri[2]);
            // The cross product's magnitude is twice the triangle's area, so this gives each
            // corner a third of it; with legs 3 and 4, the magnitude is 12, the area 6, and each
            // corner gets 2.
            const double third = ((b - a) * (c - a)).Magnitude() / 6.0;
            for (int k = 0; k < 3; ++k) o.pointAreas[size_t(first + tri[size_t(k)])] += third;
        }
        // `resize` fills only the entries just added, so each point gets its own tooth's side.
        o.pointSides.resize(points.size(), ToothSide(t->GetFDI()));
        // The units digit of the number is its place along the arch: 36 gives 6.
        o.pointUnits.resize(points.size(), static_cast<signed char>(t->GetFDI() % 10));
    }
    if (points.empty()) return false;
    // The closing direction is the upper frame's Z in the upper pose; otherwise it runs from the
    // lower points' unweighted centroid to the upper box's centre.
    if (upperJaw->GetFrame().IsValid()) {
        o.closing = upperPose * upperJaw->GetFrame().DirZ();
    } else {
        ZtPoint centre;
        for (const ZtPoint& p : points) centre += p.ToVector();
        centre = centre * (1.0 / double(points.size()));
        o.closing = upperPose * upperJaw->GetBBox().Center() - centre;
    }
    o.closing.Normalize();
    // The upper teeth for the arches' alignment: each one's surface centre.
    for (const ZtTooth* t : upperTeeth) {
        if (!t || t->GetVertexCount() == 0) continue;
        ZtBiteToothMark mark;
        mark.side = ToothSide(t->GetFDI());
        mark.unit = static_cast<signed char>(t->GetFDI() % 10);
        ZtVector sum;
        for (int f = 0; f < t->GetFaceCount(); ++f) {
            const ZtTriangle& tri = t->GetFaceVtx(f);
            const ZtPoint &a = t->GetPos(tri[0]), &b = t->GetPos(tri[1]), &c = t->GetPos(tri[2]);
            const double area = 0.5 * ((b - a) * (c - a)).Magnitude();
            // Each triangle's centroid is weighted by its area; dividing by the total area below
            // gives the surface centre.
            sum += (a.ToVector() + b.ToVector() + c.ToVector()) * (area / 3.0);
            mark.area += area;
        }
        for (const ZtPoint& p : t->GetPositions()) o.upperToothPoints.push_back(upperPose * p);
        // A tooth with no area still contributes its points but no alignment mark.
        if (!(mark.area > 0)) continue;
        mark.centre = upperPose * (ZtPoint() + sum * (1.0 / mark.area));
        o.upperTeeth.push_back(mark);
    }

    // Without a caller's cache, a local one is used, and its surfaces are discarded when the call
    // returns.
    ZtBiteCache local;
    ZtBiteCache& c = cache ? *cache : local;
    ZtMatrix place;
    const ZtJawSurface& surface = c.Surface(*upperJaw, place);
    // The pose is composed with the placement that maps the cached surface onto the jaw.
    o.upperPlace = upperPose * place;
    o.cancelled = cancelled;
    // The lower jaw's own surface: the upper jaw's vertices are measured
    // against it too.
    if (lowerJaw && !lowerJaw->IsEmpty()) {
        ZtMatrix lowerPlace;
        o.lowerSurface = &c.Surface(*lowerJaw, lowerPlace);
        o.lowerPlace = lowerPose * lowerPlace;
    }
    const ZtPreciseBiteResult r = ZtIntercuspBite(surface, points, o);
    if (detail) *detail = r;
    // On failure, `detail` still holds the solver's result, while the correction stays identity.
    if (!r.IsOk()) return false;
    correction = r.correction;
    return true;
}

}  // namespace

bool ZtTeethBite::PreciseBite(ZtJaw* upperJaw, const std::vector<ZtTooth*>& lowerTeeth, const ZtMatrix& upperPose,
                              const ZtMatrix& lowerPose, ZtMatrix& correction, int actionCounter, ZtBiteCache* cache,
                              ZtPreciseBiteResult* detail, const ZtCancelCheck& cancelled,
                              const std::vector<ZtTooth*>& upperTeeth)
{
    // An action counter of 0 starts from an arrangement; any other value starts from the current
    // bite.
    return SolveBite(actionCounter == 0 ? ZtBiteStart::Arrange : ZtBiteStart::AsItStands, upperJaw, lowerTeeth,
                     upperTeeth, upperPose, lowerPose, correction, cache, detail, cancelled);
}

bool ZtTeethBite::KeepBite(ZtJaw* upperJaw, const std::vector<ZtTooth*>& lowerTeeth, const ZtMatrix& upperPose,
                           const ZtMatrix& lowerPose, ZtMatrix& correction, ZtBiteCache* cache,
                           ZtPreciseBiteResult* detail, const ZtCancelCheck& cancelled,
                           const std::vector<ZtTooth*>& upperTeeth)
{
    return SolveBite(ZtBiteStart::KeepOnly, upperJaw, lowerTeeth, upperTeeth, upperPose, lowerPose, correction, cache, detail,
                     cancelled);
}

void ZtTeethBite::SetLocalFrame(ZtJaw* jaw)
{
    if (jaw) jaw->SetFrame(LocalFrameOf(*jaw));
}

ZtFrame ZtTeethBite::LocalFrameOf(const ZtJaw& jaw)
{
    // When no local frame can be computed, the fallback is a frame with default axes at the jaw's
    // box centre.
    const ZtLocalFrameResult r = ZtComputeLocalFrame(jaw);
    if (r.IsOk()) return r.frame;
    ZtFrame world;
    world.SetOrigin(jaw.GetBBox().Center());
    return world;
}

ZtContactMapResult ZtTeethBite::MeasureContacts(const ZtJaw* upperJaw, const ZtMesh& upper, const ZtJaw* lowerJaw,
                                                const ZtMesh& lower, ZtBiteCache& cache)
{
    ZtMatrix upperPlace, lowerPlace;
    const std::shared_ptr<const ZtJawSurface> u = cache.SurfaceOf(upperJaw, upper, upperPlace);
    const std::shared_ptr<const ZtJawSurface> l = cache.SurfaceOf(lowerJaw, lower, lowerPlace);
    return MeasureContacts(*u, upperPlace, *l, lowerPlace);
}

ZtContactMapResult ZtTeethBite::MeasureContacts(const ZtJawSurface& upper, const ZtMatrix& upperPlace,
                                                const ZtJawSurface& lower, const ZtMatrix& lowerPlace)
{
    ZtContactMapOptions o;
    o.reach = kContactReach;
    return ZtContactMap(upper, upperPlace, lower, lowerPlace, o);
}

bool ZtTeethBite::CalCollision(ZtJaw* upperJaw, ZtJaw* lowerJaw, std::map<int, ZtColor>& upperColors,
                               std::map<int, int>& upperFaces, std::map<int, ZtColor>& lowerColors,
                               std::map<int, int>& lowerFaces, ZtBiteCache* cache)
{
    if (!upperJaw || !lowerJaw || upperJaw->IsEmpty() || lowerJaw->IsEmpty()) return false;
    ZtBiteCache local;
    // Each jaw serves as its own mesh, so the lookup by pointer normally matches the cached
    // surface.
    const ZtContactMapResult r = MeasureContacts(upperJaw, *upperJaw, lowerJaw, *lowerJaw, cache ? *cache : local);
    if (!r.IsOk()) return false;
    std::map<int, ZtColor>* colors[2] = {&upperColors, &lowerColors};
    std::map<int, int>* faces[2] = {&upperFaces, &lowerFaces};
    for (int s = 0; s < 2; ++s) {
        // Entries are merged into the caller's maps: existing keys are overwritten and the others
        // kept, since nothing is cleared.
        for (const auto& [v, color] : r.sides[s].colors) (*colors[s])[v] = color;
        // Each face maps to itself, so the map serves as a set of face ids.
        for (int f : r.sides[s].faces) (*faces[s])[f] = f;
    }
    return true;
}
