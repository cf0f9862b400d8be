#pragma once
// What the collision and gap repair page asks of the main window besides the
// page base's operations: the collision colouring of the view, the case's
// gaps-repaired flag and the planned gaps of the case from the web service.
// The main window implements it; the page finds it through its main-window
// pointer.
#include <functional>
#include <map>

class CollisionPageHost
{
public:
    virtual ~CollisionPageHost() = default;

    // Colours the collisions the open page's two check boxes ask for
    // (neighbouring teeth, opposing teeth) and repaints the view.
    virtual void RefreshCollisionInfo() = 0;
    // Whether the gaps of the open case were repaired; cleared when a case opens.
    virtual bool IsGapRepaired() const = 0;
    virtual void SetGapRepaired(bool repaired) = 0;
    // The tooth-gap query of the open case, as a call that may run on a
    // worker thread (it holds copies of the case's launch values and touches
    // no window): fills the map (FDI of a pair's first tooth -> planned gap in
    // millimetres); true when the service answered.
    virtual std::function<bool(std::map<int, float>&)> ToothGapQuery() = 0;
};
