#pragma once
// The undo records of the tooth reference page. Each is built right before a
// change from the page state it needs and restores, when undone, the
// reference of one tooth (by its id), the page's current tooth and step, that
// tooth's kind and its chart slot. The records own only their copies; they
// never own the page, the displays or the references of the manager.
#include <map>

#include "ZtToothRef.h"
#include "ZtUndoData.h"

class ToothReferencePage;
class PageOverlays;

class FaccUndo : public ZtUndoData
{
public:
    explicit FaccUndo(ToothReferencePage* page);
    // The base restore: row, step, current display, the kind of the id and the current index.
    void Undo() override;

    int GetId() const { return id; }

protected:
    // The record's tooth on the chart, from its display's reference.
    void RefreshChart();

    ToothReferencePage* page;
    int step;
    int id;   // the current tooth's id, -1 for none
    int row;  // 1: the supernumerary row
    std::map<int, int> kinds;
};

// The first tooth-side click of a tooth without reference: undo removes the reference.
class CreateRefUndo : public FaccUndo
{
public:
    explicit CreateRefUndo(ToothReferencePage* page) : FaccUndo(page) {}
    void Undo() override;
};

// A change of an existing reference: undo puts the copy back.
class RefUndo : public FaccUndo
{
public:
    explicit RefUndo(ToothReferencePage* page);
    void Undo() override;
    const ZtToothRef& GetReference() const { return reference; }

private:
    ZtToothRef reference;
};

// A reference cleared from the chart: undo brings it back with a display.
class DeleteRefUndo : public FaccUndo
{
public:
    explicit DeleteRefUndo(ToothReferencePage* page);
    void Undo() override;

private:
    ZtToothRef reference;
    PageOverlays* view = nullptr;
};

// A reference marked missing or a supernumerary tooth removed: undo puts the
// reference back in place of the missing mark.
class LostRefUndo : public FaccUndo
{
public:
    explicit LostRefUndo(ToothReferencePage* page);
    void Undo() override;

private:
    ZtToothRef reference;
    PageOverlays* view = nullptr;
    int savedIndex;
    bool m_currentRow = false;  // the row of the saved index
};
