#include "ZtUndoStack.h"

#include <memory>

void ZtUndoStack::Add(ZtUndoData* record)
{
    if (record) m_records.push_back(record);
}

bool ZtUndoStack::UndoNewest()
{
    if (m_records.empty()) return false;
    std::unique_ptr<ZtUndoData> record(m_records.back());
    m_records.pop_back();
    record->Undo();
    return true;
}

bool ZtUndoStack::DropOldest()
{
    if (m_records.empty()) return false;
    std::unique_ptr<ZtUndoData> record(m_records.front());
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
    // Newest first, as they were made last; the vector is emptied before any
    // record's destructor runs.
    std::vector<ZtUndoData*> records;
    records.swap(m_records);
    for (auto it = records.rbegin(); it != records.rend(); ++it) delete *it;
}
