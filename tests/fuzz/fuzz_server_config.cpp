// The server configuration file, with a launch link choosing among its
// servers: the input is the link, a NUL byte, then the file. Whatever the
// file says, a configured server is one of its own http(s) addresses. The
// same file goes to the reader of the patient-record XML file.
#include <fstream>

#include "FuzzSupport.h"
#include "PatientRecord.h"
#include "XMLParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (fuzz::QuietLogs(), true);
    (void)quiet;
    const std::string_view bytes = fuzz::Bytes(data, size);
    const auto nul = bytes.find('\0');
    const std::string link(nul == std::string_view::npos ? std::string_view() : bytes.substr(0, nul));
    const std::string_view xml = nul == std::string_view::npos ? bytes : bytes.substr(nul + 1);
    const auto file = fuzz::Scratch() / "ServerConfig.xml";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(xml.data(), std::streamsize(xml.size()));
    }
    const XMLParser config(file, link);
    if (config.IsValid()) {
        for (const auto& [host, port] : {std::pair(config.GetTransferService().host, config.GetTransferService().port),
                                         std::pair(config.GetHttpUpload().host, config.GetHttpUpload().port)})
            if (host.empty() || port <= 0 || port > 65535) std::abort();
        const ZtHttpTimeouts& t = config.GetTimeouts();
        if (t.connectSeconds <= 0 || t.stallSeconds <= 0 || t.totalSeconds <= 0) std::abort();
    }
    if (const auto record = ReadPatientXml(file)) {
        if (record->patientNumber.find('\0') != std::string::npos) std::abort();
    }
    (void)XMLParser::ParseServerUrl(std::string(xml.substr(0, 512)));
    return 0;
}
