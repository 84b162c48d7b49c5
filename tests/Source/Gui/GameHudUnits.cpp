// The HUD pieces over real client units: the radar on the null renderer
// (disposal objects around the local player's vehicle get blips on the rim
// or inside it in their direction, moving ones take the moving colour, a
// unit made between two rebuilds appears at the next one, a removed one
// hides its blip) and the target helper's sticky pick.
#include "GuiTestSupport.h"

#include <cmath>

#include "Gui/GuiGameRadar.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "Source/Unit/UnitTestSupport.h"
#include "State/TargetHelper.h"
#include "World/WorldMapManager.h"

namespace
{

constexpr float kStep = 1.0f / 30.0f;

// A client unit standing (or moving) at a point.
class ACLRadarTestUnit : public ACLUnit
{
    GIMBREL_CLASS(ACLRadarTestUnit)
public:
    bool Create(AUnitCreateData* data) override
    {
        m_Sphere = ABoundingSphere(data->m_Position, 1.0f);
        SetQueryable(true);
        return true;
    }
    const ABoundingSphere* GetPosition() override { return &m_Sphere; }
    D3DXVECTOR3 GetVelocity() override { return m_Velocity; }
    // A sphere of radius 1.
    bool RayTest(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float length, float* distance,
                 ARayTestSurface*) override
    {
        const D3DXVECTOR3 to = m_Sphere.Centre - origin;
        const float along = to.x * direction.x + to.y * direction.y + to.z * direction.z;
        const D3DXVECTOR3 miss = to - direction * along;
        if (along < 0.0f || along > length || miss.x * miss.x + miss.y * miss.y + miss.z * miss.z > 1.0f)
            return false;
        *distance = along;
        return true;
    }

    ABoundingSphere m_Sphere;
    D3DXVECTOR3 m_Velocity{0.0f, 0.0f, 0.0f};
};

GIMBREL_REGISTER_CREATABLE(ACLRadarTestUnit, ACLUnit)

class GameHudUnitsTest : public GuiTest::StartedGuiTest
{
protected:
    GameHudUnitsTest() : StartedGuiTest(false) {}
    void SetUp() override
    {
        StartedGuiTest::SetUp();
        m_units = std::make_unique<UnitTest::Managers>();
        m_type = m_units->AddType("radar_test", ACLRadarTestUnit::StaticClassInfo());
        g_NetworkedCreationMode = kCreatingClientSide;
        m_world = std::make_unique<AWorldMapManager>();
        g_NetworkedCreationMode = 0;
        m_world->CreateMapArea();
        m_world->GetMapArea()->SetRootSection(
            new AMapAreaSection(ABoundingBox(D3DXVECTOR3(-1000, -1000, -100), D3DXVECTOR3(1000, 1000, 100))));
        m_players = std::make_unique<AClientPlayerManager>();
        m_rules = std::make_unique<AClientGameRulesManager>();
        m_rules->GetState(0)->SetFlag(AGameRulesState::FLAG_SHOW_COUNT, true);
        m_players->AddHumanSlot(0, 0);
        m_players->SetLocalPlayer(0, 0);
        m_players->GetPlayer(0, 0)->SetUnit(Make(D3DXVECTOR3(0, 0, 0), false));
    }
    void TearDown() override
    {
        m_rules.reset();
        m_players.reset();
        g_pClientUnitManager->DestroyAllUnits();
        m_world.reset();
        m_units.reset();
        StartedGuiTest::TearDown();
    }
    ACLRadarTestUnit* Make(const D3DXVECTOR3& at, bool disposal)
    {
        AUnitCreateData data;
        data.m_Position = at;
        auto* unit = static_cast<ACLRadarTestUnit*>(
            g_pClientUnitManager->CreateUnitOfClass(m_type, ACLRadarTestUnit::StaticClassInfo(), &data));
        if (unit)
        {
            unit->SetDisposalObject(disposal);
            m_world->GetMapArea()->GetRootSection()->AddUnit(unit);
        }
        return unit;
    }
    // The blip's offset from the radar's centre.
    static D3DXVECTOR2 FromCentre(const CEGUI::Window* blip)
    {
        const CEGUI::UVector2& at = blip->getPosition();
        return D3DXVECTOR2(at.d_x.d_offset + 5.0f - 64.0f, at.d_y.d_offset + 5.0f - 64.0f);
    }

    std::unique_ptr<UnitTest::Managers> m_units;
    AUnitType* m_type = nullptr;
    std::unique_ptr<AWorldMapManager> m_world;
    std::unique_ptr<AClientPlayerManager> m_players;
    std::unique_ptr<AClientGameRulesManager> m_rules;
};

TEST_F(GameHudUnitsTest, BlipsFollowTheObjectsAndANewOneWaitsForTheRebuild)
{
    ACLRadarTestUnit* ahead = Make(D3DXVECTOR3(0, 300, 0), true);
    ACLRadarTestUnit* right = Make(D3DXVECTOR3(50, 0, 0), true);
    Make(D3DXVECTOR3(0, -20, 0), false); // not a disposal object
    ASSERT_NE(ahead, nullptr);
    right->m_Velocity = D3DXVECTOR3(10, 0, 0);
    AGuiGameRadar radar;
    radar.Update(kStep);
    ASSERT_NE(radar.GetRadarWindow(), nullptr);
    EXPECT_TRUE(radar.GetRadarWindow()->isVisible());
    EXPECT_TRUE(radar.GetArrowWindow()->isVisible());
    ASSERT_EQ(radar.GetBlipCount(), 2);
    // The default camera looks straight down: up is the vehicle's heading.
    const D3DXVECTOR2 rim = FromCentre(radar.GetBlipWindow(0));
    EXPECT_NEAR(rim.x, 0.0f, 1e-3f);
    EXPECT_NEAR(rim.y, -54.0f, 1e-3f);
    const D3DXVECTOR2 inside = FromCentre(radar.GetBlipWindow(1));
    EXPECT_NEAR(inside.x, 27.0f, 1e-3f);
    EXPECT_NEAR(inside.y, 0.0f, 1e-3f);
    EXPECT_EQ(radar.GetBlipWindow(0)->getProperty("ImageColours"),
              GuiTest::ColourRectText(0xFFFFFFFFu, 0xFFFFFFFFu).c_str());
    EXPECT_EQ(radar.GetBlipWindow(1)->getProperty("ImageColours"),
              GuiTest::ColourRectText(0xFFFFCCBBu, 0xFFFFCCBBu).c_str());

    // A new object waits for the 3 s rebuild; the refresh moves the others.
    Make(D3DXVECTOR3(-10, 0, 0), true);
    ahead->m_Sphere.Centre = D3DXVECTOR3(0, 50, 0);
    radar.Update(0.1f);
    EXPECT_EQ(radar.GetBlipCount(), 2);
    EXPECT_NEAR(FromCentre(radar.GetBlipWindow(0)).y, -27.0f, 1e-3f);
    for (float t = 0.0f; t < 3.0f; t += 0.1f)
        radar.Update(0.1f);
    EXPECT_EQ(radar.GetBlipCount(), 3);

    // A removed unit hides its blip until the rebuild drops it.
    g_pClientUnitManager->DestroyUnit(right);
    radar.Update(0.1f);
    EXPECT_FALSE(radar.GetBlipWindow(1)->isVisible());

    // Bit 5 off frees every window; on again builds them anew.
    m_rules->GetState(0)->SetFlag(AGameRulesState::FLAG_SHOW_COUNT, false);
    radar.Update(kStep);
    EXPECT_EQ(radar.GetRadarWindow(), nullptr);
    EXPECT_EQ(radar.GetBlipCount(), 0);
    m_rules->GetState(0)->SetFlag(AGameRulesState::FLAG_SHOW_COUNT, true);
    radar.Update(kStep);
    ASSERT_NE(radar.GetRadarWindow(), nullptr);
}

TEST_F(GameHudUnitsTest, WithoutAVehicleTheRadarHides)
{
    Make(D3DXVECTOR3(0, 30, 0), true);
    m_players->GetPlayer(0, 0)->SetUnit(nullptr);
    AGuiGameRadar radar;
    radar.Update(kStep);
    ASSERT_NE(radar.GetRadarWindow(), nullptr);
    EXPECT_FALSE(radar.GetRadarWindow()->isVisible());
    EXPECT_EQ(radar.GetBlipCount(), 1);
}

TEST_F(GameHudUnitsTest, TargetHelperIsStickyWithinTwentyDegreesAndAHitReplacesIt)
{
    // Above the vehicle at the origin.
    ACLRadarTestUnit* first = Make(D3DXVECTOR3(0, 100, 50), false);
    ACLRadarTestUnit* second = Make(D3DXVECTOR3(100, 0, 50), false);
    AMapAreaSection* root = m_world->GetMapArea()->GetRootSection();
    ATargetHelper helper;
    const D3DXVECTOR3 origin(0, 0, 50);
    auto towards = [](float degrees) {
        const float a = degrees * 3.14159265f / 180.0f;
        return D3DXVECTOR3(std::sin(a), std::cos(a), 0.0f);
    };
    helper.UpdateWithRay(origin, towards(0.0f), true, root);
    ASSERT_EQ(helper.GetTargetUnit(), first);
    D3DXVECTOR3 hit;
    helper.GetHitPoint(&hit);
    EXPECT_NEAR(hit.y, 100.0f, 1e-3f);
    // Off the unit but within 20 degrees: kept; beyond: lost.
    helper.UpdateWithRay(origin, towards(15.0f), true, root);
    EXPECT_EQ(helper.GetTargetUnit(), first);
    EXPECT_EQ(helper.GetHitDistance(), ATargetHelper::kRayLength);
    helper.UpdateWithRay(origin, towards(25.0f), true, root);
    EXPECT_EQ(helper.GetTargetUnit(), nullptr);
    // A hit replaces a sticky target; not sticky, a miss is none.
    helper.UpdateWithRay(origin, towards(0.0f), true, root);
    helper.UpdateWithRay(origin, towards(90.0f), true, root);
    EXPECT_EQ(helper.GetTargetUnit(), second);
    helper.UpdateWithRay(origin, towards(85.0f), false, root);
    EXPECT_EQ(helper.GetTargetUnit(), nullptr);
}

} // namespace
