#pragma once
// A page's undo stack: records oldest first, newest last. The stack owns its
// records and deletes them when they leave it.
//
// Below the records the user undoes lie the sealed ones: records taken out of
// the user's reach (a stack kept within a length, a tool change after which
// undo stops, the change made before the page opened) that only a revert
// undoes (UndoSealed). Sealing keeps them few: a sealed record absorbs the
// next one when it can (ZtUndoData::AbsorbNewer).
#include <cstddef>
#include <vector>

#include "ZtUndoData.h"

class ZtUndoStack
{
public:
    ZtUndoStack() = default;
    ~ZtUndoStack() { Clear(); }
    ZtUndoStack(const ZtUndoStack&) = delete;
    ZtUndoStack& operator=(const ZtUndoStack&) = delete;

    // Pushes a record and takes it over; a null record is ignored.
    void Add(ZtUndoData* record);
    // Takes the newest record off the stack, undoes it and deletes it. The
    // record is off the stack while it undoes, so what its Undo does to the
    // stack cannot touch it. False on an empty stack.
    bool UndoNewest();
    // Deletes the oldest record without undoing it (keeps a stack within a
    // length). False on an empty stack.
    bool DropOldest();
    // Deletes the newest record without undoing it (a step taken back by the
    // page itself, such as a preview replaced by the real change). False on
    // an empty stack.
    bool DropNewest();
    // Takes the newest record off the stack without undoing or deleting it:
    // the caller owns it (records folded into one step). Null on an empty
    // stack.
    ZtUndoData* TakeNewest();
    // Deletes every record without undoing any (the sealed ones too).
    void Clear();
    // Deletes the records the user could undo, without undoing any; the
    // sealed ones stay for UndoSealed.
    void ClearUnsealed();

    // --- sealed records
    // Every record leaves the user's reach, kept for UndoSealed.
    void Seal();
    // The oldest record leaves the user's reach (keeps a stack within a
    // length without losing what a revert needs). False on an empty stack.
    bool SealOldest();
    // A record below every other one (a change made before the page
    // opened); a null record is ignored.
    void AddSealedBelow(ZtUndoData* record);
    // Undoes the sealed records, newest first, and deletes them.
    void UndoSealed();
    // Takes the sealed records off the stack (oldest first); the caller owns them.
    std::vector<ZtUndoData*> TakeSealed();
    std::size_t SealedSize() const { return m_sealed.size(); }

    std::size_t Size() const { return m_records.size(); }
    bool Empty() const { return m_records.empty(); }
    // Record i, 0 the oldest; nullptr out of range.
    ZtUndoData* At(std::size_t i) const { return i < m_records.size() ? m_records[i] : nullptr; }
    ZtUndoData* Newest() const { return m_records.empty() ? nullptr : m_records.back(); }
    const std::vector<ZtUndoData*>& Records() const { return m_records; }

private:
    void SealRecord(ZtUndoData* record);

    std::vector<ZtUndoData*> m_records;
    std::vector<ZtUndoData*> m_sealed;  // oldest first
};
