/*
 * Carries one tooth's cut line through editing and cutting. Each edit is handed to the
 * line-editing functions, and the display is refreshed afterwards, for most edits only on Done.
 * The crown cut runs on a copy of the line that has been given an owner jaw. TakeCut then moves
 * the result into the tooth, the face ids and the jaw-to-tooth map. Selecting and deselecting
 * release and mark the tooth's faces in the jaw's index, and GetJaw looks to the line's owner jaw
 * before the tooth's parent.
 */
#include "TeethCutStuff.h"

#include "CrownCut.h"
#include "ToothFaceIndex.h"
#include "ToothSideGeometry.h"
#include "ZtModel.h"
#include "ZtToothRef.h"

// ----- construction ---------------------------------------------------------------

TeethCutStuff::TeethCutStuff() = default;

TeethCutStuff::TeethCutStuff(ZtTooth* tooth, const ZtToothRefStore& refs, ztseg::TeethFaces* faces)
    : m_closed(true), m_tooth(tooth)
{
    if (!tooth) return;
    m_cutLine = tooth->GetCutLine();
    // A line without an owner jaw takes the tooth's parent, so the FitsMesh test and GetJaw both
    // see that jaw.
    if (!m_cutLine.GetOwnerJaw()) m_cutLine.SetOwnerJaw(tooth->GetParent());
    // A line whose ids are not vertices of its jaw is refused: the object holds an empty line.
    if (!m_cutLine.FitsMesh(m_cutLine.GetOwnerJaw())) m_cutLine.Clear();
    m_reference = refs.Get(tooth->GetFDIEx().GetID());
    // With a TeethFaces the faces come from its one pass over the jaw; otherwise they are gathered
    // for this tooth alone.
    if (ZtJaw* jaw = GetJaw()) m_faceIds = faces ? faces->Of(*jaw, tooth->GetID()) : ztseg::FacesOfTooth(*jaw, tooth->GetID());
}

TeethCutStuff::TeethCutStuff(ZtToothRef* ref) : m_reference(ref)
{
    ztgeom::ZtToothCutInfo pose;
    if (ref) {
        // A fixed tooth-side point selects the side-based frame; a null reference leaves the pose
        // as default-constructed.
        if (ref->HasToothSidePointFixed())
            ztseg::GetToothCutInfoByToothSide(*ref, pose);
        else
            ztseg::GetToothCutInfo(*ref, pose);
    }
    // The axis is the pose axis times kAxisLength, so a unit axis becomes 18 mm long.
    m_cutLine = ZtCutLine(ref ? ref->GetOwnJaw() : nullptr, pose.centre, pose.axis * kAxisLength);
}

TeethCutStuff::TeethCutStuff(ZtToothRef* ref, ZtJaw* jaw, const ZtVertex& seed, const ZtVector& direction)
    : m_reference(ref), m_seed(seed)
{
    const ZtPoint centre = seed.IsValid() ? seed.GetPos() : ZtPoint();
    // Normalising first makes the axis 18 mm whatever length it is given: (0,0,3) becomes
    // (0,0,18).
    m_cutLine = ZtCutLine(jaw, centre, direction.Normalized() * kAxisLength);
}

TeethCutStuff::~TeethCutStuff() = default;

void TeethCutStuff::SetDisplay(std::unique_ptr<CutLineDisplay> display)
{
    m_display = std::move(display);
    // The refresh runs at once, so a newly set display shows the current line without waiting for
    // an edit.
    Changed();
}

void TeethCutStuff::Changed()
{
    if (m_display) m_display->Refresh(*this);
}

void TeethCutStuff::SetClosed(bool closed)
{
    m_closed = closed;
    Changed();
}

ZtJaw* TeethCutStuff::GetJaw() const
{
    if (m_cutLine.GetOwnerJaw()) return m_cutLine.GetOwnerJaw();
    return m_tooth ? m_tooth->GetParent() : nullptr;
}

// ----- editing -----------------------------------------------------------------------

ztseg::Status TeethCutStuff::AddPoint(int v)
{
    // Unlike the other edits, adding a point refreshes the display whatever the status.
    const ztseg::Status status = ztseg::AddPathPoint(m_cutLine, v, m_closed);
    Changed();
    return status;
}

void TeethCutStuff::PreviewPathTo(int v)
{
    // The preview is stored apart from the line and never changes it.
    m_previewPath = ztseg::PathFromLastControlPoint(m_cutLine, v);
    Changed();
}

ztseg::Status TeethCutStuff::ReplaceSection(int a, int b)
{
    const ztseg::Status status = ztseg::ReplaceSection(m_cutLine, a, b);
    if (status == ztseg::Status::Done) Changed();
    return status;
}

ztseg::Status TeethCutStuff::MoveControlPoint(int a, int b)
{
    const ztseg::Status status = ztseg::MoveControlPoint(m_cutLine, a, b);
    if (status == ztseg::Status::Done) Changed();
    return status;
}

ztseg::Status TeethCutStuff::RemoveControlPoint(int a)
{
    const ztseg::Status status = ztseg::RemoveControlPoint(m_cutLine, a);
    if (status == ztseg::Status::Done) Changed();
    return status;
}

double TeethCutStuff::NearestControlPoint(const ZtPoint& p, int& index) const
{
    return ztseg::NearestControlPoint(m_cutLine, p, index);
}

ztseg::Status TeethCutStuff::SetPointType(int v, bool fromEnd, ZtPointType_e type)
{
    const ztseg::Status status = ztseg::SetPointType(m_cutLine, v, fromEnd, type);
    if (status == ztseg::Status::Done) Changed();
    return status;
}

ztseg::Status TeethCutStuff::SmoothBorder(double factor)
{
    const ztseg::Status status = ztseg::SmoothBorder(m_cutLine, factor);
    if (status == ztseg::Status::Done) Changed();
    return status;
}

void TeethCutStuff::UpdateBorderPolyline() { Changed(); }

// ----- the crown cut ---------------------------------------------------------------------

int TeethCutStuff::GetSeedVertexId() const
{
    if (m_seed.IsValid()) return m_seed.GetVtxId();
    if (!m_reference) return -1;
    const auto related = m_reference->GetRelatedVtxs();
    // An empty list gives -1, which the cut receives as no seed.
    return related.empty() ? -1 : related.front().GetVtxId();
}

TeethCutStuff::ToothCutResult TeethCutStuff::BuildToothFromCutLine()
{
    // The cut works on a copy, so an owner jaw filled in here is never stored in m_cutLine.
    ZtCutLine line = m_cutLine;
    if (!line.GetOwnerJaw()) line.SetOwnerJaw(GetJaw());
    return TakeCut(ztseg::CutCrown(line, GetSeedVertexId(), m_reference));
}

ztseg::CrownCutResult TeethCutStuff::ComputeCut(const std::vector<int>& faceOwners) const
{
    ZtCutLine line = m_cutLine;
    if (!line.GetOwnerJaw()) line.SetOwnerJaw(GetJaw());
    return ztseg::CutCrown(line, GetSeedVertexId(), m_reference, faceOwners);
}

TeethCutStuff::ToothCutResult TeethCutStuff::TakeCut(ztseg::CrownCutResult cut)
{
    ToothCutResult out;
    out.status = cut.status;
    out.hasWhere = cut.hasWhere;
    out.where = cut.where;
    out.log = std::move(cut.log);
    // On failure only status, where and log go back; the tooth, faces and map stay as they were.
    if (cut.status != ztseg::Status::Done) return out;
    if (m_tooth) {
        // A re-cut keeps the tooth's identity and entity id.
        const int id = m_tooth->GetID();
        *m_tooth = std::move(*cut.tooth);
        // Move-assignment carried over the cut tooth's id, so the live id is put back.
        m_tooth->SetID(id);
        m_tooth->CalculateBBox();
    } else {
        // The object points to the new tooth while ownership leaves in newTooth; moving the
        // unique_ptr does not move the tooth, so the pointer stays valid.
        m_tooth = cut.tooth.get();
        out.newTooth = std::move(cut.tooth);
    }
    m_faceIds = std::move(cut.faces);
    // The faces are marked with the id the tooth has now; a new tooth must be marked again once
    // the model has taken it.
    if (ZtJaw* jaw = GetJaw()) ztseg::MarkFaces(*jaw, m_faceIds, m_tooth->GetID());
    m_jawToTooth = std::move(cut.jawToTooth);
    return out;
}

ztseg::Status TeethCutStuff::SetLocalFrame(ZtTooth* tooth) const
{
    if (!tooth) return ztseg::Status::NoFrame;
    return ztseg::SetToothLocalFrame(*tooth, m_cutLine.GetCenterAxis(), m_reference);
}

std::unique_ptr<ZtTooth> TeethCutStuff::SetToothCopy(const ZtTooth& saved)
{
    std::unique_ptr<ZtTooth> made;
    if (m_tooth) {
        const int id = m_tooth->GetID();
        *m_tooth = saved;
        // Copy-assignment brought in the saved id; the live entity id is restored.
        m_tooth->SetID(id);
    } else {
        made = std::make_unique<ZtTooth>(saved);
        made->SetID(saved.GetID());
        m_tooth = made.get();
    }
    // Both branches flag the tooth's VBO for update, so the restored geometry is drawn.
    m_tooth->SetUpdateVBO(true);
    return made;
}

// ----- selection and faces ---------------------------------------------------------------

void TeethCutStuff::SetSelected(bool selected)
{
    // Releasing comes before m_selected changes and before the refresh, so the display sees the
    // faces already released.
    if (selected)
        ReleaseFaces();
    else
        MarkFaces();
    m_selected = selected;
    Changed();
}

void TeethCutStuff::MarkFaces()
{
    ZtJaw* jaw = GetJaw();
    // Without a tooth or a jaw nothing is marked.
    if (m_tooth && jaw) ztseg::MarkFaces(*jaw, m_faceIds, m_tooth->GetID());
}

int TeethCutStuff::ReleaseFaces()
{
    ZtJaw* jaw = GetJaw();
    // Without a jaw nothing is released and 0 is returned.
    return jaw ? ztseg::ReleaseFaces(*jaw, m_faceIds) : 0;
}
