// The player managers: on each side two tables of players (0 the live game,
// 1 demo playback), humans in the first slots and computer players after
// them. The server adds and removes the computer players; both sides follow
// the network's player events.
#pragma once

#include <cstdint>

#include "Root/EventHook.h"
#include "Root/Manager.h"

class ANetworkBitStream;
class AMapArea;
class ACharacterInfo;
class APlayerInfo;
class AUnit;
struct ABoundingSphere;

class ABasePlayerManager : public ACommonManager, public ATask
{
    GIMBREL_CLASS(ABasePlayerManager)
public:
    static constexpr int kMaxPlayers = 32;
    static constexpr int kTableCount = 2;

    ABasePlayerManager(int priority, bool runsWhilePaused, bool serverSide);
    ~ABasePlayerManager() override;

    int GetTaskCount() override;
    ATask* GetTask(int index) override;
    Gimbrel::TClassInfo* GetOwnerClassInfo() const override;
    void Run(float dt) override;

    bool IsServerSide() const { return m_bServerSide; }

    // Tables outside 0..1 hold nothing.
    int GetPlayerCount(int table) const;
    int GetHumanCount(int table) const;
    int GetAICount(int table) const;
    bool IsHuman(int index, int table) const;
    // Null outside the table or for an empty slot.
    APlayerInfo* GetPlayer(int index, int table) const;
    APlayerInfo* GetAIPlayer(int k, int table) const;
    // The player's vehicle (a server unit on the server side), its position
    // sphere and the map area of its section; null for none.
    AUnit* GetPlayerUnit(int index, int table) const;
    const ABoundingSphere* GetPlayerUnitPosition(int index, int table) const;
    AMapArea* GetPlayerUnitArea(int index, int table) const;

    // A new player in human slot index; slots beyond the humans make room
    // by moving the computer players up (the last ones leave a full table).
    void AddHumanSlot(int index, int table);
    void EnsureHumanSlots(int count, int table);
    // False when the table is full.
    bool AddAISlot(int profile, int table);
    // False unless 0 <= k < the computer count. The last player moves into
    // the freed slot.
    bool RemoveAISlot(int k, int table);
    void SetAICount(int count, int table);
    // Every player of both tables deleted.
    void ClearAll();
    void UpdateAliveTimers(float dt, int table);

protected:
    // After a human slot was filled.
    virtual void OnSlotFilled(int index, int table);

    // The table of the network's event on this side, or -1 for the other side.
    int GetEventTable(const void* event) const;
    void OnPlayerJoined(int index, int table);
    void OnPlayerLeft(int index, int table);
    void OnPlayersSwapped(int a, int b, int table);

private:
    struct APlayerTable
    {
        APlayerInfo* Slots[kMaxPlayers] = {};
        int HumanCount = 0;
        int AICount = 0;
    };

    APlayerTable* FindTable(int table);
    const APlayerTable* FindTable(int table) const;
    // Moves a player into a slot and tells it its index.
    static void MoveSlot(APlayerTable& players, int from, int to);

    static void PlayerJoinedHook(void* owner, void* event);
    static void PlayerLeftHook(void* owner, void* event);
    static void PlayersSwappedHook(void* owner, void* event);
    static void WorldUnloadHook(void* owner, void* event);
    static void UnitCreatedHook(void* owner, void* event);

    bool m_bServerSide;
    APlayerTable m_Tables[kTableCount];
    AEventHook m_JoinedHook;
    AEventHook m_LeftHook;
    AEventHook m_SwappedHook;
    AEventHook m_WorldUnloadHook;
    AEventHook m_UnitCreatedHook;
};

class AClientPlayerManager : public ABasePlayerManager
{
    GIMBREL_CLASS(AClientPlayerManager)
public:
    AClientPlayerManager();
    ~AClientPlayerManager() override;

    void Run(float dt) override;

    void SetLocalPlayer(int index, int table);
    int GetLocalPlayerIndex() const { return m_LocalPlayerIndex; }
    int GetLocalPlayerTable() const { return m_LocalPlayerTable; }
    // -1 until the network reports the local player slot.
    int GetOwnNetworkId() const { return m_OwnNetworkId; }
    int GetChangeCounter() const { return m_ChangeCounter; }

    // A player slot from its compact form: a slot byte, or 255 and a client
    // id looked up in the client's id table (live or playback). -1 when it
    // cannot be resolved (logged).
    static int ReadPlayerRef(ANetworkBitStream& stream, bool playback);

    // One character packet to the server; false while the network has not
    // given this client a slot.
    bool SendCharacterInfo(const ACharacterInfo* character);

    // Player-list packets from the server, into table 1 while demo data is
    // dispatched: the human and computer counts, a computer player's
    // removal, and one player's record (flag: the guaranteed form).
    static int s_PlayerCountsType;
    static int s_AIRemovedType;
    static int s_PlayerUpdateType;
    static bool ReceivePlayerCounts(ANetworkBitStream& stream, int sender, bool flag, int extra);
    static bool ReceiveAIRemoved(ANetworkBitStream& stream, int sender, bool flag, int extra);
    static bool ReceivePlayerUpdate(ANetworkBitStream& stream, int sender, bool flag, int extra);

private:
    static void NetworkStateHook(void* owner, void* event);
    // Every received player packet counts as a change.
    static void CountChange();

    int m_OwnNetworkId = -1;
    int m_LocalPlayerIndex = -1;
    int m_LocalPlayerTable = 0;
    int m_ChangeCounter = 0;
    AEventHook m_NetworkStateHook;
};

class AServerPlayerManager : public ABasePlayerManager
{
    GIMBREL_CLASS(AServerPlayerManager)
public:
    // The scratch stream a player record is built in.
    static constexpr int kRecordCapacity = 1000;

    AServerPlayerManager();
    ~AServerPlayerManager() override;

    // Sends each changed player to every human, then the alive timers.
    void Run(float dt) override;

    // Computer players of the live table; the humans hear of each change.
    bool AddAIPlayer(int profile);
    bool RemoveAIPlayer(int k);

    // The live table's counts to a player slot.
    void SendPlayerCounts(int target);
    // Player index's record to a player slot: on the guaranteed channel
    // when full or reliable (all of it, or its changes), else its changed
    // fast fields.
    void SendPlayer(int target, int index, bool full, bool reliable = false, bool fast = false);

    // A player slot in compact form: a human as 255 and its network client
    // id (65535 when unknown), any other slot as one byte.
    static void WritePlayerRef(ANetworkBitStream& stream, int slot);

    // A human client's own character.
    static int s_CharacterInfoType;
    static bool ReceiveCharacterInfo(ANetworkBitStream& stream, int sender, bool flag, int extra);

protected:
    // The new human gets the counts and every player.
    void OnSlotFilled(int index, int table) override;

private:
    void SendToHumans(void (AServerPlayerManager::*send)(int target, int value), int value);
    void SendAIRemoved(int target, int k);
    void SendCountsTo(int target, int) { SendPlayerCounts(target); }
    static void DemoStartStopHook(void* owner, void* event);

    AEventHook m_DemoHook;
};

// True on the client for the race info of the client's own player.
bool IsOwnClientPlayer(int playerIndex);

extern AClientPlayerManager* g_pClientPlayerManager;
extern AServerPlayerManager* g_pServerPlayerManager;
