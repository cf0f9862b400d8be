#include "TeethCutStuff.h"

#include <algorithm>
#include <cstdint>

#include "CutLinePath.h"
#include "ToothSideGeometry.h"
#include "ZtAuxObjects.h"
#include "ZtModel.h"
#include "ZtNurbsCurve.h"
#include "ZtTolerance.h"
#include "ZtToothCutCommandV2.h"
#include "ZtToothRef.h"

namespace {
const ZtColor kLineRed(255, 0, 0, 100);
const ZtColor kLineBlue(0, 0, 255, 100);
constexpr int kCentreMarkerStyle = 5;
constexpr int kPolylineType = 2;
constexpr double kNoControlPoint = 1000000.0;
}  // namespace

const char* CutFailureMessage(int code)
{
    switch (code) {
    case CUT_OVERLAP: return "切牙线重叠，牙齿切分失败!\n请检查以下牙齿: ";
    case CUT_TOO_LARGE: return "切牙失败，边界未包含中心线上的顶点!\n请检查以下牙齿: ";
    case CUT_REFERENCE_OUTSIDE: return "切牙失败，未找到牙齿对象的基准!\n请检查以下牙齿: ";
    case CUT_BORDER_GAP: return "切牙失败，切分线不连续!\n请检查以下牙齿: ";
    default: return "";
    }
}

// ----- construction ---------------------------------------------------------------

TeethCutStuff::TeethCutStuff() : m_cutLine(new ZtCutLine) {}

TeethCutStuff::TeethCutStuff(ZtTooth* tooth) : m_closed(true), m_tooth(tooth)
{
    m_cutLine = new ZtCutLine;
    if (!tooth) return;
    *m_cutLine = tooth->GetCutLine();
    if (!m_cutLine->GetOwnerJaw()) m_cutLine->SetOwnerJaw(tooth->GetParent());
    // A line whose ids are not vertices of its jaw is refused: the object holds an empty line.
    if (!m_cutLine->FitsMesh(m_cutLine->GetOwnerJaw())) m_cutLine->Clear();
    m_reference = ZtReferenceMgr::GetInstance().Get(tooth->GetFDIEx().GetID());
    CreatePreviewObjects();
    UpdateBorderPolyline();
    if (const auto* index = FaceIndex()) {
        for (int f = 0; f < int(index->size()); ++f)
            if ((*index)[size_t(f)] == tooth->GetID()) m_faceIds.push_back(f);
    }
}

TeethCutStuff::TeethCutStuff(ZtToothRef* ref) : m_reference(ref)
{
    ztseg::ToothCutFrame pose;
    if (ref) {
        if (ref->HasToothSidePointFixed())
            ztseg::GetToothCutInfoByToothSide(*ref, pose);
        else
            ztseg::GetToothCutInfo(*ref, pose);
    }
    m_cutLine = new ZtCutLine(ref ? ref->GetOwnJaw() : nullptr, pose.centre, pose.axis * kAxisLength);
    CreatePreviewObjects();
}

TeethCutStuff::TeethCutStuff(ZtToothRef* ref, ZtJaw* jaw, const ZtVertex& seed, const ZtVector& direction)
    : m_reference(ref), m_seed(seed)
{
    const ZtVector dir = direction.Normalized();
    const ZtPoint centre = seed.IsValid() ? seed.GetPos() : ZtPoint();
    m_cutLine = new ZtCutLine(jaw, centre, dir * kAxisLength);
    CreatePreviewObjects();
}

TeethCutStuff::~TeethCutStuff()
{
    RemoveFromView();
    delete m_cutLine;
}

ZtJaw* TeethCutStuff::GetJaw() const
{
    if (m_cutLine && m_cutLine->GetOwnerJaw()) return m_cutLine->GetOwnerJaw();
    return m_tooth ? m_tooth->GetParent() : nullptr;
}

std::vector<int>* TeethCutStuff::FaceIndex() const
{
    ZtJaw* jaw = GetJaw();
    if (!jaw) return nullptr;
    if (int(jaw->GetFace2ToothIndex().size()) != jaw->GetFaceCount()) jaw->InitFace2ToothIndex();
    return &jaw->GetFace2ToothIndex();
}

// ----- editing primitives ------------------------------------------------------------

bool TeethCutStuff::ShortestPath(int from, int to, std::vector<int>& path) const
{
    return ztseg::CutLinePath(GetJaw(), from, to, path) && !path.empty();
}

std::vector<ZtPoint> TeethCutStuff::PathPositions(const std::vector<int>& ids) const
{
    std::vector<ZtPoint> pts;
    const ZtJaw* jaw = GetJaw();
    if (!jaw) return pts;
    pts.reserve(ids.size());
    for (int id : ids) pts.push_back(jaw->GetPos(id));
    return pts;
}

bool TeethCutStuff::AddPoint(int v)
{
    if (!m_cutLine) return false;
    if (m_cutLine->IsEmpty()) {
        m_cutLine->AddPoint(v, ZT_PT_ANCHOR);
    } else {
        const bool closing = v == m_cutLine->GetIdByIndex(0);
        if (closing) m_closed = true;
        std::vector<int> path;
        if (ShortestPath(m_cutLine->GetLastControlPtId(), v, path) && path.size() >= 2) {
            for (size_t i = 1; i + 1 < path.size(); ++i) m_cutLine->AddPoint(path[i], ZT_PT_PATH);
            if (!closing) m_cutLine->AddPoint(v, ZT_PT_CONTROL);
        }
    }
    UpdateBorderPolyline();
    return true;
}

void TeethCutStuff::PreviewPathTo(int v)
{
    if (!m_pathPreview) return;
    std::vector<int> path;
    const int last = m_cutLine ? m_cutLine->GetLastControlPtId() : -1;
    if (last >= 0 && v != last) ShortestPath(last, v, path);
    std::vector<int> types(path.size(), ZT_PT_PATH);
    if (!types.empty()) types.back() = ZT_PT_CONTROL;
    m_pathPreview->SetPoints(PathPositions(path));
    m_pathPreview->SetPointTypes(std::move(types));
}

bool TeethCutStuff::ReplaceSection(int a, int b)
{
    if (!m_cutLine || a == b) return false;
    const int ia = m_cutLine->ToIndex(a, false);
    const int ib = m_cutLine->ToIndex(b, false);
    if (ia < 0 || ib < 0) return false;
    std::vector<int> path;
    if (!ShortestPath(a, b, path)) return false;
    const int n = m_cutLine->Size();
    const int between = (ib - ia - 1 + n) % n;
    const std::vector<int> interior(path.begin() + 1, path.end() - (path.size() > 1 ? 1 : 0));
    m_cutLine->InsertPoints(ia + 1, interior);
    const int n2 = m_cutLine->Size();
    const int from = (ia + 1 + int(interior.size())) % n2;
    m_cutLine->RemovePoints(from, (from + between) % n2);
    m_cutLine->SetSmoothTime(0);
    UpdateBorderPolyline();
    return true;
}

bool TeethCutStuff::MoveControlPoint(int a, int b)
{
    if (!m_cutLine) return false;
    const int ia = m_cutLine->ToIndex(a, false);
    if (ia < 0) return false;
    int prev = -1, next = -1;
    if (!m_cutLine->GetAdjacentControlPoint(a, prev, next)) return false;
    const int prevId = m_cutLine->GetIdByIndex(prev);
    const int nextId = m_cutLine->GetIdByIndex(next);
    if (b == prevId || b == nextId) return false;
    std::vector<int> toB, fromB;
    if (!ShortestPath(prevId, b, toB) || !ShortestPath(b, nextId, fromB)) return false;
    const ZtPointType_e type = m_cutLine->GetTypeByIndex(ia);
    std::vector<int> section(toB.begin() + 1, toB.end());  // ends with b
    const int bAt = int(section.size()) - 1;
    section.insert(section.end(), fromB.begin() + 1, fromB.end() - 1);
    const int n = m_cutLine->Size();
    const int between = (next - prev - 1 + n) % n;
    m_cutLine->InsertPoints(prev + 1, section);
    const int n2 = m_cutLine->Size();
    const int from = (prev + 1 + int(section.size())) % n2;
    // b's index once the old section is gone: the removal wraps past the end
    // of the border when the old section did.
    const int bPos = prev + 1 + bAt;
    int removedBefore = 0;
    for (int k = 0; k < between; ++k)
        if ((from + k) % n2 < bPos) ++removedBefore;
    m_cutLine->RemovePoints(from, (from + between) % n2);
    m_cutLine->SetBorderVtxType(bPos - removedBefore, type);
    m_cutLine->SetSmoothTime(0);
    UpdateBorderPolyline();
    return true;
}

bool TeethCutStuff::RemoveControlPoint(int a)
{
    if (!m_cutLine) return false;
    int prev = -1, next = -1;
    if (!m_cutLine->GetAdjacentControlPoint(a, prev, next)) return false;
    return ReplaceSection(m_cutLine->GetIdByIndex(prev), m_cutLine->GetIdByIndex(next));
}

double TeethCutStuff::NearestControlPoint(const ZtPoint& p, int& index) const
{
    index = -1;
    if (!m_cutLine || m_cutLine->IsEmpty()) return 0.0;
    double best = kNoControlPoint;
    const auto& pts = m_cutLine->GetBorderPts();
    const auto& types = m_cutLine->GetBorderVtxType();
    for (size_t i = 0; i < pts.size(); ++i) {
        if (types[i] != ZT_PT_CONTROL) continue;
        const double d = p.DistanceToPoint(pts[i]);
        if (ZtTolerance::IsZero(d)) continue;
        if (d < best) {
            best = d;
            index = int(i);
        }
    }
    return best;
}

void TeethCutStuff::SetPointType(int v, bool fromEnd, ZtPointType_e type)
{
    if (!m_cutLine) return;
    const int i = m_cutLine->ToIndex(v, fromEnd);
    if (i < 0) return;
    m_cutLine->ChangeOldIndex2NewType(i, type);
    UpdateBorderPolyline();
}

void TeethCutStuff::SmoothBorder(bool* ok, double factor)
{
    if (ok) *ok = true;
    if (!m_cutLine) return;
    std::vector<ZtPoint> pts = m_cutLine->GetBorderPts();
    const auto& types = m_cutLine->GetBorderVtxType();
    std::vector<int> fixed;
    std::vector<char> isFixed(pts.size(), 0);
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i] == ZT_PT_ADJACENT || types[i] == ZT_PT_ANCHOR) {
            fixed.push_back(int(i));
            isFixed[i] = 1;
        }
    auto curve = ZtBSplineCurve::CreateApproximateCurve(pts, fixed, true, factor);
    if (!curve) {
        if (ok) *ok = false;
        return;
    }
    for (size_t i = 0; i < pts.size(); ++i) {
        if (isFixed[i]) continue;
        double t = 0;
        ZtPoint nearest;
        if (curve->FindNearestPoint(pts[i], t, nearest, curve->GetPointParam(int(i)))) pts[i] = nearest;
    }
    m_cutLine->SetBorderPts(pts);
    m_cutLine->SetSmoothTime(m_cutLine->GetSmoothTime() + 1);
    UpdateBorderPolyline();
}

// ----- the crown cut ---------------------------------------------------------------------

int TeethCutStuff::GetSeedVertexId() const
{
    if (m_seed.IsValid()) return m_seed.GetVtxId();
    if (!m_reference) return -1;
    const auto related = m_reference->GetRelatedVtxs();
    return related.empty() ? -1 : related.front().GetVtxId();
}

// The region is grown breadth-first from a face at the seed vertex over every
// jaw edge that is not a step of the border. Every step of the border must be
// a jaw edge: a line with a gap would let the region leak into the next tooth
// or the gum, so it is refused. Nothing of the object or the jaw changes
// until every test has passed.
ZtTooth* TeethCutStuff::BuildToothFromCutLine(int& code)
{
    code = CUT_OK_OR_NO_SEED;
    ZtJaw* jaw = GetJaw();
    if (!m_cutLine || !jaw) return nullptr;
    const int seed = GetSeedVertexId();
    if (!jaw->IsValidVtx(seed)) return nullptr;
    // Every id is an index into the jaw's arrays below.
    if (!m_cutLine->FitsMesh(jaw)) {
        code = CUT_BORDER_GAP;
        return nullptr;
    }

    // The line must follow jaw edges all round: a step between vertices that
    // share no edge would let the fill leak into a neighbour.
    const auto& ids = m_cutLine->GetBorderVtx();
    const int n = int(ids.size());
    std::vector<int> borderIndex(size_t(jaw->GetVertexCount()), -1);
    for (int i = 0; i < n; ++i) {
        const int a = ids[size_t(i)];
        const int b = ids[size_t((i + 1) % n)];
        if (borderIndex[size_t(a)] < 0) borderIndex[size_t(a)] = i;
        if (a != b && jaw->GetEdgeIdFromVertex(a, b) < 0) {
            code = CUT_BORDER_GAP;
            return nullptr;
        }
    }

    // The faces the line encloses: breadth-first from the seed's first face,
    // never across the line (the crown-outline command's fill).
    const std::vector<int> region = ZtToothCutCommandV2::FloodFillFaces(*jaw, seed, ids);
    if (region.empty()) return nullptr;

    // Tests.
    if (int(region.size()) > jaw->GetFaceCount() / 2) {
        code = CUT_TOO_LARGE;
        return nullptr;
    }
    std::vector<int>& faceIndex = *FaceIndex();
    for (int f : region)
        if (faceIndex[size_t(f)] != -1) {
            code = CUT_OVERLAP;
            return nullptr;
        }
    std::vector<int> jawToNew(size_t(jaw->GetVertexCount()), -1);
    std::vector<int> newToJaw;
    for (int f : region)
        for (int v : jaw->GetFaceVtx(f))
            if (jawToNew[size_t(v)] < 0) {
                jawToNew[size_t(v)] = int(newToJaw.size());
                newToJaw.push_back(v);
            }
    if (!m_reference) return nullptr;
    const auto related = m_reference->GetRelatedVtxs();
    if (related.empty()) return nullptr;
    for (const ZtVertex& v : related)
        if (!jaw->IsValidVtx(v.GetVtxId()) || jawToNew[size_t(v.GetVtxId())] < 0) {
            code = CUT_REFERENCE_OUTSIDE;
            return nullptr;
        }

    // The tooth.
    std::vector<ZtPoint> positions;
    positions.reserve(newToJaw.size());
    const auto& borderPts = m_cutLine->GetBorderPts();
    for (int v : newToJaw) {
        const int bi = borderIndex[size_t(v)];
        positions.push_back(bi >= 0 ? borderPts[size_t(bi)] : jaw->GetPos(v));
    }
    std::vector<ZtTriangle> faces;
    faces.reserve(region.size());
    for (int f : region) {
        const auto& t = jaw->GetFaceVtx(f);
        faces.push_back({jawToNew[size_t(t[0])], jawToNew[size_t(t[1])], jawToNew[size_t(t[2])]});
    }
    auto* tooth = new ZtTooth;
    tooth->SetParent(jaw);
    tooth->SetGeometry(std::move(positions), std::move(faces), std::vector<int>(region.size(), FACE_STYLE_CROWN));
    tooth->SetToothKind(m_reference->GetToothKind());
    tooth->SetFDI(m_reference->GetFDIEx());
    tooth->SetCutLine(*m_cutLine);

    if (m_tooth) {
        // A re-cut keeps the tooth's identity and entity id.
        const int id = m_tooth->GetID();
        *m_tooth = *tooth;
        m_tooth->SetID(id);
        m_tooth->CalculateBBox();
        delete tooth;
    } else {
        m_tooth = tooth;
    }
    m_faceIds = region;
    for (int f : region) faceIndex[size_t(f)] = m_tooth->GetID();

    m_jawToTooth.clear();
    for (const ZtVertex& v : related) m_jawToTooth[v.GetVtxId()] = jawToNew[size_t(v.GetVtxId())];
    m_tooth->ClearToothBorder();
    return m_tooth;
}

bool TeethCutStuff::SetLocalFrame(ZtTooth* tooth)
{
    if (!tooth) return false;
    ZtVector d = m_axisArrow ? m_axisArrow->Direction()
                             : (m_cutLine ? m_cutLine->GetCenterAxis().Normalized() : ZtVector());
    ZtVector n;
    ZtFrame frame;
    frame.SetOrigin(tooth->GetBaryCentre());
    bool ok = !d.IsZero() && m_reference && ztseg::GetMesialPlaneNormal(*m_reference, n);
    if (ok) {
        const ZtVector x = (d * n) * d;
        const ZtVector y = d * x;
        // Parallel directions give no x axis: the frame stays invalid, not a
        // frame with a zero axis.
        ok = frame.SetFrame(x, y);
    }
    if (!ok) frame.Invalidate();
    tooth->SetFrame(frame);
    return ok;
}

void TeethCutStuff::SetToothCopy(const ZtTooth& saved)
{
    if (m_tooth) {
        const int id = m_tooth->GetID();
        *m_tooth = saved;
        m_tooth->SetID(id);
    } else {
        m_tooth = new ZtTooth(saved);
        m_tooth->SetID(saved.GetID());
    }
    m_tooth->SetUpdateVBO(true);
}

// ----- display ------------------------------------------------------------------------------

void TeethCutStuff::CreatePreviewObjects()
{
    const ZtPoint centre = m_cutLine ? m_cutLine->GetPtCenter() : ZtPoint();
    const ZtVector axis = m_cutLine ? m_cutLine->GetCenterAxis() : ZtVector();
    if (!m_centreMarker) {
        m_centreMarker = new ZtAuxPoint(centre);
        m_centreMarker->SetStyle(kCentreMarkerStyle);
        m_centreMarker->SetColor(kLineRed);
        m_centreMarker->SetVisible(true);
    }
    if (!m_axisArrow) {
        m_axisArrow = new ZtAuxArrow;
        m_axisArrow->SetHitable(false);
        m_axisArrow->SetPoint(centre, centre + axis);
        m_axisArrow->SetColor(kLineRed);
    }
    if (!m_borderPolyline) {
        m_borderPolyline = new ZtAuxPolyline;
        m_borderPolyline->SetType(kPolylineType);
        m_borderPolyline->SetColor(kLineBlue);
    }
    if (!m_pathPreview) {
        m_pathPreview = new ZtAuxPolyline;
        m_pathPreview->SetType(kPolylineType);
        m_pathPreview->SetHitable(false);
        m_pathPreview->SetSelected(true);
        m_pathPreview->SetColor(kLineBlue);
    }
}

void TeethCutStuff::UpdateBorderPolyline()
{
    if (!m_cutLine || !m_borderPolyline) return;
    std::vector<ZtPoint> pts = m_cutLine->GetBorderPts();
    std::vector<int> types(m_cutLine->GetBorderVtxType().begin(), m_cutLine->GetBorderVtxType().end());
    if (m_closed) {
        if (!pts.empty()) {
            pts.push_back(pts.front());
            types.push_back(types.front());
        }
        if (m_pathPreview) m_pathPreview->SetVisible(false);
    }
    m_borderPolyline->SetPoints(std::move(pts));
    m_borderPolyline->SetPointTypes(std::move(types));
}

void TeethCutStuff::ShowInView()
{
    if (!m_view) return;
    for (ZtAuxObject* o : std::initializer_list<ZtAuxObject*>{m_centreMarker, m_axisArrow, m_borderPolyline, m_pathPreview})
        if (o) m_view->AddEntity(o);
}

void TeethCutStuff::RemoveFromView()
{
    for (ZtAuxObject** o : {(ZtAuxObject**)&m_centreMarker, (ZtAuxObject**)&m_axisArrow,
                            (ZtAuxObject**)&m_borderPolyline, (ZtAuxObject**)&m_pathPreview}) {
        if (!*o) continue;
        if (m_view)
            m_view->RemoveEntity(*o);
        else
            delete *o;
        *o = nullptr;
    }
}

void TeethCutStuff::SetVisible(bool visible)
{
    if (m_centreMarker) m_centreMarker->SetVisible(visible);
    if (m_axisArrow) m_axisArrow->SetVisible(visible);
    if (m_borderPolyline) m_borderPolyline->SetVisible(visible);
}

void TeethCutStuff::SetPathPreviewVisible(bool visible)
{
    if (m_pathPreview) m_pathPreview->SetVisible(visible);
}

void TeethCutStuff::SetSelected(bool selected)
{
    if (!m_borderPolyline) return;
    if (selected)
        ReleaseFaces();
    else
        MarkFaces();
    if (m_centreMarker) m_centreMarker->SetSelected(selected);
    m_borderPolyline->SetSelected(selected);
    m_selected = selected;
}

bool TeethCutStuff::OwnsHitObject(const ZtAuxObject* object) const
{
    if (!object) return false;
    if (object->GetObjectType() == ZT_OBJ_AUX_POINT) return object == m_centreMarker;
    if (object->GetObjectType() == ZT_OBJ_AUX_POLYLINE) return object == m_borderPolyline;
    return false;
}

void TeethCutStuff::MarkFaces()
{
    if (!m_tooth) return;
    auto* index = FaceIndex();
    if (!index) return;
    for (int f : m_faceIds)
        if (f >= 0 && f < int(index->size())) (*index)[size_t(f)] = m_tooth->GetID();
}

int TeethCutStuff::ReleaseFaces()
{
    auto* index = FaceIndex();
    if (!index) return 0;
    int count = 0;
    for (int f : m_faceIds)
        if (f >= 0 && f < int(index->size())) {
            (*index)[size_t(f)] = -1;
            ++count;
        }
    return count;
}

// ----- SharedBorderPoint ------------------------------------------------------------------------

TeethCutStuff* SharedBorderPoint::GetOtherLine(const TeethCutStuff* line) const
{
    if (line && line == m_line[0]) return m_line[1];
    if (line && line == m_line[1]) return m_line[0];
    return nullptr;
}

int SharedBorderPoint::GetIndexOn(const TeethCutStuff* line) const
{
    if (line && line == m_line[0]) return m_index[0];
    if (line && line == m_line[1]) return m_index[1];
    return -1;
}

int SharedBorderPoint::IndexOf(const TeethCutStuff* line, const ZtVertex& v)
{
    if (!line || !line->GetCutLine()) return -1;
    return line->GetCutLine()->ToIndex(v.GetVtxId(), false);
}

void SharedBorderPoint::MoveTo(const ZtVertex& oldVertex, const ZtVertex& newVertex)
{
    if (oldVertex == newVertex) return;
    m_vertex = newVertex;
    m_index[0] = IndexOf(m_line[0], newVertex);
    m_index[1] = IndexOf(m_line[1], newVertex);
}

void SharedBorderPoint::UpdateIndexOn(const TeethCutStuff* line)
{
    if (!line) return;
    if (line == m_line[0]) m_index[0] = IndexOf(line, m_vertex);
    if (line == m_line[1]) m_index[1] = IndexOf(line, m_vertex);
}
