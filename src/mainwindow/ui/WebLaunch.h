#pragma once
// The launch link the program was started with and the case exchange with
// the web service it leads to: the launch record read when the main window
// initialises, the update check, and the boxes the exchange shows.
#include <memory>
#include <string>

#include "CaseExchange.h"
#include "ExchangeUi.h"

class WebLaunch
{
public:
    WebLaunch();

    // The application's launch string, parsed when the window initialises.
    void SetLaunchString(const std::string& launch) { m_appLaunchString = launch; }
    const std::string& GetAppLaunchString() const { return m_appLaunchString; }
    // Parses the launch string and fetches the patient record (with a
    // time-out; a failure is shown), under the wait cursor.
    void InitLaunch();
    // Keeps the launch string and where "Nationality=2" stands in it (-1
    // when absent), asks the web service whether this version must be
    // updated and, when it must, starts the updater and ends the program.
    void CheckAutoUpdate(std::string launchString);
    const std::string& GetStoredLaunchString() const { return m_launchStringCopy; }
    int GetServerConfigPos() const { return m_serverConfigPos; }
    CaseExchange& Exchange() { return *m_exchange; }
    // The running program's version as "a.b.c.d".
    static void GetExeVersion(std::string& out);

private:
    // The exchange's boxes go through the control library's boxes, which
    // carry a worker's box to the user-interface thread.
    struct Boxes : ExchangeUi
    {
        void ShowError(const std::string& text) override;
        void ShowInfo(const std::string& text) override;
        void ShowMessageBox(const std::string& text, const std::string& caption) override;
    } m_boxes;
    std::unique_ptr<CaseExchange> m_exchange;
    std::string m_appLaunchString;
    std::string m_launchStringCopy;
    int m_serverConfigPos = -1;
};
