/*
 * Checks the pile allocators, the aligned heap, the allocator table, the container adaptor and the
 * zlib hooks by the addresses and sizes they produce. Several tests put a recording allocator
 * underneath, so they can compare the exact requests made, count the frees and prove that nothing
 * stays live. The recorder has to outlive whatever allocates from it, which is why it is declared
 * first or outside an inner scope. The zip test also swaps a global allocator and has to put it
 * back before its local recorder dies.
 */
#include "Gimbrel/Allocator.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using Gimbrel::TAllocator;
using Gimbrel::TFixedPileAllocator;
using Gimbrel::TMultiPileAllocator;

namespace
{

// Backing allocator that records every request.
class TRecordingAllocator : public TAllocator
{
public:
    // Returns whatever a test left allocated to the heap it came from. It runs after the
    // destructor of a pile allocator declared later, which may still call Free here.
    ~TRecordingAllocator() override
    {
        for (void* block : m_Live)
            Gimbrel::HeapFree(block);
    }
    void* TryAllocate(uint32_t size, const char* tag, int32_t line) override
    {
        return Allocate(size, tag, line);
    }
    void* Allocate(uint32_t size, const char*, int32_t) override
    {
        // The check comes before the recording, so a refused request leaves no entry and the count
        // stays at the limit. With a limit of 2, requests 0 and 1 are served and every later one
        // finds 2 >= 2.
        if (m_iFailAfter >= 0 && int(m_Sizes.size()) >= m_iFailAfter)
            return nullptr;
        m_Sizes.push_back(size);
        void* block = Gimbrel::HeapAllocate(size);
        m_Live.push_back(block);
        return block;
    }
    void Free(void* block) override
    {
        ++m_iFrees;
        for (auto it = m_Live.begin(); it != m_Live.end(); ++it)
        {
            if (*it == block)
            {
                m_Live.erase(it);
                Gimbrel::HeapFree(block);
                return;
            }
        }
        // Reached when no live entry matched, as with a foreign or twice freed block. The block is
        // not passed to the heap and the test carries on as failed.
        ADD_FAILURE() << "block not from this allocator";
    }

    // Requests for pile memory (pile records are smaller than any pile here).
    std::vector<uint32_t> PileSizes() const
    {
        // Request order is kept, so a test can compare the whole sequence of piles. The cut at
        // 1000 admits 1024-byte piles but would leave out 64-byte ones.
        std::vector<uint32_t> piles;
        for (uint32_t s : m_Sizes)
            if (s >= 1000)
                piles.push_back(s);
        return piles;
    }

    std::vector<uint32_t> m_Sizes;
    std::vector<void*> m_Live;
    int m_iFrees = 0;
    int m_iFailAfter = -1; // requests served before every later one fails
};

using Sizes = std::vector<uint32_t>;

} // namespace

TEST(MultiPileAllocator, ThreeRequestsTakeThreeMinimumPiles)
{
    TRecordingAllocator backing;
    TMultiPileAllocator piles(&backing, 16384);
    char* a = static_cast<char*>(piles.Allocate(10000));
    char* b = static_cast<char*>(piles.Allocate(10000));
    char* c = static_cast<char*>(piles.TryAllocate(10000));
    ASSERT_TRUE(a && b && c);
    // Two blocks of 10000 do not fit into 16384, so each request opens another pile.
    EXPECT_EQ(backing.PileSizes(), (Sizes{16384, 16384, 16384}));
    EXPECT_EQ(backing.m_Sizes.size(), 6u); // a record and a pile each
    // The figure covers the current pile alone, not the 30000 bytes handed out.
    EXPECT_EQ(piles.GetUsedBytes(), 10000u);
    // Three different fill values make an overlap visible: a later fill would change the last byte
    // of a or the first byte of b.
    std::memset(a, 1, 10000);
    std::memset(b, 2, 10000);
    std::memset(c, 3, 10000);
    EXPECT_EQ(a[9999], 1);
    EXPECT_EQ(b[0], 2);
}

TEST(MultiPileAllocator, ResetReusesFreePilesFirstUsedFirst)
{
    TRecordingAllocator backing;
    TMultiPileAllocator piles(&backing, 16384);
    void* first = piles.Allocate(10000);
    void* second = piles.Allocate(10000);
    void* third = piles.Allocate(10000);
    // Three piles have cost six requests by now. This count is the baseline for telling reuse from
    // new memory.
    const size_t requests = backing.m_Sizes.size();

    piles.Reset();
    EXPECT_EQ(piles.GetUsedBytes(), 0u);
    EXPECT_EQ(piles.Allocate(10000), first); // reuse: nothing from the backing allocator
    EXPECT_EQ(backing.m_Sizes.size(), requests);

    // Too big for the free pile at the end of the free list: a new pile of
    // exactly 20000; the free piles stay.
    void* big = piles.Allocate(20000);
    EXPECT_EQ(backing.PileSizes(), (Sizes{16384, 16384, 16384, 20000}));
    EXPECT_NE(big, second);
    // The oversized request must not have used up or dropped the two free piles, so the next
    // blocks land on the old addresses.
    EXPECT_EQ(piles.Allocate(10000), second);
    EXPECT_EQ(piles.Allocate(10000), third);
    // The two extra requests are the record and the memory of the 20000-byte pile.
    EXPECT_EQ(backing.m_Sizes.size(), requests + 2);

    piles.ReleaseAll();
    EXPECT_TRUE(backing.m_Live.empty());
    EXPECT_EQ(backing.m_iFrees, int(requests + 2));
}

TEST(MultiPileAllocator, PackedBlocksAndExactBigPiles)
{
    TRecordingAllocator backing;
    {
        TMultiPileAllocator piles(&backing, 1024);
        char* a = static_cast<char*>(piles.Allocate(3));
        char* b = static_cast<char*>(piles.Allocate(3));
        // Blocks are packed without rounding. Just the start of the pile is known to be aligned
        // here, so a block's alignment depends on the sizes taken before it.
        EXPECT_EQ(b - a, 3);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
        // 3 + 3 + 1018 = 1024, so a full pile must still count as a fit.
        piles.Allocate(1018); // fills the first pile exactly
        EXPECT_EQ(backing.PileSizes(), (Sizes{1024}));
        piles.Allocate(5000); // bigger than the minimum: its own size
        // The 5000-byte pile has no room left, so a single byte opens a pile of the minimum size;
        // 4096 then exceeds the 1023 bytes remaining there.
        piles.Allocate(1);
        piles.Allocate(4096);
        EXPECT_EQ(backing.PileSizes(), (Sizes{1024, 5000, 1024, 4096}));
        piles.Free(a); // does nothing
        EXPECT_EQ(backing.m_iFrees, 0);
    } // the destructor releases everything
    EXPECT_TRUE(backing.m_Live.empty());
}

TEST(MultiPileAllocator, ExhaustedBackingGivesNullAndKeepsState)
{
    for (int served : {0, 1}) // the record fails, or the pile memory after it
    {
        TRecordingAllocator backing;
        backing.m_iFailAfter = 2 + served; // the first pile's record and memory, then `served`
        TMultiPileAllocator piles(&backing, 64);
        char* first = static_cast<char*>(piles.Allocate(60));
        ASSERT_NE(first, nullptr);
        // 60 + 10 exceeds the 64-byte pile. When the record is served but its memory is refused,
        // the record must not leak, which the empty live list confirms at the end.
        EXPECT_EQ(piles.Allocate(10), nullptr) << served; // needs a new pile
        EXPECT_EQ(piles.GetUsedBytes(), 60u);
        EXPECT_EQ(piles.Allocate(4), first + 60); // the current pile still serves
        piles.ReleaseAll();
        EXPECT_TRUE(backing.m_Live.empty());
    }
}

TEST(FixedPileAllocator, FillsExactlyAndResets)
{
    TFixedPileAllocator<100> pile;
    char* a = static_cast<char*>(pile.TryAllocate(60));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    // 60 + 41 = 101 is one byte too many; the refusal must leave the 40 bytes free for the next
    // request.
    EXPECT_EQ(pile.TryAllocate(41), nullptr);
    char* b = static_cast<char*>(pile.TryAllocate(40));
    EXPECT_EQ(b, a + 60);
    EXPECT_EQ(pile.GetUsed(), 100u);
    EXPECT_EQ(pile.TryAllocate(1), nullptr);
    // In 32 bits 100 + 0xFFFFFFFF wraps to 99, which would pass a plain comparison of the sum with
    // the capacity.
    EXPECT_EQ(pile.TryAllocate(0xFFFFFFFFu), nullptr); // no wrap-around
    pile.Reset();
    EXPECT_EQ(pile.TryAllocate(100), a);

    pile.Reset();
    char* c = static_cast<char*>(pile.Allocate(3));
    EXPECT_EQ(static_cast<char*>(pile.Allocate(3)) - c, 3);
}

TEST(Heap, BlocksAreAlignedAndNullIsIgnored)
{
    // Zero is included and must still give a usable, non-null block; 15, 16 and 17 lie around the
    // alignment step.
    for (size_t size : {0, 1, 3, 15, 16, 17, 100, 4095, 100000})
    {
        void* block = Gimbrel::HeapAllocate(size);
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << size;
        std::memset(block, 0xAB, size);
        Gimbrel::HeapFree(block);
    }
    Gimbrel::HeapFree(nullptr);
    // Adding even one byte of overhead to SIZE_MAX wraps to a tiny size, so the request has to be
    // refused outright.
    EXPECT_EQ(Gimbrel::HeapAllocate(SIZE_MAX), nullptr);
}

TEST(AllocatorTable, ThirtyFixedGroups)
{
    // The addresses are kept to show later that naming a group does not replace its allocator,
    // since callers may hold the pointer.
    TAllocator* seen[Gimbrel::kAllocatorGroupCount];
    for (int group = 0; group < Gimbrel::kAllocatorGroupCount; ++group)
    {
        seen[group] = Gimbrel::GetAllocator(group);
        auto* entry = dynamic_cast<Gimbrel::TDefaultAllocator*>(seen[group]);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->GetGroup(), group);
        void* block = entry->Allocate(24);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        entry->Free(block);
        entry->Free(nullptr);
        entry->Reset();
    }
    Gimbrel::NameAllocator(5, "AMEMORY_GROUP_GENERAL");
    for (int group = 0; group < Gimbrel::kAllocatorGroupCount; ++group)
        EXPECT_EQ(Gimbrel::GetAllocator(group), seen[group]);
    EXPECT_EQ(g_XmlPileAllocator.GetMinimumPileSize(), 16384u);
}

TEST(StdAllocator, ContainersAllocateFromTheGroup)
{
    TRecordingAllocator group;
    {
        Gimbrel::TStdAllocator<int> alloc(&group);
        std::vector<int, Gimbrel::TStdAllocator<int>> numbers(alloc);
        for (int i = 0; i < 100; ++i)
            numbers.push_back(i);
        EXPECT_EQ(numbers[99], 99);
        ASSERT_FALSE(group.m_Sizes.empty());
        // The adaptor asks in bytes, not elements, so the size divides by sizeof(int).
        EXPECT_EQ(group.m_Sizes.back() % sizeof(int), 0u);

        using Map = std::map<int, std::string, std::less<int>,
                             Gimbrel::TStdAllocator<std::pair<const int, std::string>>>;
        Map map{Map::allocator_type(&group)};
        // Counted after construction, since a map may allocate when it is built. The string uses
        // its own default allocator, so just the node is counted.
        const size_t before = group.m_Sizes.size();
        map[1] = "one";
        EXPECT_EQ(group.m_Sizes.size(), before + 1); // rebound node allocation
    }
    EXPECT_TRUE(group.m_Live.empty());

    std::vector<int, Gimbrel::TStdAllocator<int>> heap; // null: the heap
    heap.assign(1000, 7);
    EXPECT_EQ(heap[999], 7);
    // Equality depends on the group and not on the element type, as containers need when they
    // rebind the allocator.
    EXPECT_TRUE(Gimbrel::TStdAllocator<int>() == Gimbrel::TStdAllocator<char>());
    EXPECT_FALSE(Gimbrel::TStdAllocator<int>(&group) == Gimbrel::TStdAllocator<int>());
}

TEST(ZipHooks, AllocateFromTheCurrentZipAllocator)
{
    EXPECT_EQ(g_pZipAllocator, Gimbrel::GetAllocator(1));

    SetZipAllocator(nullptr);
    void* heapBlock = ZipAlloc(nullptr, 10, 32);
    ASSERT_NE(heapBlock, nullptr);
    std::memset(heapBlock, 0, 320);
    ZipFree(nullptr, heapBlock);

    TRecordingAllocator files;
    SetZipAllocator(&files);
    void* block = ZipAlloc(nullptr, 3, 7);
    ASSERT_NE(block, nullptr);
    // Item count times item size, 3 * 7 = 21, arrives as one request.
    EXPECT_EQ(files.m_Sizes, (Sizes{21}));
    ZipFree(nullptr, block);
    EXPECT_EQ(files.m_iFrees, 1);
    // 0x10000 * 0x10000 is 2^32, which becomes 0 in 32 bits. The hook must refuse before asking
    // the allocator, so no second request is recorded.
    EXPECT_EQ(ZipAlloc(nullptr, 0x10000, 0x10000), nullptr); // more than 32 bits of bytes
    EXPECT_EQ(files.m_Sizes.size(), 1u);

    z_stream stream{};
    SetZipStreamAllocator(&stream);
    EXPECT_EQ(stream.zalloc, &ZipAlloc);
    EXPECT_EQ(stream.zfree, &ZipFree);
    // The hooks take their allocator from the global and not from the stream, so there is nothing
    // to pass along.
    EXPECT_EQ(stream.opaque, nullptr);

    // The recorder is about to be destroyed and the global must not keep pointing at it.
    SetZipAllocator(Gimbrel::GetAllocator(1));
}
