/*
 * Hands out 16-byte aligned heap blocks and builds on them a table of group allocators, a pile
 * allocator and the zip hooks. The group allocators end in HeapAllocate and HeapFree.
 * TMultiPileAllocator takes piles from its backing allocator and cuts blocks from the last used
 * pile by moving an offset; Reset parks the piles and ReleaseAll returns them. The zip hooks read
 * one global pointer at call time to decide where a block comes from or goes.
 */
#include "Gimbrel/Allocator.h"

#include <cassert>
#include <cstdlib>
#include <mutex>

namespace Gimbrel
{

constexpr std::size_t kHeapAlignment = 16;

void* HeapAllocate(std::size_t size, const char*, int32_t, int32_t)
{
    // Rounding up adds at most 15 bytes, and a size this close to SIZE_MAX would wrap to a tiny
    // block. A size of 20 becomes 35 / 16 * 16 = 32.
    if (size > SIZE_MAX - kHeapAlignment)
        return nullptr;
    // aligned_alloc wants a multiple of the alignment; 0 bytes still get a block.
    const std::size_t rounded = (size + kHeapAlignment - 1) / kHeapAlignment * kHeapAlignment;
    return std::aligned_alloc(kHeapAlignment, rounded ? rounded : kHeapAlignment);
}

void HeapFree(void* block)
{
    std::free(block);
}

void* TDefaultAllocator::TryAllocate(uint32_t size, const char* tag, int32_t line)
{
    return HeapAllocate(size, tag, line, m_iGroup);
}

void* TDefaultAllocator::Allocate(uint32_t size, const char* tag, int32_t line)
{
    return HeapAllocate(size, tag, line, m_iGroup);
}

void TDefaultAllocator::Free(void* block)
{
    HeapFree(block);
}

namespace
{

// The table lives in storage that is never destroyed, so blocks may still be
// handed back to it by static destructors at exit.
TDefaultAllocator* BuildTable()
{
    alignas(TDefaultAllocator) static unsigned char storage[kAllocatorGroupCount * sizeof(TDefaultAllocator)];
    TDefaultAllocator* table = reinterpret_cast<TDefaultAllocator*>(storage);
    for (int32_t group = 0; group < kAllocatorGroupCount; ++group)
        ::new (&table[group]) TDefaultAllocator(group);
    return table;
}

TDefaultAllocator* GetTable()
{
    // A function-local static is built once, on the first call, even when that comes from another
    // thread or a static constructor elsewhere.
    static TDefaultAllocator* const table = BuildTable();
    return table;
}

constinit std::mutex g_TableLock;

} // namespace

TAllocator* GetAllocator(int32_t group)
{
    assert(group >= 0 && group < kAllocatorGroupCount);
    return &GetTable()[group];
}

void NameAllocator(int32_t group, const char*)
{
    std::lock_guard<std::mutex> lock(g_TableLock);
    (void)GetAllocator(group);
}

TMultiPileAllocator::TMultiPileAllocator(TAllocator* backing, uint32_t minimumPileSize)
    : m_pBacking(backing), m_uMinimumPileSize(minimumPileSize)
{
}

TMultiPileAllocator::~TMultiPileAllocator()
{
    ReleaseAll();
}

void* TMultiPileAllocator::TryAllocate(uint32_t size, const char* tag, int32_t line)
{
    return Allocate(size, tag, line);
}

void* TMultiPileAllocator::Allocate(uint32_t size, const char*, int32_t)
{
    TPile* current = m_UsedPiles.GetLast();
    // m_uUsedBytes belongs to the last used pile alone. The 64-bit sum cannot wrap, and sizes are
    // not rounded: after a 5-byte block the next one starts at offset 5.
    if (current && uint64_t(m_uUsedBytes) + size <= current->m_uCapacity)
    {
        void* block = current->m_pData + m_uUsedBytes;
        m_uUsedBytes += size;
        return block;
    }
    TPile* pile = ObtainPile(size);
    if (!pile)
        return nullptr;
    m_uUsedBytes = size;
    return pile->m_pData;
}

TMultiPileAllocator::TPile* TMultiPileAllocator::ObtainPile(uint32_t size)
{
    // Just the last free pile is tried; when it is too small, a new pile is taken even if a larger
    // one lies deeper in the list.
    TPile* pile = m_FreePiles.GetLast();
    if (pile && pile->m_uCapacity >= size)
    {
        m_FreePiles.Remove(pile);
        m_UsedPiles.Append(pile);
        return pile;
    }
    const uint32_t capacity = size > m_uMinimumPileSize ? size : m_uMinimumPileSize;
    // An exhausted backing allocator is passed on as a null block.
    void* record = m_pBacking->Allocate(uint32_t(sizeof(TPile)), nullptr, -1);
    if (!record)
        return nullptr;
    void* data = m_pBacking->Allocate(capacity, nullptr, -1);
    if (!data)
    {
        m_pBacking->Free(record);
        return nullptr;
    }
    pile = ::new (record) TPile;
    pile->m_pData = static_cast<unsigned char*>(data);
    pile->m_uCapacity = capacity;
    assert(reinterpret_cast<uintptr_t>(pile->m_pData) % 16 == 0);
    m_UsedPiles.Append(pile);
    return pile;
}

void TMultiPileAllocator::Reset()
{
    // Taking from the end reverses the order: used piles A, B, C are parked as C, B, A, so A is
    // handed out first again.
    while (TPile* pile = m_UsedPiles.GetLast())
    {
        m_UsedPiles.Remove(pile);
        m_FreePiles.Append(pile);
    }
    m_uUsedBytes = 0;
}

void TMultiPileAllocator::ReleaseAll()
{
    Reset();
    while (TPile* pile = m_FreePiles.GetLast())
    {
        // The list node is part of the record, so the pile is unlinked before its memory goes
        // back.
        m_FreePiles.Remove(pile);
        m_pBacking->Free(pile->m_pData);
        pile->~TPile();
        m_pBacking->Free(pile);
    }
}

} // namespace Gimbrel

// The table is never destroyed, so this pile can still release to it at exit.
Gimbrel::TMultiPileAllocator g_XmlPileAllocator(Gimbrel::GetAllocator(5), 0x4000);

Gimbrel::TAllocator* g_pZipAllocator = Gimbrel::GetAllocator(1);

void SetZipAllocator(Gimbrel::TAllocator* allocator)
{
    g_pZipAllocator = allocator;
}

void* ZipAlloc(void*, unsigned items, unsigned size)
{
    // 65536 items of 65536 bytes make 2^32, which would wrap to 0 in 32 bits.
    const uint64_t bytes = uint64_t(items) * size;
    if (bytes > UINT32_MAX)
        return nullptr;
    if (g_pZipAllocator)
        return g_pZipAllocator->Allocate(uint32_t(bytes), nullptr, -1);
    return Gimbrel::HeapAllocate(std::size_t(bytes));
}

void ZipFree(void*, void* block)
{
    if (g_pZipAllocator)
        g_pZipAllocator->Free(block);
    else
        Gimbrel::HeapFree(block);
}
