#pragma once
// The one undo record of rigid moves: a jaw moved with what belongs to it
// (the bite and alignment pages), a jaw's frame turned (the jaw axis page), a
// tooth's axis turned (the root page).
//
// Before the move the page keeps, in the record, copies of what the move
// will change; Undo puts the copies back. Nothing is moved back by an
// inverse transform, so nothing drifts by round-off (a case saved after a
// move and its undo is the case saved before, byte for byte), and a frame
// that was unset before the move is unset again.
//
// The record holds the data, never a page: what a page shows of a move (its
// gizmo, its baselines, its mode) the page puts right itself after the undo,
// from what the record says of the move (`matrix`, `moved`, `mark`).
// Entities and references are plain pointers into the case model, which
// keeps them while the page that made the record is open.
#include <memory>
#include <vector>

#include "ZtCutLine.h"
#include "ZtFrame.h"
#include "ZtMatrix.h"
#include "ZtMeshUndo.h"
#include "ZtModelEntities.h"
#include "ZtToothRef.h"
#include "ZtUndoData.h"

class ZtMoveUndoData : public ZtUndoData
{
public:
    ZtMoveUndoData() = default;
    // A record of the move `matrix` of `moved` (what the page reads back).
    ZtMoveUndoData(const ZtMatrix& matrix, ZtEntity* moved, int mark = 0)
        : matrix(matrix), moved(moved), mark(mark)
    {
    }

    // Keeps what a rigid move changes of the entity: its vertex positions
    // (its normals, box and buffers follow them back), the frame of a jaw,
    // tooth or skull, a tooth's centre of resistance and cut line. Kept once:
    // the first copy counts.
    void Keep(ZtMeshEntity* entity);
    // Keeps only the entity's frame (a jaw's, a tooth's or a skull's): a
    // move of the frame alone.
    void KeepFrame(ZtMeshEntity* entity);
    // Keeps a tooth reference's curves (a move gives it moved copies).
    void Keep(ZtToothRef* reference);

    void Undo() override;
    // The frame kept of the entity (its present one when none was kept).
    const ZtFrame& KeptFrame(ZtMeshEntity* entity) const;
    bool IsEmpty() const { return m_entities.empty() && m_references.empty(); }
    // The entities kept, in the order kept.
    std::vector<ZtMeshEntity*> Entities() const;

    // What the move was, and of what; `mark` is the page's own note (a
    // mode it was in). Read by the page that made the record; Undo never
    // uses them.
    ZtMatrix matrix;
    ZtEntity* moved = nullptr;
    int mark = 0;

private:
    struct Kept
    {
        ZtMeshEntity* entity = nullptr;
        bool positions = false;
        ZtMeshSnapshot snapshot;
        bool hasFrame = false;
        ZtFrame frame;
        bool hasCentre = false;
        ZtPoint centre;
        bool hasCutLine = false;
        ZtCutLine cutLine;
    };
    struct Curves
    {
        ZtToothRef* reference = nullptr;
        std::shared_ptr<ZtBSplineCurve> facc, mid;
    };
    Kept* Find(ZtMeshEntity* entity);
    std::vector<Kept> m_entities;
    std::vector<Curves> m_references;
};
