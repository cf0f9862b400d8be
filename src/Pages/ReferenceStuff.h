#pragma once
// The tooth reference page's display of one tooth reference: its FACC curve
// and mid curve as tubes when finished (thin curves while a point of them is
// dragged), the tooth side's curve (thin, only while one of its points is
// dragged), and one marker on every reference vertex, coloured for the active
// and the inactive state. Only the active display's objects can be hit.
//
// The display draws the reference it shows (owned by the case model, edited
// by the commands of the reference set) and changes nothing of it: after a
// change Sync brings the markers in line with the reference's points. The
// overlay objects are registered with the view from their creation to the
// display's destruction; the view disposes of them.
#include <map>
#include <utility>
#include <vector>

#include "ReferenceSet.h"
#include "ZtMesh.h"

class PageOverlays;
class ZtAuxCurve;
class ZtAuxObject;
class ZtAuxPipeLine;
class ZtAuxPoint;
class ZtToothRef;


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
    void RemoveAllMarkers();
    // The markers in line with the reference's points as they are now: a
    // marker whose point is still there stays, one whose point moved follows
    // it (the same object: a drag keeps hold of it), the others come and go.
    void Sync();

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
    ZtAuxCurve* GetSideCurve() const { return sideCurve; }

    // Marker hit priorities by kind.
    static int PriorityOf(int kind);

private:
    void AddMarker(int kind, const ZtVertex& vertex, bool red);
    // The reference's points as (kind, vertex), in the order of the markers.
    std::vector<std::pair<int, ZtVertex>> Points() const;
    void PlaceMarkers();
    std::vector<ZtAuxObject*> CurveObjects() const;

    ZtAuxPipeLine* faccTube = nullptr;
    ZtAuxPipeLine* midTube = nullptr;
    ZtAuxCurve* faccCurve = nullptr;
    ZtAuxCurve* midCurve = nullptr;
    ZtAuxCurve* sideCurve = nullptr;
    std::map<ZtAuxPoint*, std::pair<int, ZtVertex>> markers;
    PageOverlays* view = nullptr;
    ZtToothRef* reference = nullptr;

    bool m_active = false;
    bool m_visible = true;
};
