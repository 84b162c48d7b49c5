/*
 * Keeps the player tables of client and server and carries the server's table to the clients.
 * Table 0 is the live game and table 1 demo playback; in each, humans fill the first slots and
 * computer players follow without a gap, so slot numbers shift as players come and go. Join,
 * leave, swap and unit events change the tables through hooks. The server then sends counts,
 * removals and player records, in which a human is named by client id; the client's receive
 * functions repeat the changes on their own table. Counts have to arrive before records, since a
 * record needs an existing slot.
 */
#include "Player/PlayerManager.h"

#include "Gimbrel/Log.h"
#include "Network/ClientNetworkInterface.h"
#include "Network/NetworkBitStream.h"
#include "Network/NetworkEvents.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkPacket.h"
#include "Player/Character/CharacterInfo.h"
#include "Network/ServerNetworkInterface.h"
#include "Player/PlayerInfo.h"
#include "Unit/Unit.h"
#include "Unit/UnitManager.h"

// Set by the constructors and reset by the destructors, so static packet handlers and hooks must
// allow for null.
AClientPlayerManager* g_pClientPlayerManager = nullptr;
AServerPlayerManager* g_pServerPlayerManager = nullptr;

GIMBREL_REGISTER_CLASS(ABasePlayerManager, ACommonManager)
GIMBREL_REGISTER_CLASS_EX(AClientPlayerManager, ABasePlayerManager,
                          GIMBREL_FACTORY(AClientPlayerManager), 1, -5, &g_pClientPlayerManager,
                          nullptr)
GIMBREL_REGISTER_CLASS_EX(AServerPlayerManager, ABasePlayerManager,
                          GIMBREL_FACTORY(AServerPlayerManager), 1, -5, &g_pServerPlayerManager,
                          nullptr)

namespace
{

// The compact player reference: a human's marker before its client id, and
// the byte a slot outside the table is written as.
constexpr std::uint32_t kHumanRefMarker = 255;
// ReadPlayerRef takes this for a slot number and refuses it when it is not below kMaxPlayers.
constexpr std::uint32_t kBadSlotRef = 254;
// Stands in for a client id when there is no server interface to ask.
constexpr std::uint32_t kUnknownClientId = 0xFFFF;

constexpr int kConnectedState = AClientNetworkInterface::STATE_CONNECTED;

} // namespace

// The hooks pass this object back as their owner, which the static hook functions cast to
// ABasePlayerManager.
ABasePlayerManager::ABasePlayerManager(int priority, bool runsWhilePaused, bool serverSide)
    : ACommonManager(), ATask(priority, runsWhilePaused), m_bServerSide(serverSide)
{
    m_JoinedHook.AttachPlayerJoined(this, &PlayerJoinedHook, 0);
    m_LeftHook.AttachPlayerLeft(this, &PlayerLeftHook, 0);
    m_SwappedHook.AttachPlayersSwapped(this, &PlayersSwappedHook, 0);
    m_WorldUnloadHook.AttachWorldUnload(this, &WorldUnloadHook, 0);
    m_UnitCreatedHook.AttachUnitCreated(this, &UnitCreatedHook, 0);
}

// The tables own their players.
ABasePlayerManager::~ABasePlayerManager()
{
    ClearAll();
}

int ABasePlayerManager::GetTaskCount()
{
    return 1;
}

ATask* ABasePlayerManager::GetTask(int)
{
    return this;
}

Gimbrel::TClassInfo* ABasePlayerManager::GetOwnerClassInfo() const
{
    return GetClassInfo();
}

void ABasePlayerManager::Run(float) {}

void ABasePlayerManager::OnSlotFilled(int, int) {}

// Null for a table number out of range; the count getters turn that into 0 and GetPlayer into
// null.
ABasePlayerManager::APlayerTable* ABasePlayerManager::FindTable(int table)
{
    return table >= 0 && table < kTableCount ? &m_Tables[table] : nullptr;
}

const ABasePlayerManager::APlayerTable* ABasePlayerManager::FindTable(int table) const
{
    return table >= 0 && table < kTableCount ? &m_Tables[table] : nullptr;
}

int ABasePlayerManager::GetPlayerCount(int table) const
{
    const APlayerTable* players = FindTable(table);
    return players ? players->HumanCount + players->AICount : 0;
}

int ABasePlayerManager::GetHumanCount(int table) const
{
    const APlayerTable* players = FindTable(table);
    return players ? players->HumanCount : 0;
}

int ABasePlayerManager::GetAICount(int table) const
{
    const APlayerTable* players = FindTable(table);
    return players ? players->AICount : 0;
}

// Tests the range of slots only. A human slot can still be empty, so callers that need the player
// check GetPlayer as well.
bool ABasePlayerManager::IsHuman(int index, int table) const
{
    return index >= 0 && index < GetHumanCount(table);
}

APlayerInfo* ABasePlayerManager::GetPlayer(int index, int table) const
{
    const APlayerTable* players = FindTable(table);
    return players && index >= 0 && index < kMaxPlayers ? players->Slots[index] : nullptr;
}

// k counts computer players from 0: with 3 humans, k = 1 is slot 4.
APlayerInfo* ABasePlayerManager::GetAIPlayer(int k, int table) const
{
    if (k < 0 || k >= GetAICount(table))
        return nullptr;
    return GetPlayer(GetHumanCount(table) + k, table);
}

// The target is overwritten without being deleted, so it must be empty or already moved. The
// player is told its new index, which also reaches its race info and vehicle.
void ABasePlayerManager::MoveSlot(APlayerTable& players, int from, int to)
{
    players.Slots[to] = players.Slots[from];
    players.Slots[from] = nullptr;
    if (players.Slots[to])
        players.Slots[to]->SetPlayerIndex(to);
}

// Makes index a human slot with a new player in it, whatever was there. Gaps below it are left
// empty but count as human.
void ABasePlayerManager::AddHumanSlot(int index, int table)
{
    APlayerTable* players = FindTable(table);
    if (!players || index < 0 || index >= kMaxPlayers)
    {
        LogWarning("Human slot %i of player table %i does not exist\n", index, table);
        return;
    }
    if (players->HumanCount <= index)
    {
        // The humans reach index: the computer players move up behind them,
        // and the last ones leave when they would pass the table's end.
        while (index + 1 + players->AICount > kMaxPlayers)
        {
            // The loop ends with at least one human slot to spare for index: since index is below
            // kMaxPlayers, the condition can hold only while a computer player is left to remove.
            const int last = players->HumanCount + players->AICount - 1;
            LogWarning("Player table %i is full: computer player %i (slot %i) leaves for human "
                       "slot %i\n",
                       table, players->AICount - 1, last, index);
            delete players->Slots[last];
            players->Slots[last] = nullptr;
            --players->AICount;
        }
        // With 2 humans, 3 computer players and index 3 the shift is 2: slots 4, 3, 2 move to 6,
        // 5, 4. Going from the top down keeps a move from overwriting a player that has not moved
        // yet.
        const int shift = index + 1 - players->HumanCount;
        for (int slot = players->HumanCount + players->AICount - 1; slot >= players->HumanCount;
             --slot)
            MoveSlot(*players, slot, slot + shift);
        for (int slot = players->HumanCount; slot < index; ++slot)
            players->Slots[slot] = nullptr;
        players->HumanCount = index + 1;
    }
    // A player already in the slot is replaced, not reused, so its character and race info start
    // afresh.
    delete players->Slots[index];
    players->Slots[index] = new APlayerInfo;
    players->Slots[index]->SetPlayerIndex(index);
    // Comes last because the server's override sends from the table and needs the new counts and
    // player in place.
    OnSlotFilled(index, table);
}

// Fills missing or empty human slots and never lowers the human count; players already there are
// kept.
void ABasePlayerManager::EnsureHumanSlots(int count, int table)
{
    if (count > kMaxPlayers)
        count = kMaxPlayers;
    for (int i = 0; i < count; ++i)
        if (i >= GetHumanCount(table) || !GetPlayer(i, table))
            AddHumanSlot(i, table);
}

// The new player goes right behind the last computer player. A full or unknown table gives false,
// which also ends the loop in SetAICount.
bool ABasePlayerManager::AddAISlot(int profile, int table)
{
    APlayerTable* players = FindTable(table);
    if (!players || players->HumanCount + players->AICount >= kMaxPlayers)
        return false;
    const int slot = players->HumanCount + players->AICount;
    APlayerInfo* player = new APlayerInfo;
    player->SetPlayerIndex(slot);
    player->SetAIProfile(profile);
    players->Slots[slot] = player;
    ++players->AICount;
    return true;
}

// The last computer player fills the gap, so the order changes: removing k = 0 of three puts the
// former k = 2 at 0. Client and server both use this function, which keeps their orders alike.
bool ABasePlayerManager::RemoveAISlot(int k, int table)
{
    APlayerTable* players = FindTable(table);
    if (!players || k < 0 || k >= players->AICount)
        return false;
    const int slot = players->HumanCount + k;
    const int last = players->HumanCount + players->AICount - 1;
    delete players->Slots[slot];
    players->Slots[slot] = nullptr;
    if (last != slot)
        MoveSlot(*players, last, slot);
    --players->AICount;
    return true;
}

void ABasePlayerManager::SetAICount(int count, int table)
{
    if (count < 0)
        count = 0;
    // Added players get profile 0.
    while (GetAICount(table) < count && AddAISlot(0, table))
    {
    }
    // Removing from the end leaves the remaining computer players in their slots.
    while (GetAICount(table) > count)
        RemoveAISlot(GetAICount(table) - 1, table);
}

void ABasePlayerManager::ClearAll()
{
    for (APlayerTable& players : m_Tables)
    {
        for (APlayerInfo*& player : players.Slots)
        {
            delete player;
            player = nullptr;
        }
        players.HumanCount = 0;
        players.AICount = 0;
    }
}

// Empty human slots are possible, hence the null check.
void ABasePlayerManager::UpdateAliveTimers(float dt, int table)
{
    const int count = GetPlayerCount(table);
    for (int i = 0; i < count; ++i)
        if (APlayerInfo* player = GetPlayer(i, table))
            player->UpdateAliveTimer(dt);
}

// Gives the table an event belongs to, or -1 when it is for the other side; both managers hook the
// same events and each has to ignore the other's.
int ABasePlayerManager::GetEventTable(const void* event) const
{
    const APlayerEvent& e = *static_cast<const APlayerEvent*>(event);
    if (e.ServerSide != m_bServerSide)
        return -1;
    return e.DemoPlayback ? 1 : 0;
}

void ABasePlayerManager::OnPlayerJoined(int index, int table)
{
    if (index < 0 || index >= kMaxPlayers)
    {
        LogWarning("Ignoring the join of player slot %i\n", index);
        return;
    }
    // Fills every slot up to index, since a join can arrive ahead of those below it. A join for a
    // slot that is already human changes nothing.
    for (int i = GetHumanCount(table); i <= index; ++i)
        AddHumanSlot(i, table);
}

// Closes the gap by moving everyone behind it down one slot, computer players included, so humans
// stay in front.
void ABasePlayerManager::OnPlayerLeft(int index, int table)
{
    APlayerTable* players = FindTable(table);
    if (!players || index < 0 || index >= players->HumanCount)
    {
        LogWarning("Ignoring the leave of player slot %i: player table %i has %i humans\n", index,
                   table, players ? players->HumanCount : 0);
        return;
    }
    if (AUnit* vehicle = players->Slots[index] ? players->Slots[index]->GetUnit() : nullptr)
    {
        // The index is taken off the vehicle before its removal, because the next player is about
        // to get that slot number.
        vehicle->SetPlayerIndex(-1);
        vehicle->Remove();
    }
    delete players->Slots[index];
    players->Slots[index] = nullptr;
    // Counted before the human count drops, so that the last occupied slot is moved too. Going
    // upwards, each move goes into the slot just emptied.
    const int count = players->HumanCount + players->AICount;
    for (int slot = index + 1; slot < count; ++slot)
        MoveSlot(*players, slot, slot - 1);
    --players->HumanCount;
}

// Counts stay as they are; both players are then told their new index. Either slot may be empty.
void ABasePlayerManager::OnPlayersSwapped(int a, int b, int table)
{
    APlayerTable* players = FindTable(table);
    if (!players || a < 0 || a >= kMaxPlayers || b < 0 || b >= kMaxPlayers)
    {
        LogWarning("Ignoring the swap of player slots %i and %i\n", a, b);
        return;
    }
    APlayerInfo* first = players->Slots[a];
    players->Slots[a] = players->Slots[b];
    players->Slots[b] = first;
    if (players->Slots[a])
        players->Slots[a]->SetPlayerIndex(a);
    if (players->Slots[b])
        players->Slots[b]->SetPlayerIndex(b);
}

AUnit* ABasePlayerManager::GetPlayerUnit(int index, int table) const
{
    APlayerInfo* player = GetPlayer(index, table);
    return player ? player->GetUnit() : nullptr;
}

const ABoundingSphere* ABasePlayerManager::GetPlayerUnitPosition(int index, int table) const
{
    AUnit* unit = GetPlayerUnit(index, table);
    return unit ? unit->GetPosition() : nullptr;
}

AMapArea* ABasePlayerManager::GetPlayerUnitArea(int index, int table) const
{
    AUnit* unit = GetPlayerUnit(index, table);
    return unit ? unit->GetMapArea() : nullptr;
}

// Players outlive the world; what they lose is the id of their vehicle.
void ABasePlayerManager::WorldUnloadHook(void* owner, void*)
{
    ABasePlayerManager* self = static_cast<ABasePlayerManager*>(owner);
    for (APlayerTable& players : self->m_Tables)
        for (APlayerInfo* player : players.Slots)
            if (player)
                player->SetUnit(nullptr);
}

// Ties a new vehicle to its player. Units without a player index, of the other side, or for a slot
// not yet in the table are passed over.
void ABasePlayerManager::UnitCreatedHook(void* owner, void* event)
{
    ABasePlayerManager* self = static_cast<ABasePlayerManager*>(owner);
    const AUnitCreatedEvent& e = *static_cast<const AUnitCreatedEvent*>(event);
    if (!e.m_pCreateData || e.m_pCreateData->m_PlayerIndex < 0 || !e.m_pUnit)
        return;
    const int side = e.m_pUnit->GetId().GetSide();
    // Everything that is not a server unit belongs to the client manager, demo playback units
    // included; those go to table 1.
    if ((side == UNIT_SIDE_SERVER) != self->m_bServerSide)
        return;
    const int table = side == UNIT_SIDE_PLAYBACK ? 1 : 0;
    const int index = e.m_pCreateData->m_PlayerIndex;
    if (index >= self->GetPlayerCount(table))
        return;
    if (APlayerInfo* player = self->GetPlayer(index, table))
        player->SetUnit(e.m_pUnit);
}

void ABasePlayerManager::PlayerJoinedHook(void* owner, void* event)
{
    ABasePlayerManager* self = static_cast<ABasePlayerManager*>(owner);
    const int table = self->GetEventTable(event);
    if (table >= 0)
        self->OnPlayerJoined(static_cast<const APlayerEvent*>(event)->Slot, table);
}

void ABasePlayerManager::PlayerLeftHook(void* owner, void* event)
{
    ABasePlayerManager* self = static_cast<ABasePlayerManager*>(owner);
    const int table = self->GetEventTable(event);
    if (table >= 0)
        self->OnPlayerLeft(static_cast<const APlayerEvent*>(event)->Slot, table);
}

void ABasePlayerManager::PlayersSwappedHook(void* owner, void* event)
{
    ABasePlayerManager* self = static_cast<ABasePlayerManager*>(owner);
    const int table = self->GetEventTable(event);
    const APlayerEvent& e = *static_cast<const APlayerEvent*>(event);
    if (table >= 0)
        self->OnPlayersSwapped(e.Slot, e.SecondSlot, table);
}

AClientPlayerManager::AClientPlayerManager() : ABasePlayerManager(5500, false, false)
{
    m_NetworkStateHook.AttachNetworkState(this, &NetworkStateHook, 0);
    g_pClientPlayerManager = this;
}

AClientPlayerManager::~AClientPlayerManager()
{
    if (g_pClientPlayerManager == this)
        g_pClientPlayerManager = nullptr;
}

void AClientPlayerManager::Run(float dt)
{
    for (int table = 0; table < kTableCount; ++table)
        UpdateAliveTimers(dt, table);
}

void AClientPlayerManager::SetLocalPlayer(int index, int table)
{
    m_LocalPlayerIndex = index;
    m_LocalPlayerTable = table;
}

// Takes over the slot the server gave this client, at each client-side state event. In any state
// but connected both tables are emptied, the playback one too.
void AClientPlayerManager::NetworkStateHook(void* owner, void* event)
{
    AClientPlayerManager* self = static_cast<AClientPlayerManager*>(owner);
    const ANetworkStateEvent& e = *static_cast<const ANetworkStateEvent*>(event);
    if (e.ServerSide)
        return;
    ++self->m_ChangeCounter;
    self->m_OwnNetworkId = e.LocalPlayerSlot;
    self->m_LocalPlayerIndex = e.LocalPlayerSlot;
    self->m_LocalPlayerTable = 0;
    if (e.State != kConnectedState)
        self->ClearAll();
}

// Reads what WritePlayerRef wrote. A byte other than 255 is the slot itself; 255 is followed by a
// 32-bit client id, which is looked up in this client's own list. -1 means unreadable, out of
// range or unknown.
int AClientPlayerManager::ReadPlayerRef(ANetworkBitStream& stream, bool playback)
{
    std::int32_t value = 0;
    if (!stream.ReadUInt8ToInt(value))
        return -1;
    if (std::uint32_t(value) != kHumanRefMarker)
    {
        if (value < kMaxPlayers)
            return value;
        LogWarning("Player reference %i is outside the player table\n", value);
        return -1;
    }
    std::int32_t id = 0;
    if (!stream.ReadInt32(id))
        return -1;
    AClientNetworkInterface* client =
        g_pNetworkManager ? g_pNetworkManager->GetClientInterface() : nullptr;
    if (!client)
    {
        LogWarning("No client network to look up client ID\n");
        return -1;
    }
    const int index = client->FindClientIndex(std::uint32_t(id), playback);
    if (index == -1)
        LogWarning("Client ID %i returned index %i\n", id, index);
    return index;
}

AServerPlayerManager::AServerPlayerManager() : ABasePlayerManager(3500, false, true)
{
    m_DemoHook.AttachDemoStartStop(this, &DemoStartStopHook, 0);
    g_pServerPlayerManager = this;
}

AServerPlayerManager::~AServerPlayerManager()
{
    // Detached before the base destructor empties the tables the hook reads.
    m_DemoHook.Detach();
    if (g_pServerPlayerManager == this)
        g_pServerPlayerManager = nullptr;
}

// Sends changed players to every human slot, the player's own included, then advances the timers.
void AServerPlayerManager::Run(float dt)
{
    const int count = GetPlayerCount(0);
    const int humans = GetHumanCount(0);
    for (int i = 0; i < count; ++i)
    {
        APlayerInfo* player = GetPlayer(i, 0);
        if (!player)
            continue;
        // Worked out once before the sends, so that each target gets the same kind of record.
        const bool reliable = player->HasReliableChanges();
        if (!reliable && !player->HasFastChanges())
            continue;
        for (int target = 0; target < humans; ++target)
            SendPlayer(target, i, false, reliable, true);
        // Cleared after the last target, as each record is built from the dirty bits. Fast changes
        // sent alone stay marked and go out again each run until a reliable record has carried
        // them.
        if (reliable)
            player->ClearDirty();
    }
    UpdateAliveTimers(dt, 0);
}

bool AServerPlayerManager::AddAIPlayer(int profile)
{
    if (!AddAISlot(profile, 0))
        return false;
    // The clients add a computer player when their count falls short of the one sent.
    SendToHumans(&AServerPlayerManager::SendCountsTo, 0);
    return true;
}

bool AServerPlayerManager::RemoveAIPlayer(int k)
{
    if (!RemoveAISlot(k, 0))
        return false;
    // k is the position before the removal; the client applies the same removal to its own table.
    SendToHumans(&AServerPlayerManager::SendAIRemoved, k);
    return true;
}

// A computer player in slot 5 is written as the byte 5, a human as 255 and its client id. The id
// is still written when it is unknown, so the layout stays readable.
void AServerPlayerManager::WritePlayerRef(ANetworkBitStream& stream, int slot)
{
    if (slot < 0 || slot >= kMaxPlayers)
    {
        LogWarning("Player slot %i is outside the player table\n", slot);
        stream.WriteUInt8(kBadSlotRef);
        return;
    }
    if (!g_pServerPlayerManager || !g_pServerPlayerManager->IsHuman(slot, 0))
    {
        stream.WriteUInt8(std::uint32_t(slot));
        return;
    }
    AServerNetworkInterface* server =
        g_pNetworkManager ? g_pNetworkManager->GetServerInterface() : nullptr;
    std::uint32_t id = server ? server->GetClientId(slot) : kUnknownClientId;
    if (id == kUnknownClientId)
        LogInfo("Client index %i returned an ID of %i\n", slot, int(kUnknownClientId));
    stream.WriteUInt8(kHumanRefMarker);
    stream.WriteInt32(std::int32_t(id));
}

// The test for a negative id keeps an index of -1 from matching a client that has no slot yet.
bool IsOwnClientPlayer(int playerIndex)
{
    return g_pClientPlayerManager && g_pClientPlayerManager->GetOwnNetworkId() >= 0 &&
           g_pClientPlayerManager->GetOwnNetworkId() == playerIndex;
}

// The types belong to the class that receives them, so each side sends with the other's constants.
int AClientPlayerManager::s_PlayerCountsType = -1;
int AClientPlayerManager::s_AIRemovedType = -1;
int AClientPlayerManager::s_PlayerUpdateType = -1;
int AServerPlayerManager::s_CharacterInfoType = -1;

namespace
{

// Packets replayed from a demo go to the playback table.
int DispatchedTable()
{
    return g_PacketDispatchMode != 0 ? 1 : 0;
}

// Types 15-17 come only from the server.
bool IsFromServer(int type, int sender)
{
    // The server is sender -1. The result relies on RejectPacketValue returning false.
    return sender == -1 || RejectPacketValue(type, "sender", sender);
}

bool RejectShort(int type)
{
    return RejectPacket(type, "short stream");
}

// A record that did not read: the character logged its own refusal, a short
// or malformed stream is logged here.
bool RejectRecord(int type, const ANetworkBitStream& stream, int slot)
{
    return stream.HasOverflowed() ? RejectPacket(type, "malformed record for player %i", slot) : false;
}

} // namespace

void AClientPlayerManager::CountChange()
{
    if (g_pClientPlayerManager)
        ++g_pClientPlayerManager->m_ChangeCounter;
}

// Brings the table to the counts sent. Humans can only be added here; they leave through the
// player-left hook, while computer players are added or removed as needed.
bool AClientPlayerManager::ReceivePlayerCounts(ANetworkBitStream& stream, int sender, bool, int)
{
    if (!IsFromServer(s_PlayerCountsType, sender))
        return false;
    std::int32_t humans = 0, computers = 0;
    if (!stream.ReadUInt8ToInt(humans) || !stream.ReadUInt8ToInt(computers))
        return RejectShort(s_PlayerCountsType);
    // Checked before anything changes: EnsureHumanSlots would cut an excessive count and
    // SetAICount would stop early, both without a word.
    if (humans >= kMaxPlayers)
        return RejectPacketValue(s_PlayerCountsType, "human count", humans);
    if (computers >= kMaxPlayers)
        return RejectPacketValue(s_PlayerCountsType, "computer count", computers);
    if (humans + computers > kMaxPlayers)
        return RejectPacketValue(s_PlayerCountsType, "player count", humans + computers);
    if (!PacketEndFollows(stream, s_PlayerCountsType))
        return true; // the end check drops it
    CountChange();
    AClientPlayerManager* self = g_pClientPlayerManager;
    if (!self)
        return true;
    const int table = DispatchedTable();
    self->EnsureHumanSlots(humans, table);
    self->SetAICount(computers, table);
    // A local player index beyond the new table no longer names anyone.
    if (table == self->m_LocalPlayerTable && self->m_LocalPlayerIndex >= self->GetPlayerCount(table))
        self->m_LocalPlayerIndex = -1;
    return true;
}

bool AClientPlayerManager::ReceiveAIRemoved(ANetworkBitStream& stream, int sender, bool, int)
{
    if (!IsFromServer(s_AIRemovedType, sender))
        return false;
    std::int32_t k = 0;
    if (!stream.ReadUInt8ToInt(k))
        return RejectShort(s_AIRemovedType);
    if (!PacketEndFollows(stream, s_AIRemovedType))
        return true; // the end check drops it
    CountChange();
    AClientPlayerManager* self = g_pClientPlayerManager;
    const int table = DispatchedTable();
    // Removal is by position, so k must fit this client's own table at this moment.
    if (!self || k >= self->GetAICount(table))
        return RejectPacketValue(s_AIRemovedType, "computer player", k);
    return self->RemoveAISlot(k, table);
}

// The packet is a player reference, a length and that many bytes of record. The whole packet is
// read before the player is looked up, so an unknown player costs only its own record.
bool AClientPlayerManager::ReceivePlayerUpdate(ANetworkBitStream& stream, int sender, bool guaranteed, int)
{
    if (!IsFromServer(s_PlayerUpdateType, sender))
        return false;
    const int table = DispatchedTable();
    const int slot = ReadPlayerRef(stream, table == 1);
    std::int32_t length = 0;
    const std::uint8_t* bytes = nullptr;
    if (!stream.ReadUInt16ToInt(length) || !stream.ReadBytesInPlace(bytes, length))
        return RejectPacketValue(s_PlayerUpdateType, "record length", length);
    if (!PacketEndFollows(stream, s_PlayerUpdateType))
        return true; // the end check drops it
    CountChange();
    // A failed reference gives slot -1, which passes this comparison but gets null from GetPlayer.
    APlayerInfo* player = g_pClientPlayerManager && slot < g_pClientPlayerManager->GetPlayerCount(table)
                              ? g_pClientPlayerManager->GetPlayer(slot, table)
                              : nullptr;
    if (!player)
    {
        LogWarning("ReceiveUpdatePlayer failed: for player %i\n", slot);
        return true;
    }
    // The record is read in place, in a stream of its own that ends at the stated length, so a bad
    // record cannot run on into the rest of the packet.
    ANetworkBitStream record(stream, const_cast<std::uint8_t*>(bytes), length, 0);
    if (!player->Read(record, guaranteed))
        return RejectRecord(s_PlayerUpdateType, record, slot);
    // A record that reads well but stops early means the two ends disagree on its layout.
    if (record.GetReadBytePosition() != length)
        return RejectPacket(s_PlayerUpdateType, "record for player %i ends %i bytes before its length %i",
                            slot, int(length) - record.GetReadBytePosition(), int(length));
    return true;
}

// Needs a slot from the server first: the own id is -1 until a network state event brings one.
// Campaign progress is left out, as the server's reader refuses that group.
bool AClientPlayerManager::SendCharacterInfo(const ACharacterInfo* character)
{
    if (m_OwnNetworkId == -1 || !character)
        return false;
    ANetworkBitStream* stream = BeginPacketToServer(AServerPlayerManager::s_CharacterInfoType, true);
    character->WriteAll(*stream, false);
    EndPacket(AServerPlayerManager::s_CharacterInfoType, *stream);
    return true;
}

bool AServerPlayerManager::ReceiveCharacterInfo(ANetworkBitStream& stream, int sender, bool, int)
{
    AServerPlayerManager* self = g_pServerPlayerManager;
    // The sender's slot decides whose character is replaced; the packet itself names no player.
    // IsHuman also turns away the sender -1.
    if (!self || !self->IsHuman(sender, 0) || !self->GetPlayer(sender, 0))
        return RejectPacketValue(s_CharacterInfoType, "sender", sender);
    if (!self->GetPlayer(sender, 0)->ReadCharacter(stream, s_CharacterInfoType))
        return RejectRecord(s_CharacterInfoType, stream, sender);
    return true;
}

void AServerPlayerManager::SendPlayerCounts(int target)
{
    ANetworkBitStream* stream = BeginPacketToClient(AClientPlayerManager::s_PlayerCountsType, target, true);
    stream->WriteUInt8(std::uint32_t(GetHumanCount(0)));
    stream->WriteUInt8(std::uint32_t(GetAICount(0)));
    EndPacket(AClientPlayerManager::s_PlayerCountsType, *stream);
}

void AServerPlayerManager::SendAIRemoved(int target, int k)
{
    ANetworkBitStream* stream = BeginPacketToClient(AClientPlayerManager::s_AIRemovedType, target, true);
    stream->WriteUInt8(std::uint32_t(k));
    EndPacket(AClientPlayerManager::s_AIRemovedType, *stream);
}

// Calls one send function for each human slot with the same value, so counts and removals share
// the loop.
void AServerPlayerManager::SendToHumans(void (AServerPlayerManager::*send)(int target, int value), int value)
{
    const int humans = GetHumanCount(0);
    for (int target = 0; target < humans; ++target)
        (this->*send)(target, value);
}

// Builds one record and sends it to one client. A full or reliable one carries the character and
// uses the guaranteed channel; otherwise the fast fields go alone, unguaranteed. The receiver
// tells the two forms apart by the channel.
void AServerPlayerManager::SendPlayer(int target, int index, bool full, bool reliable, bool)
{
    // Without a server nothing would go out.
    const APlayerInfo* player = GetPlayer(index, 0);
    if (!player || !g_pNetworkManager || !g_pNetworkManager->GetServerInterface())
        return;
    // Written to a buffer first, because the length goes ahead of the record and a record that
    // does not fit must be dropped before a packet is begun.
    std::uint8_t scratch[kRecordCapacity];
    ANetworkBitStream record;
    record.SetBuffer(scratch, kRecordCapacity, 1);
    const bool guaranteed = full || reliable;
    const bool written = guaranteed ? player->Write(record, full, false) : player->WriteFast(record);
    if (!written)
    {
        LogWarning("Player %i's record does not fit %i bytes: not sent\n", index, kRecordCapacity);
        return;
    }
    const int type = AClientPlayerManager::s_PlayerUpdateType;
    ANetworkBitStream* stream = BeginPacketToClient(type, target, guaranteed);
    WritePlayerRef(*stream, index);
    stream->WriteUInt16(std::uint32_t(record.GetWriteBytePosition()));
    stream->WriteBytes(scratch, record.GetWriteBytePosition());
    EndPacket(type, *stream);
}

// Brings a new human up to date with the whole live table. The counts go first so that the client
// has a slot for each record that follows.
void AServerPlayerManager::OnSlotFilled(int index, int table)
{
    if (table != 0)
        return;
    SendPlayerCounts(index);
    const int count = GetPlayerCount(0);
    for (int i = 0; i < count; ++i)
        SendPlayer(index, i, true);
}

void AServerPlayerManager::DemoStartStopHook(void* owner, void* event)
{
    // A recording holds what slot 0 receives: the counts first, so that
    // playback has the computer players' slots for their records.
    AServerPlayerManager* self = static_cast<AServerPlayerManager*>(owner);
    const ADemoEvent& demo = *static_cast<const ADemoEvent*>(event);
    constexpr int kRecordedSlot = 0;
    // Needs a recording that has just started and a player in slot 0 to receive it.
    if (!demo.Recording || !demo.Started || kRecordedSlot >= self->GetPlayerCount(0))
        return;
    self->SendPlayerCounts(kRecordedSlot);
    const int count = self->GetPlayerCount(0);
    for (int i = 0; i < count; ++i)
        self->SendPlayer(kRecordedSlot, i, true);
}
