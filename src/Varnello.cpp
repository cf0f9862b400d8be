#include "UpdateHelper.h"
#include "Varnello.h"

#include <cstring>
#include <iostream>

#include <unistd.h>

#include "ZtFileUtil.h"
#include "ZtLogger.h"
#include "ZtStdRoot.h"
#include "ZtSystemOption.h"

namespace fs = std::filesystem;

CVarnelloApp::CVarnelloApp() = default;

fs::path CVarnelloApp::GetProgramFolder() const
{
    return m_programFolder.empty() ? ztfile::ExecutableFolder() : m_programFolder;
}

std::vector<std::string> CVarnelloApp::ParseCommandLine(int argc, char** argv)
{
    std::vector<std::string> params;
    for (int i = 1; i < argc; ++i)
    {
        const char* p = argv[i] ? argv[i] : "";
        if (*p == '/' || *p == '-') ++p;
        params.emplace_back(p);
    }
    return params;
}

bool CVarnelloApp::HandleCommandArg(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
    {
        std::cout << "Varnello " << VARNELLO_VERSION << "\n";
        return true;
    }
    return false;
}

fs::path CVarnelloApp::GetRootDataPath() const
{
    return fs::path(ZtSystemOption::GetInstance().GetInstallPath()) / "Root" / "root.vrt";
}

void CVarnelloApp::InitLog()
{
    const fs::path folder = GetProgramFolder();
    std::error_code ec;
    fs::create_directories(folder / "log", ec);
    if (::chdir(folder.c_str()) != 0)
        std::cerr << "Varnello: cannot make " << folder.string() << " the working directory\n";
    ztlog::Configure(folder / "Log4cxxConfig-Varnello.xml");
    const log4cxx::LoggerPtr logger = ztlog::Morvik();
    if (logger->isDebugEnabled()) ZT_LOG_DEBUG(logger, "Varnello start...");
}

bool CVarnelloApp::InitInstance(int argc, char** argv)
{
    m_exitCode = 0;
    if (HandleCommandArg(argc, argv)) return false;
    m_parameters = ParseCommandLine(argc, argv);
    m_launchString = m_parameters.empty() ? std::string() : m_parameters.front();
    // The launch string carries the access token: once it is kept, the
    // argument memory is overwritten, so the process's command line (which
    // every local user can read in /proc) no longer holds it.
    if (argc > 1 && argv[1]) std::memset(argv[1], 0, std::strlen(argv[1]));
    if (m_launchString.empty())
    {
        // Nothing to open: the program is started by a case link of the web
        // service. Say so, as a user who starts it by hand sees no window.
        std::cerr << "Varnello: started without a case link (webvarnello://...), so there is nothing to open.\n"
                     "Open a case from the web service, or run scripts/run for the demo case.\n";
        return false;
    }

    InitLog();
    // What a previous self-update left behind goes first.
    UpdateHelper::DeleteSelfUpdateFiles();
    const fs::path rootData = GetRootDataPath();
    std::unique_ptr<MainWindow> window = m_factory ? m_factory(*this) : nullptr;
    if (!window)
    {
        m_exitCode = 1;
        return false;
    }
    if (m_parameters.size() != 2) window->CheckAutoUpdate(m_launchString);
    // The standard roots the root page merges onto teeth; without them the
    // page says so when it is asked to merge one.
    if (ZtStdRootMgr::GetInstance().Read(rootData))
        ZT_LOG_INFO(ztlog::Morvik(), "standard roots read: " << ZtStdRootMgr::GetInstance().Size() << " from " << rootData.string());
    else
        ZT_LOG_WARN(ztlog::Morvik(), "standard roots not read: " << ZtStdRootMgr::GetInstance().GetError());
    window->DoModal();
    window.reset();
    return false;
}

int CVarnelloApp::Run(int argc, char** argv)
{
    InitInstance(argc, argv);
    return ExitInstance();
}
