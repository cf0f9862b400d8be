#pragma once
// Run-time classes: a record per class with its name, size, a factory (for
// classes made by name) and its base class, so that the page host can make a
// page from its class or from the class name, and code can ask an object
// whether it is of a class.
//
//   class CMyPage : public ZtPage { ZT_DECLARE_DYNCREATE(CMyPage) ... };
//   ZT_IMPLEMENT_DYNCREATE(CMyPage, ZtPage)      // in the .cpp file
//   ZtPage* p = ZT_RUNTIME_CLASS(CMyPage)->CreateObjectAs<ZtPage>();
//
// A class declared with ZT_DECLARE_DYNAMIC / ZT_IMPLEMENT_DYNAMIC has a record
// but no factory: creating it gives nullptr. Classes register their record by
// name when their .cpp file is part of the program; a class whose object file
// the linker dropped (nothing else refers to it) cannot be found by name.
#include <string>
#include <vector>

#include "ZtWinTypes.h"

class ZtDynObject;

struct ZtRuntimeClass
{
    const char* m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;
    ZtDynObject* (*m_pfnCreateObject)();
    ZtRuntimeClass* (*m_pfnGetBaseClass)();

    // A new object of the class, or nullptr when the class has no factory.
    ZtDynObject* CreateObject() const;
    // A new object as T, or nullptr when the class has no factory or its
    // objects are no T (the object made is then deleted again).
    template <class T>
    T* CreateObjectAs() const;
    bool IsDerivedFrom(const ZtRuntimeClass* base) const;
    ZtRuntimeClass* GetBaseClass() const { return m_pfnGetBaseClass ? m_pfnGetBaseClass() : nullptr; }

    // The registered class of that name, or nullptr.
    static ZtRuntimeClass* FromName(const std::string& className);
    // A new object of the named class, or nullptr (unknown class, no factory).
    static ZtDynObject* CreateObject(const std::string& className);
    // Every registered class.
    static std::vector<ZtRuntimeClass*> All();
    // Registers a record under its name (done by the macros); returns it.
    static ZtRuntimeClass* Register(ZtRuntimeClass* cls);
};

// Root of every class with a run-time class.
class ZtDynObject
{
public:
    virtual ~ZtDynObject() = default;
    static ZtRuntimeClass* GetThisClass();
    virtual ZtRuntimeClass* GetRuntimeClass() const;
    bool IsKindOf(const ZtRuntimeClass* cls) const;
};

template <class T>
T* ZtRuntimeClass::CreateObjectAs() const
{
    ZtDynObject* obj = CreateObject();
    if (!obj) return nullptr;
    if (T* t = dynamic_cast<T*>(obj)) return t;
    delete obj;
    return nullptr;
}

#define ZT_RUNTIME_CLASS(cls) (cls::GetThisClass())

#define ZT_DECLARE_DYNAMIC(cls)                \
public:                                        \
    static ZtRuntimeClass* GetThisClass();     \
    ZtRuntimeClass* GetRuntimeClass() const override;

#define ZT_DECLARE_DYNCREATE(cls) \
    ZT_DECLARE_DYNAMIC(cls)       \
    static ZtDynObject* CreateObject();

#define ZT_IMPLEMENT_RUNTIMECLASS(cls, base, factory)                                                          \
    ZtRuntimeClass* cls::GetThisClass()                                                                        \
    {                                                                                                          \
        static ZtRuntimeClass record{#cls, int(sizeof(cls)), 0xFFFF, factory, &base::GetThisClass};            \
        static ZtRuntimeClass* registered = ZtRuntimeClass::Register(&record);                                 \
        return registered;                                                                                     \
    }                                                                                                          \
    ZtRuntimeClass* cls::GetRuntimeClass() const { return cls::GetThisClass(); }                               \
    [[maybe_unused]] static ZtRuntimeClass* const zt_runtime_class_of_##cls = cls::GetThisClass();

#define ZT_IMPLEMENT_DYNAMIC(cls, base) ZT_IMPLEMENT_RUNTIMECLASS(cls, base, nullptr)

#define ZT_IMPLEMENT_DYNCREATE(cls, base)                      \
    ZtDynObject* cls::CreateObject() { return new cls; }       \
    ZT_IMPLEMENT_RUNTIMECLASS(cls, base, &cls::CreateObject)
