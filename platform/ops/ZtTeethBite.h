#pragma once
// The bite solver as the bite and jaw axis pages call it: thin
// shells over the operations ZtIntercuspBite, ZtComputeLocalFrame and
// ZtContactMap, taking the jaws and teeth of the case.
//
// The search structures of the jaws (ZtJawSurface) are kept in a
// ZtBiteCache that the page
// owns: made in the background when the page opens (PrecomputeInBackground)
// and reused for every bite and contact map afterwards, however the jaws
// were moved in between; a jaw whose mesh was edited otherwise is made again.
// Without a cache each call makes what it needs.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ZtColor.h"
#include "ZtContactMap.h"
#include "ZtJawSurface.h"
#include "ZtModelEntities.h"
#include "ZtPreciseBite.h"

class ZtBiteCache
{
public:
    ZtBiteCache() = default;
    // Stops the background work (it ends within a moment) and waits for it.
    ~ZtBiteCache();
    ZtBiteCache(const ZtBiteCache&) = delete;
    ZtBiteCache& operator=(const ZtBiteCache&) = delete;

    // Makes the surfaces of the jaws given (null ones skipped), here.
    void Precompute(const ZtJaw* upper, const ZtJaw* lower);
    // The same on a worker: the jaws' geometry is copied here, so the jaws
    // may be moved or drawn meanwhile; the rest is made there. Surface waits
    // for it.
    void PrecomputeInBackground(const ZtJaw* upper, const ZtJaw* lower);
    // False while the background work runs.
    bool IsReady() const { return m_ready; }
    // Waits until the background work has ended, asking `cancelled` every
    // few hundredths of a second: false when it said stop (the work goes
    // on, for the next wait).
    bool Wait(const ZtCancelCheck& cancelled = {});
    // The jaw's surface and its placement (built geometry to the jaw's
    // present positions); made again when the jaw is no rigid move of it.
    // Waits for the background work first.
    const ZtJawSurface& Surface(const ZtJaw& jaw, ZtMatrix& place);
    // The same for a copy of the jaw's mesh taken earlier (a worker measures
    // the copy while the jaw moves on): the jaw's surface when the copy is a
    // rigid move of it, else one made from the copy (not kept). Waits for the
    // background work; safe on any thread.
    std::shared_ptr<const ZtJawSurface> SurfaceOf(const ZtJaw* jaw, const ZtMesh& copy, ZtMatrix& place);
    // The jaw's surface and its placement when the background work is done
    // and the jaw as it stands is a rigid move of it; null otherwise. Never
    // waits; reads the jaw (its thread's).
    std::shared_ptr<const ZtJawSurface> ReadySurfaceOf(const ZtJaw& jaw, ZtMatrix& place);
    void Clear();
    // Surfaces made since the cache was made (tests).
    int GetBuildCount() const { return m_builds; }
    // Tests: called on the worker before it starts, so that a test holds
    // it there for as long as it needs the structures not ready.
    static void SetBackgroundHookForTest(std::function<void()> hook);

private:
    void Join();
    std::map<const ZtJaw*, std::shared_ptr<ZtJawSurface>> m_surfaces;  // under m_mapLock
    std::mutex m_mapLock;
    std::atomic<int> m_builds{0};
    std::thread m_worker;
    std::atomic<bool> m_ready{true};
    std::atomic<bool> m_stop{false};
    std::mutex m_lock, m_joinLock;
    std::condition_variable m_done;
};

class ZtTeethBite
{
public:
    // A correction of the lower jaw that brings its teeth into occlusion with
    // the upper jaw, both posed first (upperPose, lowerPose; world). The
    // correction applies after the lower pose. The closing direction is the
    // posed upper jaw's frame Z (towards its roots), or from the teeth
    // towards the upper jaw's centre when that frame is not valid.
    // ZtIntercuspBite.h decides: a later bite (action counter not 0) keeps a
    // bite that is there (detail->certain) and otherwise applies the best
    // place its search finds from the jaws as they are posed; the first bite
    // (from the standard pose) aligns the arches first, by the teeth both
    // jaws have (upperTeeth: the upper jaw's), and searches from there.
    // detail, when given, gets the solver's result: the runner-up's
    // correction too. False (the correction the identity) when there is no
    // upper jaw or no lower tooth with vertices, when refused before the
    // search (two identical jaws, jaws farther apart than a jaw is long, a
    // sliver) and when cancelled (asked between its steps).
    static bool PreciseBite(ZtJaw* upperJaw, const std::vector<ZtTooth*>& lowerTeeth, const ZtMatrix& upperPose,
                            const ZtMatrix& lowerPose, ZtMatrix& correction, int actionCounter,
                            ZtBiteCache* cache = nullptr, ZtPreciseBiteResult* detail = nullptr,
                            const ZtCancelCheck& cancelled = {}, const std::vector<ZtTooth*>& upperTeeth = {});
    // Only the test of a bite that is there, on the jaws posed: true, with
    // the correction that closes it along the closing direction, when both
    // sides of the arch touch and no tooth passes into the other jaw's
    // (every vertex of both jaws measured); false, the correction the
    // identity, otherwise.
    static bool KeepBite(ZtJaw* upperJaw, const std::vector<ZtTooth*>& lowerTeeth, const ZtMatrix& upperPose,
                         const ZtMatrix& lowerPose, ZtMatrix& correction, ZtBiteCache* cache = nullptr,
                         ZtPreciseBiteResult* detail = nullptr, const ZtCancelCheck& cancelled = {},
                         const std::vector<ZtTooth*>& upperTeeth = {});
    // Gives the jaw the principal-axes frame of its mesh (ZtLocalFrame.h);
    // a mesh without one gets the world axes at its box centre. Afterwards
    // the jaw's frame is valid.
    static void SetLocalFrame(ZtJaw* jaw);
    // The frame SetLocalFrame gives the jaw (the jaw unchanged).
    static ZtFrame LocalFrameOf(const ZtJaw& jaw);
    // The contact map of the two jaws as they stand: per jaw the faces of the
    // contact region (face id -> face id, in ascending order) and a colour
    // for each of their vertices. False when a jaw is missing or empty (the
    // maps stay empty).
    static bool CalCollision(ZtJaw* upperJaw, ZtJaw* lowerJaw, std::map<int, ZtColor>& upperColors,
                             std::map<int, int>& upperFaces, std::map<int, ZtColor>& lowerColors,
                             std::map<int, int>& lowerFaces, ZtBiteCache* cache = nullptr);
    // The contact map of copies of the jaws' meshes, taken where they stood
    // (a worker's measure): as CalCollision, from the cache's surfaces.
    static ZtContactMapResult MeasureContacts(const ZtJaw* upperJaw, const ZtMesh& upper, const ZtJaw* lowerJaw,
                                              const ZtMesh& lower, ZtBiteCache& cache);
    // The same from the jaws' surfaces placed where the jaws stand (no copy of a jaw).
    static ZtContactMapResult MeasureContacts(const ZtJawSurface& upper, const ZtMatrix& upperPlace,
                                              const ZtJawSurface& lower, const ZtMatrix& lowerPlace);
    // The reach of the contact map (its colour scale runs from -reach to +reach).
    static constexpr double kContactReach = 0.2;
};
