/*
 * Reads and writes the crown-cut page's cut-line record under the autosave service's
 * AUTOSAVE_CUTLINES entry, and leaves parsing to ztseg::ParseCutLineAutosave.
 */
#include "TeethCutAutosaveFile.h"

#include "AutoSaveMgr.h"
#include "CutLineAutosave.h"
#include "ZtFileUtil.h"

bool WriteCutLineAutosaveFile(AutoSaveMgr& service, std::string_view bytes)
{
    return service.WriteFile(AUTOSAVE_CUTLINES, bytes);
}

ztseg::Status ReadCutLineAutosaveFile(AutoSaveMgr& service, ZtModel* model,
                                      std::vector<std::unique_ptr<TeethCutStuff>>& lines, std::string* bytesOut)
{
    // Emptied first, so a missing path or an unreadable file returns with no lines.
    lines.clear();
    const auto path = service.GetFilePath(AUTOSAVE_CUTLINES);
    if (path.empty()) return ztseg::Status::BadRecord;
    const auto bytes = ztfile::ReadWholeFile(path);
    if (!bytes) return ztseg::Status::BadRecord;
    const ztseg::Status read = ztseg::ParseCutLineAutosave(*bytes, model, lines);
    // The bytes are handed back only after a successful parse.
    if (read == ztseg::Status::Done && bytesOut) *bytesOut = *bytes;
    return read;
}
