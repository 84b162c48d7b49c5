// What the level-session tests share: one step of a headless server and
// client, the live units of a class, and the check that a client holds one
// model ghost with its model info per piece while each piece now sends only
// its section id and special flag.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Network/NetworkBitStream.h"
#include "Network/NetworkManager.h"
#include "Physics/PhysicsManager.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitModel.h"
#include "World/WorldMapManager.h"

namespace LevelSessionTest
{

constexpr float kStep = 1.0f / 30;

inline void Step(ANetworkManager& network, int steps)
{
    for (int i = 0; i < steps; ++i)
    {
        network.RunEarly(kStep);
        g_pServerWorldMapManager->Run(kStep);
        g_pPhysicsManager->Run(kStep);
        network.RunLate(kStep);
        g_pClientWorldMapManager->Run(kStep);
    }
}

inline std::vector<AUnit*> UnitsOf(AUnitManager* manager, const Gimbrel::TClassInfo* unitClass)
{
    std::vector<AUnit*> units;
    for (AUnit* unit : manager->GetUnits())
        if (unit->IsKindOf(unitClass) && !unit->IsMarkedRemoved())
            units.push_back(unit);
    return units;
}

inline void ExpectOneModelGhostPerPiece(const std::vector<AUnit*>& pieces)
{
    const std::vector<AUnit*> ghosts = UnitsOf(g_pClientUnitManager, ACLUnitModel::StaticClassInfo());
    ASSERT_EQ(ghosts.size(), pieces.size());
    for (AUnit* ghost : ghosts)
    {
        const auto* model = static_cast<ACLUnitModel*>(ghost);
        EXPECT_TRUE(model->GetClientFlags() & ACLUnitModel::CLIENT_MODEL_INFO);
        EXPECT_NE(ghost->GetSection(), nullptr);
    }
    // Every piece has sent its model info to the player: from now on a
    // ghost update is the section id and the special flag.
    for (AUnit* piece : pieces)
    {
        auto* model = static_cast<ASVUnitModel*>(piece);
        EXPECT_EQ(model->GetInfoSentMask(), 1u);
        std::uint8_t bytes[64];
        ANetworkBitStream stream(ANetworkBitStream{}, bytes, sizeof(bytes), 1);
        model->WriteGhost(stream, 0, true);
        EXPECT_EQ(stream.GetWriteBytePosition(), 2);
    }
}

} // namespace LevelSessionTest
