#pragma once
// Standard roots: one root shape per tooth position of each jaw, read from
// the root data file "Root/root.vrt" under the install folder when the
// program starts (docs/root-data.md gives the format). The root page merges
// the standard root of a tooth's position onto the tooth's crown.
//
// A standard root lies in its own frame: x mesial, y buccal (labial), z
// apical, all in millimetres. Its mesh is open only at the cervical plane
// z = 0: vertices 0 to cervicalCount - 1 are the cervical loop, in order,
// on the ellipse of the cervical width (along x) and depth (along y), and
// that loop is the mesh's only boundary. The faces face outwards.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ZtMesh.h"

struct ZtStdRoot
{
    bool upper = true;
    int position = 0;          // 1 central incisor to 8 third molar
    int rootCount = 1;         // 1 to 3
    double rootLength = 0;     // cervical plane to the deepest apex (mm)
    double cervicalWidth = 0;  // mesiodistal, at the cervical plane (mm)
    double cervicalDepth = 0;  // buccolingual, at the cervical plane (mm)
    double trunkLength = 0;    // cervical plane to the furcation; the root length for one root (mm)
    int cervicalCount = 0;     // vertices of the cervical loop
    ZtMesh mesh;

    // Empty when the root is one the file may hold, else why not.
    std::string Check() const;
};

namespace ztstdroot {

// The whole file of these roots, or empty with `error` set.
std::string Encode(const std::vector<ZtStdRoot>& roots);
bool Decode(const std::string& bytes, std::vector<ZtStdRoot>& roots, std::string* error = nullptr);
// Written through a temporary file and rename.
bool WriteFile(const std::filesystem::path& file, const std::vector<ZtStdRoot>& roots, std::string* error = nullptr);
bool ReadFile(const std::filesystem::path& file, std::vector<ZtStdRoot>& roots, std::string* error = nullptr);

// The standard root position of a tooth's FDI number: the permanent position
// itself (1 to 8); for the deciduous quadrants 5 to 8, incisors and canine
// take the permanent ones and the two molars the first permanent molar's.
// 0 for a number that names no tooth position.
int StdRootPosition(int fdi);

}  // namespace ztstdroot

// The standard roots of the running program.
class ZtStdRootMgr
{
public:
    static ZtStdRootMgr& GetInstance();
    static void ResetInstance();

    // Replaces the roots with those of the file; false (and no roots) when
    // the file is missing or damaged, GetError then says why.
    bool Read(const std::filesystem::path& file);
    bool IsLoaded() const;
    std::string GetError() const;
    std::filesystem::path GetPath() const;
    // The standard root for a tooth (its FDI number), null for none.
    std::shared_ptr<const ZtStdRoot> GetRoot(int fdi) const;
    int Size() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::pair<bool, int>, std::shared_ptr<const ZtStdRoot>> m_roots;
    std::filesystem::path m_path;
    std::string m_error = "no root data read";
};
