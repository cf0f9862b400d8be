#pragma once
// Reading and writing the files of a case: STL scans, the case model file
// (.ztm, format in docs/case-file.md), its side file (.zth) and VX tooth files.
//
// Readers work on the model they were given; a worker reads into a model of
// its own that the user-interface thread swaps in. A failed read leaves the
// model as it was before the call (the read goes into a scratch model first)
// and tells why in GetError.
//
// Progress goes to a ZtProgressMgr counter (0: none); a cancel request on it
// stops a read with failure.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ZtBinaryIO.h"
#include "ZtXForm.h"

class ZtModel;
class ZtMeshEntity;
namespace ztfile {
class WholeFile;
}
class ZtCutLine;
class ZtToothRef;
class ZtJaw;

// Where an autosave came from: recovery offers it only for the same case and phase.
struct ZtAutoSaveOrigin
{
    std::string caseFolder;
    std::string phase;
    bool operator==(const ZtAutoSaveOrigin& o) const { return caseFolder == o.caseFolder && phase == o.phase; }
};

class ZtMesh;
class ZtMeshBytesCache;
class ZtPoint;

namespace ztcasefile {

// What a save looks for in the case it writes: every record the reader
// would refuse (a vertex that is no number, a face-to-tooth index of the
// wrong length, a cut line past its jaw, a coordinate beyond its jaw's
// reach, ...), found in the model rather than by reading the bytes back, so
// that a save never replaces a readable case with one that cannot be opened.
// The small records are checked while the body is written; the arrays of
// the meshes are listed then and checked by CheckArrays, on the thread that
// writes the file (they are read where the body refers to them).
class SaveCheck
{
public:
    // The first refusal found; empty while none.
    const std::string& Refusal() const { return m_refusal; }
    // Checks the listed arrays; false (and the refusal set) when one is refused.
    bool CheckArrays();
    // The same piece by piece of the body as it is written: the arrays that
    // stand in `piece` (an empty piece: every array not checked yet), so
    // that each is read while the writer is about to read it too.
    bool CheckArraysIn(std::string_view piece);
    // The refusal as a save reports it.
    std::string SaveError() const;

    // For the writer: a refusal (the first one counts), and one mesh's arrays.
    void Refuse(std::string why);
    struct Arrays
    {
        const ZtPoint* positions = nullptr;
        std::size_t vertices = 0;
        const int* faces = nullptr;  // three vertex ids a face
        std::size_t faceCount = 0;
        std::uint64_t faceStamp = 0;  // the mesh's face-list stamp: faces found sound once are not checked again
        std::string damaged;       // the refusal of a vertex that is no place, a face that is no face
        std::string name;          // "tooth 11 (entity 7)"; empty: no bounds to check
        const char* what = "";     // "a vertex of its mesh"
        double bounds[6] = {};     // the box its vertices must lie in (min, max)
    };
    void Add(Arrays arrays) { m_arrays.push_back(std::move(arrays)); }

private:
    bool Check(const Arrays& a);
    std::string m_refusal;
    std::vector<Arrays> m_arrays;
    // Where each array's positions start, in order, for CheckArraysIn (made at its first call).
    std::vector<std::pair<const char*, std::size_t>> m_starts;
    std::vector<char> m_checked;
};

}  // namespace ztcasefile

class ZtReadWriteFile
{
public:
    ZtReadWriteFile(ZtModel* model, unsigned progressId = 0) : m_model(model), m_progress(progressId) {}

    // One scan as a new jaw (the model's last jaw).
    bool ReadSTL(const std::filesystem::path& file);
    // A skull from an STL file: the model's skull from now on (one it had is
    // replaced). The model is unchanged when the file cannot be read.
    bool ReadStlSkullMesh(const std::filesystem::path& file);
    // The case model file: replaces the model's content.
    bool ReadZTM(const std::filesystem::path& file);
    // The side file: tooth references of cases written without them.
    bool ReadZTH(const std::filesystem::path& file);
    // A tooth file: adds its teeth to the model.
    bool ReadVX(const std::filesystem::path& file);
    // Writes the case model file in the version of `tag` (latest when -1),
    // through a temporary file; the old file stays when writing fails.
    bool WriteZTM(const std::filesystem::path& file, int tag = -1);

    // The case model file as bytes (first line, body, trailer) and back: a
    // background save serialises on the user-interface thread and writes the
    // bytes on its own thread.
    bool SerializeZTM(std::string& bytes, int tag = -1);
    bool ParseZTM(std::string_view bytes);
    // Only the body (no first line, no trailer): the fast part a background
    // save takes on the user-interface thread; WriteBody then writes it from
    // any thread.
    bool SerializeBody(std::string& body, int& tag);
    // The same into a writer; with a cache, the positions and faces of every
    // mesh are written by reference to the cache's bytes of them (made when
    // missing), not copied: the body is then in pieces (Writer::Pieces).
    bool SerializeBody(ztbin::Writer& w, int& tag, ZtMeshBytesCache* cache);
    // The same for a save: every record is checked as it is written (what
    // the reader would refuse goes to `check`, the meshes' arrays listed for
    // it), and without a cache the arrays are written by reference to the
    // meshes' own (Writer::PutView): the body is valid while the model stays
    // unchanged.
    bool SerializeBodyForSave(ztbin::Writer& w, int& tag, ZtMeshBytesCache* cache, ztcasefile::SaveCheck& check);
    // Writes a body so made as a case model file, once `check` found nothing
    // the reader would refuse (else false with the refusal, the file kept).
    // `progressId` (0: none) follows the bytes written; `pieceCrcs`, when
    // given, receives the CRC-32 of each of the body's pieces (Writer::Pieces).
    static bool WriteCheckedBody(const std::filesystem::path& file, const ztbin::Writer& body, int tag,
                                 ztcasefile::SaveCheck& check, std::string* error, unsigned progressId = 0,
                                 std::vector<std::uint32_t>* pieceCrcs = nullptr);
    // How many bytes the body of a model takes, at most about (a buffer of
    // that size holds it without growing); with the meshes' arrays shared
    // (a cache), how many the writer's own bytes take.
    static std::size_t EstimateBodySize(const ZtModel& model, bool arraysShared = false);
    // Writes the body as a case model file. The body is read back first, with
    // every check of the reader: a body it would refuse is not written (false,
    // the reason in `error`, the old file kept), so a save never replaces a
    // readable case with one that cannot be opened.
    static bool WriteBody(const std::filesystem::path& file, std::string body, int tag, std::string* error);
    // Whether the reader takes the body (false with its reason).
    static bool CheckBody(std::string_view body, int tag, std::string* why = nullptr);

    // The view transform written into and read from the case model file.
    const ZtXForm& GetViewForm() const { return m_viewForm; }
    void SetViewForm(const ZtXForm& x) { m_viewForm = x; }
    // The origin recorded in an autosave (written when set).
    void SetAutoSaveOrigin(const ZtAutoSaveOrigin& o) { m_origin = o; m_hasOrigin = true; }
    bool GetAutoSaveOrigin(ZtAutoSaveOrigin& o) const { o = m_origin; return m_hasOrigin; }

    // The tag and version name of the last file read.
    int GetReadTag() const { return m_readTag; }
    const std::string& GetError() const { return m_error; }

    // The autosave origin of a case model file without loading it.
    static bool ReadAutoSaveOrigin(const std::filesystem::path& file, ZtAutoSaveOrigin& origin);
    // The case number of a case model file's patient record without loading it.
    static bool ReadPatientNumber(const std::filesystem::path& file, std::string& number);

private:
    bool Fail(const std::string& why);
    bool ParseBody(std::string_view body, int tag, ZtModel& into);

    ZtModel* m_model;
    unsigned m_progress;
    // The file being read by ReadZTM, asked before the model is replaced
    // whether it stayed whole.
    const ztfile::WholeFile* m_source = nullptr;
    // The check sum ParseBody makes of the body as it reads it (none: not summed).
    ztbin::CrcTrail* m_trail = nullptr;
    ZtXForm m_viewForm;
    ZtAutoSaveOrigin m_origin;
    bool m_hasOrigin = false;
    int m_readTag = 0;
    std::string m_error;
};

// The bytes of a mesh's positions and of its faces as the case model file
// holds them, kept per mesh with the stamps they were made at (a geometry
// stamp is unique in the process: an equal stamp is the same geometry), so
// that the autosave's snapshot of a case shares the arrays of every mesh
// unchanged since the last snapshot instead of copying them on the
// user-interface thread. What changed is copied alone: after vertices moved,
// the positions (the faces stay shared, by the face-list stamp). The bytes
// are made again in the memory of the mesh's bytes before when no snapshot
// holds those any more, so that a copy after an edit meets memory already in
// place. Safe from any thread.
class ZtMeshBytesCache
{
public:
    struct Arrays
    {
        std::shared_ptr<const std::string> positions, faces;
    };
    // The bytes of the mesh's arrays, made when the cache has none for its stamps.
    Arrays Get(const ZtMesh& mesh);
    // Makes the bytes of the mesh's arrays ahead of their first use (on the
    // thread that loaded a case): kept until a snapshot after the next one
    // has not used them.
    void Prepare(const ZtMesh& mesh);
    // Forgets the meshes no snapshot has used since the last call (those
    // prepared since then stay once more).
    void ForgetUnused();
    // The CRC-32 of bytes Get handed out (made once per array and geometry,
    // ahead by Prepare); false for bytes the cache does not hold.
    bool Crc(const std::string* bytes, std::uint32_t& crc);
    // Records the CRC-32 of bytes Get handed out, made by whoever read them
    // whole (a save writing them); bytes the cache no longer holds are passed over.
    void KnowCrc(const std::string* bytes, std::uint32_t crc);
    // The meshes kept.
    std::size_t Size() const;

private:
    struct Piece
    {
        std::uint64_t stamp = 0;
        std::shared_ptr<std::string> bytes;
        std::uint32_t crc = 0;
        bool crcKnown = false;
    };
    struct Slot
    {
        Piece positions, faces;
        bool used = false;
        bool prepared = false;
    };
    Arrays Take(const ZtMesh& mesh, bool prepare);
    mutable std::mutex m_mutex;
    std::unordered_map<const ZtMesh*, Slot> m_slots;
};

// The self-delimiting blocks of cut lines and tooth references, shared by the
// case model file and the cut-line autosave. Jaws are written by entity id and
// found again in the model on reading. A block written with one tag reads with
// that tag; unknown trailing data inside a block is skipped.
namespace ztcasefile {

constexpr std::uint32_t kCutLineBlock = ztbin::Tag("CUTL");
constexpr std::uint32_t kToothRefBlock = ztbin::Tag("TREF");

void WriteCutLine(ztbin::Writer& w, const ZtCutLine& line, int tag);
// Reads one cut-line block; false when the block is damaged or the reader does
// not stand on one. A line whose points lie beyond its jaw (its box grown by
// its size) is damaged too; `why`, when given, then says which point.
bool ReadCutLine(ztbin::Reader& r, ZtCutLine& line, int tag, const ZtModel& model, std::string* why = nullptr);
void WriteToothRef(ztbin::Writer& w, const ZtToothRef& ref, int tag);
// A reference whose directions or factors are not numbers is damaged.
bool ReadToothRef(ztbin::Reader& r, ZtToothRef& ref, int tag, const ZtModel& model, std::string* why = nullptr);
// The same on the payload of a block whose header was read already.
bool ReadCutLineBody(ztbin::Reader& body, ZtCutLine& line, const ZtModel& model, std::string* why = nullptr);
bool ReadToothRefBody(ztbin::Reader& body, ZtToothRef& ref, const ZtModel& model, std::string* why = nullptr);

// An attachment file (.exatt): the attachment block of the case model file
// (tag "MESH") on its own, nothing before or after it. Writing goes through a
// temporary file and a rename; the mesh's geometry is written, whatever kind
// of mesh it is.
bool WriteAttachmentFile(const std::filesystem::path& file, const ZtMeshEntity& mesh, std::string* error = nullptr);
// Reads one as a new attachment mesh (visible, without id, not deleted);
// null, with the reason, when the file is not exactly one whole, sound block.
std::unique_ptr<ZtMeshEntity> ReadAttachmentFile(const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace ztcasefile
