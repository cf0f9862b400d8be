#pragma once
// The transfer object: one request to the web service's transfer interface
// (patient record, file stamp, file and photograph downloads, update query),
// as docs/web-protocol.md defines it. The caller names the case with
// SetPatientInfo and then calls the operation it wants. A file transfer runs
// on a thread of its own; the caller polls its progress and end. Every
// request carries the access token in an Authorization header only.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <json/value.h>

#include "XMLParser.h"
#include "ZtHttpClient.h"

class FileImpl
{
public:
    // The default server of the configuration file.
    FileImpl();
    // The server that the launch link picks among the configured ones.
    explicit FileImpl(const std::string& launchString);
    explicit FileImpl(const XMLParser& config);
    // A running transfer is cancelled and waited for.
    ~FileImpl();
    FileImpl(const FileImpl&) = delete;
    FileImpl& operator=(const FileImpl&) = delete;

    // The case and the files of the next request. `phase` is the stage folder
    // of the photographs; `folder` the server folder of a single file (a
    // stage folder, or a folder relative to the case); `fileNames` one file
    // name, or for the photographs a ";"-separated list of photograph names
    // without extension plus the archive to receive ("Left;Right;pic.zip");
    // `localFolder` where arriving files are written.
    void SetPatientInfo(int productKind, int prescriptionId, const std::string& caseId, const std::string& phase,
                        const std::string& name, const std::string& fileNames, const std::string& folder,
                        const std::string& localFolder, const std::string& designBillNo, const std::string& billNo,
                        const std::string& token);
    void SetPatientInfo(int productKind, int prescriptionId, const std::string& caseId, const std::string& phase,
                        const std::string& name, const std::string& fileNames, const std::string& folder,
                        const std::string& localFolder, const std::string& designBillNo, const std::string& billNo,
                        const std::string& token, const std::string& demandBillNo);

    // Patient record. DownloadZTMInfo blocks; false when no answer came.
    bool DownloadZTMInfo();
    // The answer came complete (status 200).
    bool DownLoadFinished() const { return m_dataStatus == 200; }
    const std::string& GetDataInfo() const { return m_dataInfo; }

    // The server's stamp of the single file named; "" when it reports none.
    // True when the server answered: with a stamp, or that it has no such
    // file (404, no stamp); false when no usable answer came.
    bool QueryDownloadFileVersion();
    const std::string& GetFileTimestampFromServer() const { return m_serverStamp; }

    // What a single file must pass before it is kept, and the most bytes it
    // may have (ZtHttpClient::SetFileCheck, SetMaxFileBytes); set before
    // DownloadFile. A refused file is not kept: the transfer fails with
    // IsFileRefused true and GetLastError the reason.
    void SetFileCheck(ZtHttpClient::FileCheck check, std::uint64_t maxBytes)
    {
        m_fileCheck = std::move(check);
        m_maxFileBytes = maxBytes;
    }
    // The tighter bound a single file's first bytes set (ZtHttpClient::SetFileBound).
    void SetFileBound(std::size_t headBytes, ZtHttpClient::FileBound bound)
    {
        m_boundHeadBytes = headBytes;
        m_fileBound = std::move(bound);
    }
    // Starts the transfer of the named file (or photographs) in the
    // background; false when it cannot start (no server, unsafe name).
    bool DownloadFile();
    // 0 to 100.
    double GetDownloadUploadProgress() const { return m_progress.load(); }
    bool IsTransferFinished() const { return m_state.load() == kFinished; }
    bool IsDownloadUploadFailed() const { return m_state.load() == kFailed; }
    // After a transfer: the name of the file that arrived ("" when none), and
    // the photographs that the server lacks, each followed by ";".
    std::string GetFileName() const;
    std::string GetPicNamesFailed() const;

    // The "Data" object of an answer whose integer "Code" is 200; nullopt
    // for any other answer (no JSON, too deep, another shape).
    static std::optional<Json::Value> DataOfAnswer(const std::string& body);

    // Asks whether `version` of the program is out of date; `kind` names the
    // kind of query (2: the program itself). Blocks; false when no valid
    // answer came.
    bool QueryAutoUpdate(const std::string& version, int kind);
    bool IsNeedAutoUpdate() const { return m_needUpdate; }

    // Why the last request failed ("" when it did not), and the status code
    // of its answer (0 when no answer came).
    std::string GetLastError() const;
    int GetLastStatus() const { return m_lastStatus.load(); }
    // The last transfer failed on this machine: the arriving file could not
    // be written (no space, no permission).
    bool IsLocalWriteFailed() const { return m_localWriteFailed.load(); }
    // The last transfer's file arrived but failed the file check or its bound.
    bool IsFileRefused() const { return m_fileRefused.load(); }
    // The last transfer's file was refused for its size, not by the check.
    bool IsFileTooLarge() const { return m_fileTooLarge.load(); }
    // The bound a file refused for its size passed.
    std::uint64_t GetFileBound() const { return m_fileBoundPassed.load(); }

    // Keeps every time limit of the transfers at most as long as `cap`'s (the
    // checks made at start-up, which must not hold the program up for long).
    void LimitTimeouts(const ZtHttpTimeouts& cap);
    const ZtHttpTimeouts& Timeouts() const { return m_timeouts; }

private:
    enum State : int { kIdle, kRunning, kFinished, kFailed };
    void Init(const XMLParser& config);
    ZtHttpRequest BaseRequest(const std::string& path) const;
    // The "Data" object of a Code 200 answer to a blocking request.
    std::optional<Json::Value> AnswerData(const ZtHttpRequest& request);
    std::string CasePath(const std::string& tail) const;
    // Runs one download on the transfer thread; on no answer, ends the transfer as failed.
    std::unique_ptr<ZtHttpResponse> Fetch(const std::filesystem::path& target, const ZtHttpRequest& request);
    void RunSingleFile(std::filesystem::path target, ZtHttpRequest request);
    void RunPhotos(std::filesystem::path target, std::string archive, std::string names, ZtHttpRequest request);
    void Finish(State state, int status, const std::string& error);

    bool m_configured = false;
    std::string m_configError;
    ServerEndpoint m_server;
    ZtHttpTimeouts m_timeouts;

    int m_productKind = 0;
    int m_prescriptionId = 0;
    std::string m_caseId, m_phase, m_name, m_fileNames, m_folder, m_localFolder;
    std::string m_designBillNo, m_billNo, m_token, m_demandBillNo;

    int m_dataStatus = 0;
    std::string m_dataInfo;
    std::string m_serverStamp;
    bool m_needUpdate = false;

    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    std::atomic<double> m_progress{0.0};
    std::atomic<int> m_state{kIdle};
    std::atomic<int> m_lastStatus{0};
    std::atomic<bool> m_localWriteFailed{false};
    std::atomic<bool> m_fileRefused{false};
    std::atomic<bool> m_fileTooLarge{false};
    ZtHttpClient::FileCheck m_fileCheck;
    std::uint64_t m_maxFileBytes = 0;
    std::size_t m_boundHeadBytes = 0;
    ZtHttpClient::FileBound m_fileBound;
    std::atomic<std::uint64_t> m_fileBoundPassed{0};
    mutable std::mutex m_mutex;  // guards the texts below, written by the transfer thread
    std::string m_arrivedName;
    std::string m_picNamesFailed;
    std::string m_lastError;
};
