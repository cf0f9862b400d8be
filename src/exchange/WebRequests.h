#pragma once
// The program's own requests to the web service: the upload of the case model
// file, the result submission that follows it, and the tooth-gap query. Each
// takes the case's values from a copy of the launch record; where it goes
// comes from the process-wide server configuration.
#include <map>
#include <string>

#include "LaunchInfo.h"
#include "ZtHttpClient.h"

class ExchangeUi;
class XMLParser;

// FDI number of the first tooth of a pair -> planned gap in millimetres.
using PlannedGapMap = std::map<int, float>;

// Which server configuration the requests use: the launch string the update
// check kept, and the position of the pair "Nationality=2" in it (-1 when
// absent or when the update check did not run: the default configuration).
struct ServerChoice
{
    std::string launchString;
    int serverConfigPos = -1;
};

XMLParser* ChooseServerConfig(const ServerChoice& choice);

// Feeds the upload's percentage to a progress counter and prints it.
class httpProgress : public ZtHttpProgress
{
public:
    httpProgress() = default;
    void SetMessage(const std::string& message) { m_message = message; }
    void SetProgressCounter(int id) { m_progressCounterId = id; }

    // A transfer is never aborted from here.
    void AbortCheck(bool& abort) override;
    void PercentDone(int percent, bool& abort) override;
    void ProgressInfo(const std::string& name, const std::string& value) override;

private:
    int m_progressCounterId = -1;
    std::string m_message;
};

// Uploads the case model file "m<ID>.ztm" of the case's stage folder and, when
// the service accepts it, submits the result. 0 on success; every failure is
// non-zero and shown (except a missing local file: -1 without a message).
int UploadCase(const LaunchParams& launch, int progressCounterId, const ServerChoice& choice, ExchangeUi& ui);
// The result submission. 0 on success.
int SubmitResult(const LaunchParams& launch, const ServerChoice& choice, ExchangeUi& ui);
// Fills `out` with the planned gaps; true when the service answered Code 200.
// Shows nothing.
bool QueryToothGaps(const LaunchParams& launch, const ServerChoice& choice, PlannedGapMap& out);
// Reads a tooth-gap answer's body into `out`; true when it is JSON with
// Code 200 (also when its gaps cannot be read: the map then stays as it was).
bool ReadToothGapAnswer(const std::string& body, PlannedGapMap& out);
