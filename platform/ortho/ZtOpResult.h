#pragma once
// The convention of the headless mesh operations (platform/ops, one operation
// per header pair there) and of the geometric commands of platform/geom that
// follow it:
//
//   struct ZtFooOptions { ... };                       // what the caller chooses
//   struct ZtFooResult : ZtOpResult { ... };          // what came out, with the status
//   ZtFooResult ZtFoo(ZtMesh& mesh, const ZtFooOptions& options);
//
// - Success: status Ok, and `changes` declares what the operation changed of
//   the mesh (ZtMeshChange flags, none when there was nothing to do). The
//   caller hands it to the one refresh (ZtRefreshMesh, platform/meshedit),
//   which brings every derived structure up to date; an operation refreshes
//   nothing itself beyond the mesh's own arrays.
// - Failure: any other status; the mesh is exactly as it was, `changes` is
//   none and `log` says why, for the log. Nothing is thrown for a bad input.
// - Inside: no user text, no widget, no message box, no singleton and no
//   global state; an operation may run on a worker thread as long as no other
//   thread touches that mesh meanwhile. Its helper steps live in its .cpp.
// - The command classes that the pages call by name (for example
//   ZtMeshSimplifictionCommand) are thin shells over these functions: they
//   keep the mesh and the options, Execute runs the function and answers
//   whether it succeeded, GetResult gives the rest.
#include <functional>
#include <string>
#include <vector>

// What an operation changed of a mesh, as flags.
enum ZtMeshChange : unsigned
{
    ZT_MESH_UNCHANGED = 0,
    ZT_MESH_POSITIONS = 1u << 0,  // vertices moved; the vertex and face lists are the same
    ZT_MESH_FACES = 1u << 1,      // the vertex or face list changed (topology); positions count as changed too
    ZT_MESH_STYLES = 1u << 2,     // face styles only
    ZT_MESH_REFERENCES = 1u << 3, // a jaw's tooth references and face labels (carried, given back or dropped)
};
using ZtMeshChanges = unsigned;

enum class ZtOpStatus
{
    Ok,
    InvalidInput,  // options out of range or a mesh the operation cannot work on
    Failed,        // the operation ran and produced nothing usable
};

struct ZtOpResult
{
    ZtOpStatus status = ZtOpStatus::Ok;
    ZtMeshChanges changes = ZT_MESH_UNCHANGED;
    std::string log;  // one line for the log: what was done, or why nothing was
    // Where the faces came from, for an operation that changes the face list
    // (ZT_MESH_FACES): for every face of the result, the index of the input
    // face it was made from (kept, split or merged into it), or -1 for a face
    // made new (a fill, a wall). Empty when the faces did not change or the
    // operation does not track them. References and labels on the mesh are
    // carried through an edit with it.
    std::vector<int> faceSource;
    // The faces made from a face may lie elsewhere than it did (vertices
    // moved, as in a simplification): a reference on it goes to the nearest
    // corner of those faces rather than to one at its very place.
    bool verticesMoved = false;

    bool IsOk() const { return status == ZtOpStatus::Ok; }
};

// A long operation's question to its caller, asked between its steps: true
// when the user asked it to stop (the wait dialog's "取消"). The operation
// then ends as a failure, the mesh as it was. Empty: never.
using ZtCancelCheck = std::function<bool()>;
inline bool ZtCancelled(const ZtCancelCheck& check) { return check && check(); }

// Short names of the statuses, for log lines.
const char* ZtOpStatusName(ZtOpStatus status);
