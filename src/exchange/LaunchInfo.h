#pragma once
// The launch record: the values of the launch link that started the program
// (the case, its stage, the files to fetch, bill numbers, user, prescription,
// access token and patient data), the patient record the web service returns,
// the local base folder of the case folders and the progress counter the
// downloads report to. Every text is UTF-8.
//
// The token stays in memory: it is never logged, printed or shown.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

class ExchangeUi;
class FileImpl;
struct ZtHttpTimeouts;

struct LaunchParams
{
    int32_t productKind = 0;  // 1 webvarnello, 2 webhollin, 3 webdunmere, 4 webravelin
    std::string ID;           // the case number
    std::string modelfile;    // the case model file on the server side
    std::string schemefile;   // the treatment-scheme file (".zts")
    std::string modelFileName;
    std::string baseDir;      // the base folder of the local case folders
    std::string picPhase;     // stage folder of the photographs
    std::string phase;        // stage folder of the case ("Data3")
    std::string name;
    std::string phasenumber;
    std::string processid;
    std::string opertionid;
    int32_t operationstyle = 0;  // 6: quality-check mode, no upload
    int32_t PrescriptionId = 0;
    std::string UserID;
    std::string DemandBillNo;
    std::string DesginBillNo;  // sent as "DesignBillNo"
    std::string BillNo;
    std::string Token;
    std::string StlUrl;  // two jaw scans separated by ";"
    std::string patientsex;
    std::string patientname;
    std::string patientbirday;
};

struct ServerPatientRecord
{
    std::string name;
    std::string sex;
    std::string birthday;
};

// The most bytes a downloaded jaw scan may have: the largest STL file the
// scan reader takes (ztstl::kMaxFileBytes).
extern const std::uint64_t kLargestScanBytes;

class LaunchInfo : public LaunchParams
{
public:
    ServerPatientRecord patientRecord;
    int32_t progressCounterId = 0;
    // A scan download stops here and keeps nothing (tests scale it down).
    std::uint64_t maxScanBytes = kLargestScanBytes;

    // Fills the record from the launch string; never fails. Unknown keys are
    // ignored; a key given twice keeps the later value. A value holding a
    // control character (a line break could end a request header and start
    // another) is refused: its key stays as it was and is listed in
    // RefusedKeys.
    void Parse(std::string launch);
    const std::vector<std::string>& RefusedKeys() const { return m_refusedKeys; }
    // Keeps the base folder and creates its folder of the case.
    void SetBaseDir(const std::string& folder);
    void SetProgressCounter(int id) { progressCounterId = id; }

    const std::string& GetBaseDir() const { return baseDir; }
    const std::string& GetCaseId() const { return ID; }
    const std::string& GetModelFileName() const { return modelFileName; }
    const std::string& GetPhase() const { return phase; }
    const std::string& GetPicPhase() const { return picPhase; }
    // The number after the first four characters of picPhase ("Data3": 3).
    int GetPeriodNumber() const;

    // Replaces every `from` in `text`, going on after each inserted `to`.
    static std::string& ReplaceAll(std::string& text, const std::string& from, const std::string& to);

    // --- downloads (run on the case-load worker, except the patient record) ---

    // Where the downloads show their messages; null: the log only.
    void SetUi(ExchangeUi* ui) { m_ui = ui; }
    // 0 done (also when the answer is no JSON), 1 request failed, 2 transfer
    // not finished, 3 empty answer. `limit`, when given, caps the time limits
    // of the request (the record is fetched at start-up).
    int DownloadPatientInfo(const ZtHttpTimeouts* limit = nullptr);
    bool DownloadPhotos();
    bool DownloadStlFiles();
    bool DownloadModelFile();

    // The stamp after the first "@" of a case model file's first line.
    static std::string ReadModelStamp(const std::filesystem::path& file);
    // True when the server's stamp is a greater number than the local one. A
    // server stamp that is no number never counts as newer; a local stamp
    // that is none counts as older than any.
    static bool IsNewerStamp(const std::string& serverStamp, const std::string& localStamp);

    // The local folders of the case. Each value of the launch link that names
    // a folder is checked first; an unsafe one is refused with a message.
    std::optional<std::filesystem::path> PhotoFolder() const;
    std::optional<std::filesystem::path> CaseStageFolder() const;

private:
    void Error(const std::string& text) const;
    bool CheckName(const char* key, const std::string& value) const;
    // Polls a started transfer every 20 ms, feeding the progress counter;
    // true when it finished, false when it failed.
    bool Poll(FileImpl& transfer) const;

    ExchangeUi* m_ui = nullptr;
    std::vector<std::string> m_refusedKeys;
    // Launch values already refused with a message: each is told once.
    mutable std::set<std::string> m_toldNames;
};

// Reads the patient-record answer into `record`; false (record unchanged)
// when it is no JSON or not of the answer's shape.
bool ReadPatientRecord(const std::string& text, ServerPatientRecord& record);

// Creates every missing folder of the path; always true.
bool MakeDirs(const std::string& path);
// "+" becomes a space, "%" and two letters or digits a byte; anything else
// (also a "%" not followed by two letters or digits) stays as it is.
std::string UrlDecode(const std::string& text);
// The zero-terminated text as valid UTF-8 (the program's code page): bytes
// that are no UTF-8 become U+FFFD.
std::string Utf8ToAnsi(const char* text);
// '0'-'9' 0 to 9, 'A'-'Z' and 'a'-'z' 10 to 35, anything else -1.
int HexDigitValue(char c);
// The byte offset after the first `characters` characters of a UTF-8 text.
std::size_t Utf8Offset(const std::string& text, std::size_t characters);
// The leading decimal number of the text, as atoi reads it, limited to the
// range of int.
int ToInt(const std::string& text);
// True when the text holds a control character (below 0x20, or 0x7F).
bool HasControlCharacter(const std::string& text);
