#pragma once
// The part of a page's context that a display of the page needs: the 3D
// view's objects. A display (a cut line's preview, a reference's markers and
// tubes) adds its overlay objects when it is made and removes them when it
// goes; the view disposes of an overlay object it is asked to remove. A
// display takes this part alone (ToolPageContext.h gives it with the rest of
// the scene).
class ZtObject;

class PageOverlays
{
public:
    virtual ~PageOverlays() = default;
    // Shows an object in the view: an overlay object, or an entity of the case.
    virtual void AddEntity(ZtObject* object) = 0;
    // Removes the object; an overlay object is deleted with it.
    virtual void RemoveEntity(ZtObject* object) = 0;
};
