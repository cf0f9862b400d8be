// The welcome screen's list of recent cases without a display: link labels,
// paging through the cases, and the click on a case that is gone.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WelcomeRules.h"

namespace {

// A recent-file history in memory: entry i is "<type>/cases/<1000 + i>/Data1".
struct FakeHistory
{
    // The first character is the entry's type, so FakeHistory(2) holds "2/cases/1000/Data1" and
    // "2/cases/1001/Data1".
    explicit FakeHistory(int n, char type = '2')
    {
        for (int i = 0; i < n; ++i) entries.push_back(std::string(1, type) + "/cases/" + std::to_string(1000 + i) + "/Data1");
    }
    welcome::History Get()
    {
        // The three callbacks count, read and remove entries; reading out of range gives an empty
        // string and removing out of range gives false; all capture this, so the FakeHistory must
        // outlive the returned History.
        return {[this] { return int(entries.size()); },
                [this](int i) { return i >= 0 && i < int(entries.size()) ? entries[std::size_t(i)] : std::string(); },
                [this](int i) {
                    if (i < 0 || i >= int(entries.size())) return false;
                    entries.erase(entries.begin() + i);
                    return true;
                }};
    }
    std::vector<std::string> entries;
};

std::vector<std::string> Labels(const welcome::Paging& p)
{
    std::vector<std::string> out;
    for (const welcome::Link& l : p.Links()) out.push_back(l.label);
    return out;
}

}  // namespace

struct LabelCase
{
    const char* path;
    const char* label;
};

class LinkLabel : public ::testing::TestWithParam<LabelCase>
{
};

TEST_P(LinkLabel, IsTheCaseAndItsPhase)
{
    EXPECT_EQ(welcome::MakeLinkLabel(GetParam().path), GetParam().label) << GetParam().path;
}

// The label joins the last two path parts with '-', ignoring a trailing separator and accepting
// '\\'; with fewer than two parts it is "Unknown Path".
INSTANTIATE_TEST_SUITE_P(Table, LinkLabel,
                         ::testing::Values(LabelCase{"/srv/cases/123/Data1", "123-Data1"},
                                           LabelCase{"C:\\Cases\\1234\\Data3", "1234-Data3"},
                                           LabelCase{"/srv/cases/123/Data1/", "123-Data1"},
                                           LabelCase{"cases/77/Data2", "77-Data2"},
                                           LabelCase{"/a/b", "a-b"},
                                           LabelCase{"/Data1", "Unknown Path"},
                                           LabelCase{"Data1", "Unknown Path"},
                                           LabelCase{"", "Unknown Path"}));

TEST(WelcomePaging, AnEmptyHistoryShowsNothing)
{
    FakeHistory h(0);
    welcome::Paging p(5);
    p.Refresh(h.Get());
    EXPECT_TRUE(p.Links().empty());
    EXPECT_FALSE(p.PagingShown());
}

// With a setting of 5 only five of the seven entries are listed, and as they fit the five rows no
// paging is shown.
TEST(WelcomePaging, SevenCasesWithTheDefaultShowFiveWithoutPaging)
{
    FakeHistory h(7);
    welcome::Paging p(5);
    p.Refresh(h.Get());
    EXPECT_EQ(Labels(p), (std::vector<std::string>{"1000-Data1", "1001-Data1", "1002-Data1", "1003-Data1",
                                                   "1004-Data1"}));
    EXPECT_FALSE(p.PagingShown());
    EXPECT_EQ(p.FirstShown(), 0);
}

// A setting of 7 admits seven of the twelve entries; with five rows the last possible first row is
// 7 - 5 = 2.
TEST(WelcomePaging, PagesThroughAsManyCasesAsTheSettingAllows)
{
    FakeHistory h(12);
    welcome::Paging p(7);
    p.Refresh(h.Get());
    ASSERT_TRUE(p.PagingShown()) << "the screen pages from the start, not only after a removal";
    EXPECT_EQ(p.PagingCount(), 7);
    EXPECT_EQ(p.LastFirst(), 2);
    EXPECT_FALSE(p.PreviousEnabled());
    EXPECT_TRUE(p.NextEnabled());
    p.Next(h.Get());
    EXPECT_EQ(p.FirstShown(), 1);
    EXPECT_TRUE(p.PreviousEnabled());
    EXPECT_TRUE(p.NextEnabled());
    p.Next(h.Get());
    EXPECT_EQ(p.FirstShown(), 2);
    EXPECT_FALSE(p.NextEnabled()) << "the last five within the paging count are shown";
    EXPECT_EQ(Labels(p).back(), "1006-Data1");
    // Next at the last first row and Previous at 0 leave the position unchanged.
    p.Next(h.Get());
    EXPECT_EQ(p.FirstShown(), 2);
    p.Previous(h.Get());
    p.Previous(h.Get());
    EXPECT_EQ(p.FirstShown(), 0);
    EXPECT_FALSE(p.PreviousEnabled());
    EXPECT_TRUE(p.NextEnabled());
    p.Previous(h.Get());
    EXPECT_EQ(p.FirstShown(), 0);
    EXPECT_EQ(Labels(p).front(), "1000-Data1");
}

TEST(WelcomePaging, ASmallSettingShowsFewerRows)
{
    FakeHistory h(7);
    welcome::Paging p(3);
    p.Refresh(h.Get());
    EXPECT_EQ(p.Links().size(), 3u);
    EXPECT_FALSE(p.PagingShown());
}

// A '2' type gives true in the link and '1' false; the path drops the type character and the index
// is the history index.
TEST(WelcomePaging, RowsCarryTheirIndexPathAndType)
{
    FakeHistory h(2, '1');
    h.entries[1][0] = '2';
    welcome::Paging p(5);
    p.Refresh(h.Get());
    ASSERT_EQ(p.Links().size(), 2u);
    EXPECT_EQ(p.Links()[0], (welcome::Link{0, "/cases/1000/Data1", "1000-Data1", false}));
    EXPECT_EQ(p.Links()[1], (welcome::Link{1, "/cases/1001/Data1", "1001-Data1", true}));
}

TEST(WelcomePaging, AMissingCaseStaysUntilRemovedAndThenTheRowsStayFilled)
{
    FakeHistory h(7);
    welcome::Paging p(10);
    p.Refresh(h.Get());
    p.Next(h.Get());
    p.Next(h.Get());
    ASSERT_EQ(p.FirstShown(), 2);
    // Row 3 shows entry 5, whose folder is not there (moved, or a drive not mounted).
    const auto exists = [](const std::string& path) { return path.find("/1005/") == std::string::npos; };
    // With the first row at 2, row 3 shows entry 2 + 3 = 5, which the exists check reports
    // missing.
    const welcome::LinkClick click = welcome::OnLink(p, 3, h.Get(), exists);
    EXPECT_EQ(click.action, welcome::LinkAction::Missing);
    EXPECT_EQ(click.historyIndex, 5);
    EXPECT_EQ(h.entries.size(), 7u) << "a missing case is not dropped by the click";
    EXPECT_EQ(p.FirstShown(), 2);
    EXPECT_NE(welcome::MissingEntryQuestion("/cases/1005/Data1").find("/cases/1005/Data1"), std::string::npos);
    // The user removes it.
    welcome::RemoveEntry(p, h.Get(), click.historyIndex);
    EXPECT_EQ(h.entries.size(), 6u);
    EXPECT_EQ(p.FirstShown(), 1) << "the top slides back so that five rows stay filled";
    EXPECT_EQ(Labels(p), (std::vector<std::string>{"1001-Data1", "1002-Data1", "1003-Data1", "1004-Data1",
                                                   "1006-Data1"}));
    EXPECT_FALSE(p.NextEnabled());
    EXPECT_TRUE(p.PreviousEnabled());
}

TEST(WelcomePaging, AnExistingCaseOpensItsHistoryEntry)
{
    FakeHistory h(7);
    welcome::Paging p(10);
    p.Refresh(h.Get());
    p.Next(h.Get());
    // With the first row at 1, row 2 opens history entry 1 + 2 = 3.
    const welcome::LinkClick click = welcome::OnLink(p, 2, h.Get(), [](const std::string&) { return true; });
    EXPECT_EQ(click.action, welcome::LinkAction::Open);
    EXPECT_EQ(click.historyIndex, 3);
    EXPECT_EQ(h.entries.size(), 7u);
    // Row 5 lies past the five shown rows, so the click does nothing.
    EXPECT_EQ(welcome::OnLink(p, 5, h.Get(), [](const std::string&) { return true; }).action,
              welcome::LinkAction::None);
}

TEST(WelcomePaging, DismissGoesBackToTheTop)
{
    FakeHistory h(9);
    welcome::Paging p(9);
    p.Refresh(h.Get());
    p.Next(h.Get());
    // Dismiss resets the first row to 0 but leaves both buttons enabled as they were at row 1;
    // only the following Refresh rebuilds the rows.
    p.Dismiss();
    EXPECT_EQ(p.FirstShown(), 0);
    EXPECT_TRUE(p.PreviousEnabled());
    EXPECT_TRUE(p.NextEnabled());
    p.Refresh(h.Get());
    EXPECT_EQ(Labels(p).front(), "1000-Data1");
}
