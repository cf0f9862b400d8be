#pragma once
// Kinds of scene objects. Every object reports one single-bit value; IsKindOf
// answers for that value and for the values of its base kinds (a jaw is also a
// mesh and an entity). Values are 64-bit; an object whose value has a
// non-zero upper half is of no kind the system knows.
#include <cstdint>
#include <vector>

enum ObjectType_e : std::uint64_t
{
    ZT_OBJ_NONE = 0,               // the recycle-bin root; in a picking filter: pick nothing
    ZT_OBJ_ENTITY = 2,             // every scene entity
    ZT_OBJ_MESH = 4,               // every triangle mesh
    ZT_OBJ_VERTEX = 8,             // a mesh vertex
    ZT_OBJ_EDGE = 16,              // a mesh edge
    ZT_OBJ_FACE = 32,              // a mesh face
    ZT_OBJ_JAW = 64,
    ZT_OBJ_TOOTH = 128,
    ZT_OBJ_GUM = 256,
    ZT_OBJ_JAW_LINE = 512,
    ZT_OBJ_DENTITION = 1024,       // a tooth list
    ZT_OBJ_BITE_FRAME = 2048,
    ZT_OBJ_AUX = 4096,             // every overlay object
    ZT_OBJ_AUX_POINT = 0x2000,
    ZT_OBJ_AUX_FRAME = 0x10000,
    ZT_OBJ_AUX_POLYLINE = 0x40000,
    ZT_OBJ_AUX_HOLE_MARKER = 2097152,
    ZT_OBJ_SKULL = 0x100000,       // the optional skull of a case
};

// The own value and every base kind's value of a type, or'ed together; 0 for an
// unknown value or one with a non-zero upper half.
std::uint64_t ZtKindMask(std::uint64_t type);

// True when an object of type `own` is of kind `kind` (its own or a base kind).
// Kind 0 and unknown values match nothing.
inline bool ZtIsKindOf(std::uint64_t own, std::uint64_t kind)
{
    if (kind == 0 || (kind >> 32) != 0) return false;
    return (ZtKindMask(own) & kind) == kind;
}

// A picking filter: the kinds the 3D view reports to the page. A filter that
// holds 0 picks nothing; an empty filter picks every kind.
class ZtSelectFilter
{
public:
    ZtSelectFilter() = default;
    explicit ZtSelectFilter(std::vector<std::uint64_t> types) : m_types(std::move(types)) {}

    void Set(std::vector<std::uint64_t> types) { m_types = std::move(types); }
    const std::vector<std::uint64_t>& Types() const { return m_types; }
    bool Exists(std::uint64_t type) const;
    bool PicksNothing() const { return Exists(ZT_OBJ_NONE); }
    // True when an object of type `own` may be picked.
    bool Accepts(std::uint64_t own) const;

private:
    std::vector<std::uint64_t> m_types;
};

// Tooth kinds of teeth and tooth references.
enum ToothKind_e : int
{
    TOOTH_KIND_UNSET = 0,
    TOOTH_KIND_NORMAL = 1,
    TOOTH_KIND_IMPLANT = 2,
    TOOTH_KIND_PORCELAIN = 3,
    TOOTH_KIND_MISSING = 4,
    TOOTH_KIND_DECIDUOUS = 6,
};
