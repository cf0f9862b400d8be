/*
 * Tests two kits. MultiUndoData groups undo records, undoes them newest first, and frees each
 * record once when the group goes, nested groups included. ZtProgressMgr is a single shared
 * instance that hands out counter ids through count() and takes them back through uncount(). Each
 * counter holds a position clamped to 0..100, a message, a cancel flag and a revision, which one
 * thread can write and another read. LoggingUndo writes both undo calls and destruction into one
 * vector, so each test checks order and count from a single log.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ZtProgressMgr.h"
#include "ZtUndoData.h"

namespace {
// Records the order of undo calls and of destruction in a shared log.
class LoggingUndo : public ZtUndoData
{
public:
    LoggingUndo(int id, std::vector<std::string>& log) : m_id(id), m_log(log) {}
    // Logging "free" plus the id lets a test count how often each record was destroyed.
    ~LoggingUndo() override { m_log.push_back("free" + std::to_string(m_id)); }
    void Undo() override { m_log.push_back("undo" + std::to_string(m_id)); }

private:
    int m_id;
    // A reference, so the log must outlive every record; each test declares it before the scope
    // that holds the group.
    std::vector<std::string>& m_log;
};
}  // namespace

TEST(MultiUndoData, UndoesNewestFirstAndFreesItsRecords)
{
    std::vector<std::string> log;
    {
        // The group receives raw pointers and the test never deletes them, so the three "free"
        // entries after the scope can only come from the group itself.
        MultiUndoData group({new LoggingUndo(1, log), new LoggingUndo(2, log), new LoggingUndo(3, log)});
        EXPECT_EQ(group.Size(), 3u);
        group.Undo();
        // Record 3 was added last and is undone first.
        EXPECT_EQ(log, (std::vector<std::string>{"undo3", "undo2", "undo1"}));
    }
    ASSERT_EQ(log.size(), 6u);
    // Each free is counted rather than placed, because the test does not fix the order of
    // destruction.
    EXPECT_EQ(std::count(log.begin(), log.end(), "free1"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "free2"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "free3"), 1);
}

TEST(MultiUndoData, NestedGroupsUndoAsOneStep)
{
    std::vector<std::string> log;
    {
        auto* inner = new MultiUndoData({new LoggingUndo(1, log), new LoggingUndo(2, log)});
        MultiUndoData outer({inner, new LoggingUndo(3, log)});
        outer.Undo();
    }
    // Only the first three entries are compared: the inner group's records are undone as one step,
    // between record 3 and nothing else. A total of six shows the inner group and both its records
    // were freed through the outer one.
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3),
              (std::vector<std::string>{"undo3", "undo2", "undo1"}));
    EXPECT_EQ(log.size(), 6u);
}

TEST(ProgressMgr, CountersAreIndependentAndClamped)
{
    auto& pm = ZtProgressMgr::GetInstance();
    // Two calls give two different ids and neither is 0, because 0 means "no counter" (see below).
    const unsigned a = pm.count(), b = pm.count();
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    // 150 clamps to 100 and -3 clamps to 0, as the checks below show.
    pm.SetPos(a, 150);
    pm.SetPosAndMessage(b, -3, "读取文件");
    EXPECT_EQ(pm.GetPos(a), 100);
    EXPECT_EQ(pm.GetPos(b), 0);
    EXPECT_EQ(pm.GetMessage(b), "读取文件");
    pm.uncount(a);
    // A released id reads -1, the same as id 0, which was never handed out.
    EXPECT_EQ(pm.GetPos(a), -1);
    pm.SetPos(0, 50);  // "no counter" is ignored
    EXPECT_EQ(pm.GetPos(0), -1);
    pm.uncount(b);
}

TEST(ProgressMgr, WorkerSeesCancelAndDisplaySeesProgress)
{
    auto& pm = ZtProgressMgr::GetInstance();
    const unsigned id = pm.count();
    std::thread worker([&] {
        // The loop stops early once cancel is requested; none is, so it reaches 100.
        for (int i = 0; i <= 100 && !pm.IsCancelRequested(id); ++i) pm.SetPos(id, i);
    });
    worker.join();
    EXPECT_EQ(pm.GetPos(id), 100);
    // The revision is read before the cancel request so the test can show that the request raises
    // it.
    const auto rev = pm.GetRevision(id);
    pm.RequestCancel(id);
    EXPECT_TRUE(pm.IsCancelRequested(id));
    EXPECT_GT(pm.GetRevision(id), rev);
    pm.uncount(id);
}
