#pragma once
// A jaw's tooth references and face labels through an edit of its mesh.
//
// The references hold jaw vertices by id and the face-to-tooth index labels
// jaw faces by id; an edit that renumbers the jaw (a cut, a deletion, the
// repair, the simplification) leaves them naming other places unless they
// are carried. ZtCarryJawEdit carries them by the edit's face-origin map
// (ZtOpResult::faceSource): a face's label is its origin's; a reference
// vertex goes to the vertex at its place among the corners of the faces made
// from its faces, or, after an edit that moves vertices (the
// simplification), to the nearest of those corners; a vertex left without
// one goes from its part (the part's curve with it: a cut that took the
// vertex away leaves pieces of its faces, whose corners are not its place),
// and a reference left marking nothing goes. Without a map nothing can be
// carried: every reference of the jaw goes and every label is -1.
//
// ZtJawReferences keeps copies of a jaw's references (or of every reference
// of a case) in the store it is given (the case model's) for an undo record
// or a page's entry state; Restore puts them back into that store in place of
// those the jaw (the case) has then, so an undo of the geometry brings back
// the references that named it.
#include <memory>
#include <vector>

#include "ZtMesh.h"

class ZtJaw;
class ZtToothRef;
class ZtToothRefStore;

struct ZtCarryReport
{
    int references = 0;  // of the jaw before the edit
    int kept = 0;        // carried whole
    int shortened = 0;   // carried, some of their points gone with their faces
    int dropped = 0;     // gone

    // Some reference lost a point or went.
    bool LostAny() const { return shortened + dropped > 0; }
};

// `before`: the jaw's geometry before the edit; `beforeLabels`: its
// face-to-tooth index then (one per face of `before`, or empty); faceSource:
// one entry per present face of the jaw, or empty when the edit gave none.
// The jaw's index is set to one label per present face; the references of
// the jaw in `refs` (the case model's) are carried, or dropped when they mark
// nothing any more.
ZtCarryReport ZtCarryJawEdit(ZtToothRefStore& refs, ZtJaw& jaw, const ZtMesh& before, const std::vector<int>& beforeLabels,
                             const std::vector<int>& faceSource, bool verticesMoved = false);

// The face-origin map of two edits one after the other: for every face after
// the second, the face before the first (-1 where either made it new).
std::vector<int> ZtChainFaceSource(const std::vector<int>& first, const std::vector<int>& second);

class ZtJawReferences
{
public:
    ZtJawReferences() = default;
    // Copies the references of the jaw in `store` now; the store must outlive the copies.
    ZtJawReferences(ZtToothRefStore& store, const ZtJaw* jaw);
    // Copies every reference of `store` now.
    static ZtJawReferences OfCase(ZtToothRefStore& store);
    // The jaw's (the case's) references become the copies (those it has
    // meanwhile go). Nothing for copies never taken.
    void Restore() const;
    int Count() const { return int(m_refs.size()); }
    const ZtJaw* GetJaw() const { return m_jaw; }
    bool IsTaken() const { return m_jaw || m_wholeCase; }

private:
    bool Holds(const ZtToothRef& ref) const;

    ZtToothRefStore* m_store = nullptr;
    const ZtJaw* m_jaw = nullptr;
    bool m_wholeCase = false;
    std::vector<std::shared_ptr<const ZtToothRef>> m_refs;
};
