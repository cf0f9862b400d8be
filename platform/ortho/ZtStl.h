#pragma once
// STL files: binary and ASCII reading, binary writing.
//
// Reading welds corners whose three float coordinates are equal (-0 and +0
// count as equal), so a vertex shared by several triangles becomes one vertex.
// Vertex ids follow the order in which the vertices first appear in the file;
// face ids follow the triangles of the file. A triangle whose corners weld
// into fewer than three vertices has no surface and is skipped: its index in
// the file is listed in ZtStlReadResult::skipped, so per-triangle data of the
// file can be matched to the faces. The normals in the file are ignored and
// computed from the corners; face styles are 0.
//
// Bad input is refused with a status and a message, and the target mesh is
// left as it was: an empty file, a file that is not STL, a binary file whose
// triangle count disagrees with its size (shorter: truncated; longer:
// mismatch), a coordinate that is NaN or infinite or lies beyond the reach of
// any scan (BeyondReach: further than ztcase::kMaxCoordinate from the origin,
// ZtCaseReach.h, the bound the case model reader keeps), an ASCII file that breaks
// off or holds something other than facets, a file without triangles, a file
// of more than kMaxTriangles triangles or kMaxFileBytes bytes (TooLarge: a
// binary file is refused from its header, before anything is mapped or
// allocated). The messages are in the program's language, for the user.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class ZtMesh;

enum class ZtStlStatus
{
    Ok,
    CannotOpen,
    Empty,
    NotStl,
    Truncated,
    CountMismatch,
    BadNumber,
    BeyondReach,
    BadAscii,
    NoTriangles,
    TooLarge,
    Cancelled,
};

struct ZtStlReadResult
{
    ZtStlStatus status = ZtStlStatus::Ok;
    std::string message;          // empty on success
    bool binary = false;
    std::string header;           // the binary header or the ASCII solid name
    int fileTriangles = 0;        // triangles in the file
    std::vector<int> skipped;     // file indices of triangles without surface

    bool Ok() const { return status == ZtStlStatus::Ok; }
};

namespace ztstl {

// The most triangles a file may hold: far more than any jaw or skull scan
// (a fine intraoral scan has one or two million), little enough that reading
// it stays within a workstation's memory.
constexpr int kMaxTriangles = 10'000'000;
// The largest file read: a text file of kMaxTriangles triangles written
// generously (a binary one of as many takes an eighth of it). A larger file
// is refused before it is mapped; downloads of scans stop at it.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t(kMaxTriangles) * 400;

// Reads a file into `mesh` (replacing its geometry, see ZtMesh::CopyGeometry).
// A refusal's message names the file, and the triangle where one is at fault.
// progressId: a ZtProgressMgr counter that receives the percentage read and
// whose cancel request stops the reading (0: none).
ZtStlReadResult Read(const std::filesystem::path& file, ZtMesh& mesh, unsigned progressId = 0);
// The header and size check Read makes before it maps the file: Ok when the
// file may hold a scan (a text file is checked no further than its start);
// the refusal otherwise, as Read would give it. Reads no more than the head.
ZtStlReadResult CheckFile(const std::filesystem::path& file);
// How many first bytes of a file FileBoundFromHead needs to tell a text
// file from a binary one (fewer when the file is shorter).
constexpr std::size_t kHeadBytes = 84 + 4096;
// The most bytes a file beginning with `head` (its first kHeadBytes, or the
// whole file) may have: a binary file exactly what its triangle count asks
// (84 + 50 per triangle; fewer than that when it declares more triangles
// than the reader takes), any other file kMaxFileBytes. For a download that
// has not ended yet, `size` is the length the sender declared (0: not known).
std::uint64_t FileBoundFromHead(std::string_view head, std::uint64_t size = 0);
// The same from bytes in memory.
ZtStlReadResult ReadFromMemory(std::string_view bytes, ZtMesh& mesh, unsigned progressId = 0);

// Writes a binary STL file through a temporary file (the old file stays when
// writing fails). Coordinates and normals are written as floats.
bool WriteBinary(const std::filesystem::path& file, const ZtMesh& mesh, std::string* error = nullptr);
// The bytes of a binary STL file of the mesh.
std::string ToBinary(const ZtMesh& mesh);

}  // namespace ztstl
