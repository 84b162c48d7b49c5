// One player of a player table, human or computer: its character, its race
// info and, for a computer player, its opponent profile.
#pragma once

#include <string>

#include "Gimbrel/Object.h"
#include "Unit/UnitId.h"

class ANetworkBitStream;
class ACharacterAction;
class ACharacterInfo;
class AUnit;
class APlayerRaceInfo;

class APlayerInfo : public Gimbrel::TObject
{
    GIMBREL_CLASS(APlayerInfo)
public:
    APlayerInfo();
    ~APlayerInfo() override;
    APlayerInfo(const APlayerInfo&) = delete;
    APlayerInfo& operator=(const APlayerInfo&) = delete;

    ACharacterInfo* GetCharacterInfo() const { return m_pCharacter; }
    APlayerRaceInfo* GetRaceInfo() const { return m_pRaceInfo; }

    // Also the race info's copy and the vehicle's player index.
    void SetPlayerIndex(int index);
    int GetPlayerIndex() const { return m_PlayerIndex; }

    // The vehicle, kept by id: null once the unit is gone.
    void SetUnit(AUnit* unit);
    AUnit* GetUnit() const;

    // -1 for a human. Another index names the character after the profile
    // and gives it the profile's colour, each of red, green and blue moved
    // by up to 0.1 at random.
    void SetAIProfile(int index);
    int GetAIProfile() const { return m_Profile; }

    // With a vehicle: seconds since it got one; without: minus the seconds
    // since it lost it (or since the player was created).
    void UpdateAliveTimer(float dt);
    void AdvanceAliveTimer(float dt, bool hasVehicle);
    float GetAliveTimer() const { return m_AliveTimer; }
    float GetDeadTime() const { return m_AliveTimer < 0.0f ? -m_AliveTimer : 0.0f; }

    // The player record of a player update: the character (all of it, or
    // its dirty groups; campaign progress only when asked) and the race
    // info (all of it, or its dirty fields).
    bool Write(ANetworkBitStream& stream, bool full, bool withCampaignProgress) const;
    // The race info's changed fast fields alone.
    bool WriteFast(ANetworkBitStream& stream) const;
    // A record of either form: guaranteed ones carry the character. Counts
    // as an update when it reads.
    bool Read(ANetworkBitStream& stream, bool guaranteed);
    // A client's own character in a packet of that type: read (nothing kept
    // when refused, or when the packet's end byte does not follow), then
    // entirely dirty so that it reaches every client. A name changed to be
    // shown is logged once.
    bool ReadCharacter(ANetworkBitStream& stream, int packetType);
    // Changes for the guaranteed channel: character groups (campaign
    // progress aside) or race-info fields other than the fast ones.
    bool HasReliableChanges() const;
    bool HasFastChanges() const;
    void ClearDirty();

    int GetUpdateCounter() const { return m_UpdateCounter; }
    void CountUpdate() { ++m_UpdateCounter; }

    // An inventory action of the player's client on its character; each
    // applied action counts as an update.
    bool ApplyAction(const ACharacterAction& action);

private:
    ACharacterInfo* m_pCharacter;
    APlayerRaceInfo* m_pRaceInfo;
    AUnitId m_Vehicle;
    int m_PlayerIndex = -1;
    int m_UpdateCounter = 0;
    int m_Profile = -1;
    float m_AliveTimer = 0.0f;
    std::string m_ToldName; // the changed name last told of ReadCharacter
};
