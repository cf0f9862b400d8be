#pragma once
// The one-click repair of a scan: afterwards the mesh has no faces crossing
// or lying on each other, no faces without area, no edge with more than two
// faces, no vertex where two parts of the surface touch, one orientation
// throughout and a single connected part. Holes stay open (the hole-filling
// page closes them), and so do the holes the repair itself leaves where it
// took faces out, unless the caller asks for them to be closed (closeHoles).
//
// Passes, repeated until one changes nothing:
//   1. repeated faces (same three vertices): all but the first go;
//   2. edges with more than two faces: every face on them goes;
//   3. faces without area: two corners at one place are welded into one
//      vertex (the face and its neighbour across that edge go with it); a
//      corner lying on the opposite edge splits the neighbour across that edge
//      in two at it (or the face just goes on the boundary); the surface keeps
//      its shape;
//   4. faces crossing or lying on others (ZtSelfIntersection.h): they go;
//   5. vertices where separate fans of faces meet: all but the largest fan go;
//   6. every connected part but the largest (by faces) goes;
//   7. faces facing against their part are turned (ZtFindInvertedFaces); where
//      a part cannot be oriented, the faces on both sides of an edge that
//      still disagrees go.
// Vertices no face uses are removed at the end; the others keep their order,
// and faces keep theirs (less the faces taken out, plus the split pieces of
// step 3 in place of the faces they replace).
#include "ZtMesh.h"
#include "ZtMeshCheck.h"
#include "ZtOpResult.h"

struct ZtMeshRepairOptions
{
    // Passes before the repair gives up.
    int maxPasses = 8;
    // Threads of the intersection test; 0: as many as the machine has, at most 8.
    int threads = 0;
    ZtCancelCheck cancelled;  // asked between the steps (ZtOpResult.h)
    // After the repair, every hole but the open rim (the longest boundary,
    // by length: a scan's edge) is closed with the smooth fill
    // (ZtFillHole.h), so that no hole is left that a fill could close; a hole
    // the fill cannot close stays open. The fills' faces come last
    // (faceSource -1).
    bool closeHoles = false;
};

struct ZtMeshRepairResult : ZtOpResult
{
    int facesBefore = 0, facesAfter = 0;
    int verticesBefore = 0, verticesAfter = 0;
    int passes = 0;
    // Faces taken out, by the step that took them.
    int repeatedFaces = 0;
    int nonManifoldFaces = 0;
    int flatFaces = 0;         // faces without area removed or welded away
    int intersectingFaces = 0;
    int fanFaces = 0;
    int shellFaces = 0;
    int unorientableFaces = 0;
    int turnedFaces = 0;       // faces turned, not removed
    int holesClosed = 0;       // closeHoles: the holes filled
    int holesLeft = 0;         // closeHoles: the holes the fill could not close (the rim not counted)
    // The counts of the repaired mesh (on failure: of what the repair reached).
    ZtMeshCheckResult after;
};

// Repairs the mesh in place (ZtOpResult.h), with the face-origin map
// (faceSource: a split face's pieces come from it). InvalidInput for a mesh
// without faces or more than 64 passes; Failed, the mesh unchanged, when the
// passes run out before the mesh is clean or when nothing of the mesh would
// be left.
ZtMeshRepairResult ZtMeshRepair(ZtMesh& mesh, const ZtMeshRepairOptions& options = {});

// The repair command the pages call: Execute repairs the mesh given in place and
// answers whether it could.
class ZtMeshRepairCommand
{
public:
    explicit ZtMeshRepairCommand(ZtMesh* mesh, const ZtMeshRepairOptions& options = {})
        : m_mesh(mesh), m_options(options)
    {
    }
    bool Execute()
    {
        if (!m_mesh)
        {
            m_result = {};
            m_result.status = ZtOpStatus::InvalidInput;
            m_result.log = "repair: no mesh";
            return false;
        }
        m_result = ZtMeshRepair(*m_mesh, m_options);
        return m_result.IsOk();
    }
    const ZtMeshRepairResult& GetResult() const { return m_result; }

private:
    ZtMesh* m_mesh;
    ZtMeshRepairOptions m_options;
    ZtMeshRepairResult m_result;
};
