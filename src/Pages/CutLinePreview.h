#pragma once
// What the crown-cut page shows of one cut line (TeethCutStuff) over the 3D
// view: a centre marker, an axis arrow, the border polyline with its point
// types, and the path preview polyline (the shortest path from the last
// control point to the cursor while a line is drawn by hand).
//
// The line owns its preview (TeethCutStuff::SetDisplay) and refreshes it after
// every change. The preview owns its four overlay objects until they are
// shown: a view deletes the overlay objects it is asked to remove.
#include "CutLineDisplay.h"
#include "PageOverlays.h"
#include "ZtColor.h"

class TeethCutStuff;
class ZtCutLine;
class ZtAuxArrow;
class ZtAuxObject;
class ZtAuxPoint;
class ZtAuxPolyline;
class ZtObject;

class CutLinePreview : public CutLineDisplay
{
public:
    static constexpr ZtColor kLineRed{255, 0, 0, 100};
    static constexpr ZtColor kLineBlue{0, 0, 255, 100};

    CutLinePreview();
    ~CutLinePreview() override;
    CutLinePreview(const CutLinePreview&) = delete;
    CutLinePreview& operator=(const CutLinePreview&) = delete;

    // Border, path preview, centre, axis and selection as the line has them;
    // a closed line hides its path preview.
    void Refresh(const TeethCutStuff& line) override;
    // Border, centre and axis of a line (a reference's cut preview).
    void Refresh(const ZtCutLine& line, bool closed);

    // Adds the overlay objects to the view; they leave it with the preview.
    void ShowInView(PageOverlays* view);
    // Removes the objects from the view (or deletes them when never shown).
    void RemoveFromView();
    // Centre marker, axis arrow and border polyline.
    void SetVisible(bool visible);
    void SetPathPreviewVisible(bool visible);
    // The centre marker (an overlay point) or the border polyline.
    bool OwnsHitObject(const ZtAuxObject* object) const;

    ZtAuxPoint* GetCentreMarker() const { return m_centreMarker; }
    ZtAuxArrow* GetAxisArrow() const { return m_axisArrow; }
    ZtAuxPolyline* GetBorderPolyline() const { return m_borderPolyline; }
    ZtAuxPolyline* GetPathPreview() const { return m_pathPreview; }

private:
    ZtAuxPoint* m_centreMarker = nullptr;
    ZtAuxArrow* m_axisArrow = nullptr;
    ZtAuxPolyline* m_borderPolyline = nullptr;
    ZtAuxPolyline* m_pathPreview = nullptr;
    PageOverlays* m_view = nullptr;
};

// The preview of a line; null when the line has another display or none.
CutLinePreview* PreviewOf(const TeethCutStuff& line);
