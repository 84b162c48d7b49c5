// Helpers of the layout tests: log capture, a counting allocator and a
// fixture that owns the RM manager.
#pragma once

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Log.h"
#include "Layout/RMManager.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace LayoutTest
{

using QuillTest::LogCapture;
using QuillTest::LogLine;

// Heap blocks with a count of those not given back.
class CountingAllocator : public Gimbrel::TAllocator
{
public:
    ~CountingAllocator() override
    {
        for (void* block : m_Live)
            Gimbrel::HeapFree(block);
    }
    void* TryAllocate(std::uint32_t size, const char* = nullptr, std::int32_t = -1) override
    {
        return Allocate(size);
    }
    void* Allocate(std::uint32_t size, const char* = nullptr, std::int32_t = -1) override
    {
        void* block = Gimbrel::HeapAllocate(size);
        if (block)
        {
            m_Live.insert(block);
            ++m_Allocations;
        }
        return block;
    }
    void Free(void* block) override
    {
        if (!block)
            return;
        EXPECT_EQ(m_Live.erase(block), 1u) << "block freed that this allocator did not give";
        Gimbrel::HeapFree(block);
    }

    int GetLiveCount() const { return static_cast<int>(m_Live.size()); }
    int GetAllocationCount() const { return m_Allocations; }

private:
    std::set<void*> m_Live;
    int m_Allocations = 0;
};

// The whole file's bytes; empty when it cannot be read.
inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Owns an RM manager over a counting allocator for each test.
class ManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(CreateRMManager(&m_ManagerAllocator), nullptr); }
    void TearDown() override
    {
        DestroyRMManager();
        EXPECT_EQ(m_ManagerAllocator.GetLiveCount(), 0);
    }

    CountingAllocator m_ManagerAllocator;
};

} // namespace LayoutTest
