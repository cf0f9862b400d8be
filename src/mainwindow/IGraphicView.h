#pragma once
// What the main window asks of the 3D view window and of the render state
// behind it (selection types, tooth-reference display, view manager,
// collision display). The main window holds one IGraphicView; until the 3D
// view window takes this place, NullGraphicView stands in: it draws nothing
// and keeps only the state that others read back (selection types, the
// multi-selection switch, the tooth-reference switch, the split state and
// the active view's rotation).
#include <cstdint>
#include <functional>
#include <vector>

#include "ShellLayout.h"
#include "ZtMatrix.h"

class ZtTooth;

// Where the active view stands inside the 3D view window, as the view
// manager counts: origin from the bottom left of all views.
struct ActiveViewPlacement
{
    ShellPoint origin;
    int width = 0;
    int height = 0;
    int totalHeight = 0;  // height of all views together
};

class ZtGapInfo;

class IGraphicView
{
public:
    virtual ~IGraphicView() = default;

    // --- the window
    // Repaints at the next paint (the view window's invalidation).
    virtual void Invalidate() = 0;
    virtual void ZoomIn() = 0;
    virtual void ZoomOut() = 0;
    virtual void FitActiveView() = 0;
    virtual void FitOtherViews() = 0;
    virtual void ToggleZoomAreaMode() = 0;
    // Visibility of a jaw's gum, dentition and teeth, and of the jaw mesh
    // itself when withJawMesh.
    virtual void ShowJaw(bool upper, bool show, bool withJawMesh) = 0;
    // The tree button's picture: the model tree is shown or hidden.
    virtual void SetTreeButtonImage(bool treeShown) = 0;

    // --- the render status: what the view lets the user pick
    virtual std::vector<std::uint64_t> GetSelectType() const = 0;
    virtual void SetSelectType(const std::vector<std::uint64_t>& types) = 0;
    virtual bool IsAllowMultiSel() const = 0;
    virtual void SetAllowMultiSel(bool allow) = 0;
    // The render library's test-version switch (key F7).
    virtual void ToggleTestVersion() = 0;

    // --- the tooth-reference display
    virtual void SetShowToothRef(bool show) = 0;
    virtual bool IsShowToothRef() const = 0;
    virtual void UpdateToothRef() = 0;

    // --- the view manager
    virtual bool IsMultiView() const = 0;
    virtual void SwitchToSingleView() = 0;
    virtual void SwitchToMultiView() = 0;
    virtual ActiveViewPlacement GetActiveViewPlacement() const = 0;
    // The active view's rotation becomes the 3 x 3 matrix.
    virtual void SetActiveViewRotation(const ZtMatrix& rotation) = 0;

    // --- collision detection: a tooth leaves it before it goes to the recycle bin
    virtual void ExtractToothFromCollision(ZtTooth* tooth) = 0;
    // ... and comes back into it when it is restored from there.
    virtual void CancelExtractedTooth(ZtTooth* tooth) { (void)tooth; }
    // Colours the collisions among the results in the view (an empty list
    // clears the colouring) and repaints.
    virtual void ShowCollisionInfo(const std::vector<ZtGapInfo*>& results) { (void)results; }

    // --- the FDI numbers of the teeth drawn over the view (the tree panel's switch)
    virtual void SetShowToothFDI(bool show) { (void)show; }

    // --- work that waits for the picture: fn runs once on the user-interface
    // thread after the next picture of the case is on the screen (without a
    // drawing view, at once).
    virtual void AfterNextPicture(std::function<void()> fn) { fn(); }
};

class NullGraphicView : public IGraphicView
{
public:
    void Invalidate() override {}
    void ZoomIn() override {}
    void ZoomOut() override {}
    void FitActiveView() override {}
    void FitOtherViews() override {}
    void ToggleZoomAreaMode() override {}
    void ShowJaw(bool, bool, bool) override {}
    void SetTreeButtonImage(bool) override {}

    std::vector<std::uint64_t> GetSelectType() const override { return m_selectTypes; }
    void SetSelectType(const std::vector<std::uint64_t>& types) override { m_selectTypes = types; }
    bool IsAllowMultiSel() const override { return m_multiSel; }
    void SetAllowMultiSel(bool allow) override { m_multiSel = allow; }
    void ToggleTestVersion() override {}

    void SetShowToothRef(bool show) override { m_showToothRef = show; }
    bool IsShowToothRef() const override { return m_showToothRef; }
    void UpdateToothRef() override {}

    bool IsMultiView() const override { return m_multiView; }
    void SwitchToSingleView() override { m_multiView = false; }
    void SwitchToMultiView() override { m_multiView = true; }
    ActiveViewPlacement GetActiveViewPlacement() const override { return m_placement; }
    void SetActiveViewRotation(const ZtMatrix& rotation) override { m_rotation = rotation; }
    const ZtMatrix& GetActiveViewRotation() const { return m_rotation; }
    // Where the active view stands; the main window's placeholder of the 3D
    // view sets it to the whole placeholder.
    void SetActiveViewPlacement(const ActiveViewPlacement& p) { m_placement = p; }

    void ExtractToothFromCollision(ZtTooth*) override {}

private:
    std::vector<std::uint64_t> m_selectTypes;
    bool m_multiSel = true;
    bool m_showToothRef = true;
    bool m_multiView = false;
    ActiveViewPlacement m_placement;
    ZtMatrix m_rotation{3, 3};
};
