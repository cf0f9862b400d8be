#pragma once
// The display cache of the case: what the 3D view draws over the meshes from
// the case's own data rather than from overlay objects: the tooth
// references (their points and curves), the FDI numbers of the teeth and the
// collision colouring. Process-wide, user-interface thread only.
//
// The reference display follows the case's references: UpdateToothRef asks
// for it to be built again (the next frame reads the references afresh).
// Curves of the references are drawn through the sampler set with
// SetCurveSampler (the curve library's evaluation); without one, through the
// reference points.
#include <functional>
#include <memory>
#include <vector>

#include "ZtColor.h"
#include "ZtPoint.h"

class ZtAuxPainter;
class ZtBSplineCurve;
class ZtMesh;
class ZtModel;

// Faces of a mesh coloured as a collision or a gap: each face in its own
// colour when faceColors holds one per face, else all in `color`.
struct ZtCollisionPatch
{
    ZtMesh* mesh = nullptr;
    std::vector<int> faces;
    ZtColor color{255, 0, 0, 100};
    std::vector<ZtColor> faceColors;
};

class ZtGapInfo;

class ZtCacheStuff
{
public:
    using CurveSampler = std::function<std::vector<ZtPoint>(const ZtBSplineCurve*)>;

    static ZtCacheStuff& GetInstance();
    static void ResetInstance();

    void SetModel(ZtModel* model) { m_model = model; }
    ZtModel* GetModel() const { return m_model; }
    // Forgets the collision colouring and rebuilds nothing until asked.
    void Clear();

    void SetShowToothRef(bool show) { m_showRef = show; }
    bool IsShowToothRef() const { return m_showRef; }
    void UpdateToothRef() { ++m_refRevision; }
    int ToothRefRevision() const { return m_refRevision; }
    void SetShowToothFDI(bool show) { m_showFdi = show; }
    bool IsShowToothFDI() const { return m_showFdi; }

    void ShowCollisionInfo(std::vector<ZtCollisionPatch> patches) { m_collisions = std::move(patches); ++m_collisionRevision; }
    // Colours the contact faces of the collisions among the results (gaps
    // are not coloured), each face by its penetration depth on the
    // collision scale (ZtCollisionScale.h); an empty list clears the colouring.
    // Faces of hidden or deleted entities are not drawn.
    void ShowCollisionInfo(const std::vector<ZtGapInfo*>& results);
    const std::vector<ZtCollisionPatch>& GetCollisionInfo() const { return m_collisions; }

    void SetCurveSampler(CurveSampler sampler) { m_sampler = std::move(sampler); }

    // Draws what is shown into the painter's view region.
    void Draw(ZtAuxPainter& painter) const;

private:
    ZtModel* m_model = nullptr;
    bool m_showRef = true;
    bool m_showFdi = false;
    int m_refRevision = 0;
    std::uint64_t m_collisionRevision = 0;
    std::vector<ZtCollisionPatch> m_collisions;
    CurveSampler m_sampler;
};
