// What the level-session tests share: the live units of a class, and the
// checks that a client holds one model ghost with its model info per piece
// and that each piece now sends that player only its section id and
// special flag.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Network/NetworkBitStream.h"
#include "Support/LocalSession.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitModel.h"

namespace LevelSessionTest
{

using TestSupport::UnitsOf;

// Every piece has sent its model info to the player in the slot: from now
// on a ghost update is the section id and the special flag.
inline void ExpectPiecesSendOnlySectionAndFlag(const std::vector<AUnit*>& pieces, int slot)
{
    for (AUnit* piece : pieces)
    {
        auto* model = static_cast<ASVUnitModel*>(piece);
        EXPECT_EQ(model->GetInfoSentMask(), 1u << slot);
        std::uint8_t bytes[64];
        ANetworkBitStream stream(ANetworkBitStream{}, bytes, sizeof(bytes), 1);
        model->WriteGhost(stream, slot, true);
        EXPECT_EQ(stream.GetWriteBytePosition(), 2);
    }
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
    ExpectPiecesSendOnlySectionAndFlag(pieces, 0);
}

} // namespace LevelSessionTest
