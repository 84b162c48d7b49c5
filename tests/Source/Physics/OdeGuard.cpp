/*
 * Checks that ODE stays usable while a holder of AOdeGuard is left and that its memory is given
 * back once the last one goes. The holder and live block counts are static and shared by the whole
 * process, so the tests compare blocks with a count taken at their start. The other tests hold a
 * guard of their own while calling ODE's allocation and message functions directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <ode/ode.h>

#include "LogCapture.h"
#include "Physics/OdeGuard.h"
#include "Physics/PhysicsManager.h"

namespace
{

// A holder that owns trimesh data, as the collision models do.
struct MeshHolder
{
    // Must stay the first member: it is constructed before m_Data calls into ODE, and destroyed
    // after the destructor body has freed that data.
    AOdeGuard m_Guard;
    dTriMeshDataID m_Data = dGeomTriMeshDataCreate();
    ~MeshHolder() { dGeomTriMeshDataDestroy(m_Data); }
};

TEST(PhysicsOdeGuard, ClosesOdeWhenTheLastHolderGoesInEitherOrder)
{
    for (bool managerFirst : {true, false})
    {
        SCOPED_TRACE(managerFirst);
        const std::ptrdiff_t before = AOdeGuard::GetLiveBlockCount();
        auto mesh = std::make_unique<MeshHolder>();
        auto manager = std::make_unique<APhysicsManager>();
        // An absolute count, so no other holder may be alive when this test runs.
        EXPECT_EQ(AOdeGuard::GetHolderCount(), 2);
        EXPECT_GT(AOdeGuard::GetLiveBlockCount(), before);
        if (managerFirst)
        {
            manager.reset();
            EXPECT_EQ(AOdeGuard::GetHolderCount(), 1);
            // ODE still works for the remaining holder.
            dGeomID geom = dCreateTriMesh(nullptr, mesh->m_Data, nullptr, nullptr, nullptr);
            dGeomDestroy(geom);
            mesh.reset();
        }
        else
        {
            mesh.reset();
            EXPECT_EQ(AOdeGuard::GetHolderCount(), 1);
            dBodyID body = dBodyCreate(manager->GetWorld());
            dBodyDestroy(body);
            manager.reset();
        }
        EXPECT_EQ(AOdeGuard::GetHolderCount(), 0);
        EXPECT_EQ(AOdeGuard::GetLiveBlockCount(), before);
    }
}

TEST(PhysicsOdeGuard, ReallocationKeepsShrinkingBlocksAndMovesGrowingOnes)
{
    AOdeGuard guard;
    const std::ptrdiff_t before = AOdeGuard::GetLiveBlockCount();
    auto* block = static_cast<char*>(dAlloc(32));
    // The text has 31 characters, and its terminator fills the 32nd byte.
    std::memcpy(block, "0123456789abcdef0123456789abcde", 32);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    EXPECT_EQ(dRealloc(block, 32, 16), block);
    // Still passes 32 as the old size after the shrink to 16. All 32 bytes are compared below, so
    // shrinking must leave the tail untouched.
    auto* grown = static_cast<char*>(dRealloc(block, 32, 4096));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "0123456789abcdef0123456789abcde", 32), 0);
    // The old block went back: one block is live, not two.
    EXPECT_EQ(AOdeGuard::GetLiveBlockCount(), before + 1);
    dFree(grown, 4096);
    EXPECT_EQ(AOdeGuard::GetLiveBlockCount(), before);
}

TEST(PhysicsOdeGuard, MessagesAreWarningsAndDebugMessagesAreFatal)
{
    AOdeGuard guard;
    {
        QuillTest::LogCapture log;
        dMessage(7, "odd %s", "thing");
        EXPECT_EQ(log.CountContaining(LOG_LEVEL_WARNING, "odd thing"), 1);
    }
    // EXPECT_EXIT runs the call in a child process, so the exit with code 1 does not end the test
    // run.
    EXPECT_EXIT(dDebug(2, "bad joint argument (%s:%d)", "here", 1), ::testing::ExitedWithCode(1),
                "bad joint argument");
    EXPECT_EXIT(dError(3, "broken"), ::testing::ExitedWithCode(1), "broken");
}

} // namespace
