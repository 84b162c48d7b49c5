// The ghosts of one server unit: per player slot the id under which that
// player's client knows the unit, and the create, destroy and update packets
// that keep the client's ghost in step. Beside it, the lists of unit
// references that controllers and drivers keep.
#pragma once

#include "Gimbrel/Object.h"
#include "Unit/UnitId.h"

namespace Gimbrel
{
class TBitStream;
}

class AMapAreaSection;
class AUnit;

class AUnitGhostHelper : public Gimbrel::TObject
{
    GIMBREL_CLASS(AUnitGhostHelper)
public:
    static constexpr int kPlayerSlots = 32;

    explicit AUnitGhostHelper(AUnit* owner = nullptr);
    // Destroys every ghost still held.
    ~AUnitGhostHelper() override;

    AUnitGhostHelper(const AUnitGhostHelper&) = delete;
    AUnitGhostHelper& operator=(const AUnitGhostHelper&) = delete;

    void SetOwner(AUnit* owner) { m_pOwner = owner; }
    AUnit* GetOwner() const { return m_pOwner; }

    // The empty id for none or a slot outside 0..31.
    AUnitId GetGhostId(int player) const;
    // Nothing when the player already has a ghost or no id is left.
    void CreateGhost(int player);
    void DestroyGhost(int player);
    // Every slot below the network's player count.
    void DestroyAllGhosts();
    void SwapPlayers(int a, int b);
    // An update to every player below the player count whose bit is set in
    // the section's visibility mask.
    void SendUpdates(AMapAreaSection* section, bool full);

private:
    static bool IsSlot(int player) { return player >= 0 && player < kPlayerSlots; }

    AUnitId m_GhostIds[kPlayerSlots];
    AUnit* m_pOwner;
};

// The network's player count (0 without a network manager).
int GetNetworkPlayerCount();

// Index of the first id that no longer names a unit, or -1.
int FindFirstMissingUnit(const AUnitId* ids, int count);
// Index of the first id that names the unit, or -1.
int FindUnitInIds(const AUnitId* ids, int count, AUnit* unit);
// Each id as the player's ghost reference; true when the stream is sound.
bool WriteUnitRefList(const AUnitId* ids, int count, int player, Gimbrel::TBitStream& stream);
// Each entry the id of the unit read, or 0; true when the stream is sound.
bool ReadUnitRefList(AUnitId* ids, int count, Gimbrel::TBitStream& stream);
