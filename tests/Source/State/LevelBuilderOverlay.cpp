// The level builder's overlay as the debug lines it queues: portals and
// their states, misaligned joins, the selected portal's blink, section
// links, spawn points and node boxes behind T, the fly-by path, and the
// passes and moments in which nothing is drawn.
#include <cmath>
#include <map>

#include "LevelBuilderEditSupport.h"
#include "Render/DebugShader.h"
#include "Render/RenderScene.h"
#include "State/CameraManager.h"
#include "Unit/Unit.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitModel.h"

namespace
{

// Colours are packed as alpha, red, green and blue from the top byte down. The tests tell one kind
// of line from another by colour alone, so two kinds given the same value would merge into one
// count.
constexpr std::uint32_t kFree = 0xff009696, kLinked = 0xff964600, kSectionLink = 0xff00ff32, kSpawn = 0xff00ff00,
                        kNodeBox = 0xff0000ff, kFlybyNode = 0xffff009b, kFlybyPath = 0xffff00b9;

class LevelBuilderOverlay : public TestSupport::LevelBuilderEdit
{
protected:
    // The lines one scene pass queues, counted by colour.
    std::map<std::uint32_t, int> Render(int passFlags = RENDER_PASS_SCENE_VISIBLE | RENDER_PASS_MAIN)
    {
        // Emptied first, so that the counts hold only what this one call queues.
        g_pDebugShader->Clear();
        ARenderSceneEvent event(nullptr, nullptr, passFlags, nullptr);
        builder->OnRenderScene(&event);
        std::map<std::uint32_t, int> counts;
        for (int i = 0; i < g_pDebugShader->GetLineCount(); ++i)
        {
            // Counting by the colour at one end is enough only because both ends match, which is
            // checked for each line.
            EXPECT_EQ(g_pDebugShader->GetLine(i).m_FromColour, g_pDebugShader->GetLine(i).m_ToColour);
            ++counts[g_pDebugShader->GetLine(i).m_FromColour];
        }
        // Reading a colour that was not drawn through operator[] gives 0 but also inserts it, so a
        // test for empty() must come before any such lookup.
        return counts;
    }
    // A free straight at the origin with a second one hung on its exit.
    void TwoStraights()
    {
        builder->AddSection(Type("race_straight"), false, false, false);
        builder->SelectSection(0, 1);
        builder->AddSection(Type("race_straight"), true, true, false);
        Settle();
        // With a portal still selected, its six lines would be drawn in blink colours and go
        // missing from the kFree or kLinked count.
        builder->ClearSelection();
    }
    static int Green(std::uint32_t colour) { return int((colour >> 8) & 0xff); }

    ADebugShader shader;
};

// Two sections with two portals each make four portals at six lines apiece: 2 * 6 free and 2 * 6
// linked, as the join is drawn once from each side.
TEST_F(LevelBuilderOverlay, SixLinesAPortalColouredByItsState)
{
    TwoStraights();
    auto counts = Render();
    EXPECT_EQ(counts[kFree], 12) << "two free portals";
    EXPECT_EQ(counts[kLinked], 12) << "the join, seen from both rooms";

    // The shape: from the portal's centre up to the two top corners.
    builder->GetLevel()->Update();
    g_pDebugShader->Clear();
    builder->DrawSectionPortals(0);
    ASSERT_EQ(g_pDebugShader->GetLineCount(), 12);
    const auto& top = g_pDebugShader->GetLine(4);
    D3DXVECTOR3 entry;
    builder->GetSection(0)->GetPortalPosition(&entry, 0);
    const D3DXVECTOR3 from = top.m_From - entry;
    EXPECT_LT(D3DXVec3Length(&from), 1e-3f);
    EXPECT_NEAR(top.m_To.z - entry.z, 20.0f, 1e-3f) << "twice the half height";
    // The line may go to either top corner, hence the absolute value.
    EXPECT_NEAR(std::fabs(top.m_To.x - entry.x), 10.0f, 1e-3f) << "half the width to the side";
}

TEST_F(LevelBuilderOverlay, AMisalignedJoinShowsBeyondTheSquareRootOfATenth)
{
    TwoStraights();
    RMRoom* second = builder->GetSection(1);
    for (const auto& [offset, extra] : {std::pair{0.0f, 0}, std::pair{0.3f, 0}, std::pair{0.33f, 2}, std::pair{2.0f, 2}})
    {
        second->SetOffsetPos(D3DXVECTOR3(offset, 0.0f, 0.0f));
        builder->MarkChanged();
        // The rebuild has to finish before Render, because nothing is drawn while one is pending.
        Settle();
        // If the offset broke the link, the portal would count as free and the kLinked total would
        // say nothing about alignment.
        ASSERT_FALSE(builder->GetSection(0)->GetPortalLink(1).IsFree());
        EXPECT_EQ(Render()[kLinked], 12 + extra) << offset;
    }
}

// Portal 0 is free and pulses in green, portal 1 is joined and pulses in red; both run between
// 0x64 and 0xff in their channel.
TEST_F(LevelBuilderOverlay, TheSelectedPortalBlinks)
{
    TwoStraights();
    for (const auto& [portal, bright, dim] :
         {std::tuple{0, 0xff00ff00u, 0xff006400u}, std::tuple{1, 0xffff0000u, 0xff640000u}})
    {
        builder->SelectSection(0, portal);
        Settle();
        builder->SetBlinkClock(0.0f);
        auto counts = Render();
        EXPECT_EQ(counts[dim], 6) << "fully dim at clock 0";
        builder->SetBlinkClock(3.14159265f / 8.0f);
        counts = Render();
        EXPECT_EQ(counts[bright], 6) << "bright half a period on";
        // A quarter of a period lies midway between dim and bright: (255 + 100) / 2 is 177 in
        // whole numbers, and the tolerance of 1 takes up the rounding.
        builder->SetBlinkClock(3.14159265f / 16.0f);
        bool half = false;
        // The blink colour is not known exactly here, so it is found as the group of six lines in
        // neither plain colour. The count alone would not do, since the other free portal also
        // draws six.
        for (const auto& [colour, count] : Render())
            if (count == 6 && colour != kFree && colour != kLinked)
            {
                half = true;
                const int channel = portal == 0 ? Green(colour) : int((colour >> 16) & 0xff);
                EXPECT_NEAR(channel, (0xff + 0x64) / 2, 1) << std::hex << colour;
            }
        // Without this the loop could match no colour and the test would pass unchecked.
        EXPECT_TRUE(half);
    }
    // A section that is not selected shows its plain colours.
    builder->SelectSection(1, 1);
    Settle();
    // At clock 0 a blinking portal would be fully dim, which differs from both plain colours, so a
    // wrong blink on section 0 would show.
    builder->SetBlinkClock(0.0f);
    g_pDebugShader->Clear();
    builder->DrawSectionPortals(0);
    for (int i = 0; i < g_pDebugShader->GetLineCount(); ++i)
        EXPECT_TRUE(g_pDebugShader->GetLine(i).m_FromColour == kFree ||
                    g_pDebugShader->GetLine(i).m_FromColour == kLinked);
}

TEST_F(LevelBuilderOverlay, SpawnPointsAndNodeBoxesFollowTAndLinksAndFlybyAlwaysShow)
{
    AddPiece("race_start");
    AddPiece("race_straight");
    builder->ClearSelection();
    // With no spawn points, the expected count would be zero both before and after the key.
    ASSERT_GT(ServerGraph()->GetRoom(0)->GetSpawnPointCount(), 0);
    auto counts = Render();
    EXPECT_EQ(counts[kNodeBox], 0);
    EXPECT_EQ(counts[kSpawn], 0);
    game.Input().SetKey(20, true);
    game.Step();
    // The key is released for a step so that the next press counts as a new one and toggles the
    // display back.
    game.Input().SetKey(20, false);
    game.Step();
    ASSERT_TRUE(builder->IsShowingSpawnPoints());
    counts = Render();
    // Two rooms, each with the twelve edges of a box.
    EXPECT_EQ(counts[kNodeBox], 2 * 12);
    EXPECT_EQ(counts[kSpawn], 4 * (ServerGraph()->GetRoom(0)->GetSpawnPointCount() +
                                   ServerGraph()->GetRoom(1)->GetSpawnPointCount()));
    game.Input().SetKey(20, true);
    game.Step();
    game.Input().SetKey(20, false);
    game.Step();
    EXPECT_EQ(Render()[kNodeBox], 0);

    // A section link, and two camera nodes with the path between them.
    Select({0, 1});
    builder->ToggleSectionLink();
    // The camera is placed anew before each node, so that the two nodes differ and there is a path
    // to draw between them.
    g_pCameraManager->GetActiveCamera()->SetLookDirection(D3DXVECTOR3(0.0f, -60.0f, 20.0f),
                                                          D3DXVECTOR3(0.0f, 1.0f, 0.0f));
    builder->AddCameraNode();
    g_pCameraManager->GetActiveCamera()->SetLookDirection(D3DXVECTOR3(30.0f, 60.0f, 20.0f),
                                                          D3DXVECTOR3(1.0f, 0.0f, 0.0f));
    builder->AddCameraNode();
    builder->ClearSelection();
    Settle();
    // The nodes are added through the builder but looked for in the client's room graph, so the
    // test waits until both have arrived there.
    ASSERT_TRUE(game.StepUntil(
        [] {
            const AMapArea* area = g_pClientWorldMapManager->GetMapArea();
            return area && area->GetRoomGraph() && area->GetRoomGraph()->GetCameraNodeCount() == 2;
        },
        30, 5));
    counts = Render();
    EXPECT_EQ(counts[kSectionLink], 1);
    EXPECT_EQ(counts[kFlybyNode], 2 * (3 * 6 + 1));
    EXPECT_EQ(counts[kFlybyPath], 21);
}

TEST_F(LevelBuilderOverlay, NothingWhileARebuildIsPendingInTheShadowPassOrWithoutTheScene)
{
    TwoStraights();
    // Shows that the level does draw something, without which the empty results below would prove
    // nothing.
    EXPECT_GT(g_pDebugShader->GetLineCount() + int(Render().size()), 0);
    EXPECT_TRUE(Render(RENDER_PASS_SCENE_VISIBLE | RENDER_PASS_SHADOW).empty());
    EXPECT_TRUE(Render(RENDER_PASS_MAIN).empty());
    // This comes last, because a pending rebuild would also empty the two pass checks above and
    // hide what they test. No step runs before Render, so the rebuild is still waiting.
    builder->MarkChanged();
    EXPECT_TRUE(Render().empty());
}

TEST_F(LevelBuilderOverlay, TheSelectedSectionsGhostsAreTintedUntilTheSelectionIsCleared)
{
    TwoStraights();
    const auto tinted = [] {
        int models = 0, tinted = 0;
        const AMapRoomNode* node = ServerGraph()->GetRoom(1);
        for (int i = 0; node && i < node->GetUnitCount(); ++i)
        {
            // The server's units lead to the client's ghosts through the ghost id, whose side is
            // cleared before the lookup in the client's manager.
            AUnitId id = node->GetUnit(i)->GetGhostId(0);
            id.ClearSide();
            AUnit* ghost = g_pClientUnitManager->FindUnit(id);
            if (ghost && ghost->IsKindOf(ACLUnitModel::StaticClassInfo()))
            {
                ++models;
                tinted += static_cast<ACLUnitModel*>(ghost)->GetRenderItem().m_TintColour ==
                          ALevelBuilderGameState::GetSelectionTint();
            }
        }
        return std::pair{models, tinted};
    };
    // Waits for at least one model ghost, since zero tinted out of zero models would satisfy the
    // comparison below.
    ASSERT_TRUE(game.StepUntil([&] { return tinted().first > 0; }, 60, 5));
    builder->SelectSection(1, -1);
    Settle();
    Render();
    EXPECT_EQ(tinted().second, tinted().first);
    // No Render follows, so the tint has to go with the call itself and not with the next scene
    // pass.
    builder->ClearSelection();
    EXPECT_EQ(tinted().second, 0);
}

} // namespace
