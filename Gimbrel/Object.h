// Root object and class registry.
//
// Every game class derives from Gimbrel::TObject and has one class record,
// a Gimbrel::TClassInfo, registered by a static initialiser under the record
// of its base class. The records form one tree rooted at TObject's record.
//
// Declaring a class (header):
//
//     class AFooManager : public ABaseManager
//     {
//         GIMBREL_CLASS(AFooManager)   // leaves the access public
//     public:
//         AFooManager();
//         ...
//     };
//     extern AFooManager* g_pFooManager;
//
// Registering it (one .cpp, inside the class's namespace if it has one):
//
//     GIMBREL_REGISTER_CLASS(ABaseThing, TObject)     // no factory
//     GIMBREL_REGISTER_CREATABLE(AThing, ABaseThing)  // factory, priority 0
//     GIMBREL_REGISTER_CLASS_EX(AFooManager, ABaseManager,
//                               GIMBREL_FACTORY(AFooManager), // or nullptr
//                               1,               // version
//                               -10,             // priority
//                               &g_pFooManager,  // singleton slot or nullptr
//                               nullptr)         // setup callback or nullptr
//
// Testing and creating:
//
//     if (object->IsKindOf(AThing::StaticClassInfo())) ...
//     TClassInfo* info = ABaseThing::StaticClassInfo()->FindByName(name);
//     TObject* made = (info && info->GetFactory()) ? info->GetFactory()(allocator) : nullptr;
//
// Records are constant-initialised, so a child whose initialiser runs before
// its parent's stays attached to the parent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "Gimbrel/Allocator.h"

namespace Gimbrel
{

class TObject;
class TClassInfo;

using TClassFactory = TObject* (*)(TAllocator* allocator);
using TClassSetup = void (*)();
using TClassVisitor = bool (*)(TClassInfo* info, void* user);

// Creates a T in memory from the allocator (null: the heap); null when the
// allocation fails. Should the constructor throw, the memory stays with the
// allocator.
template <class T>
TObject* CreateObject(TAllocator* allocator)
{
    void* memory = allocator ? allocator->Allocate(uint32_t(sizeof(T)), nullptr, -1)
                             : HeapAllocate(sizeof(T));
    if (!memory)
        return nullptr;
    return ::new (memory) T();
}

class TClassInfo
{
public:
    constexpr TClassInfo() = default;
    constexpr TClassInfo(const char* name, TClassFactory factory, int32_t version,
                         int32_t priority, uint32_t instanceSize)
        : m_pName(name), m_pFactory(factory), m_iPriority(priority), m_iVersion(version),
          m_uInstanceSize(instanceSize)
    {
    }
    TClassInfo(const TClassInfo&) = delete;
    TClassInfo& operator=(const TClassInfo&) = delete;

    // Fills the record and links it under the parent, before the first
    // sibling of lower or equal priority. The record's own children stay.
    TClassInfo* Register(const char* name, TClassInfo* parent, TClassFactory factory,
                         int32_t version, int32_t priority, uint32_t instanceSize,
                         void* singletonSlot, TClassSetup setup);

    // True when this record is base or lies below it.
    bool IsKindOf(const TClassInfo* base) const;
    // First record of this subtree (pre-order, this record included) whose
    // name matches without regard to ASCII case; null when none does.
    TClassInfo* FindByName(const char* name);
    // Visits the subtree, parents before children; stops at the first
    // visitor call that returns false and then returns false.
    bool Walk(TClassVisitor visitor, void* user);

    const char* GetName() const { return m_pName; }
    TClassInfo* GetParent() const { return m_pParent; }
    TClassInfo* GetFirstChild() const { return m_pFirstChild; }
    TClassInfo* GetNextSibling() const { return m_pNextSibling; }
    TClassFactory GetFactory() const { return m_pFactory; }
    int32_t GetPriority() const { return m_iPriority; }
    int32_t GetVersion() const { return m_iVersion; }
    uint32_t GetInstanceSize() const { return m_uInstanceSize; }
    // Address of the class's global instance pointer (a T**), or null.
    void* GetSingletonSlot() const { return m_pSingletonSlot; }
    // True when the class has a singleton slot and its pointer is set.
    bool HasSingletonInstance() const;
    TClassSetup GetSetup() const { return m_pSetup; }

private:
    const char* m_pName = nullptr;
    TClassInfo* m_pParent = nullptr;
    TClassInfo* m_pFirstChild = nullptr;
    TClassInfo* m_pNextSibling = nullptr;
    TClassFactory m_pFactory = nullptr;
    int32_t m_iPriority = 0;
    int32_t m_iVersion = 1;
    uint32_t m_uInstanceSize = 0;
    void* m_pSingletonSlot = nullptr;
    TClassSetup m_pSetup = nullptr;
};

class TObject
{
public:
    TObject() = default;
    virtual ~TObject() = default;

    virtual TClassInfo* GetClassInfo() const { return &s_ClassInfo; }
    static TClassInfo* StaticClassInfo() { return &s_ClassInfo; }

    bool IsKindOf(const TClassInfo* base) const { return GetClassInfo()->IsKindOf(base); }
    template <class T>
    bool IsKindOf() const
    {
        return GetClassInfo()->IsKindOf(T::StaticClassInfo());
    }

    // Objects live in library heap blocks (the same as the default
    // allocators'), so an object made by a factory over a default allocator
    // can be deleted. new returns null when the heap is exhausted.
    static void* operator new(std::size_t size) noexcept { return HeapAllocate(size); }
    static void* operator new[](std::size_t size) noexcept { return HeapAllocate(size); }
    static void operator delete(void* block) noexcept { HeapFree(block); }
    static void operator delete[](void* block) noexcept { HeapFree(block); }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept
    {
        return HeapAllocate(size);
    }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

private:
    // The root record: constant data, never registered; only its child list
    // changes.
    static constinit TClassInfo s_ClassInfo;
};

} // namespace Gimbrel

#define GIMBREL_CONCAT_INNER(a, b) a##b
#define GIMBREL_CONCAT(a, b) GIMBREL_CONCAT_INNER(a, b)

// In the class body: the class record and GetClassInfo. Leaves the access
// public.
#define GIMBREL_CLASS(Class)                                                                       \
public:                                                                                            \
    static inline constinit ::Gimbrel::TClassInfo s_ClassInfo{};                                   \
    static ::Gimbrel::TClassInfo* StaticClassInfo() { return &s_ClassInfo; }                       \
    ::Gimbrel::TClassInfo* GetClassInfo() const override { return &s_ClassInfo; }

// The factory of a default-constructible class.
#define GIMBREL_FACTORY(Class) (&::Gimbrel::CreateObject<Class>)

// In one .cpp: registers Class under Base with every field given.
#define GIMBREL_REGISTER_CLASS_EX(Class, Base, Factory, Version, Priority, SingletonSlot, Setup)    \
    [[maybe_unused]] static ::Gimbrel::TClassInfo* const GIMBREL_CONCAT(s_pClassInfo_, __COUNTER__) = \
        Class::s_ClassInfo.Register(#Class, Base::StaticClassInfo(), Factory, Version, Priority,    \
                                    uint32_t(sizeof(Class)), SingletonSlot, Setup);

// A class never created through the registry: no factory, version 1,
// priority 0.
#define GIMBREL_REGISTER_CLASS(Class, Base)                                                        \
    GIMBREL_REGISTER_CLASS_EX(Class, Base, nullptr, 1, 0, nullptr, nullptr)

// A class with a factory, version 1, priority 0.
#define GIMBREL_REGISTER_CREATABLE(Class, Base)                                                    \
    GIMBREL_REGISTER_CLASS_EX(Class, Base, GIMBREL_FACTORY(Class), 1, 0, nullptr, nullptr)
