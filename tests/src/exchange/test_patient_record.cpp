// The patient record as its dialogs handle it: birthdays, the sex list, the
// bite-photograph row and the patient-record XML file in a case folder.
#include <fstream>

#include <gtest/gtest.h>

#include "CaseSelection.h"
#include "PatientRecord.h"
#include "TempDir.h"

struct BirthdayCase
{
    const char* text;
    std::optional<PatientDate> date;
};

class Birthday : public ::testing::TestWithParam<BirthdayCase>
{
};

TEST_P(Birthday, TextToDate) { EXPECT_EQ(ParseBirthday(GetParam().text), GetParam().date) << GetParam().text; }

INSTANTIATE_TEST_SUITE_P(
    Texts, Birthday,
    ::testing::Values(BirthdayCase{"1990/1/5", PatientDate{1990, 1, 5}}, BirthdayCase{"2010-05-17", PatientDate{2010, 5, 17}},
                      BirthdayCase{"2000/02/29", PatientDate{2000, 2, 29}}, BirthdayCase{"1900/02/29", std::nullopt},
                      BirthdayCase{"", std::nullopt}, BirthdayCase{"1990", std::nullopt},
                      BirthdayCase{"1990/13/01", std::nullopt}, BirthdayCase{"1990/1/x", std::nullopt},
                      BirthdayCase{"1990/04/31", std::nullopt}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(PatientRecord, BirthdayIsWrittenZeroPadded)
{
    EXPECT_EQ(FormatBirthday({1990, 1, 5}), "1990/01/05");
    EXPECT_EQ(FormatBirthday(*ParseBirthday("2010-05-17")), "2010/05/17");
}

// The case number a new record takes: blanks around it go; one that could
// name another folder than its own (it names the case's files) is refused.
TEST(PatientRecord, ANewRecordsCaseNumber)
{
    const struct
    {
        const char* typed;
        const char* number;  // null: refused
        const char* why;
    } rows[] = {{"A-17", "A-17", ""},
                {"  10001 ", "10001", ""},
                {"病例 3", "病例 3", ""},
                {"", nullptr, kMsgEnterCaseNumber},
                {"   ", nullptr, kMsgEnterCaseNumber},
                {"..", nullptr, kMsgBadCaseNumber},
                {"a/b", nullptr, kMsgBadCaseNumber},
                {"..\\x", nullptr, kMsgBadCaseNumber},
                {"c:x", nullptr, kMsgBadCaseNumber}};
    for (const auto& r : rows) {
        std::string why;
        const auto number = NewCaseNumber(r.typed, &why);
        EXPECT_EQ(number.has_value(), r.number != nullptr) << r.typed;
        if (number) EXPECT_EQ(*number, r.number);
        EXPECT_EQ(why, r.why) << r.typed;
    }
}

TEST(PatientRecord, SexListAndPhotoRow)
{
    EXPECT_EQ(SexIndex("男"), 0);
    EXPECT_EQ(SexIndex("女"), 1);
    EXPECT_EQ(SexIndex(""), -1);
    EXPECT_EQ(SexIndex("1"), -1);
    EXPECT_EQ(SexOfIndex(1), std::optional<std::string>("女"));
    EXPECT_FALSE(SexOfIndex(-1));
    const PhotoButtonRow row = LayoutPhotoButtons(560, 150);
    EXPECT_EQ(row.left, 27);
    EXPECT_EQ(row.front, 27 * 2 + 150);
    EXPECT_EQ(row.right, 27 * 3 + 300);
}

TEST(PatientRecord, XmlFileInTheCaseFolderRoundTrips)
{
    TempDir dir;
    const auto file = dir.Path() / "10001" / "Data1" / "patient.XML";
    std::filesystem::create_directories(file.parent_path());
    const PatientRecordFields fields{"10001", "张三 & <李四>", "女", "2010/05/17", 3};
    std::string error;
    ASSERT_TRUE(WritePatientXml(file, fields, &error)) << error;
    EXPECT_EQ(ReadPatientXml(file), fields);
    std::ifstream in(file);
    std::string head;
    std::getline(in, head);
    EXPECT_NE(head.find("UTF-8"), std::string::npos);
    // A folder that cannot take the file: refused, with a reason.
    EXPECT_FALSE(WritePatientXml(dir.Path() / "missing" / "p.XML", fields, &error));
    EXPECT_FALSE(error.empty());
    std::ofstream(dir.Path() / "other.XML") << "<Other/>";
    EXPECT_FALSE(ReadPatientXml(dir.Path() / "other.XML"));
    // A file cut inside a UTF-8 sequence (the older parser read past its buffer on it).
    std::ofstream(dir.Path() / "cut.XML", std::ios::binary) << "<?xml version=\"1.0\"?><PatientRecord><Name>\xE5\xBC";
    EXPECT_FALSE(ReadPatientXml(dir.Path() / "cut.XML"));
}
