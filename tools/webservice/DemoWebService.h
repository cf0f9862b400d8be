#pragma once
// A small web service that speaks the protocol of docs/web-protocol.md over a
// folder of cases, on the loopback interface only. The tests run it in
// process; the program varnello-webservice serves a demo case with it.
//
// Case folder layout under the root:
//   <ID>/patient.json       the patient record answer's "Data" object
//   <ID>/toothgap.json      the planned gaps (a JSON array), optional
//   <ID>/<stage>/...        photographs (Left.jpg, ...), jaw scans, case model file
// Uploads land in <root>/<path below the server folder>/<file name>.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

struct DemoServiceOptions
{
    std::filesystem::path root;
    // The bearer token every case request must carry; empty: none is asked for.
    std::string token;
    // Prefix of the server-side paths ("filesavedir", "UploadFilePath").
    std::string serverFolder = "/cases/";
    // The newest program version; the update query reports an update due for
    // any lower version. Empty: never.
    std::string latestVersion;
    // Sent back as the form value "URL" is expected to be, when not empty.
    std::string resultUrl;
    std::string apiBase = "/api/v1";
};

// One request as the service received it.
struct RecordedRequest
{
    struct FilePart
    {
        std::string name, filename, content;
    };
    std::string method;
    std::string path;
    std::string route;  // "patient", "photos", "file", "stamp", "update", "upload", "result", "toothgap"
    std::multimap<std::string, std::string> headers;
    std::vector<std::pair<std::string, std::string>> query;
    // Form fields in the order received: URL-encoded body or multipart fields.
    std::vector<std::pair<std::string, std::string>> form;
    std::vector<FilePart> files;
    std::string body;
    int status = 0;  // what the service answered

    std::string Header(const std::string& name) const;
    std::string Query(const std::string& name) const;
    std::string Form(const std::string& name) const;
    bool HasForm(const std::string& name) const;
};

// A zip archive of the given entries (name, bytes), as bytes; "" on failure.
std::string BuildZipArchive(const std::vector<std::pair<std::string, std::string>>& entries);

class DemoWebService
{
public:
    explicit DemoWebService(DemoServiceOptions options);
    ~DemoWebService();
    DemoWebService(const DemoWebService&) = delete;
    DemoWebService& operator=(const DemoWebService&) = delete;

    // Listens on 127.0.0.1 (port 0: a free one); the port, or -1.
    int Start(int port = 0);
    void Stop();
    int Port() const { return m_port; }

    // The server configuration file that points the program at this service.
    std::string ServerConfigXml(int connectSeconds = 5, int stallSeconds = 30, int totalSeconds = 600) const;

    std::vector<RecordedRequest> Requests() const;
    std::vector<RecordedRequest> Requests(const std::string& route) const;
    void ClearRequests();

    // Test controls: answer a route with a fixed status, body and headers
    // instead of its own answer; or hold its answer back (until Stop).
    void SetOverride(const std::string& route, int status, std::string body,
                     std::vector<std::pair<std::string, std::string>> headers = {},
                     std::string contentType = "application/json");
    void ClearOverrides();
    void SetStall(const std::string& route, std::chrono::milliseconds duration);
    // Answers the route with status 200 and a body that never ends: `head`
    // first, then one space every `interval` (until Stop), as a server that
    // trickles bytes does. With a declared length the answer carries it as
    // its Content-Length (and no more than that is sent); without one it is
    // sent in chunks.
    void SetTrickle(const std::string& route, std::chrono::milliseconds interval, std::string head = {},
                    std::uint64_t declaredLength = 0);

private:
    struct Override
    {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string contentType;
    };
    void Routes();
    bool Authorised(const std::string& header) const;

    DemoServiceOptions m_options;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = -1;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopCv;
    bool m_stopping = false;
    std::vector<RecordedRequest> m_requests;
    std::map<std::string, Override> m_overrides;
    std::map<std::string, std::chrono::milliseconds> m_stalls;
    struct Trickle
    {
        std::chrono::milliseconds interval{0};
        std::string head;
        std::uint64_t declaredLength = 0;
    };
    std::map<std::string, Trickle> m_trickles;
};
