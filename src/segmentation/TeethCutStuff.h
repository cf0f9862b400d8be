#pragma once
// One tooth's cut line while it is edited on the crown-cut page (and the cut
// preview of the tooth reference page): its own copy of the cut line, the
// tooth reference it belongs to, the tooth once the crown has been cut out of
// the jaw, the jaw faces of that tooth, and four overlay objects that draw the
// line over the 3D view (centre marker, axis arrow, border polyline, path
// preview polyline).
//
// Point types of the line: 0 plain path point, 1 control point, 2 adjacent
// point (shared with the neighbouring tooth's line), 3 anchor point.
//
// The jaw's face-to-tooth index (ZtJaw::GetFace2ToothIndex) is shared with
// the rest of the system: a face belongs to at most one tooth. An object that
// is being edited (selected) releases its faces (entries -1) until it is
// deselected.
//
// Ownership: the object owns its cut line and, until they are added to a
// view, its overlay objects (a view deletes the overlay objects it is asked
// to remove). It never deletes its tooth (the case model owns it) nor its
// reference (the reference manager does).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ZtCutLine.h"
#include "ZtMesh.h"

namespace ztbin {
class Reader;
class Writer;
}  // namespace ztbin

class ZtAuxArrow;
class ZtAuxObject;
class ZtAuxPoint;
class ZtAuxPolyline;
class ZtJaw;
class ZtModel;
class ZtObject;
class ZtTooth;
class ZtToothRef;

// The scene the overlay objects are shown in: the 3D view window, seen by the
// tooth segmentation through this interface (it runs without a display).
class TeethCutView
{
public:
    virtual ~TeethCutView() = default;
    virtual void AddEntity(ZtObject* object) = 0;
    // Removes the object; an overlay object is deleted with it.
    virtual void RemoveEntity(ZtObject* object) = 0;
};

// Results of the crown cut (BuildToothFromCutLine).
enum ToothCutCode : int
{
    CUT_OK_OR_NO_SEED = -1,   // success, or no seed vertex (then no tooth)
    CUT_OVERLAP = 1,          // the region overlaps a tooth already cut
    CUT_TOO_LARGE = 2,        // the region is larger than half the jaw
    CUT_REFERENCE_OUTSIDE = 3,  // a related vertex of the reference lies outside the region
    CUT_BORDER_GAP = 4,       // two consecutive border vertices share no jaw edge
};

// The warning shown for a failed cut of the given code ("" for -1), followed
// by the teeth's numbers.
const char* CutFailureMessage(int code);

class TeethCutStuff
{
public:
    // Smoothing tolerance the crown-cut page uses.
    static constexpr double kSmoothFactor = 0.015;
    // Length of a new line's centre axis (the axis arrow), millimetres.
    static constexpr double kAxisLength = 18.0;

    // An empty line, for reading a saved record.
    TeethCutStuff();
    // The line of an existing tooth (closed); without a tooth or a cut line
    // on it the object holds an empty line.
    explicit TeethCutStuff(ZtTooth* tooth);
    // A line at a reference's cut frame, for the reference page's preview.
    explicit TeethCutStuff(ZtToothRef* ref);
    // A new line from a seed vertex on a jaw along a direction (normalised).
    TeethCutStuff(ZtToothRef* ref, ZtJaw* jaw, const ZtVertex& seed, const ZtVector& direction);
    virtual ~TeethCutStuff();
    TeethCutStuff(const TeethCutStuff&) = delete;
    TeethCutStuff& operator=(const TeethCutStuff&) = delete;

    TeethCutStuff* SetModel(ZtModel* model)
    {
        m_model = model;
        return this;
    }
    ZtModel* GetModel() const { return m_model; }
    TeethCutStuff* SetView(TeethCutView* view)
    {
        m_view = view;
        return this;
    }
    TeethCutView* GetView() const { return m_view; }

    // ----- accessors -------------------------------------------------------------
    ZtCutLine* GetCutLine() const { return m_cutLine; }
    ZtToothRef* GetReference() const { return m_reference; }
    void SetReference(ZtToothRef* ref) { m_reference = ref; }
    ZtTooth* GetTooth() const { return m_tooth; }
    void SetTooth(ZtTooth* tooth) { m_tooth = tooth; }
    void ClearTooth() { m_tooth = nullptr; }
    const std::vector<int>& GetFaceIds() const { return m_faceIds; }
    void SetFaceIds(const std::vector<int>& ids) { m_faceIds = ids; }
    bool IsClosed() const { return m_closed; }
    void SetClosed(bool closed) { m_closed = closed; }
    bool IsSelected() const { return m_selected; }
    const ZtVertex& GetSeedVertex() const { return m_seed; }
    // The jaw of the line (null without a line).
    ZtJaw* GetJaw() const;
    // The related vertices of the last cut as (jaw vertex id, tooth vertex id).
    const std::map<int, int>& GetVtxJawToTooth() const { return m_jawToTooth; }

    // ----- editing primitives (vertex arguments are jaw vertex ids) -----------------
    // Extends the line to v along the shortest path from its last control
    // point; v equal to the first border vertex closes the line.
    bool AddPoint(int v);
    // The path preview polyline shows the shortest path from the last control point to v.
    void PreviewPathTo(int v);
    // Replaces the border strictly between a and b (walking forward from a) by
    // the shortest path's interior.
    bool ReplaceSection(int a, int b);
    // Moves the control point at a onto b, rerouting both neighbouring sections.
    bool MoveControlPoint(int a, int b);
    bool RemoveControlPoint(int a);
    // Distance from p to the nearest type-1 border point that does not
    // coincide with p, its index in `index` (-1 when none). 0 for an empty
    // border, 1000000 when no point qualifies.
    double NearestControlPoint(const ZtPoint& p, int& index) const;
    void SetPointType(int v, bool fromEnd, ZtPointType_e type);
    // Fits a B-spline to the border (types 2 and 3 held fixed) and moves every
    // other point onto it; ok false (line unchanged) when no curve fits.
    void SmoothBorder(bool* ok = nullptr, double factor = kSmoothFactor);

    // ----- the crown cut -----------------------------------------------------------
    // Cuts the closed line's crown out of its jaw into a tooth (see the .cpp);
    // null and a code of ToothCutCode on failure, which changes nothing. A new
    // tooth has no entity id until the model takes it; mark its faces again
    // (MarkFaces, or SetSelected(false)) once it has one.
    ZtTooth* BuildToothFromCutLine(int& code);
    // The seed of the cut: the seed vertex, else the reference's first related vertex; -1 none.
    int GetSeedVertexId() const;
    // The tooth's frame: origin at its barycentre, z along the axis arrow, x
    // from the FACC mesial plane. False, with the frame marked invalid, when
    // the mesial normal is missing or parallel to the axis.
    bool SetLocalFrame(ZtTooth* tooth);
    // Restores the tooth from a saved copy, keeping the entity id of the tooth
    // the object has (or taking the copy's when it has none).
    void SetToothCopy(const ZtTooth& saved);

    // ----- display ----------------------------------------------------------------
    void CreatePreviewObjects();
    void UpdateBorderPolyline();
    void ShowInView();
    void RemoveFromView();
    void SetVisible(bool visible);
    void SetPathPreviewVisible(bool visible);
    void SetSelected(bool selected);
    bool OwnsHitObject(const ZtAuxObject* object) const;
    void MarkFaces();
    int ReleaseFaces();

    ZtAuxPoint* GetCentreMarker() const { return m_centreMarker; }
    ZtAuxArrow* GetAxisArrow() const { return m_axisArrow; }
    ZtAuxPolyline* GetBorderPolyline() const { return m_borderPolyline; }
    ZtAuxPolyline* GetPathPreview() const { return m_pathPreview; }

    // ----- the cut-line autosave record -------------------------------------------
    // One record: closed flag, face ids, the reference block and the cut-line
    // block, all inside one length-prefixed record block.
    void Write(ztbin::Writer& w, bool withCurves, int tag) const;
    // Reads one record into an object that holds the case model; true when
    // both blocks were read and the live reference of the same tooth was
    // attached. The reader always ends behind the record, read or not.
    bool Read(ztbin::Reader& r, bool withCurves, int tag);

private:
    std::vector<ZtPoint> PathPositions(const std::vector<int>& ids) const;
    bool ShortestPath(int from, int to, std::vector<int>& path) const;
    std::vector<int>* FaceIndex() const;

    ZtAuxPoint* m_centreMarker = nullptr;
    ZtAuxArrow* m_axisArrow = nullptr;
    ZtAuxPolyline* m_borderPolyline = nullptr;
    ZtAuxPolyline* m_pathPreview = nullptr;
    ZtCutLine* m_cutLine = nullptr;
    bool m_closed = false;
    TeethCutView* m_view = nullptr;
    ZtModel* m_model = nullptr;
    ZtTooth* m_tooth = nullptr;
    std::vector<int> m_faceIds;
    bool m_selected = false;
    ZtToothRef* m_reference = nullptr;
    ZtVertex m_seed;
    std::map<int, int> m_jawToTooth;
};

// A jaw vertex shared by the borders of two neighbouring lines.
class SharedBorderPoint
{
public:
    SharedBorderPoint() = default;
    SharedBorderPoint(const ZtVertex& vertex, TeethCutStuff* line0, TeethCutStuff* line1, int index0, int index1)
        : m_vertex(vertex), m_line{line0, line1}, m_index{index0, index1}
    {
    }

    const ZtVertex& GetVertex() const { return m_vertex; }
    // Line 0 or 1 (null for another number).
    TeethCutStuff* GetLine(int k) const { return k == 0 || k == 1 ? m_line[k] : nullptr; }
    TeethCutStuff* GetOtherLine(const TeethCutStuff* line) const;
    int GetIndexOn(const TeethCutStuff* line) const;
    bool Refers(const TeethCutStuff* line) const { return line && (m_line[0] == line || m_line[1] == line); }
    // The record takes the new vertex and both indices are found again.
    void MoveTo(const ZtVertex& oldVertex, const ZtVertex& newVertex);
    void UpdateIndexOn(const TeethCutStuff* line);

    bool operator==(const SharedBorderPoint& o) const
    {
        return m_vertex == o.m_vertex && m_line[0] == o.m_line[0] && m_line[1] == o.m_line[1] &&
               m_index[0] == o.m_index[0] && m_index[1] == o.m_index[1];
    }

private:
    static int IndexOf(const TeethCutStuff* line, const ZtVertex& v);

    ZtVertex m_vertex;
    TeethCutStuff* m_line[2] = {nullptr, nullptr};
    int m_index[2] = {-1, -1};
};
