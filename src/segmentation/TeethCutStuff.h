#pragma once
// One tooth's cut line while it is edited on the crown-cut page (and the cut
// preview of the tooth reference page): its own copy of the cut line, the
// tooth reference it belongs to, the tooth once the crown has been cut out of
// the jaw, and the jaw faces of that tooth.
//
// The object holds that state and applies the units that do the work: the
// editing primitives (CutLineEdits.h), the crown cut and the tooth's frame
// (CrownCut.h), the jaw's face-to-tooth index (ToothFaceIndex.h) and the
// cut-line autosave record (CutLineAutosave.h). It draws nothing: a display
// given to it (CutLineDisplay.h, the page's overlay objects) is refreshed
// after every change.
//
// Ownership: the object owns its cut line (by value) and its display. It
// never owns its tooth (the case model does) nor its reference (the
// case model does). While it is selected its faces are released in
// the face-to-tooth index; deselecting marks them again with its tooth's id.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CrownCut.h"
#include "CutLineDisplay.h"
#include "CutLineEdits.h"
#include "SegStatus.h"
#include "ZtCutLine.h"
#include "ZtMesh.h"

namespace ztbin {
class Reader;
class Writer;
}  // namespace ztbin

class ZtJaw;
class ZtModel;
class ZtTooth;
class ZtToothRef;
class ZtToothRefStore;
namespace ztseg {
class TeethFaces;
}

class TeethCutStuff
{
public:
    static constexpr double kSmoothFactor = ztseg::kSmoothFactor;
    // Length of a new line's centre axis, millimetres.
    static constexpr double kAxisLength = 18.0;

    // An empty line, for reading a saved record.
    TeethCutStuff();
    // The line of an existing tooth (closed), with the reference of its FDI
    // number in `refs` (the case's) and the faces the face-to-tooth index
    // gives it (ascending; from `faces` when given, which passes over each
    // jaw once for all its teeth). Without a tooth the object holds an empty
    // line.
    TeethCutStuff(ZtTooth* tooth, const ZtToothRefStore& refs, ztseg::TeethFaces* faces = nullptr);
    // A line at a reference's cut frame, for the reference page's preview.
    explicit TeethCutStuff(ZtToothRef* ref);
    // A new line from a seed vertex on a jaw along a direction (normalised).
    TeethCutStuff(ZtToothRef* ref, ZtJaw* jaw, const ZtVertex& seed, const ZtVector& direction);
    ~TeethCutStuff();
    TeethCutStuff(const TeethCutStuff&) = delete;
    TeethCutStuff& operator=(const TeethCutStuff&) = delete;

    // The case model, which the autosave record's reader needs.
    void SetModel(ZtModel* model) { m_model = model; }
    ZtModel* GetModel() const { return m_model; }
    // The display; it is refreshed at once and after every change.
    void SetDisplay(std::unique_ptr<CutLineDisplay> display);
    CutLineDisplay* GetDisplay() const { return m_display.get(); }

    // ----- state ---------------------------------------------------------------------
    ZtCutLine* GetCutLine() { return &m_cutLine; }
    const ZtCutLine* GetCutLine() const { return &m_cutLine; }
    ZtToothRef* GetReference() const { return m_reference; }
    void SetReference(ZtToothRef* ref) { m_reference = ref; }
    ZtTooth* GetTooth() const { return m_tooth; }
    void SetTooth(ZtTooth* tooth) { m_tooth = tooth; }
    void ClearTooth() { m_tooth = nullptr; }
    const std::vector<int>& GetFaceIds() const { return m_faceIds; }
    void SetFaceIds(const std::vector<int>& ids) { m_faceIds = ids; }
    bool IsClosed() const { return m_closed; }
    void SetClosed(bool closed);
    bool IsSelected() const { return m_selected; }
    const ZtVertex& GetSeedVertex() const { return m_seed; }
    // The jaw of the line: its owner jaw, else its tooth's (null for neither).
    ZtJaw* GetJaw() const;
    // The related vertices of the last cut as (jaw vertex id, tooth vertex id).
    const std::map<int, int>& GetVtxJawToTooth() const { return m_jawToTooth; }

    // ----- editing (CutLineEdits.h; the line is unchanged unless Done) ----------------
    ztseg::Status AddPoint(int v);
    // The path preview: the shortest path from the last control point to v
    // (empty without a control point, or for v itself).
    void PreviewPathTo(int v);
    const std::vector<int>& GetPreviewPath() const { return m_previewPath; }
    ztseg::Status ReplaceSection(int a, int b);
    ztseg::Status MoveControlPoint(int a, int b);
    ztseg::Status RemoveControlPoint(int a);
    double NearestControlPoint(const ZtPoint& p, int& index) const;
    ztseg::Status SetPointType(int v, bool fromEnd, ZtPointType_e type);
    ztseg::Status SmoothBorder(double factor = kSmoothFactor);
    // Tells the display the line changed (after the cut line was set directly).
    void UpdateBorderPolyline();

    // ----- the crown cut (CrownCut.h) ----------------------------------------------------
    struct ToothCutResult
    {
        ztseg::Status status = ztseg::Status::NoLine;
        // A first cut's tooth, for the case model to take; the object points
        // to it. Null after a re-cut (the object's own tooth took the new
        // geometry) and on failure.
        std::unique_ptr<ZtTooth> newTooth;
        // On a failure, where the cut found it (CrownCutResult::where).
        bool hasWhere = false;
        ZtPoint where;
        std::string log;  // one line for the log (CrownCutResult::log)
    };
    // Cuts the line's crown out of its jaw. On Done the object's face ids
    // become the crown's faces, which are marked with the tooth's id (a new
    // tooth has none until the case model takes it: mark again then), and a
    // re-cut keeps the tooth's identity and entity id. Any other status
    // changes nothing.
    ToothCutResult BuildToothFromCutLine();
    // The cut BuildToothFromCutLine makes, computed against the given owners
    // of the jaw's faces (a copy of its index) and changing nothing: a worker
    // computes it while the line, its reference and the jaw stay as they are.
    ztseg::CrownCutResult ComputeCut(const std::vector<int>& faceOwners) const;
    // BuildToothFromCutLine with a cut computed before (ComputeCut).
    ToothCutResult TakeCut(ztseg::CrownCutResult cut);
    // The seed of the cut: the seed vertex, else the reference's first related vertex; -1 none.
    int GetSeedVertexId() const;
    // The tooth's frame from the line's centre axis and the reference.
    ztseg::Status SetLocalFrame(ZtTooth* tooth) const;
    // Restores the object's tooth from a saved copy, keeping the live tooth's
    // entity id. Without a tooth a new one, with the copy's id, is made and
    // handed back for the case model to take; the object points to it.
    std::unique_ptr<ZtTooth> SetToothCopy(const ZtTooth& saved);

    // ----- selection and the face-to-tooth index (ToothFaceIndex.h) ------------------
    // Selecting releases the faces, deselecting marks them.
    void SetSelected(bool selected);
    void MarkFaces();
    int ReleaseFaces();

    // ----- the cut-line autosave record (CutLineAutosave.h) -----------------------------
    void Write(ztbin::Writer& w, bool withCurves, int tag) const;
    ztseg::Status Read(ztbin::Reader& r, bool withCurves, int tag);

private:
    void Changed();

    ZtCutLine m_cutLine;
    bool m_closed = false;
    ZtModel* m_model = nullptr;
    ZtTooth* m_tooth = nullptr;
    std::vector<int> m_faceIds;
    bool m_selected = false;
    ZtToothRef* m_reference = nullptr;
    ZtVertex m_seed;
    std::map<int, int> m_jawToTooth;
    std::vector<int> m_previewPath;
    std::unique_ptr<CutLineDisplay> m_display;
};
