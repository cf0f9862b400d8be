#pragma once
// What the smoothing and carving pages share: the vertex of a scene mesh
// under the cursor, the stroke in progress with its undo record (one record
// per mesh a stroke touches: a stroke that passes onto another mesh hands
// the first mesh's record to the page and starts one for the other), and the
// refreshes of a step and of a stroke's end.
//
// A page calls it from its callbacks:
//   HighLightObjectCallback  Hover(model, object)
//   LButtonDownCallback      Press()
//   MouseMoveCallback        if (Target(mesh, v)) { ...Keep(region) before moving..., StepDone(region) }
//   LButtonUpCallback        Release()
#include <memory>
#include <vector>

#include "ZtMeshUndo.h"

class ZtMesh;
class ZtMeshEntity;
class ZtModel;
class ZtObject;
class ZtPage;

class BrushStroke
{
public:
    explicit BrushStroke(ZtPage& page) : m_page(page) {}
    ~BrushStroke();

    // The scene mesh that holds the vertex an object under the cursor names,
    // and its index there; null and -1 for anything else (no vertex, or a
    // mesh no longer in the model).
    static ZtMeshEntity* ParentMeshOfVertex(const ZtModel* model, const ZtObject* object);
    static int VertexIndexInScene(const ZtModel* model, const ZtObject* object);

    // The object under the cursor changed.
    void Hover(ZtModel* model, ZtObject* object);
    ZtMeshEntity* HoveredMesh() const;
    int HoveredVertex() const { return HoveredMesh() ? m_hoverVertex : -1; }

    // Starts a stroke on the hovered vertex's mesh; false (nothing changes)
    // when no vertex of a scene mesh is under the cursor.
    bool Press();
    bool InStroke() const { return m_mesh != nullptr; }
    ZtMesh* StrokeMesh() const;

    // During a stroke, the mesh and vertex the next step works on: the
    // hovered ones. False when there is no stroke or nothing to step on. When
    // the stroke moved onto another mesh, the record of the one it left goes
    // onto the page's undo stack first (unless it keeps nothing).
    bool Target(ZtMesh*& mesh, int& vertex);
    // Keeps the positions of vertices about to move (the first time each
    // moves in this stroke on this mesh).
    void Keep(const std::vector<int>& vertices);
    // A step moved these vertices: their faces' normals, the GPU buffers and
    // the picking tree of just those faces follow.
    void StepDone(const std::vector<int>& vertices);
    // Ends the stroke: its record goes onto the undo stack unless no step
    // moved anything, and everything derived from the mesh follows.
    void Release();

private:
    void Finish();

    ZtPage& m_page;
    ZtModel* m_model = nullptr;
    ZtMeshEntity* m_hoverMesh = nullptr;
    int m_hoverVertex = -1;
    ZtMeshEntity* m_mesh = nullptr;
    std::unique_ptr<ZtMeshUndoData> m_record;
    bool m_changed = false;
};
