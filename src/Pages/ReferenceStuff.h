#pragma once
// The tooth reference page's display of one tooth reference: its FACC curve
// and mid curve as tubes when finished (thin curves while a point of them is
// dragged), the tooth side's curve (thin while one of its points is
// dragged), and one marker on every reference vertex, coloured for the active
// and the inactive state. Only the active display's objects can be hit.
//
// The display edits the reference it shows (owned by the case model)
// through its Add, Move and Remove operations, each creating, moving or
// removing the marker of the vertex and bringing the changed part's curve up
// to date. The overlay objects are registered with the view from their
// creation to the display's destruction; the view disposes of them.
#include <map>
#include <utility>
#include <vector>

#include "ZtMesh.h"

class PageOverlays;
class ZtAuxCurve;
class ZtAuxObject;
class ZtAuxPipeLine;
class ZtAuxPoint;
class ZtToothRef;

// What a marker stands for.
enum MarkerKind : int
{
    MARKER_SIDE = 0,
    MARKER_FACC = 1,
    MARKER_MID = 2,
    MARKER_FEATURE = 3,
    MARKER_NONE = 4,  // an object that is no marker of the display
};

class ZtBSplineCurve;

// The tooth side's curve as the page draws it. The curve is a planar ring
// round the crown, across the tooth's axis at the height of its side points;
// the crown-outline command keeps the jaw vertices inside its column along
// the axis (through `centre`). Drawn as it is, it floats over the gum and,
// seen from any side but along the axis, runs off the jaw. Drawn here, each
// of its samples is laid onto the jaw along the axis: to where the line along
// the axis through it meets the jaw nearest to the ring's plane; where the
// ring passes beside the jaw's wall (the line meets nothing), the first line
// of the column's inside towards the axis that meets it, so the outline hugs
// the wall; lifted 0.2 mm off the surface, so that its tube is not buried.
// It shows where the column meets the jaw. Empty without a curve.
std::vector<ZtPoint> SideCurveOnJaw(const ZtMesh& jaw, const ZtBSplineCurve* curve, const ZtPoint& centre,
                                    const ZtVector& axis);

class ReferenceStuff
{
public:
    ReferenceStuff(ZtToothRef* reference, PageOverlays* view);
    ~ReferenceStuff();
    ReferenceStuff(const ReferenceStuff&) = delete;
    ReferenceStuff& operator=(const ReferenceStuff&) = delete;

    // --- the look
    // Markers anew from the reference: FACC, tooth side, mid curve, feature points.
    void RebuildMarkers();
    // Finished: markers at their vertices, FACC and mid curve as tubes, the
    // thin curves and the side hidden.
    void UpdateDisplay();
    // While a marker of that kind is dragged.
    void UpdateEditDisplay(int kind);
    // The reference's tooth-side curve laid onto its jaw (::SideCurveOnJaw
    // along the axis of its cut frame); empty without one.
    std::vector<ZtPoint> SideCurveOnJaw() const;
    void SetActive(bool active);
    bool IsActive() const { return m_active; }
    void SetVisible(bool visible);
    // Takes the reference back to before a step: 1 clears its FACC, mid curve
    // and feature points, 2 its feature points, 4 nothing; their markers go.
    void ClearFromStep(int step);
    // Removes the markers with these (kind, vertex id) pairs.
    void RemoveMarkers(const std::vector<std::pair<int, int>>& kindAndVertex);
    void RemoveAllMarkers();

    // --- editing the reference (each true when the point was taken)
    bool AddToothSidePoint(const ZtVertex& vertex, const ZtVector& rayDirection);
    bool AddFaccPoint(const ZtVertex& vertex, const ZtVector& direction);
    // Appended (insert false; it becomes the mid vertex when the curve held
    // exactly one vertex before) or inserted where it lengthens the curve least.
    bool AddMidCurvePoint(const ZtVertex& vertex, bool insert);
    // `type`: what the point marks (FeaturePointType_e).
    bool AddFeaturePoint(const ZtVertex& vertex, int type);
    // A point of a mid curve that is not fixed yet (fewer than three points
    // or no mid vertex): it goes where the curve's polyline grows least (at
    // an end when it lies beyond one), on the reference's own jaw; once the
    // curve holds three points without a mid vertex, the middle one becomes
    // it.
    bool PlaceMidCurvePoint(const ZtVertex& vertex);
    // Moves the reference vertex behind the marker to `vertex`; the marker's
    // kind, MARKER_NONE (nothing done) when it is none of this display's.
    int MoveMarker(const ZtAuxObject* marker, const ZtVertex& vertex, const ZtVector& rayDirection);
    void RemoveMarker(const ZtAuxObject* marker);
    // The reference takes a copy's contents (its markers are not rebuilt).
    void AssignToothRef(const ZtToothRef& copy);
    // Curves of the parts are kept up to date by the operations above unless
    // switched off (a caller that brings curves made elsewhere).
    void SetAutoCurves(bool on) { m_autoCurves = on; }

    // --- lookups
    ZtToothRef* GetToothRef() const { return reference; }
    PageOverlays* GetView() const { return view; }
    int GetMarkerKind(const ZtAuxObject* object) const;
    // The marker's vertex; an invalid vertex when the object is no marker.
    ZtVertex GetMarkerVertex(const ZtAuxObject* object) const;
    // The first marker on the vertex, or null.
    ZtAuxPoint* FindMarkerOfVertex(const ZtVertex& vertex) const;
    const std::map<ZtAuxPoint*, std::pair<int, ZtVertex>>& GetMarkers() const { return markers; }
    ZtAuxPipeLine* GetFaccTube() const { return faccTube; }
    ZtAuxPipeLine* GetMidTube() const { return midTube; }
    ZtAuxCurve* GetFaccCurve() const { return faccCurve; }
    ZtAuxCurve* GetMidCurve() const { return midCurve; }
    ZtAuxPipeLine* GetSideTube() const { return sideTube; }
    ZtAuxCurve* GetSideCurve() const { return sideCurve; }

    // Marker hit priorities by kind.
    static int PriorityOf(int kind);
    // A cursor ray's direction as the tooth side keeps it: unit, rootward.
    ZtVector SideDirection(const ZtVector& rayDirection) const;

private:
    void AddMarker(int kind, const ZtVertex& vertex, bool red);
    bool OnOwnJaw(const ZtVertex& vertex) const;
    void PlaceMarkers();
    void RefreshCurve(int kind);
    std::vector<ZtAuxObject*> CurveObjects() const;

    ZtAuxPipeLine* faccTube = nullptr;
    ZtAuxPipeLine* midTube = nullptr;
    ZtAuxCurve* faccCurve = nullptr;
    ZtAuxCurve* midCurve = nullptr;
    ZtAuxPipeLine* sideTube = nullptr;
    ZtAuxCurve* sideCurve = nullptr;
    std::map<ZtAuxPoint*, std::pair<int, ZtVertex>> markers;
    PageOverlays* view = nullptr;
    ZtToothRef* reference = nullptr;

    bool m_active = false;
    bool m_visible = true;
    bool m_autoCurves = true;
};
