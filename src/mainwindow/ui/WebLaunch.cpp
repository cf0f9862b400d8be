// The launch link and the case exchange with the web service.
#include "WebLaunch.h"

#include <cstdio>

#include "ZtMessageBox.h"
#include "ZtWaitCursor.h"

WebLaunch::WebLaunch() : m_exchange(std::make_unique<CaseExchange>(m_boxes)) {}

void WebLaunch::InitLaunch()
{
    const ZtWaitCursor wait;
    m_exchange->InitLaunch(m_appLaunchString);
}

void WebLaunch::GetExeVersion(std::string& out)
{
    int parts[4] = {0, 0, 0, 0};
    const int n = std::sscanf(VARNELLO_VERSION, "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]);
    if (n <= 0) return;  // no version: out stays as it was
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]);
    out = buffer;
}

void WebLaunch::CheckAutoUpdate(std::string launchString)
{
    // The exchange keeps the launch string and the position of the pair
    // "Nationality=2", asks the web service and, when an update is due, starts
    // the updater and ends the program.
    std::string version;
    GetExeVersion(version);
    m_exchange->CheckAutoUpdate(launchString, version);
    m_launchStringCopy = m_exchange->StoredLaunchString();
    m_serverConfigPos = m_exchange->ServerConfigPos();
}

void WebLaunch::Boxes::ShowError(const std::string& text) { ::ShowError(text); }
void WebLaunch::Boxes::ShowInfo(const std::string& text) { ::ShowInfo(text); }
void WebLaunch::Boxes::ShowMessageBox(const std::string& text, const std::string& caption)
{
    ZtMessageBox(QString::fromStdString(text), QString::fromStdString(caption), MB_OK);
}
