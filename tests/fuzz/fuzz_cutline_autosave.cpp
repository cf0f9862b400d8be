// The cut-line autosave file, read against a small case; every line it gives
// is then cut, as the crown-cut page would.
#include "CutLineAutosave.h"
#include "FuzzSupport.h"
#include "TeethCutStuff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ZtModel* model = [] {
        fuzz::QuietLogs();
        auto* m = new ZtModel;
        fuzz::BuildRecordCase(*m);
        return m;
    }();
    std::vector<std::unique_ptr<TeethCutStuff>> lines;
    ztseg::ParseCutLineAutosave(fuzz::Bytes(data, size), model, lines);
    for (const auto& line : lines) {
        if (!line->GetCutLine()->FitsMesh(line->GetJaw())) std::abort();
        TeethCutStuff::ToothCutResult cut = line->BuildToothFromCutLine();
        if (cut.status == ztseg::Status::Done) {
            line->ReleaseFaces();
            line->ClearTooth();
        }
    }
    for (ZtJaw* jaw : model->GetJaws()) jaw->InitFace2ToothIndex();
    return 0;
}
