/*
 * Process-wide service that finds collisions and gaps between the tooth meshes of the model it is
 * given. It caches one result per pair. GetStepResult gathers each jaw's live teeth in arch order
 * and forms neighbouring and opposing pairs. It reuses a kept result when both meshes' geometry
 * stamps are unchanged and measures the rest in parallel with ZtMeasureMeshPair on trees from
 * ZtOBBTreeMgr. The pointers handed out point into m_kept, so they live only until that entry is
 * replaced or dropped.
 */
#include "ZtCollisionDetectMgr.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "ZtModel.h"
#include "ZtOBBTreeMgr.h"

namespace {

// The holder is allocated with new and never deleted, so it outlives static destruction;
// ResetInstance swaps the instance inside it.
std::unique_ptr<ZtCollisionDetectMgr>& Slot()
{
    static auto* s = new std::unique_ptr<ZtCollisionDetectMgr>();
    return *s;
}

// Runs fn(i) for i in [0, n) on up to eight threads.
template <class Fn>
void ParallelFor(int n, Fn fn)
{
    // The least of n, 8 and the hardware thread count (at least 1). For example, n = 3 on sixteen
    // cores gives 3 threads, and n = 1 runs inline without threads.
    const int threads = std::min<int>({n, 8, std::max(1, int(std::thread::hardware_concurrency()))});
    if (threads <= 1) {
        for (int i = 0; i < n; ++i) fn(i);
        return;
    }
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            // Each thread claims indices from the shared atomic counter, so every index in [0, n)
            // runs exactly once. The joins below keep next and fn alive for the threads.
            for (int i = next++; i < n; i = next++) fn(i);
        });
    for (auto& th : pool) th.join();
}

}  // namespace

ZtCollisionDetectMgr& ZtCollisionDetectMgr::GetInstance()
{
    auto& s = Slot();
    if (!s) s = std::make_unique<ZtCollisionDetectMgr>();
    return *s;
}

void ZtCollisionDetectMgr::ResetInstance() { Slot() = std::make_unique<ZtCollisionDetectMgr>(); }

void ZtCollisionDetectMgr::SetModel(ZtModel* model)
{
    // Setting the same model again keeps the kept results and the extracted set.
    if (model == m_model) return;
    Clear();
    m_model = model;
}

void ZtCollisionDetectMgr::Clear()
{
    m_model = nullptr;
    m_extracted.clear();
    m_kept.clear();
    m_lastMeasured = m_lastReused = 0;
}

void ZtCollisionDetectMgr::ExtractTooth(ZtTooth* tooth)
{
    if (tooth) m_extracted.insert(tooth);
}

void ZtCollisionDetectMgr::CancelExtractedTooth(ZtTooth* tooth) { m_extracted.erase(tooth); }

bool ZtCollisionDetectMgr::GetCollisionOrGap(ZtMesh* a, const ZtMatrix& placeA, ZtMesh* b, const ZtMatrix& placeB,
                                             std::shared_ptr<ZtGapInfo>& out)
{
    out.reset();
    if (!a || !b || a == b) return false;
    ZtOBBTreeMgr& trees = ZtOBBTreeMgr::GetInstance();
    const ZtTriangleTree& ta = trees.GetTree(*a);
    const ZtTriangleTree& tb = trees.GetTree(*b);
    const ZtMeshPairResult r = ZtMeasureMeshPair(*a, ta, placeA, *b, tb, placeB);
    if (r.kind == ZtContactKind::None) return false;
    out = std::make_shared<ZtGapInfo>(a, b, r);
    return true;
}

void ZtCollisionDetectMgr::GetStepResult(int step, bool neighbouring, bool opposing, std::vector<ZtGapInfo*>& out)
{
    out.clear();
    m_lastMeasured = m_lastReused = 0;
    // Any step other than 0, or no model, gives an empty list with both counters at 0.
    if (!m_model || step != 0) return;

    // Live teeth of each jaw in arch order.
    std::vector<ZtTooth*> upper, lower;
    for (ZtTooth* t : m_model->GetTeeth()) {
        if (t->IsDeleted() || IsExtracted(t) || t->GetFaceCount() == 0 || !t->GetFDIEx().CheckFDI()) continue;
        (t->IsUp() ? upper : lower).push_back(t);
    }
    // A stable sort keeps the model's order for teeth with equal compare indices.
    for (auto* jaw : {&upper, &lower})
        std::stable_sort(jaw->begin(), jaw->end(), [](const ZtTooth* x, const ZtTooth* y) {
            return x->GetFDIEx().GetCmpIndex() < y->GetFDIEx().GetCmpIndex();
        });
    // The extracted teeth that left the model are forgotten.
    const std::vector<ZtTooth*> teeth = m_model->GetTeeth();
    // Drops extracted teeth that no longer appear in the model, so the set keeps no pointers to
    // teeth that left it.
    for (auto it = m_extracted.begin(); it != m_extracted.end();)
        it = std::find(teeth.begin(), teeth.end(), *it) == teeth.end() ? m_extracted.erase(it) : std::next(it);

    struct Job
    {
        ZtMesh* a;
        ZtMesh* b;
        bool neighbouring;
        Kept* kept = nullptr;
        ZtMeshPairResult result;
    };
    std::vector<Job> jobs;
    if (neighbouring)
        for (auto* jaw : {&upper, &lower})
            for (size_t i = 1; i < jaw->size(); ++i) jobs.push_back({(*jaw)[i - 1], (*jaw)[i], true, nullptr, {}});
    if (opposing)
        for (ZtTooth* u : upper)
            for (ZtTooth* l : lower)
                if (u->GetBBox().Intersects(l->GetBBox())) jobs.push_back({u, l, false, nullptr, {}});

    // Kept results of pairs whose teeth are gone are dropped; kept results of
    // unchanged teeth are taken as they are.
    std::set<const ZtMesh*> live(upper.begin(), upper.end());
    live.insert(lower.begin(), lower.end());
    // Keeps an entry only when both of its meshes are still live, which also drops pairs of teeth
    // deleted or extracted since the last call.
    for (auto it = m_kept.begin(); it != m_kept.end();)
        it = live.count(std::get<0>(it->first)) && live.count(std::get<1>(it->first)) ? std::next(it) : m_kept.erase(it);

    std::vector<Job*> todo;
    for (Job& j : jobs) {
        // The key includes the neighbouring flag, so the same two teeth in both roles are cached
        // apart. A new pair gets a default entry with zero stamps and no result.
        Kept& k = m_kept[Key(j.a, j.b, j.neighbouring)];
        j.kept = &k;
        // Both stamps must match, so a change to either tooth measures every pair it belongs to
        // again.
        if (k.stampA == j.a->GetGeometryStamp() && k.stampB == j.b->GetGeometryStamp()) {
            ++m_lastReused;
            continue;
        }
        todo.push_back(&j);
    }
    m_lastMeasured = int(todo.size());

    if (!todo.empty()) {
        ZtOBBTreeMgr& trees = ZtOBBTreeMgr::GetInstance();
        // The trees are fetched here, on the calling thread, before the parallel loop, which only
        // reads them.
        std::vector<const ZtTriangleTree*> ta(todo.size()), tb(todo.size());
        for (size_t i = 0; i < todo.size(); ++i) {
            ta[i] = &trees.GetTree(*todo[i]->a);
            tb[i] = &trees.GetTree(*todo[i]->b);
        }
        ParallelFor(int(todo.size()), [&](int i) {
            Job& j = *todo[size_t(i)];
            ZtMeshPairOptions options;
            options.gapReach = kGapReach;
            // Gap width is measured only for neighbouring pairs; an opposing pair reports only a
            // collision.
            options.measureGap = j.neighbouring;
            j.result = ZtMeasureMeshPair(*j.a, *ta[size_t(i)], ZtMatrix(), *j.b, *tb[size_t(i)], ZtMatrix(), options);
        });
        // Results and stamps are written back after all threads have joined, so no worker thread
        // touches m_kept.
        for (Job* j : todo) {
            j->kept->stampA = j->a->GetGeometryStamp();
            j->kept->stampB = j->b->GetGeometryStamp();
            j->kept->info = j->result.kind == ZtContactKind::None ? nullptr
                                                                 : std::make_shared<ZtGapInfo>(j->a, j->b, j->result);
        }
    }
    // The output follows the order of the jobs, neighbouring pairs first, whether a result was
    // reused or measured fresh.
    for (const Job& j : jobs)
        if (j.kept->info) out.push_back(j.kept->info.get());
}
