#pragma once
// The undo records of the crown-cut page. Every record but the last derives
// from TeethCutUndo, which puts back the page's edit mode, its shared points
// and the picking filter as they were when the record was made; each record
// then restores one kind of change. A record owns only its copies; the lines
// it points at are the page's, which keeps them while the record exists.
// A record changes nothing when it is made or destroyed, and its Undo ends
// quietly when its line is not where it expects it.
#include <cstdint>
#include <vector>

#include "SharedBorderPoint.h"
#include "TeethCutPage.h"
#include "ZtModelEntities.h"
#include "ZtToothRef.h"
#include "ZtUndoData.h"

class TeethCutUndo : public ZtUndoData
{
public:
    explicit TeethCutUndo(TeethCutPage* page);
    void Undo() override;

protected:
    TeethCutPage* m_page;

private:
    CutEditMode m_mode;
    std::vector<SharedBorderPoint> m_sharedPoints;
    std::vector<std::uint64_t> m_selectTypes;
};

// A new line: undo deletes it (when it is still among the new lines).
class AddCutStuffUndoData : public TeethCutUndo
{
public:
    AddCutStuffUndoData(TeethCutStuff* line, TeethCutPage* page) : TeethCutUndo(page), m_line(line) {}
    void Undo() override;

private:
    TeethCutStuff* m_line;
};

// A line without tooth deleted: undo brings it back to the new lines.
class DeleteCutUndoData : public TeethCutUndo
{
public:
    DeleteCutUndoData(TeethCutStuff* line, TeethCutPage* page) : TeethCutUndo(page), m_line(line) {}
    void Undo() override;

private:
    TeethCutStuff* m_line;
};

// The cut made a new tooth for the line: undo takes the tooth away and the
// line back to the new lines.
class ApplyCutUndoData : public TeethCutUndo
{
public:
    ApplyCutUndoData(TeethCutStuff* line, TeethCutPage* page);
    void Undo() override;

private:
    TeethCutStuff* m_line;
    int m_toothId = 0;
};

// The cut replaced the line's tooth: undo puts the old tooth and faces back.
class ApplyEditUndoData : public TeethCutUndo
{
public:
    ApplyEditUndoData(TeethCutStuff* line, TeethCutPage* page);
    void Undo() override;

private:
    TeethCutStuff* m_line;
    ZtTooth m_tooth;
    bool m_hadTooth = false;
    std::vector<int> m_faceIds;
};

// The line of a tooth deleted: undo brings tooth and line back.
class DeleteEditUndoData : public TeethCutUndo
{
public:
    DeleteEditUndoData(TeethCutStuff* line, TeethCutPage* page);
    void Undo() override;

private:
    TeethCutStuff* m_line;
    ZtTooth m_tooth;
    bool m_hadTooth = false;
    std::vector<int> m_faceIds;
};

// A line's border about to change: undo puts border, types, positions,
// smoothing count and closed flag back, and with reselect the line becomes
// the selected line.
class DrawPathUndoData : public TeethCutUndo
{
public:
    DrawPathUndoData(TeethCutStuff* line, TeethCutPage* page, bool reselect);
    void Undo() override;

private:
    TeethCutStuff* m_line;
    std::vector<int> m_ids;
    std::vector<ZtPointType_e> m_types;
    std::vector<ZtPoint> m_points;
    int m_smoothTime = 0;
    bool m_closed = false;
    bool m_reselect = false;
};

// A drag of a reference marker: undo gives the reference back as it was and
// activates its display. It does not restore the page's mode.
class TeethFeaturePtUndoData : public ZtUndoData
{
public:
    explicit TeethFeaturePtUndoData(TeethCutPage* page);
    void Undo() override;

private:
    TeethCutPage* m_page;
    ZtToothRef m_reference;
};
