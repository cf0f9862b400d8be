#pragma once
// The cut-line autosave file: the crown-cut page's lines, saved between case
// saves so that the lines of an unfinished crown cut survive a crash
// ("m<number>.teethcut.autosave" in the autosave folder).
//
// Layout (little-endian; docs/case-file.md):
//   int32 count       number of records, 1 to 32 (anything else: the file is ignored)
//   int32 tag         version tag of the case model file the blocks were written with
//   count records     first the lines that have a tooth, then the new lines,
//                     each a length-prefixed "CLAR" block (TeethCutStuff::Write)
// A record that cannot be read is skipped; the next one is read from the end
// of its block.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TeethCutStuff.h"

class AutoSaveMgr;
class ZtModel;

namespace ztseg {

// Records a file may hold.
constexpr int kMaxAutosaveRecords = 32;

std::string SerializeCutLineAutosave(const std::vector<TeethCutStuff*>& toothLines,
                                     const std::vector<TeethCutStuff*>& newLines);

// Reads every record of the bytes into new objects on the model; `lines` gets
// those whose read succeeded and whose reference is of a kind other than
// unset (0) and missing (4). False, with `lines` empty, when the file is
// ignored (count out of range, unknown tag, too short).
bool ParseCutLineAutosave(std::string_view bytes, ZtModel* model, std::vector<std::unique_ptr<TeethCutStuff>>& lines);

// The file through the autosave service (written whole through a temporary
// file); false when it has no file name or the write failed.
bool WriteCutLineAutosaveFile(AutoSaveMgr& service, const std::vector<TeethCutStuff*>& toothLines,
                              const std::vector<TeethCutStuff*>& newLines);
// False, restoring nothing, when there is no file or it is ignored.
bool ReadCutLineAutosaveFile(AutoSaveMgr& service, ZtModel* model, std::vector<std::unique_ptr<TeethCutStuff>>& lines);

}  // namespace ztseg
