// Helpers of the room, portal and contents tests: definitions read from
// text and a level over its own counting allocator.
#pragma once

#include "Gimbrel/Xml.h"
#include "Layout/RMDefinitions.h"
#include "Layout/RMLevel.h"
#include "Layout/RMRoom.h"
#include "Layout/RMRoomType.h"
#include "LayoutTestSupport.h"
#include "Support/LayoutDefinitions.h"

#include <gtest/gtest.h>

#include <cstring>

namespace LayoutTest
{

using TestSupport::ReadDefinitionText;

inline RMRoomType* FindRoomType(const char* name)
{
    return static_cast<RMRoomType*>(g_pRMManager->FindSpaceType(name, RMRoomType::StaticClassInfo(), false));
}

// A level (and the RM manager) per test.
class LevelTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        m_pLevel = CreateRMLevel(&m_LevelAllocator);
        ASSERT_NE(m_pLevel, nullptr);
    }
    void TearDown() override
    {
        DestroyRMLevel(m_pLevel);
        EXPECT_EQ(m_LevelAllocator.GetLiveCount(), 0);
        ManagerTest::TearDown();
    }

    // A room of the type under the root, initialised.
    RMRoom* MakeRoom(const char* typeName)
    {
        RMSpaceType* type = g_pRMManager->FindSpaceType(typeName, nullptr, false);
        EXPECT_NE(type, nullptr) << typeName;
        RMSpace* space = m_pLevel->CreateSpace(RMRoom::StaticClassInfo(), type, nullptr);
        EXPECT_NE(space, nullptr);
        if (!space || !m_pLevel->InitialiseSpace(space))
            return nullptr;
        return static_cast<RMRoom*>(space);
    }

    CountingAllocator m_LevelAllocator;
    RMLevel* m_pLevel = nullptr;
};

inline void ExpectVector(const D3DXVECTOR3& actual, float x, float y, float z, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
    EXPECT_NEAR(actual.z, z, tolerance);
}

inline D3DXVECTOR3 Translation(const D3DXMATRIX& m) { return D3DXVECTOR3(m._41, m._42, m._43); }

} // namespace LayoutTest
