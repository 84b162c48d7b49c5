// Allocators and memory groups.
//
// Every subsystem allocates through the default allocator of its memory
// group (GetAllocator(group), groups 0 to 29). Allocators report exhaustion
// only by a null result. The pile allocators hand out packed blocks by
// bumping an offset and give everything back at once with Reset.
//
// The global operator new and delete are the standard ones. Heap blocks of
// the library (default allocators, TObject's operator new) come from
// HeapAllocate: 16-byte aligned, null when the heap is exhausted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "Gimbrel/List.h"

namespace Gimbrel
{

constexpr int kAllocatorGroupCount = 30;

// A 16-byte aligned heap block, or null when the heap is exhausted.
// Group, tag and line are tracking arguments and change nothing.
void* HeapAllocate(std::size_t size, const char* tag = nullptr, int32_t line = -1,
                   int32_t group = 0);
// Releases a block of HeapAllocate; null is ignored.
void HeapFree(void* block);

class TAllocator
{
public:
    virtual ~TAllocator() = default;
    // A block of at least size bytes, or null when there is no room.
    virtual void* TryAllocate(uint32_t size, const char* tag = nullptr, int32_t line = -1) = 0;
    // A block of size bytes.
    virtual void* Allocate(uint32_t size, const char* tag = nullptr, int32_t line = -1) = 0;
    virtual void Free(void* block) = 0;
    // Gives everything back at once.
    virtual void Reset() {}
};

// The allocator of one memory group: blocks from HeapAllocate.
class TDefaultAllocator : public TAllocator
{
public:
    explicit TDefaultAllocator(int32_t group = 0) : m_iGroup(group) {}

    void* TryAllocate(uint32_t size, const char* tag = nullptr, int32_t line = -1) override;
    void* Allocate(uint32_t size, const char* tag = nullptr, int32_t line = -1) override;
    void Free(void* block) override;

    int32_t GetGroup() const { return m_iGroup; }

private:
    int32_t m_iGroup;
};

// The default allocator of a group (0 to 29); the table is built on first
// use and never moves or goes away.
TAllocator* GetAllocator(int32_t group);
// Builds the table when needed; the name is not kept.
void NameAllocator(int32_t group, const char* name);

// A pile of N bytes embedded in the allocator.
template <uint32_t N>
class TFixedPileAllocator : public TAllocator
{
public:
    TFixedPileAllocator() = default;
    TFixedPileAllocator(const TFixedPileAllocator&) = delete;
    TFixedPileAllocator& operator=(const TFixedPileAllocator&) = delete;

    void* TryAllocate(uint32_t size, const char* = nullptr, int32_t = -1) override
    {
        if (uint64_t(m_uTop) + size > N)
            return nullptr;
        return Allocate(size);
    }
    // No capacity check: the caller has sized the pile for its worst case.
    void* Allocate(uint32_t size, const char* = nullptr, int32_t = -1) override
    {
        void* block = m_Data + m_uTop;
        m_uTop += size;
        return block;
    }
    void Free(void*) override {}
    void Reset() override { m_uTop = 0; }

    uint32_t GetUsed() const { return m_uTop; }
    static constexpr uint32_t GetCapacity() { return N; }

private:
    alignas(16) unsigned char m_Data[N];
    uint32_t m_uTop = 0;
};

// Piles of at least the minimum size taken from a backing allocator; a
// request that does not fit in the rest of the current pile starts a new one.
// Reset keeps the piles for reuse, ReleaseAll gives them back.
class TMultiPileAllocator : public TAllocator
{
public:
    TMultiPileAllocator(TAllocator* backing, uint32_t minimumPileSize);
    ~TMultiPileAllocator() override;
    TMultiPileAllocator(const TMultiPileAllocator&) = delete;
    TMultiPileAllocator& operator=(const TMultiPileAllocator&) = delete;

    // Null only when the backing allocator returns null.
    void* TryAllocate(uint32_t size, const char* tag = nullptr, int32_t line = -1) override;
    void* Allocate(uint32_t size, const char* tag = nullptr, int32_t line = -1) override;
    void Free(void*) override {}
    void Reset() override;
    void ReleaseAll();

    uint32_t GetUsedBytes() const { return m_uUsedBytes; }
    uint32_t GetMinimumPileSize() const { return m_uMinimumPileSize; }

private:
    struct TPile : public TDList<TPile>::Node
    {
        unsigned char* m_pData = nullptr;
        uint32_t m_uCapacity = 0;
    };

    TPile* ObtainPile(uint32_t size);

    TAllocator* m_pBacking;
    TDList<TPile> m_UsedPiles; // the last one is the current pile
    TDList<TPile> m_FreePiles;
    uint32_t m_uUsedBytes = 0;
    uint32_t m_uMinimumPileSize;
};

// Allocator for standard containers; a null allocator means the heap.
// Allocation failure throws std::bad_alloc, as containers require.
template <class T>
class TStdAllocator
{
public:
    using value_type = T;

    TStdAllocator() noexcept = default;
    TStdAllocator(TAllocator* allocator) noexcept : m_pAllocator(allocator) {}
    template <class U>
    TStdAllocator(const TStdAllocator<U>& other) noexcept : m_pAllocator(other.GetAllocator())
    {
    }

    T* allocate(std::size_t n)
    {
        if (n > UINT32_MAX / sizeof(T))
            throw std::bad_alloc();
        const uint32_t bytes = uint32_t(n * sizeof(T));
        void* block = m_pAllocator ? m_pAllocator->Allocate(bytes, nullptr, -1) : HeapAllocate(bytes);
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) noexcept
    {
        if (m_pAllocator)
            m_pAllocator->Free(block);
        else
            HeapFree(block);
    }

    TAllocator* GetAllocator() const noexcept { return m_pAllocator; }

    template <class U>
    bool operator==(const TStdAllocator<U>& other) const noexcept
    {
        return m_pAllocator == other.GetAllocator();
    }

private:
    TAllocator* m_pAllocator = nullptr;
};

} // namespace Gimbrel

// The level list's pile for XML parsing: group 5, piles of 16384 bytes.
extern Gimbrel::TMultiPileAllocator g_XmlPileAllocator;

// Allocation hooks for the zip reader and its inflate streams. The default
// is the group-1 allocator; null means the heap. ZipFree takes only blocks
// of the allocator that is current when it is called.
extern Gimbrel::TAllocator* g_pZipAllocator;
void SetZipAllocator(Gimbrel::TAllocator* allocator);
void* ZipAlloc(void* opaque, unsigned items, unsigned size);
void ZipFree(void* opaque, void* block);

// Points an inflate stream (z_stream) at the zip hooks; call it before the
// stream is initialised.
template <class Stream>
void SetZipStreamAllocator(Stream* stream)
{
    stream->zalloc = ZipAlloc;
    stream->zfree = ZipFree;
    stream->opaque = nullptr;
}
