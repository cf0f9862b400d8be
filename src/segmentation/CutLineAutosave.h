#pragma once
// The cut-line autosave record: the crown-cut page's lines, saved between
// case saves so that the lines of an unfinished crown cut survive a crash
// ("m<number>.teethcut.autosave" in the autosave folder; the page writes and
// reads the file through the autosave service).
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

#include "SegStatus.h"
#include "TeethCutStuff.h"

class ZtModel;

namespace ztseg {

// Records a file may hold.
constexpr int kMaxAutosaveRecords = 32;

// One record: closed flag, face ids, the reference block and the cut-line
// block, inside one length-prefixed record block.
void WriteCutLineRecord(ztbin::Writer& w, const TeethCutStuff& line, int tag);
// Reads one record into an object that holds the case model: Done when both
// blocks were read and the live reference of the same tooth was attached
// (UnknownReference when there is none), BadRecord when the record cannot be
// read or its face ids do not fit the reference's jaw. The reader always ends
// behind the record, read or not.
Status ReadCutLineRecord(ztbin::Reader& r, TeethCutStuff& line, int tag);

// The whole file's bytes, the tooth lines' records first.
std::string SerializeCutLineAutosave(const std::vector<const TeethCutStuff*>& toothLines,
                                     const std::vector<const TeethCutStuff*>& newLines);
// The same into `bytes`, whose room is used again (a snapshot taken after
// every change touches no fresh memory).
void SerializeCutLineAutosave(const std::vector<const TeethCutStuff*>& toothLines,
                              const std::vector<const TeethCutStuff*>& newLines, std::string& bytes);
// The room the bytes of `lines` lines holding `faces` faces in all are
// written into (a room made ready ahead is not made again).
std::size_t CutLineAutosaveRoom(std::size_t faces, std::size_t lines);

// Reads every record of the bytes into new objects on the model; `lines` gets
// those whose read succeeded and whose reference is of a kind other than
// unset (0) and missing (4). BadRecord, with `lines` empty, when the file is
// ignored (count out of range, unknown tag, too short).
Status ParseCutLineAutosave(std::string_view bytes, ZtModel* model,
                            std::vector<std::unique_ptr<TeethCutStuff>>& lines);

}  // namespace ztseg
