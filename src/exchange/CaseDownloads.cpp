// The downloads of a web case into its local case folder: the patient record,
// the photographs of the stage, the two jaw scans and the case model file.
#include <algorithm>
#include <chrono>
#include <thread>

#include "ExchangeUi.h"
#include "FileImpl.h"
#include "LaunchInfo.h"
#include "ZtFStream.h"
#include "ZtFileUtil.h"
#include "ZtJson.h"
#include "ZtLogger.h"
#include "ZtMesh.h"
#include "ZtProgressMgr.h"
#include "ZtStl.h"
#include "ZtZip.h"

namespace fs = std::filesystem;

namespace {

const char* const kPhotoNames[] = {"Anterior.jpg", "Cephalometric.jpg", "FrontalRepose.jpg", "FrontalSmile.jpg",
                                   "Left.jpg",     "Lower.jpg",         "Panoramic.jpg",     "Profile.jpg",
                                   "Right.jpg",    "Upper.jpg"};

bool Exists(const fs::path& p)
{
    std::error_code ec;
    return fs::exists(p, ec);
}

// A stamp as a decimal number without leading zeros; nullopt when it is none.
std::optional<std::string> StampNumber(const std::string& stamp)
{
    std::size_t b = stamp.find_first_not_of(" \t\r\n");
    std::size_t e = stamp.find_last_not_of(" \t\r\n");
    if (b == std::string::npos) return std::nullopt;
    std::string digits = stamp.substr(b, e - b + 1);
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    return digits;
}

// The server-side folder of a jaw-scan entry, its parts joined by "/"; nullopt
// when it climbs out ("..") or names a drive or the root.
std::optional<std::string> RemoteFolder(const std::string& folder)
{
    if (!folder.empty() && folder[0] == '\\') return std::nullopt;
    std::string joined, part;
    const auto take = [&]() {
        if (part.empty()) return true;
        if (part == ".." || part == "." || part.find(':') != std::string::npos) return false;
        joined += (joined.empty() ? "" : "/") + part;
        part.clear();
        return true;
    };
    for (char c : folder) {
        if (c == '\\') {
            if (!take()) return std::nullopt;
        } else {
            part += c;
        }
    }
    if (!take()) return std::nullopt;
    return joined;
}

// What the user is told when a started transfer failed: the network (no
// answer), this machine (the file could not be written), a redirect (which
// is never followed), or the server's refusal (it lacks the file).
struct FailureTexts
{
    std::string network;  // no answer
    std::string missing;  // the server refused: it lacks the file
    std::string what;     // "图片", "文件 u.stl", "模型文件"
};

std::string TransferFailureText(const FileImpl& transfer, const FailureTexts& texts)
{
    if (transfer.IsLocalWriteFailed()) return "保存" + texts.what + "失败，请检查磁盘空间和文件夹的写入权限!";
    const int status = transfer.GetLastStatus();
    if (status == 0) return texts.network;
    if (status >= 300 && status < 400)
        return "服务器要求跳转到其他地址（状态 " + std::to_string(status) + "），程序不跟随跳转，下载" + texts.what + "失败!";
    return texts.missing;
}

// Why a scan on disk does not read whole, as the reader says it (a text scan
// to its "endsolid", a binary one to its last triangle); "" when it reads.
// The reason goes without the file's name: `file` may be a temporary file.
std::string WhyScanDoesNotRead(const fs::path& file)
{
    ZtMesh scratch;
    const ZtStlReadResult r = ztstl::Read(file, scratch);
    if (r.Ok()) return {};
    const std::string named = file.string() + "：";
    return r.message.rfind(named, 0) == 0 ? r.message.substr(named.size()) : r.message;
}

}  // namespace

const std::uint64_t kLargestScanBytes = ztstl::kMaxFileBytes;

void LaunchInfo::Error(const std::string& text) const
{
    if (m_ui)
        m_ui->ShowError(text);
    else
        ZT_LOG_ERROR(ztlog::Morvik(), text);
}

bool LaunchInfo::CheckName(const char* key, const std::string& value) const
{
    if (ztfile::IsSafeOutsideName(value)) return true;
    // Every download checks the names it uses: a refused value is told once.
    if (m_toldNames.insert(std::string(key) + '\n' + value).second)
        Error(std::string("启动链接中的 ") + key + " 不是有效的文件或文件夹名称，已拒绝：" + value);
    return false;
}

std::optional<fs::path> LaunchInfo::PhotoFolder() const
{
    if (!CheckName("ID", ID) || !CheckName("phase", picPhase)) return std::nullopt;
    return fs::path(baseDir) / ID / picPhase;
}

std::optional<fs::path> LaunchInfo::CaseStageFolder() const
{
    if (!CheckName("ID", ID) || !CheckName("phase", phase)) return std::nullopt;
    return fs::path(baseDir) / ID / phase;
}

bool LaunchInfo::Poll(FileImpl& transfer) const
{
    ZtProgressMgr& progress = ZtProgressMgr::GetInstance();
    // The transfer itself has time-outs, so it always ends.
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        progress.SetPos(unsigned(progressCounterId), int(transfer.GetDownloadUploadProgress()));
        if (transfer.IsTransferFinished()) return true;
        if (transfer.IsDownloadUploadFailed()) {
            ZT_LOG_WARN(ztlog::Morvik(), "download failed: " << transfer.GetLastError());
            return false;
        }
    }
}

int LaunchInfo::DownloadPatientInfo(const ZtHttpTimeouts* limit)
{
    // Asked also without a case number: the transfer then gets no answer and
    // the user is told, as for any other failed request.
    if (!ID.empty() && !CheckName("ID", ID)) return 1;
    FileImpl transfer;
    if (limit) transfer.LimitTimeouts(*limit);
    transfer.SetPatientInfo(productKind, 0, ID, "", name, "", "", "", DesginBillNo, BillNo, Token);
    if (!transfer.DownloadZTMInfo()) {
        ZT_LOG_WARN(ztlog::Morvik(), "patient record: " << transfer.GetLastError());
        Error("获取患者基本信息失败，请检查网络连接!");
        return 1;
    }
    if (!transfer.DownLoadFinished()) {
        const int status = transfer.GetLastStatus();
        ZT_LOG_WARN(ztlog::Morvik(), "patient record: the service answered with status " << status);
        Error(status == 404 ? "获取患者基本信息失败：服务器上没有该病例的患者信息（状态 404）!"
                            : "获取患者基本信息失败：服务器未能提供患者信息（状态 " + std::to_string(status) + "）!");
        return 2;
    }
    const std::string text = transfer.GetDataInfo();
    if (text.empty()) {
        Error("获取患者基本信息失败：服务器的应答是空的!");
        return 3;
    }
    ReadPatientRecord(text, patientRecord);
    return 0;
}

bool ReadPatientRecord(const std::string& text, ServerPatientRecord& record)
{
    std::string error;
    const auto answer = ztjson::Parse(text, &error);
    if (!answer) ZT_LOG_WARN(ztlog::Morvik(), "the patient record is no JSON: " << error);
    const Json::Value* data = answer ? ztjson::Member(*answer, "Data") : nullptr;
    // An answer of another shape leaves the record as it was.
    if (!data || !data->isObject()) return false;
    const Json::Value* patientName = ztjson::Member(*data, "PatientName");
    const Json::Value* birthday = ztjson::Member(*data, "PatientBirthday");
    record.name = patientName && patientName->isString() ? patientName->asString() : std::string();
    record.birthday = birthday && birthday->isString() ? birthday->asString().substr(0, Utf8Offset(birthday->asString(), 10)) : std::string();
    record.sex = ztjson::AsInt(ztjson::Member(*data, "PatientSex")).value_or(0) == 1 ? "男" : "女";
    return true;
}

bool LaunchInfo::DownloadPhotos()
{
    if (ID.empty()) return false;
    const auto folder = PhotoFolder();
    if (!folder) return false;
    MakeDirs(folder->string());

    std::string list;
    std::vector<std::string> wanted;
    for (const char* photo : kPhotoNames)
        if (!Exists(*folder / photo)) {
            const std::string n(photo);
            list += n.substr(0, n.find('.')) + ";";
            wanted.push_back(n);
        }
    if (list.empty()) return true;
    list += "pic.zip";

    FileImpl transfer;
    transfer.SetPatientInfo(productKind, PrescriptionId, ID, picPhase, name, list, phase, folder->string(),
                            DesginBillNo, BillNo, Token, DemandBillNo);
    if (!transfer.DownloadFile()) {
        Error("下载图片失败，请检查网络连接!");
        return false;
    }
    ZtProgressMgr& progress = ZtProgressMgr::GetInstance();
    progress.SetPosAndMessage(unsigned(progressCounterId), 1, "正在下载图片");
    if (!Poll(transfer)) {
        const char* const lacksThem = "服务器不存在该图片，下载图片失败!";
        const std::string text = TransferFailureText(transfer, {"下载图片失败，请检查网络连接!", lacksThem, "图片"});
        // A service that keeps no photographs of the case is no failure of
        // the open (at every open of the case): the log says so, and the
        // photo viewer names each photograph it lacks.
        if (text == lacksThem)
            ZT_LOG_WARN(ztlog::Morvik(), "the web service has no photographs of case " << ID << " (" << phase
                                                                                      << "): " << list);
        else
            Error(text);
        return false;
    }
    const std::string arrived = transfer.GetFileName();
    std::string missing = transfer.GetPicNamesFailed();
    progress.SetPos(unsigned(progressCounterId), int(transfer.GetDownloadUploadProgress()));

    bool ok = true;
    if (const auto archive = ztfile::JoinOutsideName(*folder, arrived); archive && Exists(*archive)) {
        // Only the photographs asked for are taken from the archive: an entry
        // of another name (a scan, the case model file, a photograph already
        // here) would replace a file of the case.
        const ZipExtractResult r = ExtractZipInto(*archive, *folder, [&](const std::string& name) {
            return std::find(wanted.begin(), wanted.end(), name) != wanted.end();
        });
        std::error_code ec;
        fs::remove(*archive, ec);
        std::string refused;
        for (const std::string& n : r.refused) refused += (refused.empty() ? "" : ", ") + n;
        if (!refused.empty()) Error("图片压缩包中的文件名无效，已跳过：" + refused);
        std::string skipped;
        for (const std::string& n : r.skipped) skipped += (skipped.empty() ? "" : ", ") + n;
        if (!skipped.empty()) Error("图片压缩包中含有不是所需图片的文件，已跳过：" + skipped);
        std::string failed;
        for (const std::string& n : r.failed) failed += (failed.empty() ? "" : ", ") + n;
        if (!r.opened) failed = arrived;
        if (!failed.empty()) {
            Error("解压图片失败：" + failed);
            ok = false;
        }
    }
    if (missing.empty()) return ok;
    missing.pop_back();
    ZT_LOG_WARN(ztlog::Morvik(), "the web service lacks photographs of case " << ID << " (" << phase << "): " << missing);
    return false;
}

bool LaunchInfo::DownloadStlFiles()
{
    if (ID.empty()) return false;
    const std::size_t semi = StlUrl.find(';');
    if (semi == std::string::npos) return false;
    const auto folder = CaseStageFolder();
    if (!folder) return false;

    ZtProgressMgr& progress = ZtProgressMgr::GetInstance();
    for (const std::string& entry : {StlUrl.substr(0, semi), StlUrl.substr(semi + 1)}) {
        const std::size_t bs = entry.rfind('\\');
        const std::string file = bs == std::string::npos ? entry : entry.substr(bs + 1);
        const auto remote = RemoteFolder(bs == std::string::npos ? std::string() : entry.substr(0, bs));
        if (!remote || !ztfile::IsSafeOutsideName(file)) {
            Error("启动链接中的 StlUrl 不是有效的文件路径，已拒绝：" + entry);
            return false;
        }
        MakeDirs(folder->string());
        // A scan kept here is fetched again when it does not read (an answer
        // that was no scan, kept by an earlier version of the program).
        if (const fs::path local = *folder / file; Exists(local)) {
            const std::string why = WhyScanDoesNotRead(local);
            if (why.empty()) continue;
            ZT_LOG_WARN(ztlog::Morvik(), "the scan " << local.string() << " does not read, it is fetched again: " << why);
            std::error_code ec;
            fs::remove(local, ec);
        }

        FileImpl transfer;
        transfer.SetPatientInfo(productKind, 0, ID, phase, name, file, *remote, folder->string(), DesginBillNo,
                                BillNo, Token, DemandBillNo);
        // Only a file the scan reader reads whole is kept, and none larger
        // than it reads: a binary scan no longer than its triangle count
        // asks, refused as soon as it passes that.
        transfer.SetFileCheck(WhyScanDoesNotRead, maxScanBytes);
        transfer.SetFileBound(ztstl::kHeadBytes, [](std::string_view head, std::uint64_t declared) {
            return ztstl::FileBoundFromHead(head, declared);
        });
        if (!transfer.DownloadFile()) {
            Error("下载文件 " + file + " 失败，请检查网络连接!");
            return false;
        }
        progress.SetPosAndMessage(unsigned(progressCounterId), 1, "正在下载 " + file + " ");
        if (!Poll(transfer)) {
            if (transfer.IsFileTooLarge() && transfer.GetFileBound() < maxScanBytes)
                Error("服务器发来的文件 " + file + " 长于其文件头的三角形数所定的 " +
                      std::to_string(transfer.GetFileBound()) + " 字节，未保存，下载失败!");
            else if (transfer.IsFileTooLarge())
                Error("服务器发来的文件 " + file + " 超过了可读取的STL文件的上限 " + std::to_string(maxScanBytes) +
                      " 字节，未保存，下载失败!");
            else if (transfer.IsFileRefused())
                Error("服务器发来的文件 " + file + " 不是可读取的STL模型，未保存，下载失败：" + transfer.GetLastError());
            else
                Error(TransferFailureText(transfer, {"下载文件 " + file + " 失败，请检查网络连接!",
                                                     "服务器不存在该文件，下载文件" + file + "失败!", "文件 " + file + " "}));
            return false;
        }
        progress.SetPos(unsigned(progressCounterId), 100);
    }
    return true;
}

std::string LaunchInfo::ReadModelStamp(const fs::path& file)
{
    ZtFStream in(file, ZtFStream::kIn | ZtFStream::kBinary, ZtFStream::kShareDenyNone);
    std::string line;
    if (!in.IsOpen() || !in.ReadLine(line)) return {};
    const std::size_t at = line.find('@');
    if (at == std::string::npos) return {};
    std::string stamp = line.substr(at + 1);
    while (!stamp.empty() && (stamp.back() == '\r' || stamp.back() == '\n')) stamp.pop_back();
    return stamp;
}

bool LaunchInfo::IsNewerStamp(const std::string& serverStamp, const std::string& localStamp)
{
    const auto server = StampNumber(serverStamp);
    if (!server) return false;
    const auto local = StampNumber(localStamp);
    if (!local) return true;
    if (server->size() != local->size()) return server->size() > local->size();
    return *server > *local;
}

bool LaunchInfo::DownloadModelFile()
{
    if (modelfile.empty()) return false;
    std::size_t cut = modelfile.rfind('\\');
    if (cut == std::string::npos) cut = modelfile.rfind('/');
    if (cut == std::string::npos) {
        Error("解析模型文件错误，下载失败!");
        return false;
    }
    const std::string file = modelfile.substr(cut + 1);
    if (!CheckName("modelfile", file)) return false;
    modelFileName = file;
    const auto folder = CaseStageFolder();
    if (!folder) return false;
    MakeDirs(folder->string());

    FileImpl transfer;
    transfer.SetPatientInfo(productKind, PrescriptionId, ID, picPhase, name, file, phase, folder->string(),
                            DesginBillNo, BillNo, Token, DemandBillNo);
    if (!transfer.QueryDownloadFileVersion()) {
        // Without the server's stamp nobody knows whether the local file is current.
        ZT_LOG_WARN(ztlog::Morvik(), "model file stamp: " << transfer.GetLastError());
        Error("查询服务器上模型文件的版本失败，未下载模型文件，请检查网络连接!");
        return false;
    }
    const std::string serverStamp = transfer.GetFileTimestampFromServer();
    const std::string localStamp = ReadModelStamp(*folder / file);
    if (!IsNewerStamp(serverStamp, localStamp)) return true;

    if (!transfer.DownloadFile()) {
        Error("下载模型文件失败，请检查网络连接!");
        return false;
    }
    ZtProgressMgr& progress = ZtProgressMgr::GetInstance();
    progress.SetPosAndMessage(unsigned(progressCounterId), 1, "正在下载模型文件 ");
    bool ok = Poll(transfer);
    if (!ok)
        Error(TransferFailureText(transfer, {"下载模型文件失败，请检查网络连接!",
                                             "服务器不存在该文件，下载模板文件失败，请重新下载!", "模型文件"}));
    progress.SetPos(unsigned(progressCounterId), int(transfer.GetDownloadUploadProgress()));
    return ok;
}
