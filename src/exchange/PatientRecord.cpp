/*
 * Turns birthday texts into checked dates and back, maps sex texts to positions of the sex list,
 * places three photograph buttons, checks a typed case number, and writes and reads the
 * patient-record XML file. The file is written with TinyXML through ztfile::WriteFileAtomically
 * and read with TinyXML-2. Both sides agree on the root element kRoot and the child elements
 * PatientNum, Name, Sex, Birthday and Period. The functions share no state and may be called in
 * any order.
 */
#include "PatientRecord.h"

#include <cstdio>
#include <cstdlib>

#include <tinyxml.h>
#include <tinyxml2.h>

#include "CaseSelection.h"
#include "ZtFileUtil.h"

const char* const kSexMale = "男";
const char* const kSexFemale = "女";
const char* const kMsgBadCaseNumber = "病例号不能用作文件名（不能含有 / \\ : 或只为 . ..）";

namespace {

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Needs m between 1 and 12: ParseBirthday checks the month range before it reaches this call,
    // so the table is never indexed outside its twelve entries.
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// A whole decimal number of the text, nothing otherwise.
std::optional<int> Number(const std::string& t)
{
    // Nine digits at most keep atoi within int: the largest accepted text, "999999999", still
    // fits.
    if (t.empty() || t.size() > 9) return std::nullopt;
    for (char c : t)
        if (c < '0' || c > '9') return std::nullopt;
    return std::atoi(t.c_str());
}

const char* const kRoot = "PatientRecord";

}  // namespace

std::optional<PatientDate> ParseBirthday(const std::string& text)
{
    // The separator is '/' as soon as the text holds one, otherwise '-'. So "2001-03/04" is split
    // at '/' and fails on its first part, "2001-03".
    const char sep = text.find('/') != std::string::npos ? '/' : '-';
    const auto first = text.find(sep);
    if (first == std::string::npos) return std::nullopt;
    const auto second = text.find(sep, first + 1);
    if (second == std::string::npos) return std::nullopt;
    const auto y = Number(text.substr(0, first));
    const auto m = Number(text.substr(first + 1, second - first - 1));
    // The day part runs to the end of the text, so a third separator or trailing text makes it no
    // number and the text is refused.
    const auto d = Number(text.substr(second + 1));
    // The checks run left to right and stop early, so DaysInMonth sees only a month from 1 to 12.
    // For example, "1900/02/29" fails because 1900 is no leap year, and "2000-2-29" passes.
    if (!y || !m || !d || *y < 1752 || *y > 9999 || *m < 1 || *m > 12 || *d < 1 || *d > DaysInMonth(*y, *m))
        return std::nullopt;
    return PatientDate{*y, *m, *d};
}

std::string FormatBirthday(const PatientDate& date)
{
    // The ranges ParseBirthday accepts give at most ten characters, such as "9999/12/31", plus the
    // terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", date.year, date.month, date.day);
    return text;
}

int SexIndex(const std::string& sex)
{
    if (sex == kSexMale) return 0;
    if (sex == kSexFemale) return 1;
    return -1;
}

std::optional<std::string> SexOfIndex(int index)
{
    if (index == 0) return std::string(kSexMale);
    if (index == 1) return std::string(kSexFemale);
    return std::nullopt;
}

PhotoButtonRow LayoutPhotoButtons(int clientWidth, int buttonWidth)
{
    // Integer division drops the remainder. With W = 400 and w = 100 the gap is 25, giving x = 25,
    // 150 and 275. W = 401 gives the same row.
    const int gap = (clientWidth - 3 * buttonWidth) / 4;
    return {gap, 2 * gap + buttonWidth, 3 * gap + 2 * buttonWidth};
}

bool WritePatientXml(const std::filesystem::path& file, const PatientRecordFields& f, std::string* error)
{
    TiXmlDocument doc;
    // Each node passed to LinkEndChild belongs to the document afterwards and is freed with it, so
    // none of these new calls is deleted here.
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement(kRoot);
    doc.LinkEndChild(root);
    const auto field = [&](const char* name, const std::string& value) {
        auto* e = new TiXmlElement(name);
        e->LinkEndChild(new TiXmlText(value.c_str()));
        root->LinkEndChild(e);
    };
    field("PatientNum", f.patientNumber);
    field("Name", f.name);
    field("Sex", f.sex);
    field("Birthday", f.birthday);
    // The period is stored as decimal text and read back with atoi.
    field("Period", std::to_string(f.period));
    TiXmlPrinter printer;
    printer.SetIndent("  ");
    doc.Accept(&printer);
    return ztfile::WriteFileAtomically(file, printer.Str(), error);
}

std::optional<PatientRecordFields> ReadPatientXml(const std::filesystem::path& file)
{
    const auto bytes = ztfile::ReadWholeFile(file);
    if (!bytes) return std::nullopt;
    // Read with TinyXML-2, which keeps within its buffer whatever the file
    // holds; the older TinyXML (still the writer) read past the end of a file
    // that ends inside a UTF-8 sequence. Runs of white space collapse as the
    // older one did.
    tinyxml2::XMLDocument doc(true, tinyxml2::COLLAPSE_WHITESPACE);
    if (doc.Parse(bytes->data(), bytes->size()) != tinyxml2::XML_SUCCESS) return std::nullopt;
    const tinyxml2::XMLElement* root = doc.RootElement();
    // A well-formed XML file with any other root element is not taken for a patient record.
    if (!root || std::string(root->Name()) != kRoot) return std::nullopt;
    const auto text = [&](const char* name) -> std::string {
        const tinyxml2::XMLElement* e = root->FirstChildElement(name);
        // A missing element and an element without text both read as an empty field, so a partial
        // file still yields a record.
        return e && e->GetText() ? e->GetText() : "";
    };
    PatientRecordFields f;
    f.patientNumber = text("PatientNum");
    f.name = text("Name");
    f.sex = text("Sex");
    f.birthday = text("Birthday");
    // Period text that is no number reads as 0.
    f.period = std::atoi(text("Period").c_str());
    return f;
}

std::optional<std::string> NewCaseNumber(const std::string& text, std::string* why)
{
    // Only space, tab, CR and LF count as blanks, so "  A12\r\n" becomes "A12".
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t from = 0, to = text.size();
    while (from < to && blank(text[from])) ++from;
    while (to > from && blank(text[to - 1])) --to;
    const std::string number = text.substr(from, to - from);
    if (number.empty()) {
        if (why) *why = kMsgEnterCaseNumber;
        return std::nullopt;
    }
    if (!ztfile::IsSafeOutsideName(number)) {
        if (why) *why = kMsgBadCaseNumber;
        return std::nullopt;
    }
    return number;
}
