/*
 * Builds each known object type's mask of its own bit and its base kinds' bits, which ZtIsKindOf
 * tests, and applies that test in the picking filter.
 */
#include "ZtObjectType.h"

#include <algorithm>

std::uint64_t ZtKindMask(std::uint64_t type)
{
    if ((type >> 32) != 0) return 0;
    constexpr std::uint64_t entity = ZT_OBJ_ENTITY;
    constexpr std::uint64_t mesh = ZT_OBJ_MESH | entity;
    constexpr std::uint64_t aux = ZT_OBJ_AUX;
    // A tooth (128) gives 128 | 4 | 2 = 134, so it counts as a mesh and an entity; vertices, edges
    // and faces have no base kind.
    switch (type) {
    case ZT_OBJ_ENTITY: return entity;
    case ZT_OBJ_MESH: return mesh;
    case ZT_OBJ_VERTEX:
    case ZT_OBJ_EDGE:
    case ZT_OBJ_FACE: return type;
    case ZT_OBJ_JAW:
    case ZT_OBJ_TOOTH:
    case ZT_OBJ_GUM:
    case ZT_OBJ_SKULL: return type | mesh;
    case ZT_OBJ_DENTITION:
    case ZT_OBJ_BITE_FRAME: return type | entity;
    case ZT_OBJ_JAW_LINE: return type | aux;
    case ZT_OBJ_AUX: return aux;
    case ZT_OBJ_AUX_POINT:
    case ZT_OBJ_AUX_FRAME:
    case ZT_OBJ_AUX_POLYLINE:
    case ZT_OBJ_AUX_HOLE_MARKER: return type | aux;
    default: return 0;
    }
}

bool ZtSelectFilter::Exists(std::uint64_t type) const
{
    return std::find(m_types.begin(), m_types.end(), type) != m_types.end();
}

bool ZtSelectFilter::Accepts(std::uint64_t own) const
{
    if (PicksNothing()) return false;
    // With no kinds listed, any type that has a known mask is accepted.
    if (m_types.empty()) return ZtKindMask(own) != 0;
    for (const std::uint64_t t : m_types)
        if (ZtIsKindOf(own, t)) return true;
    return false;
}
