#pragma once
// The patient record as its two dialogs handle it, without a window: the
// birthday text and the date it names, the sex list, the layout of the
// bite-photograph buttons of the patient-information dialog, and the
// patient-record XML file of the export dialog (format in
// docs/case-file.md).
#include <filesystem>
#include <optional>
#include <string>

struct PatientDate
{
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const PatientDate&) const = default;
};

// The date a birthday text names: year, month and day separated by '/' (as
// the patient record keeps it) or by '-' (as the web service gives it);
// nothing for an empty text or one that names no real date.
std::optional<PatientDate> ParseBirthday(const std::string& text);
// "yyyy/mm/dd", zero-padded.
std::string FormatBirthday(const PatientDate& date);

// The items of the sex list and the item a record's sex selects (-1: none).
extern const char* const kSexMale;    // "男"
extern const char* const kSexFemale;  // "女"
int SexIndex(const std::string& sex);
// The sex a selected item stands for; nothing when no item is selected.
std::optional<std::string> SexOfIndex(int index);

// The case number a new record is given: the text typed, without blanks
// around it; nothing when it is empty or could name another folder (the case
// number names the case's files). `why` gets the message to show: the case
// selection's kMsgEnterCaseNumber (CaseSelection.h) for an empty one.
extern const char* const kMsgBadCaseNumber;    // "病例号不能用作文件名（...）"
std::optional<std::string> NewCaseNumber(const std::string& text, std::string* why = nullptr);

// x of the left, front and right bite-photograph buttons of width w in a
// client area W wide: equal gaps of (W - 3w) / 4.
struct PhotoButtonRow
{
    int left = 0, front = 0, right = 0;
};
PhotoButtonRow LayoutPhotoButtons(int clientWidth, int buttonWidth);

// The fields of the patient-record XML file.
struct PatientRecordFields
{
    std::string patientNumber;
    std::string name;
    std::string sex;
    std::string birthday;
    int period = 0;
    bool operator==(const PatientRecordFields&) const = default;
};

// Writes the file (through a temporary file and a rename); false, with the
// reason, when it cannot be written (an old file then stays).
bool WritePatientXml(const std::filesystem::path& file, const PatientRecordFields& fields,
                     std::string* error = nullptr);
// Reads one back; nothing when the file is missing or not such a file.
std::optional<PatientRecordFields> ReadPatientXml(const std::filesystem::path& file);
