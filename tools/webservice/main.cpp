// varnello-webservice: the demo web service. Serves the case folders under
// --root on 127.0.0.1 and prints "PORT <n>" once it listens, so a script can
// read the port (a free one unless --port is given). The bearer token is read
// from the environment variable VARNELLO_DEMO_TOKEN; without it a random one
// is made and printed as "TOKEN <t>". --write-config FILE writes the server
// configuration that points the program at this service. Runs until
// interrupted (SIGINT or SIGTERM).
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "DemoWebService.h"
#include "ZtFileUtil.h"

namespace {

void Usage()
{
    std::cerr << "usage: varnello-webservice --root FOLDER [--port N] [--server-folder PREFIX]\n"
                 "                           [--latest-version V] [--result-url URL] [--write-config FILE]\n";
}

std::string RandomToken()
{
    std::random_device rd;
    static const char* hex = "0123456789abcdef";
    std::string t;
    for (int i = 0; i < 32; ++i) t += hex[rd() % 16];
    return t;
}

}  // namespace

int main(int argc, char** argv)
{
    DemoServiceOptions options;
    int port = 0;
    std::string configFile;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--root" && hasValue) options.root = argv[++i];
        else if (a == "--port" && hasValue) port = std::atoi(argv[++i]);
        else if (a == "--server-folder" && hasValue) options.serverFolder = argv[++i];
        else if (a == "--latest-version" && hasValue) options.latestVersion = argv[++i];
        else if (a == "--result-url" && hasValue) options.resultUrl = argv[++i];
        else if (a == "--write-config" && hasValue) configFile = argv[++i];
        else {
            Usage();
            return 2;
        }
    }
    std::error_code ec;
    if (options.root.empty() || !std::filesystem::is_directory(options.root, ec) || port < 0 || port > 65535) {
        Usage();
        return 2;
    }
    const char* token = std::getenv("VARNELLO_DEMO_TOKEN");
    const bool madeToken = !token || !*token;
    options.token = madeToken ? RandomToken() : std::string(token);

    // The signals are waited for below, so block them before any thread starts.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    DemoWebService service(options);
    const int bound = service.Start(port);
    if (bound <= 0) {
        std::cerr << "varnello-webservice: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    if (!configFile.empty()) {
        std::string error;
        if (!ztfile::WriteFileAtomically(configFile, service.ServerConfigXml(), &error)) {
            std::cerr << "varnello-webservice: " << error << "\n";
            return 1;
        }
    }
    std::cout << "PORT " << bound << "\n";
    if (madeToken) std::cout << "TOKEN " << options.token << "\n";
    std::cout << std::flush;

    int sig = 0;
    sigwait(&signals, &sig);
    service.Stop();
    return 0;
}
