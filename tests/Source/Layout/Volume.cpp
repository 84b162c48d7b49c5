// Volumes: world box and bounds under a turned parent, placement only
// through the local placement, initialisation only with a volume type.
#include "Layout/RMEntity.h"
#include "Layout/RMLevel.h"
#include "Layout/RMVolume.h"
#include "RoomTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using LayoutTest::ExpectVector;
using LayoutTest::LevelTest;
using LayoutTest::LogCapture;

// "Marker" is a plain entity type and "tracktrigger" a volume type. "ZoneAsVolume" is declared as
// a space type but names RMVolumeType as its class, which makes it count as a volume type too.
const char* const kTypes = R"(<Root>
  <EntityType Name="Marker"/>
  <VolumeType Name="tracktrigger"/>
  <SpaceType Name="ZoneAsVolume" Class="RMVolumeType"/>
</Root>)";

class VolumeTest : public LevelTest
{
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        LogCapture quiet;
        ASSERT_TRUE(LayoutTest::ReadDefinitionText(kTypes));
    }

    // The space is made with the RMVolume class whatever type is named, so the cast holds even for
    // "Marker". It is returned uninitialised; calling InitialiseSpace is left to the test.
    RMVolume* MakeVolume(RMSpace* parent, const char* type = "tracktrigger")
    {
        RMSpace* space = m_pLevel->CreateSpace(RMVolume::StaticClassInfo(),
                                               g_pRMManager->FindSpaceType(type, nullptr, false), parent);
        EXPECT_NE(space, nullptr);
        return static_cast<RMVolume*>(space);
    }
};

// Components are x, y, z, w. A turn by angle a about z has sin(a/2) in z and cos(a/2) in w, and
// both are 0.7071 for 90 degrees.
const D3DXQUATERNION kQuarterTurnZ(0.0f, 0.0f, 0.70710677f, 0.70710677f);
const D3DXQUATERNION kIdentity(0.0f, 0.0f, 0.0f, 1.0f);

TEST_F(VolumeTest, BoundsFollowAQuarterTurnedParent)
{
    RMSpace* parent = m_pLevel->CreateSpace(RMEntity::StaticClassInfo(),
                                            g_pRMManager->FindSpaceType("Marker", nullptr, false), nullptr);
    parent->SetLocalPlacement(m_pLevel->GetRoot(), D3DXVECTOR3(10.0f, 0.0f, 0.0f), kQuarterTurnZ,
                              D3DXVECTOR3(1.0f, 1.0f, 1.0f));
    RMVolume* volume = MakeVolume(parent);
    ASSERT_TRUE(m_pLevel->InitialiseSpace(volume));
    volume->SetLocalPlacement(parent, D3DXVECTOR3(1.0f, 0.0f, 0.0f), kIdentity, D3DXVECTOR3(1.0f, 2.0f, 3.0f));
    m_pLevel->Update();

    // Local x of the parent is world y: the volume sits at (10, 1, 0).
    D3DXVECTOR3 centre, half;
    // The volume's half extents are its scale, (1, 2, 3). The quarter turn swaps x and y for the
    // world-aligned bounds, giving (2, 1, 3).
    volume->GetBounds().GetCentre(&centre);
    volume->GetBounds().GetHalfExtents(&half);
    ExpectVector(centre, 10.0f, 1.0f, 0.0f);
    ExpectVector(half, 2.0f, 1.0f, 3.0f);
    const AOrientedBox& box = volume->GetWorldBox();
    ExpectVector(box.Centre, 10.0f, 1.0f, 0.0f);
    // The oriented box turns with the volume instead: its axis 0 points along world y, and extent
    // 1 is still the local 2.
    ExpectVector(box.GetAxis(0), 0.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(box.GetExtent(1), 2.0f);
}

TEST_F(VolumeTest, OnlyTheLocalPlacementMovesIt)
{
    RMVolume* volume = MakeVolume(nullptr);
    volume->SetLocalPlacement(m_pLevel->GetRoot(), D3DXVECTOR3(1.0f, 2.0f, 3.0f), kIdentity,
                              D3DXVECTOR3(1.0f, 1.0f, 1.0f));
    m_pLevel->Update();
    // A world placement is ignored, so after an update both the local position and the box still
    // stand at (1, 2, 3).
    volume->SetWorldPlacement(D3DXVECTOR3(50.0f, 50.0f, 50.0f), kQuarterTurnZ, D3DXVECTOR3(9.0f, 9.0f, 9.0f));
    m_pLevel->Update();
    ExpectVector(volume->GetLocalPos(), 1.0f, 2.0f, 3.0f);
    ExpectVector(volume->GetWorldBox().Centre, 1.0f, 2.0f, 3.0f);

    volume->SetLocalPlacement(m_pLevel->GetRoot(), D3DXVECTOR3(-4.0f, 0.0f, 0.0f), kIdentity,
                              D3DXVECTOR3(1.0f, 1.0f, 1.0f));
    // The world box is refreshed by Update, so until then it keeps the old centre although the
    // local placement has changed.
    ExpectVector(volume->GetWorldBox().Centre, 1.0f, 2.0f, 3.0f);
    m_pLevel->Update();
    ExpectVector(volume->GetWorldBox().Centre, -4.0f, 0.0f, 0.0f);
}

TEST_F(VolumeTest, InitialisesOnlyWithAVolumeType)
{
    EXPECT_TRUE(m_pLevel->InitialiseSpace(MakeVolume(nullptr, "tracktrigger")));
    EXPECT_TRUE(m_pLevel->InitialiseSpace(MakeVolume(nullptr, "ZoneAsVolume")));
    const int before = m_pLevel->GetRoot()->GetChildCount();
    // The class is RMVolume but the type is an entity type, so initialisation fails. The unchanged
    // child count shows that the failed volume is not left under the root.
    EXPECT_FALSE(m_pLevel->InitialiseSpace(MakeVolume(nullptr, "Marker")));
    EXPECT_EQ(m_pLevel->GetRoot()->GetChildCount(), before);
    EXPECT_EQ(g_pRMManager->FindSpaceType("tracktrigger", nullptr, false)->GetSpaceClass(),
              RMVolume::StaticClassInfo());
}

} // namespace
