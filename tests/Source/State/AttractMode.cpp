// The attract mode in the whole game in a real window (Mesa under Xvfb),
// as the game starts it: 20 s after the front end starts, the arena built
// from room types runs on the server with its props and spawners, seven
// computer players drive their jeeps through it, the demo rules run with
// their flag, the spawners have dropped crates and spheres, the front-end
// music plays and the camera looks over the arena; each jeep in view shows
// its tint at its projected centre and the footer's buttons are drawn over
// it. A gold character faces ten computer players and
// fuller spawners.
#include "Source/Render/RenderTestSupport.h"

#include <CEGUI/CEGUI.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "Gui/FrontEndMenus.h"
#include "Gui/GuiManager.h"
#include "Platform/Window/Window.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Render/RenderConVars.h"
#include "Root/FileManager.h"
#include "Root/GameLoader.h"
#include "Root/GameState.h"
#include "Root/SystemManager.h"
#include "Render/RenderDimensions.h"
#include "Root/WinMain.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "Sound/MusicManager.h"
#include "State/CameraManager.h"
#include "State/FrontEndDemoState.h"
#include "Support/LocalSession.h"
#include "Unit/UnitActiveGhost.h"
#include "Unit/Unit.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitSpawn.h"
#include "Unit/UnitType.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"

using namespace RenderTest;

namespace
{

const char* TypeName(AUnit* unit)
{
    return unit->GetType() ? unit->GetType()->GetName() : "";
}

// Spawn counts by spawner type, and live units by type, on the server.
std::map<std::string, int> SpawnCounts()
{
    std::map<std::string, int> counts;
    for (AUnit* unit : g_pServerUnitManager->GetUnits())
        if (unit->IsKindOf(ASVUnitSpawn::StaticClassInfo()) && !unit->IsMarkedRemoved())
            counts[TypeName(unit)] = static_cast<ASVUnitSpawn*>(unit)->GetSpawnCount();
    return counts;
}

int LiveUnits(const char* type)
{
    int count = 0;
    for (AUnit* unit : g_pServerUnitManager->GetUnits())
        count += !unit->IsMarkedRemoved() && std::strcmp(TypeName(unit), type) == 0;
    return count;
}

// The colour's departure from its own grey.
D3DXVECTOR3 Chroma(std::uint32_t colour)
{
    const D3DXVECTOR3 c(float((colour >> 16) & 0xFF), float((colour >> 8) & 0xFF), float(colour & 0xFF));
    const float grey = (c.x + c.y + c.z) / 3.0f;
    return c - D3DXVECTOR3(grey, grey, grey);
}

// A pixel near the point leans the way the tint does.
bool ShowsTint(const std::vector<uint32_t>& frame, int width, int height, int x, int y, std::uint32_t tint)
{
    const D3DXVECTOR3 want = Chroma(tint);
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx)
        {
            const int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= width || py >= height)
                continue;
            const D3DXVECTOR3 got = Chroma(frame[size_t(py) * size_t(width) + size_t(px)]);
            const float lengths = D3DXVec3Length(&got) * D3DXVec3Length(&want);
            if (D3DXVec3Length(&got) > 20.0f && lengths > 0.0f && D3DXVec3Dot(&got, &want) / lengths > 0.8f)
                return true;
        }
    return false;
}

class AttractModeTest : public RenderManagerTest
{
protected:
    void SetUp() override
    {
        QUILL_REQUIRE_DISPLAY(s_window, Platform::GetLastError());
        r_WindowedMode.SetInt(1);
        r_AutoDetectSettings.SetInt(0);
        r_DisplayFps.SetInt(0);
        m_files = new AFileManager();
        StartSystem();
        m_render = g_pRenderManager;
        ASSERT_NE(m_render, nullptr);
        ASSERT_TRUE(g_pGuiManager->IsStarted());
    }
    void TearDown() override
    {
        if (g_pSystemManager)
            ShutdownSystem();
        // The system deleted the render manager.
        m_render = nullptr;
        RenderManagerTest::TearDown();
    }

    // Steps as the main loop does, drawing every third step; tracks how
    // far each computer player's jeep drove over the ground.
    void Run(float seconds)
    {
        const int steps = int(seconds / kFixedStep + 0.5f);
        for (int i = 0; i < steps; ++i)
        {
            Platform::WindowMessage message;
            while (Platform::PeekWindowMessage(message))
                Platform::DispatchWindowMessage(message);
            g_pSystemManager->Update(kFixedStep);
            if (i % 3 == 0)
            {
                m_render->UpdateShaders(kFixedStep * 3);
                m_render->RenderFrame();
            }
            for (int p = 0; p < g_pServerPlayerManager->GetPlayerCount(0); ++p)
                if (AUnit* jeep = g_pServerPlayerManager->GetPlayerUnit(p, 0))
                {
                    // Over the ground only: the drop from the spawn point is no drive.
                    const D3DXVECTOR3 at = jeep->GetPosition()->Centre;
                    const auto last = m_Last.try_emplace(jeep->GetId().GetValue(), at).first;
                    float& driven = m_Driven[jeep->GetId().GetValue()];
                    driven += std::hypot(at.x - last->second.x, at.y - last->second.y);
                    last->second = at;
                    float& player = m_PlayerDriven[p];
                    player = std::max(player, driven);
                }
        }
    }

    // The jeeps well inside the last picture with a tint of some colour, by
    // player: whether each shows it at its projected centre.
    std::map<int, bool> CheckTints(const D3DXVECTOR3& eye)
    {
        const std::vector<uint32_t> frame = Front();
        std::map<int, bool> shown;
        const int humans = g_pServerPlayerManager->GetHumanCount(0);
        for (int p = humans; p < g_pServerPlayerManager->GetPlayerCount(0); ++p)
        {
            AUnit* jeep = g_pServerPlayerManager->GetPlayerUnit(p, 0);
            auto* ghost = jeep ? TestSupport::ClientGhostOf<ACLUnitActive>(jeep) : nullptr;
            if (!ghost)
                continue;
            const std::uint32_t tint = ghost->GetModels().m_TintColour;
            const D3DXVECTOR3 want = Chroma(tint);
            const D3DXVECTOR3 toJeep = ghost->GetPosition()->Centre - eye;
            D3DXVECTOR2 at;
            g_pRenderDimensions->WorldToScreen(toJeep, &at);
            g_pRenderDimensions->ClientToBackBuffer(&at);
            // Clear of the edges (where points off the picture stick), the
            // banner and the footer; a tint darkened by a power-up is no test.
            if (at.x < 16 || at.x > Width() - 16 || at.y < Height() * 0.3f || at.y > Height() * 0.75f ||
                (tint >> 24) < 0x80 || D3DXVec3Length(&want) < 20.0f)
                continue;
            shown[p] = ShowsTint(frame, Width(), Height(), int(at.x), int(at.y), tint);
        }
        return shown;
    }

    std::map<std::uint32_t, D3DXVECTOR3> m_Last;
    std::map<std::uint32_t, float> m_Driven;
    // By player slot: the farthest any of its jeeps drove.
    std::map<int, float> m_PlayerDriven;
};

TEST_F(AttractModeTest, TwentySecondsInTheArenaRunsBehindTheFooter)
{
    Run(20.0f);
    AGameState* top = g_pClientStateManager->GetTopState();
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(top->IsKindOf(AFrontEndDemoState::StaticClassInfo())) << top->GetClassInfo()->GetName();
    auto* demo = static_cast<AFrontEndDemoState*>(top);

    // The arena of 13 rooms with its props and both spawners.
    AMapArea* area = g_pServerWorldMapManager->GetMapArea();
    ASSERT_NE(area, nullptr);
    ASSERT_NE(area->GetRoomGraph(), nullptr);
    EXPECT_EQ(area->GetRoomGraph()->GetRoomCount(), 13);
    EXPECT_GE(LiveUnits("model"), 5) << "props on the straights and the crossing";
    const std::map<std::string, int> spawners = SpawnCounts();
    EXPECT_EQ(spawners, (std::map<std::string, int>{{"spawn_obstruction", 6}, {"spawn_sphere", 6}}));
    EXPECT_GT(LiveUnits("crate"), 0);
    EXPECT_GT(LiveUnits("sphere"), 0);

    // Seven computer players, each in a jeep that got somewhere.
    EXPECT_EQ(g_pServerPlayerManager->GetAICount(0), 7);
    // After the session's own player, which drives nothing here.
    const int humans = g_pServerPlayerManager->GetHumanCount(0);
    EXPECT_EQ(g_pServerPlayerManager->GetPlayerCount(0), humans + 7);
    EXPECT_EQ(g_pServerPlayerManager->GetPlayerUnit(0, 0), nullptr);
    // A jeep given up in the last steps: the player's timer first goes back
    // to 0 and counts dead time from the step after, so a few steps more.
    auto waitingAtZero = [&] {
        for (int p = humans; p < humans + 7; ++p)
            if (!g_pServerPlayerManager->GetPlayerUnit(p, 0) &&
                g_pServerPlayerManager->GetPlayer(p, 0)->GetDeadTime() == 0.0f)
                return true;
        return false;
    };
    for (int extra = 0; extra < 3 && waitingAtZero(); ++extra)
        Run(kFixedStep);
    for (int p = humans; p < humans + 7; ++p)
    {
        SCOPED_TRACE(p);
        EXPECT_GT(m_PlayerDriven[p], 30.0f);
        // A driver that gave up waits for its next jeep.
        AUnit* jeep = g_pServerPlayerManager->GetPlayerUnit(p, 0);
        if (jeep)
            EXPECT_STREQ(TypeName(jeep), "porsche");
        else
            EXPECT_GT(g_pServerPlayerManager->GetPlayer(p, 0)->GetDeadTime(), 0.0f);
    }

    // The demo rules in play; the front-end music; the attract camera.
    AGameRulesState* rules = g_pServerGameRulesManager->GetState();
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(rules->GetPhase(), 2);
    EXPECT_TRUE((rules->GetFlags() >> AGameRulesState::FLAG_DEMO) & 1u);
    EXPECT_EQ(g_pMusicManager->GetContext(), 1);
    D3DXVECTOR3 eye;
    g_pCameraManager->GetActiveCamera()->GetPosition(&eye);
    EXPECT_NEAR(eye.x, -50.0f, 1e-3f);
    EXPECT_NEAR(eye.y, 0.0f, 1e-3f);
    EXPECT_NEAR(eye.z, 20.0f, 1e-3f);

    // Jeeps in view show their tints (over 10 s, as they come by). A jeep
    // behind a wall, a crate or a power-up's glow hides it, often for several
    // looks in a row, so each jeep counts once, as shown when any look at it
    // showed it, and half of them do; none may come by in that time.
    std::map<int, bool> seen;
    int looks = 0;
    for (int half = 0; half < 20; ++half)
    {
        Run(0.5f);
        m_render->RenderFrame();
        for (const auto& [player, shown] : CheckTints(eye))
        {
            seen[player] = seen[player] || shown;
            ++looks;
        }
    }
    int tinted = 0;
    for (const auto& [player, shown] : seen)
        tinted += shown;
    EXPECT_GE(tinted * 2, int(seen.size())) << tinted << " of " << seen.size() << " jeeps in " << looks << " looks";

    // The same moment drawn with and without the footer: its buttons show.
    m_render->RenderFrame();
    const std::vector<uint32_t> shown = Front();

    CEGUI::Window* footer = demo->GetFooter()->GetRootWindow();
    footer->setVisible(false);
    g_pGuiManager->Run(0.0f);
    m_render->RenderFrame();
    const std::vector<uint32_t> hidden = Front();
    footer->setVisible(true);
    ASSERT_EQ(shown.size(), hidden.size());
    ASSERT_FALSE(shown.empty());
    for (int i = 0; i < AFrontEndDemoState::kMainChoiceCount; ++i)
    {
        SCOPED_TRACE(i);
        const CEGUI::Rectf rect = demo->GetFooter()->GetButton(i)->getUnclippedOuterRect().get();
        int differ = 0, total = 0;
        for (int y = int(rect.top()); y < int(rect.bottom()) && y < Height(); ++y)
            for (int x = int(rect.left()); x < int(rect.right()) && x < Width(); ++x)
            {
                ++total;
                differ += At(shown, x, y) != At(hidden, x, y);
            }
        EXPECT_GT(total, 100);
        EXPECT_GT(differ * 4, total) << differ << " of " << total;
    }
}

TEST_F(AttractModeTest, AGoldCharacterFacesTenComputerPlayersAndFullerSpawners)
{
    AGameStartSettings* settings = new AGameStartSettings();
    settings->m_Character.SetName("Gold");
    settings->m_Character.SetCampaignMedal(3);
    g_pGameLoader->ReturnToDemo(settings);
    Run(2.0f);
    EXPECT_EQ(g_pServerPlayerManager->GetAICount(0), 10);
    EXPECT_EQ(SpawnCounts(), (std::map<std::string, int>{{"spawn_obstruction", 12}, {"spawn_sphere", 9}}));
}

} // namespace
