// Saves one case again and again, as the program does: the case model file
// through the case writer and the case autosave through the autosave
// service, one after the other, for ever. The kill test ends it at random
// moments.
//
//   save_loop_helper <case to load> <phase folder> <autosave folder>
//
// Prints "ready" once the first save of each kind is on disk.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "AutoSaveMgr.h"
#include "CaseFiles.h"
#include "CaseSnapshot.h"
#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtFileVersionMgr.h"
#include "ZtModel.h"
#include "ZtReadWriteFile.h"

namespace fs = std::filesystem;

namespace {
class LoopClient : public AutoSaveClient
{
public:
    explicit LoopClient(ZtModel& model) : m_model(model) {}
    bool QueryCase(std::string& number) override
    {
        number = m_model.GetPatientInfo().GetPatientNum();
        return !m_model.GetJaws().empty();
    }
    std::unique_ptr<AutoSaveSnapshot> TakeCaseSnapshot() override
    {
        return ::TakeCaseSnapshot(m_model, ZtXForm(), {m_model.GetPatientInfo().GetPatientNum(), "Data3"});
    }
    void NotifyPageAboutToSave(bool) override {}
    std::string GetPatientNumber() override { return m_model.GetPatientInfo().GetPatientNum(); }

private:
    ZtModel& m_model;
};
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: save_loop_helper <case> <phase folder> <autosave folder>\n";
        return 2;
    }
    ZtModel model;
    ZtReadWriteFile reader(&model);
    if (!reader.ReadZTM(argv[1])) {
        std::cerr << "cannot read " << argv[1] << ": " << reader.GetError() << "\n";
        return 3;
    }
    RegisterSettingsTable();
    ZtConfigMgr::GetInstance().SetStringValue(CFG_AUTO_SAVE_DIR, argv[3]);
    LoopClient client(model);
    AutoSaveMgr::GetInstance().SetClient(&client);

    const fs::path file = fs::path(argv[2]) / ("m" + model.GetPatientInfo().GetPatientNum() + ".ztm");
    const std::string version = ZtFileVersionMgr::GetInstance().GetLatestVersionName(ZT_FILE_CASE_MODEL);
    for (bool first = true;; first = false) {
        std::string error;
        if (!CaseFiles::SaveZTMTo(model, ZtXForm(), file, version, &error)) {
            std::cerr << "save failed: " << error << "\n";
            return 4;
        }
        if (!AutoSaveMgr::GetInstance().Save(AUTOSAVE_CASE)) {
            std::cerr << "autosave failed\n";
            return 5;
        }
        if (first) std::cout << "ready" << std::endl;
    }
}
