#pragma once
// The crown-cut page's display of one tooth reference: its FACC curve and
// mid curve as tubes (or as thin curves while a point is dragged), a marker on
// every FACC, mid-curve and feature-point vertex, coloured for the active and
// the inactive state; dragging a marker moves the reference vertex behind it.
// The page makes one per reference that is not missing, hidden, and owns it;
// the display's objects live in the 3D view from its construction to its
// destruction.
#include <map>
#include <utility>

#include "ZtMesh.h"

class PageOverlays;
class ZtAuxCurve;
class ZtAuxObject;
class ZtAuxPipeLine;
class ZtAuxPoint;
class ZtToothRef;

class CutRefStuff
{
public:
    // Marker kinds; kNotAMarker for an object that is not one of this display's markers.
    enum Kind : int
    {
        kFacc = 1,
        kMidCurve = 2,
        kFeaturePoint = 3,
        kNotAMarker = 4,
    };

    CutRefStuff(ZtToothRef* reference, PageOverlays* view);
    ~CutRefStuff();
    CutRefStuff(const CutRefStuff&) = delete;
    CutRefStuff& operator=(const CutRefStuff&) = delete;

    ZtToothRef* GetToothRef() const { return m_reference; }
    void RemoveAllMarkers();
    // Markers anew from the reference (placed by the next UpdateDisplay or UpdateEditDisplay).
    void RebuildMarkers();
    // The finished look: markers at their vertices, both curves as tubes.
    void UpdateDisplay();
    // The look while a point of that kind is dragged: markers at their
    // vertices; kind 1: every curve object hidden, the FACC shown thin, then
    // as kind 2; kind 2: the mid curve shown thin instead of as a tube.
    void UpdateEditDisplay(int kind);
    void SetActive(bool active);
    bool IsActive() const { return m_active; }
    void SetVisible(bool visible);
    int GetMarkerKind(const ZtAuxObject* object) const;
    // Moves the reference vertex behind the marker to `vertex` (a FACC vertex
    // keeps the cursor ray's direction as its own); the marker then stands
    // for the new vertex. The marker's kind, kNotAMarker when it is none
    // (nothing changes then).
    int MoveMarker(const ZtAuxObject* marker, const ZtVertex& vertex, const ZtVector& cursorRay);

    ZtAuxPipeLine* GetFaccTube() const { return m_faccTube; }
    ZtAuxPipeLine* GetMidTube() const { return m_midTube; }
    ZtAuxCurve* GetFaccCurve() const { return m_faccCurve; }
    ZtAuxCurve* GetMidCurve() const { return m_midCurve; }
    // The markers with their kinds and vertices.
    const std::map<ZtAuxPoint*, std::pair<int, ZtVertex>>& GetMarkers() const { return m_markers; }

private:
    void AddMarker(int kind, const ZtVertex& vertex, int priority, bool red);
    void PlaceMarkers();

    PageOverlays* m_view;
    ZtToothRef* m_reference;
    std::map<ZtAuxPoint*, std::pair<int, ZtVertex>> m_markers;
    ZtAuxPipeLine* m_faccTube = nullptr;
    ZtAuxPipeLine* m_midTube = nullptr;
    ZtAuxCurve* m_faccCurve = nullptr;
    ZtAuxCurve* m_midCurve = nullptr;
    bool m_active = false;
};
