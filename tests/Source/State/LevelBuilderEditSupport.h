// A level builder over the headless game with the shipped data and fake
// views, and the steps its editing tests take: pieces chosen in the grid,
// sections added through the state, menus chosen, rebuilds waited for.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Layout/RMEntity.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Layout/RMRoom.h"
#include "Layout/RMRoomType.h"
#include "Root/GameLoader.h"
#include "State/CameraManager.h"
#include "State/LevelBuilderState.h"
#include "Support/HeadlessGame.h"
#include "Support/LevelBuilderFakeViews.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"

namespace TestSupport
{

class LevelBuilderEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_pClientStateManager->SetState(new ALevelBuilderGameState(new AGameStartSettings));
        builder = static_cast<ALevelBuilderGameState*>(g_pClientStateManager->GetTopState());
        Settle();
    }

    FakeLevelBuilderPanel& Panel() { return *views.views.panel; }
    FakeLevelBuilderContextMenu& Menu() { return *views.views.menu; }
    FakeLevelBuilderScene& Scene() { return *views.views.scene; }

    // Steps until the world is rebuilt and the panel refilled.
    void Settle()
    {
        EXPECT_TRUE(game.StepUntil(
            [&] { return !builder->IsRebuildPending() && !builder->IsPanelSyncPending(); }, 30));
    }
    static RMRoomType* Type(const char* name)
    {
        auto* type = static_cast<RMRoomType*>(g_pRMManager->FindSpaceType(name, RMRoomType::StaticClassInfo(), false));
        EXPECT_NE(type, nullptr) << name;
        return type;
    }
    static RMEntityType* EntityType(const char* name)
    {
        return static_cast<RMEntityType*>(g_pRMManager->FindSpaceType(name, RMEntityType::StaticClassInfo(), false));
    }
    // The piece's group made current and its cell selected.
    void ChoosePiece(const char* name)
    {
        int group = -1;
        ALevelBuilderPiece* piece = nullptr;
        ASSERT_TRUE(builder->FindPiece(Type(name), group, piece)) << name;
        while (builder->GetCurrentTrackGroup() < group)
            builder->StepTrackGroup(1);
        while (builder->GetCurrentTrackGroup() > group)
            builder->StepTrackGroup(-1);
        Panel().SelectPieceCell(piece->column, piece->row);
        ASSERT_NE(Panel().GetSelectedPiece(), nullptr);
    }
    // The panel's AddSection request with the piece chosen.
    void AddPiece(const char* name)
    {
        ChoosePiece(name);
        Panel().addSection = true;
        game.Step();
        Settle();
    }
    // The item of that text chosen in the open menu, and one step.
    void Choose(const std::string& text)
    {
        const int item = Menu().Find(text);
        ASSERT_GE(item, 0) << text;
        Menu().selected = item;
        game.Step();
    }
    void ChooseItem(int item)
    {
        Menu().selected = item;
        game.Step();
    }
    void Select(std::initializer_list<int> sections)
    {
        builder->ClearSelection();
        for (int section : sections)
            builder->ToggleSectionSelection(section);
    }
    static const AMapRoomGraph* ServerGraph()
    {
        const AMapArea* area = g_pServerWorldMapManager->GetMapArea();
        return area ? area->GetRoomGraph() : nullptr;
    }
    static int CountEntities(const RMSpace* space, const char* model)
    {
        int count = 0;
        for (RMSpace* child = space->GetFirstChild(); child; child = space->GetNextChild(child))
        {
            const char* value = child->GetUserData().GetString("Model");
            count += child->IsKindOf(RMEntity::StaticClassInfo()) && value && std::string(value) == model;
            count += CountEntities(child, model);
        }
        return count;
    }
    int ChildEntities(int section) const
    {
        int count = 0;
        const RMRoom* room = builder->GetSection(section);
        for (RMSpace* child = room->GetFirstChild(); child; child = room->GetNextChild(child))
            count += child->IsKindOf(RMEntity::StaticClassInfo());
        return count;
    }

    FakeViewsScope views;
    HeadlessSystem game;
    // The camera camera nodes are placed at.
    ACameraManager cameras;
    ALevelBuilderGameState* builder = nullptr;
};

} // namespace TestSupport
