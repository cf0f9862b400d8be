#pragma once
// What shows a cut line (TeethCutStuff) over the 3D view. The line object
// owns its display and calls Refresh after every change of its border, its
// closed flag, its selection or its path preview; the display reads what it
// needs from the line. The crown-cut page provides the one implementation
// (its overlay objects); the segmentation library draws nothing.
class TeethCutStuff;

class CutLineDisplay
{
public:
    virtual ~CutLineDisplay() = default;
    virtual void Refresh(const TeethCutStuff& line) = 0;
};
