#include "CutLineSet.h"

#include <algorithm>

#include "TeethCutStuff.h"
#include "ZtModelEntities.h"

namespace ztseg {

namespace {

bool Contains(const std::vector<TeethCutStuff*>& list, const TeethCutStuff* line)
{
    return std::find(list.begin(), list.end(), line) != list.end();
}

void Erase(std::vector<TeethCutStuff*>& list, const TeethCutStuff* line)
{
    list.erase(std::remove(list.begin(), list.end(), line), list.end());
}

// The set's mode, shared points and pick filter as they were.
class LineRecord : public ZtUndoData
{
public:
    LineRecord(CutLineSet& set, TeethCutStuff* line)
        : m_set(set), m_line(line), m_mode(set.mode), m_sharedPoints(set.sharedPoints)
    {
        if (set.GetView().pickTypes) m_pickTypes = set.GetView().pickTypes();
    }
    void Undo() override
    {
        m_set.mode = m_mode;
        m_set.sharedPoints = m_sharedPoints;
        if (m_set.GetView().setPickTypes) m_set.GetView().setPickTypes(m_pickTypes);
        if (m_line) UndoLine(*m_line, m_set.GetView());
    }

protected:
    virtual void UndoLine(TeethCutStuff& line, const CutLineSet::View& view) = 0;
    CutLineSet& m_set;

private:
    TeethCutStuff* m_line;
    CutEditMode m_mode;
    std::vector<SharedBorderPoint> m_sharedPoints;
    std::vector<std::uint64_t> m_pickTypes;
};

class NewLineRecord : public LineRecord
{
public:
    using LineRecord::LineRecord;
    void UndoLine(TeethCutStuff& line, const CutLineSet::View& view) override
    {
        if (!m_set.IsNewLine(&line)) return;
        if (view.destroyLine) view.destroyLine(&line);
        m_set.selectedLine = nullptr;
        if (view.lineWithdrawn) view.lineWithdrawn();
    }
};

class NewLineDeletedRecord : public LineRecord
{
public:
    using LineRecord::LineRecord;
    void UndoLine(TeethCutStuff& line, const CutLineSet::View& view) override
    {
        const ZtJaw* jaw = line.GetCutLine()->GetOwnerJaw();
        if (view.showLine) view.showLine(&line, jaw && jaw->IsVisible());
        m_set.newLines.push_back(&line);
        Erase(m_set.deletedNewLines, &line);
    }
};

class ToothMadeRecord : public LineRecord
{
public:
    ToothMadeRecord(CutLineSet& set, TeethCutStuff* line) : LineRecord(set, line)
    {
        if (line && line->GetTooth()) m_toothId = line->GetTooth()->GetID();
    }
    void UndoLine(TeethCutStuff& line, const CutLineSet::View& view) override
    {
        line.ReleaseFaces();
        line.SetFaceIds({});
        if (view.removeTooth) view.removeTooth(m_toothId);
        line.ClearTooth();
        m_set.newLines.push_back(&line);
        Erase(m_set.toothLines, &line);
        if (view.removeEmptyDentitions) view.removeEmptyDentitions();
    }

private:
    int m_toothId = 0;
};

// A record that keeps the line's tooth and faces as they were.
class ToothKeptRecord : public LineRecord
{
public:
    ToothKeptRecord(CutLineSet& set, TeethCutStuff* line) : LineRecord(set, line)
    {
        if (line && line->GetTooth()) {
            m_tooth = *line->GetTooth();
            m_hadTooth = true;
        }
        if (line) m_faceIds = line->GetFaceIds();
    }

protected:
    ZtTooth m_tooth;
    bool m_hadTooth = false;
    std::vector<int> m_faceIds;
};

class ToothReplacedRecord : public ToothKeptRecord
{
public:
    using ToothKeptRecord::ToothKeptRecord;
    void UndoLine(TeethCutStuff& line, const CutLineSet::View&) override
    {
        if (!line.GetTooth() || !m_hadTooth) return;
        const bool visible = line.GetTooth()->IsVisible();
        line.SetToothCopy(m_tooth);
        line.GetTooth()->SetVisible(visible);
        line.ReleaseFaces();
        line.SetFaceIds(m_faceIds);
        line.MarkFaces();
    }
};

class ToothLineDeletedRecord : public ToothKeptRecord
{
public:
    using ToothKeptRecord::ToothKeptRecord;
    void UndoLine(TeethCutStuff& line, const CutLineSet::View& view) override
    {
        if (!m_hadTooth) return;
        std::unique_ptr<ZtTooth> made = line.SetToothCopy(m_tooth);
        ZtTooth* tooth = line.GetTooth();
        if (!tooth) return;
        line.UpdateBorderPolyline();
        line.SetFaceIds(m_faceIds);
        if (view.showLine) view.showLine(&line, tooth->GetParent() && tooth->GetParent()->IsVisible());
        tooth->SetVisible(view.dentitionVisible ? view.dentitionVisible(tooth) : tooth->IsVisible());
        if (made && view.showTooth) view.showTooth(made.release());
        if (!m_set.IsToothLine(&line)) m_set.toothLines.push_back(&line);
        Erase(m_set.deletedToothLines, &line);
        // The tooth owns its faces again (it is back in the model with its id).
        line.MarkFaces();
    }
};

class BorderRecord : public LineRecord
{
public:
    BorderRecord(CutLineSet& set, TeethCutStuff* line, bool reselect) : LineRecord(set, line), m_reselect(reselect)
    {
        if (!line) return;
        const ZtCutLine& cut = *line->GetCutLine();
        m_ids = cut.GetBorderVtx();
        m_types = cut.GetBorderVtxType();
        m_points = cut.GetBorderPts();
        m_smoothTime = cut.GetSmoothTime();
        m_closed = line->IsClosed();
    }
    void UndoLine(TeethCutStuff& line, const CutLineSet::View&) override
    {
        ZtCutLine& cut = *line.GetCutLine();
        cut.SetBorderVtx(m_ids);
        cut.SetBorderVtxType(m_types);
        cut.SetBorderPts(m_points);
        cut.SetSmoothTime(m_smoothTime);
        line.SetClosed(m_closed);
        line.UpdateBorderPolyline();
        if (m_reselect) m_set.selectedLine = &line;
    }

private:
    bool m_reselect;
    std::vector<int> m_ids;
    std::vector<ZtPointType_e> m_types;
    std::vector<ZtPoint> m_points;
    int m_smoothTime = 0;
    bool m_closed = false;
};

class ReferenceRecord : public ZtUndoData
{
public:
    ReferenceRecord(CutLineSet& set, const ZtToothRef& ref) : m_set(set), m_reference(ref) {}
    void Undo() override
    {
        const int id = m_reference.GetFDIEx().GetID();
        ZtToothRef* live = m_set.Refs().Get(id);
        if (!live) return;
        *live = m_reference;
        if (m_set.GetView().referenceRestored) m_set.GetView().referenceRestored(id);
    }

private:
    CutLineSet& m_set;
    ZtToothRef m_reference;
};

}  // namespace

bool CutLineSet::IsNewLine(const TeethCutStuff* line) const { return Contains(newLines, line); }
bool CutLineSet::IsToothLine(const TeethCutStuff* line) const { return Contains(toothLines, line); }

std::unique_ptr<ZtUndoData> CutLineSet::RecordNewLine(TeethCutStuff* line)
{
    return std::make_unique<NewLineRecord>(*this, line);
}

std::unique_ptr<ZtUndoData> CutLineSet::RecordNewLineDeleted(TeethCutStuff* line)
{
    return std::make_unique<NewLineDeletedRecord>(*this, line);
}

std::unique_ptr<ZtUndoData> CutLineSet::RecordToothMade(TeethCutStuff* line)
{
    return std::make_unique<ToothMadeRecord>(*this, line);
}

std::unique_ptr<ZtUndoData> CutLineSet::RecordToothReplaced(TeethCutStuff* line)
{
    return std::make_unique<ToothReplacedRecord>(*this, line);
}

std::unique_ptr<ZtUndoData> CutLineSet::RecordToothLineDeleted(TeethCutStuff* line)
{
    return std::make_unique<ToothLineDeletedRecord>(*this, line);
}

std::unique_ptr<ZtUndoData> CutLineSet::RecordBorder(TeethCutStuff* line, bool reselect)
{
    return std::make_unique<BorderRecord>(*this, line, reselect);
}

std::unique_ptr<ZtUndoData> CutLineSet::RecordReference(const ZtToothRef& ref)
{
    return std::make_unique<ReferenceRecord>(*this, ref);
}

}  // namespace ztseg
