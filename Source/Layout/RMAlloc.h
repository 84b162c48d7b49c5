// Construction and destruction of the layout library's objects in memory
// from a given allocator, and the registry factory of its creatable
// classes (which hands the allocator to the constructor).
#pragma once

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Object.h"

#include <new>
#include <utility>

// Containers of levels, spaces and the manager take their storage from the
// allocator of their owner.
template <class T>
using RMStdAllocator = Gimbrel::TStdAllocator<T>;

// Constructs a T in memory from the allocator; null when the allocator has
// none to give.
template <class T, class... Args>
T* RMNew(Gimbrel::TAllocator* allocator, Args&&... args)
{
    void* block = allocator->Allocate(static_cast<std::uint32_t>(sizeof(T)), nullptr, -1);
    if (!block)
        return nullptr;
    return ::new (block) T(std::forward<Args>(args)...);
}

// Runs the (virtual) destructor of an object made by RMNew or by a registry
// factory and gives its memory back to the same allocator. Null is ignored.
template <class T>
void RMDelete(Gimbrel::TAllocator* allocator, T* object)
{
    if (!object)
        return;
    object->~T();
    allocator->Free(object);
}

// Registry factory: the instance is made from the allocator and given it.
template <class T>
Gimbrel::TObject* RMCreateInstance(Gimbrel::TAllocator* allocator)
{
    if (!allocator)
        return nullptr;
    return RMNew<T>(allocator, allocator);
}

// Registration of the library's classes: version 1, priority 0.
#define RM_REGISTER_CREATABLE(Class, Base)                                                          \
    GIMBREL_REGISTER_CLASS_EX(Class, Base, &RMCreateInstance<Class>, 1, 0, nullptr, nullptr)
#define RM_REGISTER_CLASS(Class, Base) GIMBREL_REGISTER_CLASS_EX(Class, Base, nullptr, 1, 0, nullptr, nullptr)
