/*
 * Keeps a map from class name to run-time class record, filled by Register the first time each
 * class's GetThisClass runs, and answers lookups, listings and creation by name from that map.
 * Every access to the map happens under its mutex. A record's base chain is followed through
 * m_pfnGetBaseClass and ends at the ZtDynObject record.
 */
#include "ZtRuntimeClass.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {
struct ClassRegistry
{
    std::mutex mutex;
    std::map<std::string, ZtRuntimeClass*> byName;
};

ClassRegistry& Classes()
{
    // The registry is never deleted, so lookups made while static objects are being destroyed
    // still find it.
    static ClassRegistry* reg = new ClassRegistry;  // used during static initialisation
    return *reg;
}
}  // namespace

ZtDynObject* ZtRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

bool ZtRuntimeClass::IsDerivedFrom(const ZtRuntimeClass* base) const
{
    // The walk starts at this record, so a class counts as derived from itself. A null base gives
    // false.
    if (!base) return false;
    for (const ZtRuntimeClass* c = this; c; c = c->GetBaseClass())
        if (c == base) return true;
    return false;
}

ZtRuntimeClass* ZtRuntimeClass::Register(ZtRuntimeClass* cls)
{
    // A null or nameless record is handed back without being registered. A second record with the
    // same name replaces the first in the map.
    if (!cls || !cls->m_lpszClassName) return cls;
    ClassRegistry& reg = Classes();
    std::lock_guard<std::mutex> lock(reg.mutex);
    reg.byName[cls->m_lpszClassName] = cls;
    return cls;
}

ZtRuntimeClass* ZtRuntimeClass::FromName(const std::string& className)
{
    ClassRegistry& reg = Classes();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto it = reg.byName.find(className);
    return it == reg.byName.end() ? nullptr : it->second;
}

ZtDynObject* ZtRuntimeClass::CreateObject(const std::string& className)
{
    ZtRuntimeClass* cls = FromName(className);
    return cls ? cls->CreateObject() : nullptr;
}

std::vector<ZtRuntimeClass*> ZtRuntimeClass::All()
{
    ClassRegistry& reg = Classes();
    std::lock_guard<std::mutex> lock(reg.mutex);
    std::vector<ZtRuntimeClass*> all;
    // std::map iterates in key order, so the list comes out sorted by class name.
    for (auto& [name, cls] : reg.byName) all.push_back(cls);
    return all;
}

ZtRuntimeClass* ZtDynObject::GetThisClass()
{
    // This root record has no factory and no base class, so creating it gives nullptr and every
    // IsDerivedFrom walk stops here.
    static ZtRuntimeClass record{"ZtDynObject", int(sizeof(ZtDynObject)), 0xFFFF, nullptr, nullptr};
    static ZtRuntimeClass* registered = ZtRuntimeClass::Register(&record);
    return registered;
}

ZtRuntimeClass* ZtDynObject::GetRuntimeClass() const { return GetThisClass(); }

bool ZtDynObject::IsKindOf(const ZtRuntimeClass* cls) const
{
    return GetRuntimeClass()->IsDerivedFrom(cls);
}
