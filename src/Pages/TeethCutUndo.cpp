/*
 * Implements the page's undo records. Each constructor copies what its Undo will need, either from
 * the page or from one line. Each Undo first lets TeethCutUndo restore the mode, the shared points
 * and the picking filter, then restores its own change. Records move line pointers between the
 * page's lists (newLines, toothLines, deletedNewLines, deletedToothLines) and give a line its
 * tooth, faces or border back. The two helpers search those lists by pointer.
 */
#include "TeethCutUndo.h"

#include <algorithm>

#include "CutRefStuff.h"
#include "ZtModel.h"

namespace {

bool Contains(const std::vector<TeethCutStuff*>& list, const TeethCutStuff* line)
{
    return std::find(list.begin(), list.end(), line) != list.end();
}

void Erase(std::vector<TeethCutStuff*>& list, const TeethCutStuff* line)
{
    // Erase-remove drops every copy of the pointer and does nothing when it is absent.
    list.erase(std::remove(list.begin(), list.end(), line), list.end());
}

}  // namespace

// ----- the base ---------------------------------------------------------------------------

TeethCutUndo::TeethCutUndo(TeethCutPage* page)
    : m_page(page), m_mode(page->mode), m_sharedPoints(page->sharedPoints), m_selectTypes(page->m_host.GetSelectType())
{
}

void TeethCutUndo::Undo()
{
    // Puts back the snapshot taken in the constructor; each derived Undo calls this before
    // restoring its own change.
    m_page->mode = m_mode;
    m_page->sharedPoints = m_sharedPoints;
    m_page->m_host.SetSelectType(m_selectTypes);
}

// ----- lines ----------------------------------------------------------------------------

void AddCutStuffUndoData::Undo()
{
    TeethCutUndo::Undo();
    // A line that has left the new lines is not touched, but the base restore above has still run.
    if (!m_line || !Contains(m_page->newLines, m_line)) return;
    m_page->DestroyLine(m_line);
    // The destroyed line may have been the selected one, so the selection and its radius circle
    // are cleared with it.
    m_page->selectedLine = nullptr;
    m_page->radiusCircle.SetVisible(false);
}

void DeleteCutUndoData::Undo()
{
    TeethCutUndo::Undo();
    if (!m_line) return;
    const ZtJaw* jaw = m_line->GetCutLine()->GetOwnerJaw();
    // The line shows only when its jaw exists and is shown, so a line restored on a hidden jaw
    // stays hidden.
    TeethCutPage::SetLineVisible(m_line, jaw && jaw->IsVisible());
    m_page->newLines.push_back(m_line);
    // Taken out of the deleted list so the line is not both live and deleted.
    Erase(m_page->deletedNewLines, m_line);
}

// ----- the cut -----------------------------------------------------------------------------

ApplyCutUndoData::ApplyCutUndoData(TeethCutStuff* line, TeethCutPage* page) : TeethCutUndo(page), m_line(line)
{
    // Only the tooth's id is kept; Undo looks the entity up in the model again. A line without a
    // tooth leaves the id at 0.
    if (line && line->GetTooth()) m_toothId = line->GetTooth()->GetID();
}

void ApplyCutUndoData::Undo()
{
    TeethCutUndo::Undo();
    if (!m_line) return;
    // The faces are released and their ids cleared before the tooth entity leaves the model.
    m_line->ReleaseFaces();
    m_line->SetFaceIds({});
    ZtModel* model = m_page->Model();
    // When there is no model or no entity with that id, nothing is removed, but the line still
    // goes back to the new lines.
    if (ZtEntity* tooth = model ? model->GetEntityByID(m_toothId) : nullptr) m_page->m_host.RemoveEntity(tooth);
    m_line->ClearTooth();
    m_page->newLines.push_back(m_line);
    Erase(m_page->toothLines, m_line);
    // Removing the tooth may leave a dentition empty, so that cleanup runs last.
    m_page->RemoveEmptyDentitions();
}

ApplyEditUndoData::ApplyEditUndoData(TeethCutStuff* line, TeethCutPage* page) : TeethCutUndo(page), m_line(line)
{
    if (line && line->GetTooth()) {
        m_tooth = *line->GetTooth();
        // The tooth is copied by value; m_hadTooth tells a real copy apart from the default one.
        m_hadTooth = true;
    }
    if (line) m_faceIds = line->GetFaceIds();
}

void ApplyEditUndoData::Undo()
{
    TeethCutUndo::Undo();
    if (!m_line || !m_line->GetTooth() || !m_hadTooth) return;
    // Visibility is read before SetToothCopy and set again after it, so the restored tooth keeps
    // what the user shows now.
    const bool visible = m_line->GetTooth()->IsVisible();
    m_line->SetToothCopy(m_tooth);
    m_line->GetTooth()->SetVisible(visible);
    // The current faces are released first, then the saved ids are set and marked again.
    m_line->ReleaseFaces();
    m_line->SetFaceIds(m_faceIds);
    m_line->MarkFaces();
}

DeleteEditUndoData::DeleteEditUndoData(TeethCutStuff* line, TeethCutPage* page) : TeethCutUndo(page), m_line(line)
{
    if (line && line->GetTooth()) {
        m_tooth = *line->GetTooth();
        m_hadTooth = true;
    }
    if (line) m_faceIds = line->GetFaceIds();
}

void DeleteEditUndoData::Undo()
{
    TeethCutUndo::Undo();
    if (!m_line || !m_hadTooth) return;
    // When SetToothCopy hands back a tooth, release passes its ownership to ShowToothInView below;
    // when it hands back none, the line's tooth is reused.
    std::unique_ptr<ZtTooth> made = m_line->SetToothCopy(m_tooth);
    ZtTooth* tooth = m_line->GetTooth();
    if (!tooth) return;
    m_line->UpdateBorderPolyline();
    m_line->SetFaceIds(m_faceIds);
    TeethCutPage::SetLineVisible(m_line, tooth->GetParent() && tooth->GetParent()->IsVisible());
    // The line follows its dentition's visibility and the tooth follows IsDentitionVisible, so a
    // tooth restored into a hidden jaw stays hidden.
    tooth->SetVisible(m_page->IsDentitionVisible(tooth));
    if (made) m_page->ShowToothInView(made.release());
    // The check keeps the line from being listed twice.
    if (!Contains(m_page->toothLines, m_line)) m_page->toothLines.push_back(m_line);
    Erase(m_page->deletedToothLines, m_line);
    // The tooth owns its faces again (it is back in the model with its id).
    m_line->MarkFaces();
}

// ----- the border ----------------------------------------------------------------------------

DrawPathUndoData::DrawPathUndoData(TeethCutStuff* line, TeethCutPage* page, bool reselect)
    : TeethCutUndo(page), m_line(line), m_reselect(reselect)
{
    // With a null line nothing is recorded, and Undo returns right after the base restore.
    if (!line) return;
    const ZtCutLine& cut = *line->GetCutLine();
    // All five border values are copied before the edit that follows changes them.
    m_ids = cut.GetBorderVtx();
    m_types = cut.GetBorderVtxType();
    m_points = cut.GetBorderPts();
    m_smoothTime = cut.GetSmoothTime();
    m_closed = line->IsClosed();
}

void DrawPathUndoData::Undo()
{
    TeethCutUndo::Undo();
    if (!m_line) return;
    ZtCutLine& cut = *m_line->GetCutLine();
    cut.SetBorderVtx(m_ids);
    cut.SetBorderVtxType(m_types);
    cut.SetBorderPts(m_points);
    cut.SetSmoothTime(m_smoothTime);
    m_line->SetClosed(m_closed);
    // The polyline is rebuilt only after every field is set, so it is drawn from the restored
    // border.
    m_line->UpdateBorderPolyline();
    // Without reselect, the current selection is left as it is.
    if (m_reselect) m_page->selectedLine = m_line;
}

// ----- reference points ----------------------------------------------------------------------

TeethFeaturePtUndoData::TeethFeaturePtUndoData(TeethCutPage* page) : m_page(page)
{
    if (page->activeRefDisplay && page->activeRefDisplay->GetToothRef())
        m_reference = *page->activeRefDisplay->GetToothRef();
}

void TeethFeaturePtUndoData::Undo()
{
    const int id = m_reference.GetFDIEx().GetID();
    // The display is found by the saved reference's id when Undo runs; when none matches, Undo
    // stops before changing anything.
    CutRefStuff* display = m_page->FindRefDisplay(id);
    if (!display || !display->GetToothRef()) return;
    *display->GetToothRef() = m_reference;
    display->UpdateEditDisplay(CutRefStuff::kFacc);
    display->RebuildMarkers();
    display->UpdateDisplay();
    const ZtJaw* jaw = display->GetToothRef()->GetOwnJaw();
    display->SetVisible(jaw && jaw->IsVisible());
    display->SetActive(true);
    // At most one restored display stays active. For example, with restoredRefId 11, undoing
    // reference 21 deactivates 11 and then stores 21.
    if (m_page->restoredRefId != 0 && m_page->restoredRefId != id)
        if (CutRefStuff* previous = m_page->FindRefDisplay(m_page->restoredRefId)) previous->SetActive(false);
    m_page->restoredRefId = id;
    // Redraws the view but not the model tree.
    m_page->m_host.Redraw(true, false);
}
