#pragma once
// Undo records. Each record restores one change; the page that owns a stack of
// them undoes the newest first.
#include <vector>

class ZtUndoData
{
public:
    ZtUndoData() = default;
    virtual ~ZtUndoData() = default;
    ZtUndoData(const ZtUndoData&) = delete;
    ZtUndoData& operator=(const ZtUndoData&) = delete;

    virtual void Undo() = 0;
    // Takes a newer record in, so that this record's Undo then undoes both
    // (the newer one first), when this record knows how; true when it did
    // (the newer record is left with nothing to undo and may be deleted).
    // Records kept below the reach of the page's undo use it to stay few.
    virtual bool AbsorbNewer(ZtUndoData& newer)
    {
        (void)newer;
        return false;
    }
};

// Records undone together as one step. Owns them: Undo undoes them newest
// (last in the vector) first; the destructor deletes them.
class MultiUndoData : public ZtUndoData
{
public:
    explicit MultiUndoData(const std::vector<ZtUndoData*>& records) : m_records(records) {}
    ~MultiUndoData() override
    {
        for (auto it = m_records.rbegin(); it != m_records.rend(); ++it) delete *it;
    }

    void Undo() override
    {
        for (auto it = m_records.rbegin(); it != m_records.rend(); ++it)
            if (*it) (*it)->Undo();
    }

    size_t Size() const { return m_records.size(); }
    bool Empty() const { return m_records.empty(); }
    const std::vector<ZtUndoData*>& Records() const { return m_records; }

private:
    std::vector<ZtUndoData*> m_records;
};
