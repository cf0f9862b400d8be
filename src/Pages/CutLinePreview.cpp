/*
 * Builds and updates the overlay objects that draw one cut line: a red centre marker, a red axis
 * arrow, a blue border polyline and a blue path preview polyline. The constructor creates and
 * styles all four. Refresh copies the line's centre, axis, border points with their types, and
 * preview path into them. ShowInView hands the objects to a view once; from then on RemoveFromView
 * has the view remove them instead of deleting them here. PreviewOf gets the preview back from a
 * line's display.
 */
#include "CutLinePreview.h"

#include <initializer_list>

#include "TeethCutStuff.h"
#include "ZtAuxObjects.h"
#include "ZtModelEntities.h"

namespace {
constexpr int kCentreMarkerStyle = 5;
constexpr int kPolylineType = 2;
}  // namespace

CutLinePreview::CutLinePreview()
    : m_centreMarker(new ZtAuxPoint(ZtPoint())), m_axisArrow(new ZtAuxArrow), m_borderPolyline(new ZtAuxPolyline),
      m_pathPreview(new ZtAuxPolyline)
{
    m_centreMarker->SetStyle(kCentreMarkerStyle);
    m_centreMarker->SetColor(kLineRed);
    m_centreMarker->SetVisible(true);
    // The arrow and the path preview cannot be hit, so picks land only on the centre marker or the
    // border polyline, the two objects OwnsHitObject accepts.
    m_axisArrow->SetHitable(false);
    m_axisArrow->SetColor(kLineRed);
    m_borderPolyline->SetType(kPolylineType);
    m_borderPolyline->SetColor(kLineBlue);
    m_pathPreview->SetType(kPolylineType);
    m_pathPreview->SetHitable(false);
    // The path preview is drawn selected from the start; Refresh sets selection only on the marker
    // and the border.
    m_pathPreview->SetSelected(true);
    m_pathPreview->SetColor(kLineBlue);
}

CutLinePreview::~CutLinePreview() { RemoveFromView(); }

void CutLinePreview::Refresh(const ZtCutLine& cut, bool closed)
{
    m_centreMarker->SetPos(cut.GetPtCenter());
    m_axisArrow->SetPoint(cut.GetPtCenter(), cut.GetPtCenter() + cut.GetCenterAxis());

    std::vector<ZtPoint> pts = cut.GetBorderPts();
    // The types run alongside the points one for one, so a closed line extends both lists
    // together.
    std::vector<int> types(cut.GetBorderVtxType().begin(), cut.GetBorderVtxType().end());
    // A closed border repeats its first point at the end so the polyline closes. For example, 4
    // points become 5, the last equal to the first. The path preview is hidden; an open line
    // leaves its visibility as it was.
    if (closed) {
        if (!pts.empty()) {
            pts.push_back(pts.front());
            types.push_back(types.front());
        }
        m_pathPreview->SetVisible(false);
    }
    m_borderPolyline->SetPoints(std::move(pts));
    m_borderPolyline->SetPointTypes(std::move(types));
}

void CutLinePreview::Refresh(const TeethCutStuff& line)
{
    Refresh(*line.GetCutLine(), line.IsClosed());

    std::vector<ZtPoint> path;
    // Vertex ids the jaw rejects are skipped, and with no jaw the path is empty.
    if (const ZtJaw* jaw = line.GetJaw())
        for (int id : line.GetPreviewPath())
            if (jaw->IsValidVtx(id)) path.push_back(jaw->GetPos(id));
    std::vector<int> pathTypes(path.size(), ZT_PT_PATH);
    // Every path point is typed as path except the last, which is a control point. For example, 3
    // points get PATH, PATH, CONTROL.
    if (!pathTypes.empty()) pathTypes.back() = ZT_PT_CONTROL;
    m_pathPreview->SetPoints(std::move(path));
    m_pathPreview->SetPointTypes(std::move(pathTypes));

    m_centreMarker->SetSelected(line.IsSelected());
    m_borderPolyline->SetSelected(line.IsSelected());
}

void CutLinePreview::ShowInView(PageOverlays* view)
{
    // A null view, or a preview already shown, adds nothing, so no object enters a view twice.
    if (!view || m_view) return;
    m_view = view;
    for (ZtAuxObject* o :
         std::initializer_list<ZtAuxObject*>{m_centreMarker, m_axisArrow, m_borderPolyline, m_pathPreview})
        if (o) m_view->AddEntity(o);
}

void CutLinePreview::RemoveFromView()
{
    // Each object goes through the view when one was given and is deleted here otherwise. Its
    // pointer is then nulled, so a second call, such as the destructor's, does nothing. After
    // this, ShowInView has nothing left to add.
    for (ZtAuxObject** o : {(ZtAuxObject**)&m_centreMarker, (ZtAuxObject**)&m_axisArrow,
                            (ZtAuxObject**)&m_borderPolyline, (ZtAuxObject**)&m_pathPreview}) {
        if (!*o) continue;
        if (m_view)
            m_view->RemoveEntity(*o);
        else
            delete *o;
        *o = nullptr;
    }
    m_view = nullptr;
}

void CutLinePreview::SetVisible(bool visible)
{
    // The path preview keeps its own visibility; SetPathPreviewVisible sets it.
    if (m_centreMarker) m_centreMarker->SetVisible(visible);
    if (m_axisArrow) m_axisArrow->SetVisible(visible);
    if (m_borderPolyline) m_borderPolyline->SetVisible(visible);
}

void CutLinePreview::SetPathPreviewVisible(bool visible)
{
    if (m_pathPreview) m_pathPreview->SetVisible(visible);
}

bool CutLinePreview::OwnsHitObject(const ZtAuxObject* object) const
{
    if (!object) return false;
    // The type is checked first, then identity: a point matches only the centre marker, and a
    // polyline only the border, never the path preview.
    if (object->GetObjectType() == ZT_OBJ_AUX_POINT) return object == m_centreMarker;
    if (object->GetObjectType() == ZT_OBJ_AUX_POLYLINE) return object == m_borderPolyline;
    return false;
}

// The dynamic_cast gives null when the line's display is of another type or absent.
CutLinePreview* PreviewOf(const TeethCutStuff& line) { return dynamic_cast<CutLinePreview*>(line.GetDisplay()); }
