#pragma once
// The crown-cut page's cut-line autosave file, through the autosave service
// (AUTOSAVE_CUTLINES: "m<number>.teethcut.autosave", written whole through a
// temporary file). The record format is the segmentation library's
// (CutLineAutosave.h).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "SegStatus.h"

class AutoSaveMgr;
class TeethCutStuff;
class ZtModel;

// Writes bytes made by ztseg::SerializeCutLineAutosave; false when the
// service has no file name or the write failed.
bool WriteCutLineAutosaveFile(AutoSaveMgr& service, std::string_view bytes);
// Reads the file into new line objects on the model; BadRecord, restoring
// nothing, when there is no file or it is ignored. `bytes`, when given, gets
// the file's bytes.
ztseg::Status ReadCutLineAutosaveFile(AutoSaveMgr& service, ZtModel* model,
                                      std::vector<std::unique_ptr<TeethCutStuff>>& lines,
                                      std::string* bytes = nullptr);
