#pragma once
// The collision service: gaps and collisions between the teeth of the case.
//
// - Pairs: neighbouring teeth are the teeth of one jaw next to each other in
//   arch order (FDI order from the patient's right to left), counting only
//   live teeth (not deleted, not extracted, with faces and a valid number);
//   a neighbouring pair gives a result when its teeth collide or the gap
//   between them is at most kGapReach. Opposing teeth are every upper tooth
//   with every lower tooth whose boxes meet; such a pair gives a result only
//   when the teeth collide.
// - Measurement (ZtMeshCollision.h): penetration depth or gap width, the
//   place, the contact faces of both teeth.
// - Results are kept per pair with the geometry stamps of both teeth: after
//   a tooth moved or was smoothed, only the pairs it belongs to are measured
//   again. The search trees come from ZtOBBTreeMgr, rebuilt only for teeth
//   whose geometry changed.
// - Only step 0 exists: the teeth as they stand.
//
// Process-wide; user-interface thread only (pairs are measured on worker
// threads inside a call, which returns when they are done).
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "ZtGapInfo.h"
#include "ZtMatrix.h"

class ZtModel;
class ZtTooth;

// A measurement of two placed meshes; the collision service is one, tests
// script others.
class ZtGapMeasure
{
public:
    virtual ~ZtGapMeasure() = default;
    // Mesh a placed by placeA against mesh b placed by placeB; out stays
    // empty (and false is returned) when there is no result.
    virtual bool GetCollisionOrGap(ZtMesh* a, const ZtMatrix& placeA, ZtMesh* b, const ZtMatrix& placeB,
                                   std::shared_ptr<ZtGapInfo>& out) = 0;
};

class ZtCollisionDetectMgr : public ZtGapMeasure
{
public:
    // Widest gap between neighbouring teeth that still gives a result.
    static constexpr double kGapReach = 2.0;

    static ZtCollisionDetectMgr& GetInstance();
    static void ResetInstance();

    // The model whose teeth later queries examine. Another model than
    // before forgets the results and the extracted teeth.
    void SetModel(ZtModel* model);
    ZtModel* GetModel() const { return m_model; }
    // Forgets the model, its results and the extracted teeth (a case closes).
    void Clear();

    // One result per pair of the asked kinds that has a gap or a collision
    // at the step, neighbouring pairs first (upper jaw, then lower, in arch
    // order), then opposing pairs. For a neighbouring pair mesh 0 is the
    // tooth earlier in the arch; for an opposing pair, the upper tooth. The
    // results stay owned by the service until its next call.
    void GetStepResult(int step, bool neighbouring, bool opposing, std::vector<ZtGapInfo*>& out);

    bool GetCollisionOrGap(ZtMesh* a, const ZtMatrix& placeA, ZtMesh* b, const ZtMatrix& placeB,
                           std::shared_ptr<ZtGapInfo>& out) override;

    // A tooth taken out of the collision detection (it went to the recycle
    // bin), and taken back.
    void ExtractTooth(ZtTooth* tooth);
    void CancelExtractedTooth(ZtTooth* tooth);
    bool IsExtracted(const ZtTooth* tooth) const { return m_extracted.count(tooth) != 0; }

    // Pairs measured and pairs taken from the kept results by the last
    // GetStepResult (tests and benchmarks).
    int GetLastMeasuredPairs() const { return m_lastMeasured; }
    int GetLastReusedPairs() const { return m_lastReused; }

private:
    struct Kept
    {
        std::uint64_t stampA = 0, stampB = 0;
        std::shared_ptr<ZtGapInfo> info;  // null: the pair has no result
    };
    using Key = std::tuple<const ZtMesh*, const ZtMesh*, bool>;  // a, b, neighbouring

    ZtModel* m_model = nullptr;
    std::set<const ZtTooth*> m_extracted;
    std::map<Key, Kept> m_kept;
    int m_lastMeasured = 0;
    int m_lastReused = 0;
};
