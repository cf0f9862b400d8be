// The launch link parser, the launch record's helpers and the case folders.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>

#include "CaseExchange.h"
#include "LaunchInfo.h"
#include "TempDir.h"

namespace {

// One row of the parse table; name labels the generated test and its printed parameter, and check
// holds the expectations run against the parsed record.
struct ParseCase
{
    const char* name;
    std::string launch;
    std::function<void(const LaunchInfo&)> check;
};

// Without this overload, googletest would print each parameter as raw bytes in failure messages;
// printing only the name keeps them readable.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class LaunchParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(LaunchParse, FillsTheRecord)
{
    // Each case parses into a fresh record, so every field a case does not set keeps its default:
    // empty strings and zero numbers.
    LaunchInfo info;
    info.Parse(GetParam().launch);
    GetParam().check(info);
}

const std::string kChinese = "\xE5\xBC\xA0 \xE4\xB8\x89";  // 张 三

// The last argument makes each case's name its test name, so every name in the table must be
// unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Table, LaunchParse,
    ::testing::Values(
        ParseCase{"AllKeys",
                  "webvarnello://ID=1001&phase=Data3&Token=abc&StlUrl=Data3/u.stl;Data3/l.stl&DemandBillNo=D1"
                  "&DesginBillNo=G2&BillNo=B3&UserID=u7&PrescriptionId=42&operationstyle=6&modelfile=x/m1001.ztm"
                  "&schemefile=s.zts&name=nm&phasenumber=3&processid=p&opertionid=o&patientbirday=1990-01-05",
                  [](const LaunchInfo& i) {
                      // The scheme before "://" sets productKind, compared without regard to case:
                      // webvarnello gives 1, webhollin 2, webdunmere 3, webravelin 4, and any
                      // other scheme 0.
                      EXPECT_EQ(i.productKind, 1);
                      EXPECT_EQ(i.ID, "1001");
                      EXPECT_EQ(i.phase, "Data3");
                      // With no picfile pair, picPhase follows phase.
                      EXPECT_EQ(i.picPhase, "Data3");
                      EXPECT_EQ(i.Token, "abc");
                      EXPECT_EQ(i.StlUrl, "Data3\\u.stl;Data3\\l.stl");
                      EXPECT_EQ(i.DemandBillNo, "D1");
                      EXPECT_EQ(i.DesginBillNo, "G2");
                      EXPECT_EQ(i.BillNo, "B3");
                      EXPECT_EQ(i.UserID, "u7");
                      EXPECT_EQ(i.PrescriptionId, 42);
                      EXPECT_EQ(i.operationstyle, 6);
                      EXPECT_EQ(i.modelfile, "x\\m1001.ztm");
                      EXPECT_EQ(i.schemefile, "s.zts");
                      EXPECT_EQ(i.name, "nm");
                      EXPECT_EQ(i.phasenumber, "3");
                      EXPECT_EQ(i.processid, "p");
                      EXPECT_EQ(i.opertionid, "o");
                      EXPECT_EQ(i.patientbirday, "1990-01-05");
                  }},
        ParseCase{"SchemeHollin", "webhollin://ID=1", [](const LaunchInfo& i) { EXPECT_EQ(i.productKind, 2); }},
        ParseCase{"SchemeDunmere", "webdunmere://ID=1", [](const LaunchInfo& i) { EXPECT_EQ(i.productKind, 3); }},
        ParseCase{"SchemeRavelin", "webravelin://ID=1", [](const LaunchInfo& i) { EXPECT_EQ(i.productKind, 4); }},
        ParseCase{"SchemeUpperCase", "WebVarnello://ID=1", [](const LaunchInfo& i) { EXPECT_EQ(i.productKind, 1); }},
        ParseCase{"OtherSchemeStillReadsPairs", "webother://ID=5",
                  [](const LaunchInfo& i) {
                      // An unknown scheme only leaves productKind at 0; its pairs are still read.
                      EXPECT_EQ(i.productKind, 0);
                      EXPECT_EQ(i.ID, "5");
                  }},
        ParseCase{"NoSeparatorChangesNothing", "webvarnello:ID=5",
                  [](const LaunchInfo& i) {
                      // Without "://", neither the scheme nor any pair is read, so even a known
                      // scheme leaves productKind at 0.
                      EXPECT_EQ(i.productKind, 0);
                      EXPECT_EQ(i.ID, "");
                  }},
        ParseCase{"KeysAreCaseSensitive", "webvarnello://id=5&Id=6", [](const LaunchInfo& i) { EXPECT_EQ(i.ID, ""); }},
        ParseCase{"RepeatedKeyKeepsTheLater", "webvarnello://ID=1&ID=2&Token=a&Token=b",
                  [](const LaunchInfo& i) {
                      // Pairs are applied from left to right, so a repeated key keeps its last
                      // value.
                      EXPECT_EQ(i.ID, "2");
                      EXPECT_EQ(i.Token, "b");
                  }},
        ParseCase{"ValueKeepsEqualsSigns", "webvarnello://name=a=b", [](const LaunchInfo& i) { EXPECT_EQ(i.name, "a=b"); }},
        ParseCase{"PairWithoutEqualsIsSkipped", "webvarnello://ID=1&junk&phase=Data2&tail",
                  [](const LaunchInfo& i) {
                      // Pieces with no "=" and an empty piece after a trailing "&" are skipped
                      // without stopping the scan.
                      EXPECT_EQ(i.ID, "1");
                      EXPECT_EQ(i.phase, "Data2");
                  }},
        ParseCase{"TrailingAmpersand", "webvarnello://ID=7&", [](const LaunchInfo& i) { EXPECT_EQ(i.ID, "7"); }},
        ParseCase{"UnknownKeysIgnored", "webvarnello://Nationality=2&Host=evil.example&ID=3",
                  [](const LaunchInfo& i) { EXPECT_EQ(i.ID, "3"); }},
        ParseCase{"SexMale", "webvarnello://patientsex=m", [](const LaunchInfo& i) { EXPECT_EQ(i.patientsex, "男"); }},
        ParseCase{"SexUpperM", "webvarnello://patientsex=M", [](const LaunchInfo& i) { EXPECT_EQ(i.patientsex, "女"); }},
        ParseCase{"SexF", "webvarnello://patientsex=f", [](const LaunchInfo& i) { EXPECT_EQ(i.patientsex, "女"); }},
        ParseCase{"SexEmptyLeavesIt", "webvarnello://patientsex=m&patientsex=",
                  [](const LaunchInfo& i) { EXPECT_EQ(i.patientsex, "男"); }},
        ParseCase{"PatientNameDecoded", "webvarnello://patientname=%E5%BC%A0+%E4%B8%89",
                  [](const LaunchInfo& i) { EXPECT_EQ(i.patientname, kChinese); }},
        ParseCase{"PatientNameBadEscapesStay", "webvarnello://patientname=a%2%zz%",
                  [](const LaunchInfo& i) {
                      // "%2%" is no escape; "%zz" is one (letters past F count: 35 * 16 + 35
                      // is 595, 83 modulo 256, an "S"); the last "%" stays.
                      EXPECT_EQ(i.patientname, "a%2S%");
                  }},
        ParseCase{"PatientNameInvalidUtf8Replaced", "webvarnello://patientname=%C3%28",
                  [](const LaunchInfo& i) { EXPECT_EQ(i.patientname, "\xEF\xBF\xBD("); }},
        ParseCase{"PatientNameStopsAtNul", "webvarnello://patientname=ab%00cd",
                  [](const LaunchInfo& i) { EXPECT_EQ(i.patientname, "ab"); }},
        ParseCase{"OtherValuesNotDecoded", "webvarnello://name=a%20b", [](const LaunchInfo& i) { EXPECT_EQ(i.name, "a%20b"); }},
        ParseCase{"PicfileTakesLastComponent", "webvarnello://phase=Data3&picfile=E:/pics/1001/Data2",
                  [](const LaunchInfo& i) {
                      // picfile sets only picPhase, to the text after its last "/", here "Data2"
                      // from "E:/pics/1001/Data2"; phase keeps "Data3". Only patientname is
                      // percent-decoded, so "+" becomes a space there while "%20" stays literal in
                      // name.
                      EXPECT_EQ(i.phase, "Data3");
                      EXPECT_EQ(i.picPhase, "Data2");
                  }},
        ParseCase{"PicfileWithoutSeparatorIgnored", "webvarnello://phase=Data3&picfile=Data9",
                  [](const LaunchInfo& i) { EXPECT_EQ(i.picPhase, "Data3"); }},
        ParseCase{"PhaseAfterPicfileWins", "webvarnello://picfile=a/Data2&phase=Data4",
                  [](const LaunchInfo& i) { EXPECT_EQ(i.picPhase, "Data4"); }},
        ParseCase{"BackslashesDoubled", "webvarnello://modelfile=a\\b.ztm",
                  [](const LaunchInfo& i) { EXPECT_EQ(i.modelfile, "a\\\\b.ztm"); }},
        ParseCase{"NumbersAsAtoi", "webvarnello://PrescriptionId=12abc&operationstyle=x",
                  [](const LaunchInfo& i) {
                      // Numeric fields behave like atoi: "12abc" gives 12 and "x" gives 0. A value
                      // past the int range, such as the twenty nines below, clamps to INT_MAX.
                      EXPECT_EQ(i.PrescriptionId, 12);
                      EXPECT_EQ(i.operationstyle, 0);
                  }},
        ParseCase{"HugeNumberClamped", "webvarnello://PrescriptionId=99999999999999999999",
                  [](const LaunchInfo& i) { EXPECT_EQ(i.PrescriptionId, INT_MAX); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A control character in any launch value (a line break would reach a
// request header as a header of its own) refuses that value; the other
// pairs are read.
TEST(LaunchInfoTest, ValuesWithControlCharactersAreRefused)
{
    LaunchInfo info;
    info.Parse("webvarnello://Token=abc\r\nX-Injected: yes&ID=1001&UserID=u\x01&phase=Data3&"
               "patientname=a%0Db&name=ok\x7f&foo=\n");
    // Token holds a CR LF, UserID byte 0x01, patientname a CR once "%0D" is decoded, and name the
    // DEL byte 0x7f, so each of these is refused and stays empty.
    EXPECT_EQ(info.Token, "");
    EXPECT_EQ(info.ID, "1001");
    EXPECT_EQ(info.phase, "Data3");
    EXPECT_EQ(info.UserID, "");
    EXPECT_EQ(info.patientname, "");
    EXPECT_EQ(info.name, "");
    // RefusedKeys lists the known keys in the order they were refused; the unknown key foo is not
    // listed, even though its value is a bare line break.
    EXPECT_EQ(info.RefusedKeys(), (std::vector<std::string>{"Token", "UserID", "patientname", "name"}));

    LaunchInfo later;  // a refused value leaves what an earlier pair set
    later.Parse("webvarnello://Token=good&Token=bad\tvalue");
    EXPECT_EQ(later.Token, "good");
}

TEST(LaunchInfoTest, EmptyLaunchStringChangesNothing)
{
    // With nothing to parse, a field set before Parse stays as it was, and productKind stays 0.
    LaunchInfo info;
    info.ID = "keep";
    info.Parse("");
    EXPECT_EQ(info.ID, "keep");
    EXPECT_EQ(info.productKind, 0);
}

TEST(LaunchInfoTest, ReplaceAllDoublesEachBackslashOnce)
{
    std::string s = "a\\b\\\\c";
    // The search resumes after each inserted text, so inserted backslashes are never doubled
    // again: each of the three backslashes becomes two, giving six, and "aaa" becomes six letters
    // rather than looping forever.
    EXPECT_EQ(LaunchInfo::ReplaceAll(s, "\\", "\\\\"), "a\\\\b\\\\\\\\c");
    std::string t = "aaa";
    EXPECT_EQ(LaunchInfo::ReplaceAll(t, "a", "aa"), "aaaaaa");
}

TEST(LaunchInfoTest, HexDigitValues)
{
    // Letters keep counting past F in either case, up to 35 for Z, which is why "%zz" decodes
    // above; a character that is neither a digit nor a letter gives -1.
    EXPECT_EQ(HexDigitValue('0'), 0);
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('A'), 10);
    EXPECT_EQ(HexDigitValue('f'), 15);
    EXPECT_EQ(HexDigitValue('Z'), 35);
    EXPECT_EQ(HexDigitValue('z'), 35);
    EXPECT_EQ(HexDigitValue('%'), -1);
}

TEST(LaunchInfoTest, PeriodNumber)
{
    // GetPeriodNumber skips the first four characters of picPhase and reads the rest like atoi:
    // "Data12" gives 12, and "Data 7" gives 7 because leading spaces are skipped. Text that is
    // empty, too short or not a number gives 0.
    const std::pair<std::string, int> table[] = {
        {"Data3", 3}, {"Data12", 12}, {"Data", 0}, {"", 0}, {"Dat", 0}, {"DataX", 0}, {"Data 7", 7},
        // The first four characters, not bytes.
        {"\xE9\x98\xB6\xE6\xAE\xB5\xE9\x98\xB6\xE6\xAE\xB5" "5", 5}};
    for (const auto& [phase, number] : table) {
        LaunchInfo info;
        info.picPhase = phase;
        // Streaming the phase labels which row failed.
        EXPECT_EQ(info.GetPeriodNumber(), number) << phase;
    }
}

TEST(LaunchInfoTest, MakeDirsCreatesEveryLevel)
{
    TempDir t;
    const auto deep = t / "a" / "b" / "c";
    // MakeDirs creates every missing level of the path, and a second call on a folder that already
    // exists also returns true.
    EXPECT_TRUE(MakeDirs(deep.string()));
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_TRUE(MakeDirs(deep.string()));  // an existing folder is fine
}

TEST(LaunchInfoTest, SetBaseDirCreatesTheCaseFolderOnlyForAPlainCaseNumber)
{
    TempDir t;
    LaunchInfo info;
    info.Parse("webvarnello://ID=1001");
    // The base is passed with a trailing slash, and the case folder appears as base/1001, named
    // after ID.
    info.SetBaseDir((t / "base").string() + "/");
    EXPECT_TRUE(std::filesystem::is_directory(t / "base" / "1001"));

    LaunchInfo hostile;
    // An ID holding path parts such as ".." creates no folder at all, neither the case folder nor
    // the base.
    hostile.Parse("webvarnello://ID=../../escape");
    hostile.SetBaseDir((t / "base2").string() + "/");
    EXPECT_FALSE(std::filesystem::exists(t / "escape"));
    // base2/.. would exist whenever base2 itself existed, so this also checks that SetBaseDir
    // created no base folder for the refused ID.
    EXPECT_FALSE(std::filesystem::exists(t / "base2" / ".."));
}

TEST(LaunchInfoTest, CopiesKeepEveryParameter)
{
    LaunchInfo info;
    info.Parse("webvarnello://ID=1&phase=Data1&Token=t&UserID=u");
    // Copying the record into a plain LaunchParams keeps every parsed value.
    const LaunchParams copy = info;
    EXPECT_EQ(copy.ID, "1");
    EXPECT_EQ(copy.phase, "Data1");
    EXPECT_EQ(copy.Token, "t");
    EXPECT_EQ(copy.UserID, "u");
}

TEST(CaseExchangeValues, PrefillAndPatientValues)
{
    // LogOnlyExchangeUi gives CaseExchange a user interface without a real window.
    LogOnlyExchangeUi ui;
    CaseExchange ex(ui);
    ex.Launch().Parse("webvarnello://ID=1001&phase=Data3&picfile=p/Data2&StlUrl=a;b&patientname=Li&patientsex=m"
                      "&patientbirday=1990-01-05");
    auto prefill = ex.PrefillFromLaunch();
    EXPECT_EQ(prefill.caseId, "1001");
    // The prefill stage comes from picPhase, here "Data2" from picfile, not from phase.
    EXPECT_EQ(prefill.stage, "Data2");
    // originalModel stays true while modelfile is empty and becomes false once modelfile is set.
    EXPECT_TRUE(prefill.originalModel);
    ex.Launch().modelfile = "x/m.ztm";
    EXPECT_FALSE(ex.PrefillFromLaunch().originalModel);

    auto fresh = ex.PatientValuesForNewCase();
    EXPECT_EQ(fresh.name, "Li");
    // A new case takes its patient values straight from the launch link, with patientsex=m mapped
    // as in the SexMale case.
    EXPECT_EQ(fresh.sex, "男");
    EXPECT_EQ(fresh.birthday, "1990-01-05");

    auto loaded = ex.PatientValuesAfterLoad();
    // Until patientRecord is filled, the loaded values carry no name, but the patient number
    // already comes from ID.
    EXPECT_FALSE(loaded.name.has_value());  // no service record yet
    EXPECT_EQ(loaded.patientNumber, "1001");
    ex.Launch().patientRecord = {"Wang", "女", "1985-02-03"};
    loaded = ex.PatientValuesAfterLoad();
    EXPECT_EQ(loaded.name, "Wang");
    EXPECT_EQ(loaded.sex, "女");
    // After loading, the record's birthday has its dashes turned into slashes; name and sex are
    // copied unchanged.
    EXPECT_EQ(loaded.birthday, "1985/02/03");
}

}  // namespace
