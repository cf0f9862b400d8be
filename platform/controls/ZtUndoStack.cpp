/*
 * Implements the page's undo stack over two vectors of owned pointers: m_records holds what the
 * user can undo, and m_sealed holds what only UndoSealed takes back. Every removal either hands
 * the pointer to the caller (TakeNewest, TakeSealed) or deletes it once it is off its vector.
 */
#include "ZtUndoStack.h"

#include <memory>

void ZtUndoStack::Add(ZtUndoData* record)
{
    if (record) m_records.push_back(record);
}

bool ZtUndoStack::UndoNewest()
{
    if (m_records.empty()) return false;
    // The unique_ptr deletes the record after Undo returns, and also if Undo throws.
    std::unique_ptr<ZtUndoData> record(m_records.back());
    m_records.pop_back();
    record->Undo();
    return true;
}

bool ZtUndoStack::DropOldest()
{
    if (m_records.empty()) return false;
    std::unique_ptr<ZtUndoData> record(m_records.front());
    // Erasing the front shifts every later record down by one place.
    m_records.erase(m_records.begin());
    return true;
}

bool ZtUndoStack::DropNewest()
{
    if (m_records.empty()) return false;
    std::unique_ptr<ZtUndoData> record(m_records.back());
    m_records.pop_back();
    return true;
}

ZtUndoData* ZtUndoStack::TakeNewest()
{
    if (m_records.empty()) return nullptr;
    ZtUndoData* record = m_records.back();
    m_records.pop_back();
    return record;
}

void ZtUndoStack::Clear()
{
    // Newest first, as they were made last; the vectors are emptied before
    // any record's destructor runs.
    std::vector<ZtUndoData*> records;
    records.swap(m_records);
    std::vector<ZtUndoData*> sealed;
    sealed.swap(m_sealed);
    for (auto it = records.rbegin(); it != records.rend(); ++it) delete *it;
    for (auto it = sealed.rbegin(); it != sealed.rend(); ++it) delete *it;
}

void ZtUndoStack::ClearUnsealed()
{
    std::vector<ZtUndoData*> records;
    records.swap(m_records);
    for (auto it = records.rbegin(); it != records.rend(); ++it) delete *it;
}

void ZtUndoStack::SealRecord(ZtUndoData* record)
{
    if (!record) return;
    // The record is merged into the newest sealed record when that record accepts it. For example,
    // sealing A and then B, where A absorbs B, leaves A as the only sealed record and deletes B.
    if (!m_sealed.empty() && m_sealed.back()->AbsorbNewer(*record))
    {
        delete record;
        return;
    }
    m_sealed.push_back(record);
}

void ZtUndoStack::Seal()
{
    std::vector<ZtUndoData*> records;
    records.swap(m_records);
    // Records are sealed oldest first, so each one meets the sealed record made just before it.
    // m_records is already empty while this loop runs.
    for (ZtUndoData* record : records) SealRecord(record);
}

bool ZtUndoStack::SealOldest()
{
    if (m_records.empty()) return false;
    ZtUndoData* record = m_records.front();
    m_records.erase(m_records.begin());
    SealRecord(record);
    return true;
}

void ZtUndoStack::AddSealedBelow(ZtUndoData* record)
{
    // The record goes in at the front, so UndoSealed, which works from the back, undoes it last.
    if (record) m_sealed.insert(m_sealed.begin(), record);
}

void ZtUndoStack::UndoSealed()
{
    // Each record is off the list while it undoes.
    while (!m_sealed.empty())
    {
        // The loop tests for emptiness again on each pass, so a record sealed during an Undo is
        // undone as well.
        std::unique_ptr<ZtUndoData> record(m_sealed.back());
        m_sealed.pop_back();
        record->Undo();
    }
}

std::vector<ZtUndoData*> ZtUndoStack::TakeSealed()
{
    std::vector<ZtUndoData*> sealed;
    sealed.swap(m_sealed);
    return sealed;
}
