// The case-model library: meshes, the case model, tooth references, cut lines
// and the case files.
namespace ztortho {
const char* LibraryName() { return "ztortho"; }
}  // namespace ztortho
