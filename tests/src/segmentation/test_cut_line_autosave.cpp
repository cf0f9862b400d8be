// The cut-line autosave record: its bytes, the round trip, and the files that
// are ignored or damaged.
#include <gtest/gtest.h>

#include <cstring>

#include "CutLineAutosave.h"
#include "SegFixtures.h"
#include "ZtBinaryIO.h"
#include "ZtFileVersionMgr.h"

using namespace segtest;

namespace {

// Fixture on a 10 x 10 jaw. It holds two tooth lines with faces, {4, 5} and {20, 21, 22}, and one
// open new line without faces. Each line has its own reference in the model, so Parse can find
// them again.
class CutLineAutosaveTest : public ::testing::Test
{
protected:
    static constexpr int nx = 10;
    void SetUp() override
    {
        jaw = AddGridJaw(model, Range(nx), Range(nx));
        tooth1 = Make(11, 1, 1, 2, 2, {4, 5});
        tooth2 = Make(12, 5, 1, 6, 2, {20, 21, 22});
        fresh = Make(13, 1, 5, 2, 6, {});
        fresh->SetClosed(false);
    }
    void TearDown() override {}

    std::unique_ptr<TeethCutStuff> Make(int fdi, int i0, int j0, int i1, int j1, std::vector<int> faces)
    {
        // The reference's mid vertex is the block's first inner grid vertex.
        auto* ref = AddReference(model.GetReferences(), fdi, jaw, Vid(nx, i0 + 1, j0 + 1));
        auto s = std::make_unique<TeethCutStuff>(ref, jaw, ZtVertex(), ZtVector(0, 0, -1));
        s->SetModel(&model);
        s->GetCutLine()->SetBorderVtx(BlockLoop(nx, i0, j0, i1, j1));
        // Index 0 is given the anchor type, so the round trip also carries point types.
        s->GetCutLine()->SetBorderVtxType(0, ZT_PT_ANCHOR);
        s->SetClosed(true);
        s->SetFaceIds(faces);
        return s;
    }
    // Tooth lines are written first and new lines after them, for a record count of 3.
    std::string Bytes() const { return ztseg::SerializeCutLineAutosave({tooth1.get(), tooth2.get()}, {fresh.get()}); }
    std::vector<std::unique_ptr<TeethCutStuff>> Parse(const std::string& bytes, bool* ok = nullptr)
    {
        std::vector<std::unique_ptr<TeethCutStuff>> lines;
        // The lines read are returned even when the status is not Done. The truncation test relies
        // on this.
        const bool r = ztseg::ParseCutLineAutosave(bytes, &model, lines) == ztseg::Status::Done;
        if (ok) *ok = r;
        return lines;
    }
    // Writes v over four bytes at offset at, in native byte order, as the serializer writes its
    // ints.
    static void PutInt(std::string& s, size_t at, std::int32_t v) { std::memcpy(&s[at], &v, 4); }

    ZtModel model;
    ZtJaw* jaw = nullptr;
    std::unique_ptr<TeethCutStuff> tooth1, tooth2, fresh;
};

// Offsets in the file: count, tag, then the first record block.
constexpr size_t kRecordStart = 8;
// That is 20: count 4 bytes, tag 4 bytes, "CLAR" 4 bytes, then 8 more bytes of the block before
// the closed flag.
constexpr size_t kRecordPayload = kRecordStart + 4 + 8;

}  // namespace

TEST_F(CutLineAutosaveTest, HeadOfTheFileAndOfTheFirstRecord)
{
    const std::string bytes = Bytes();
    const int tag = ZtFileVersionMgr::GetInstance().GetLatestVersionTag(ZT_FILE_CASE_MODEL);
    std::string head;
    auto put = [&](std::int32_t v) { head.append(reinterpret_cast<const char*>(&v), 4); };
    put(3);
    put(tag);
    head += "CLAR";
    ASSERT_GE(bytes.size(), kRecordPayload + 16);
    // The first 12 bytes are count 3, the latest model version tag, and the "CLAR" marker.
    EXPECT_EQ(bytes.substr(0, 12), head);
    const std::string payload = bytes.substr(kRecordPayload, 16);
    std::string expected;
    auto add = [&](std::int32_t v) { expected.append(reinterpret_cast<const char*>(&v), 4); };
    add(1);  // closed
    add(2);  // face count
    add(4);
    add(5);
    EXPECT_EQ(payload, expected);
    // The first record's face list is followed directly by its "TREF" block.
    EXPECT_EQ(bytes.substr(kRecordPayload + 16, 4), "TREF");
}

TEST_F(CutLineAutosaveTest, RoundTripKeepsOrderFlagsFacesAndLines)
{
    bool ok = false;
    const auto lines = Parse(Bytes(), &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(lines.size(), 3u);
    const TeethCutStuff* originals[] = {tooth1.get(), tooth2.get(), fresh.get()};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i]->GetReference(), originals[i]->GetReference()) << i;
        EXPECT_EQ(lines[i]->IsClosed(), originals[i]->IsClosed()) << i;
        EXPECT_EQ(lines[i]->GetFaceIds(), originals[i]->GetFaceIds()) << i;
        EXPECT_EQ(*lines[i]->GetCutLine(), *originals[i]->GetCutLine()) << i;
        // Each line read is owned by the fixture's jaw.
        EXPECT_EQ(lines[i]->GetCutLine()->GetOwnerJaw(), jaw);
    }
}

TEST_F(CutLineAutosaveTest, CountsOutsideOneToThirtyTwoAreIgnored)
{
    // Only counts from 1 to 32 are read. 0, -1 and 33 give no lines and a status other than Done.
    for (std::int32_t count : {0, -1, 33}) {
        std::string bytes = Bytes();
        PutInt(bytes, 0, count);
        bool ok = true;
        EXPECT_TRUE(Parse(bytes, &ok).empty()) << count;
        EXPECT_FALSE(ok) << count;
    }
    bool ok = true;
    EXPECT_TRUE(Parse(std::string(), &ok).empty());
    EXPECT_FALSE(ok);
}

TEST_F(CutLineAutosaveTest, UnknownVersionTagIsIgnored)
{
    std::string bytes = Bytes();
    // A tag the version manager does not know rejects the whole file.
    PutInt(bytes, 4, 999999);
    bool ok = true;
    EXPECT_TRUE(Parse(bytes, &ok).empty());
    EXPECT_FALSE(ok);
}

TEST_F(CutLineAutosaveTest, TruncatedFileKeepsTheWholeRecords)
{
    const std::string bytes = Bytes();
    const std::string two = ztseg::SerializeCutLineAutosave({tooth1.get(), tooth2.get()}, {});
    // Cut inside the third record.
    const std::string cut = bytes.substr(0, two.size() + 30);
    const auto lines = Parse(cut);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]->GetReference(), tooth2->GetReference());
    // Cut inside the first record's header: nothing, and no crash.
    EXPECT_TRUE(Parse(bytes.substr(0, kRecordStart + 6)).empty());
}

TEST_F(CutLineAutosaveTest, RecordWithoutLiveReferenceIsDroppedAndTheNextRead)
{
    const std::string bytes = Bytes();
    // Reference 11 is removed after writing, so tooth1's record finds no live reference when read.
    model.GetReferences().Remove(11);
    const auto lines = Parse(bytes);
    ASSERT_EQ(lines.size(), 2u);
    // The dropped record does not stop the reader: the next two follow in order.
    EXPECT_EQ(lines[0]->GetReference(), tooth2->GetReference());
    EXPECT_EQ(lines[1]->GetReference(), fresh->GetReference());
}

TEST_F(CutLineAutosaveTest, ClosedSevenReadsClosedAndAHugeFaceCountSkipsOnlyItsRecord)
{
    std::string bytes = Bytes();
    // Any non-zero closed value reads as closed; here it is 7.
    PutInt(bytes, kRecordPayload, 7);
    auto lines = Parse(bytes);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0]->IsClosed());

    // A face count this large drops only the first record. The records after it are still found
    // and read.
    PutInt(bytes, kRecordPayload + 4, 0x3fffffff);
    lines = Parse(bytes);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->GetReference(), tooth2->GetReference());
}

TEST_F(CutLineAutosaveTest, FaceIdsOutsideTheJawFailTheRecord)
{
    // GetFaceCount() is one past the last valid face id, so this record fails and is dropped.
    tooth1->SetFaceIds({4, jaw->GetFaceCount()});
    const auto lines = Parse(Bytes());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->GetReference(), tooth2->GetReference());
}

// A record's line is used on its reference's jaw, whatever jaw its block
// names (or none): ids of a bigger jaw are refused when read, so the crown
// cut never indexes the small jaw's arrays with them.
TEST_F(CutLineAutosaveTest, LineNamingAnotherJawIsRefusedWhenItsIdsDoNotFitTheReferencesJaw)
{
    // 9 vertices, far fewer than the 88 reached by the ids of the wrong line.
    ZtJaw* small = AddGridJaw(model, Range(3), Range(3), false);  // 9 vertices
    auto* ref = AddReference(model.GetReferences(), 31, small, 4);
    auto wrong = std::make_unique<TeethCutStuff>(ref, jaw, ZtVertex(), ZtVector(0, 0, -1));
    wrong->SetModel(&model);
    wrong->GetCutLine()->SetBorderVtx(BlockLoop(nx, 5, 5, 7, 7));  // ids up to 88, of the 10 x 10 jaw
    wrong->SetClosed(true);
    auto fits = std::make_unique<TeethCutStuff>(ref, nullptr, ZtVertex(), ZtVector(0, 0, -1));
    fits->SetModel(&model);
    fits->GetCutLine()->SetBorderVtx(BlockLoop(3, 0, 0, 1, 1));  // no jaw named, ids of the small jaw

    // The wrong record is dropped. tooth1 and the fitting line are read, and the latter is placed
    // on the small jaw that its reference names.
    const auto lines = Parse(ztseg::SerializeCutLineAutosave({wrong.get(), tooth1.get()}, {fits.get()}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->GetReference(), tooth1->GetReference());
    EXPECT_EQ(lines[1]->GetReference(), ref);
    EXPECT_EQ(lines[1]->GetCutLine()->GetOwnerJaw(), small);
    EXPECT_TRUE(lines[1]->GetCutLine()->FitsMesh(small));
}

TEST_F(CutLineAutosaveTest, MissingToothKindIsNotRestored)
{
    // A reference of the missing kind gets no line back.
    tooth2->GetReference()->SetToothKind(TOOTH_KIND_MISSING);
    const auto lines = Parse(Bytes());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]->GetReference(), fresh->GetReference());
}

TEST_F(CutLineAutosaveTest, EmptyFaceListGoesOnWithTheReference)
{
    const std::string bytes = ztseg::SerializeCutLineAutosave({}, {fresh.get()});
    const auto lines = Parse(bytes);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0]->GetFaceIds().empty());
    // An empty face list and an open line are read back as they were.
    EXPECT_FALSE(lines[0]->IsClosed());
}

TEST_F(CutLineAutosaveTest, ARecordThatFailsLeavesTheObjectAsItWas)
{
    ztbin::Writer w;
    // One record written alone, with the latest tag, so that Read can be called on it directly.
    tooth1->Write(w, true, ZtFileVersionMgr::GetInstance().GetLatestVersionTag(ZT_FILE_CASE_MODEL));
    model.GetReferences().Remove(11);
    TeethCutStuff target;
    target.SetModel(&model);
    ztbin::Reader r(w.Buffer());
    // The reference was removed before reading, so Read fails, and the checks below show target
    // left in its default state.
    EXPECT_EQ(target.Read(r, true, ZtFileVersionMgr::GetInstance().GetLatestVersionTag(ZT_FILE_CASE_MODEL)),
              ztseg::Status::UnknownReference);
    EXPECT_TRUE(target.GetFaceIds().empty());
    EXPECT_TRUE(target.GetCutLine()->IsEmpty());
    EXPECT_FALSE(target.IsClosed());
    EXPECT_EQ(target.GetReference(), nullptr);
}
