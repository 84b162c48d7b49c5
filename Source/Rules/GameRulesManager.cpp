/*
 * Keeps a process-wide table of rules variants, runs at most one game of them on the server and
 * mirrors its state to the clients. The first server manager fills the table through the kinds'
 * set-up callbacks; SetRules then builds a rules object from a row, and Run advances the state,
 * updates the rules and sends the changed fields to each slot. A player who joins gets a full
 * state first, since later packets carry only changes. On the client each delta lands in one of
 * two states, live or demo, whose clocks run on between packets.
 */
#include "Rules/GameRulesManager.h"

#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Network/NetworkEvents.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkPacket.h"
#include "Player/PlayerManager.h"
#include "Rules/GameRules.h"

AServerGameRulesManager* g_pServerGameRulesManager = nullptr;
AClientGameRulesManager* g_pClientGameRulesManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(AServerGameRulesManager, AServerManagerTask,
                          GIMBREL_FACTORY(AServerGameRulesManager), 1, 0, &g_pServerGameRulesManager,
                          nullptr)
GIMBREL_REGISTER_CLASS_EX(AClientGameRulesManager, AClientManagerTask,
                          GIMBREL_FACTORY(AClientGameRulesManager), 1, 0, &g_pClientGameRulesManager,
                          nullptr)

namespace
{

// One row of the registry. The name pointer is stored as it is, so the text must outlive the
// registry, as a string literal does.
struct ARulesVariant
{
    const char* Name;
    Gimbrel::TClassInfo* RulesClass;
    int KindVariant;
    bool Hidden;
    float Value;
};

ARulesVariant s_Variants[AServerGameRulesManager::kMaxVariants];
int s_VariantCount = 0;
// Set before the fill and not cleared again, so a second manager in the same process does not
// append the same variants once more.
bool s_bVariantsFilled = false;

// The system's kinds register first and in this order, so the variants'
// indices do not depend on the order the classes were linked in.
constexpr const char* kKindOrder[] = {"ARaceGameRules", "APuzzleGameRules", "AArenaGameRules"};

bool IsOrderedKind(const Gimbrel::TClassInfo* info)
{
    for (const char* name : kKindOrder)
        if (StringsEqual(info->GetName(), name))
            return true;
    return false;
}

void CallSetup(Gimbrel::TClassInfo* info)
{
    if (info && info->GetSetup())
        info->GetSetup()();
}

bool CallOtherSetup(Gimbrel::TClassInfo* info, void*)
{
    if (!IsOrderedKind(info))
        CallSetup(info);
    return true;
}

void FillVariants()
{
    Gimbrel::TClassInfo* base = AGameRules::StaticClassInfo();
    for (const char* name : kKindOrder)
    {
        Gimbrel::TClassInfo* kind = base->FindByName(name);
        // The name is compared again, so a record of another name also counts as not linked in.
        if (kind && StringsEqual(kind->GetName(), name))
            CallSetup(kind);
        else
            LogWarning("Game rules kind '%s' is not linked in\n", name);
    }
    // The remaining kinds follow in the order of the walk. It skips the ordered ones, which would
    // otherwise register their variants twice.
    base->Walk(&CallOtherSetup, nullptr);
}

} // namespace

AServerGameRulesManager::AServerGameRulesManager() : AServerManagerTask(3500, false)
{
    // Rules objects read this global in their constructor to find the state, so it must be set
    // before the first SetRules.
    g_pServerGameRulesManager = this;
    if (!s_bVariantsFilled)
    {
        s_bVariantsFilled = true;
        FillVariants();
    }
    m_JoinedHook.AttachPlayerJoined(this, &OnPlayerJoined, 0);
    m_LeftHook.AttachPlayerLeft(this, &OnPlayerLeft, 0);
    m_SwappedHook.AttachPlayersSwapped(this, &OnPlayersSwapped, 0);
    m_DemoHook.AttachDemoStartStop(this, &OnDemoStartStop, 0);
}

AServerGameRulesManager::~AServerGameRulesManager()
{
    // The rules hold a pointer to m_State, a member of this object, so they are deleted while it
    // still exists.
    delete m_pRules;
    m_pRules = nullptr;
    m_JoinedHook.Detach();
    m_LeftHook.Detach();
    m_SwappedHook.Detach();
    m_DemoHook.Detach();
    g_pServerGameRulesManager = nullptr;
}

bool AServerGameRulesManager::AddVariant(const char* name, Gimbrel::TClassInfo* rulesClass,
                                         int kindVariant, bool hidden, float value)
{
    // With 50 rows stored, the next variant is refused and the indices already given out stay
    // valid.
    if (s_VariantCount >= kMaxVariants)
    {
        LogWarning("Too many game rules variants, '%s' left out\n", name);
        return false;
    }
    s_Variants[s_VariantCount++] = {name, rulesClass, kindVariant, hidden, value};
    return true;
}

int AServerGameRulesManager::GetVariantCount()
{
    return s_VariantCount;
}

namespace
{
// Indices come from settings and packets: outside the registry is none.
bool IsVariantIndex(int index)
{
    return index >= 0 && index < s_VariantCount;
}
} // namespace

const char* AServerGameRulesManager::GetVariantName(int index)
{
    return IsVariantIndex(index) ? s_Variants[index].Name : "";
}

bool AServerGameRulesManager::IsVariantHidden(int index)
{
    // An index outside the registry reads as hidden, so a list that skips hidden variants skips it
    // too.
    return IsVariantIndex(index) ? s_Variants[index].Hidden : true;
}

float AServerGameRulesManager::GetVariantValue(int index)
{
    return IsVariantIndex(index) ? s_Variants[index].Value : 0.0f;
}

int AServerGameRulesManager::FindVariant(const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < s_VariantCount; ++i)
    {
        if (StringsEqual(s_Variants[i].Name, name))
            return i;
    }
    return -1;
}

void AServerGameRulesManager::DeleteRules()
{
    delete m_pRules;
    m_pRules = nullptr;
    // The reset marks the state dirty, so the next Run with a server tells the clients that the
    // game is gone.
    m_State.Reset();
}

bool AServerGameRulesManager::SetRules(int variant, const AGameRulesCreateData* data)
{
    // The old game goes first: its reset of the state would otherwise wipe what the new rules
    // write in Start. It also means that a failed call leaves no rules behind.
    DeleteRules();
    if (variant < 0 || variant >= s_VariantCount)
    {
        LogWarning("Game rules variant %i is not registered\n", variant);
        return false;
    }
    const ARulesVariant& entry = s_Variants[variant];
    Gimbrel::TObject* object =
        entry.RulesClass && entry.RulesClass->GetFactory()
            ? entry.RulesClass->GetFactory()(Gimbrel::GetAllocator(7))
            : nullptr;
    // Deleting null does nothing, so this branch serves both a failed creation and an object of
    // the wrong class. Past it the cast below holds.
    if (!object || !object->IsKindOf<AGameRules>())
    {
        delete object;
        LogWarning("Game rules '%s' could not be created\n", entry.Name);
        return false;
    }
    m_pRules = static_cast<AGameRules*>(object);
    const AGameRulesCreateData defaults;
    const AGameRulesCreateData& createData = data ? *data : defaults;
    // The variant comes before Start, so Start can build on the chosen row. Null data stands for
    // the default values, a game outside a campaign.
    m_pRules->SetVariant(entry.KindVariant);
    m_pRules->Start(createData);
    if (createData.m_bIsCampaign)
    {
        m_State.SetFlag(AGameRulesState::FLAG_CAMPAIGN, true);
        m_State.SetCampaign(createData.m_CampaignIndex, createData.m_CampaignLevelIndex);
    }
    return true;
}

void AServerGameRulesManager::ClearRules()
{
    DeleteRules();
}

void AServerGameRulesManager::SendState(int slot, bool full)
{
    const int type = AClientGameRulesManager::s_RulesStateType;
    ANetworkBitStream* stream = BeginPacketToClient(type, slot, true);
    // Writing leaves the dirty word alone. A full send to one newcomer therefore takes nothing
    // away from the delta that the other slots still await.
    m_State.Write(*stream, full);
    EndPacket(type, *stream);
}

void AServerGameRulesManager::Run(float dt)
{
    const bool hasServer = g_pNetworkManager && g_pNetworkManager->GetServerInterface();
    if (m_pRules)
    {
        // The state advances first, so the rules see a time in phase that includes this step.
        m_State.Advance(dt);
        m_pRules->Update(dt);
        // Rules that reach phase 4 in Update are deleted here, before the send below, so the
        // clients receive the reset state with phase 0 and not phase 4.
        if (m_State.GetPhase() == AGameRulesState::kMaxPhase || !hasServer)
            DeleteRules();
    }
    // Without a server the dirty bits stay set and wait for the first Run that has one.
    if (m_State.GetDirty() != 0 && hasServer)
    {
        const int players = g_pNetworkManager->GetPlayerCount();
        for (int slot = 0; slot < players; ++slot)
            SendState(slot, false);
        // Cleared only after the loop, since each slot must get the same delta; clearing earlier
        // would leave the later slots an empty one.
        m_State.ClearDirty();
    }
}

void AServerGameRulesManager::OnPlayerJoined(void* owner, void* event)
{
    const APlayerEvent* player = static_cast<const APlayerEvent*>(event);
    if (!player->ServerSide)
        return;
    AServerGameRulesManager* self = static_cast<AServerGameRulesManager*>(owner);
    // The rules react first, so whatever they change in the state is already part of the full send
    // that follows.
    if (self->m_pRules)
        self->m_pRules->OnPlayerJoined(player->Slot);
    self->SendState(player->Slot, true);
}

void AServerGameRulesManager::OnPlayerLeft(void* owner, void* event)
{
    const APlayerEvent* player = static_cast<const APlayerEvent*>(event);
    AServerGameRulesManager* self = static_cast<AServerGameRulesManager*>(owner);
    if (player->ServerSide && self->m_pRules)
        self->m_pRules->OnPlayerLeft(player->Slot);
}

void AServerGameRulesManager::OnPlayersSwapped(void* owner, void* event)
{
    const APlayerEvent* player = static_cast<const APlayerEvent*>(event);
    AServerGameRulesManager* self = static_cast<AServerGameRulesManager*>(owner);
    if (player->ServerSide && self->m_pRules)
        self->m_pRules->OnPlayersSwapped(player->Slot, player->SecondSlot);
}

void AServerGameRulesManager::OnDemoStartStop(void* owner, void* event)
{
    // A recording holds what slot 0 receives.
    const ADemoEvent* demo = static_cast<const ADemoEvent*>(event);
    // The deltas recorded afterwards hold only changes, so the recording needs this full state to
    // build on.
    if (demo->Recording && demo->Started)
        static_cast<AServerGameRulesManager*>(owner)->SendState(0, true);
}

AClientGameRulesManager::AClientGameRulesManager() : AClientManagerTask(5500, false)
{
    g_pClientGameRulesManager = this;
    m_StartStopHook.AttachNetworkStartStop(this, &OnSessionStartStop, 0);
}

void AClientGameRulesManager::OnSessionStartStop(void* owner, void* event)
{
    const ANetworkSessionEvent& session = *static_cast<const ANetworkSessionEvent*>(event);
    // Only the start of a client session resets; when it stops, the states keep their last values.
    if (!session.ServerSide && session.Started)
        static_cast<AClientGameRulesManager*>(owner)->ResetStates();
}

AClientGameRulesManager::~AClientGameRulesManager()
{
    g_pClientGameRulesManager = nullptr;
}

void AClientGameRulesManager::Run(float dt)
{
    // Advancing marks nothing dirty on the server, so passing time alone sends no packet and the
    // clocks must run on here.
    m_States[0].Advance(dt);
    m_States[1].Advance(dt);
}

AGameRulesState* AClientGameRulesManager::GetState(int table)
{
    return table == 0 || table == 1 ? &m_States[table] : nullptr;
}

void AClientGameRulesManager::ResetStates()
{
    m_States[0].Reset();
    m_States[1].Reset();
}

int AClientGameRulesManager::s_RulesStateType = -1;

bool AClientGameRulesManager::ReceiveRulesState(ANetworkBitStream& stream, int sender, bool, int)
{
    if (sender != -1)
        return RejectPacketValue(s_RulesStateType, "sender", sender);
    // The delta goes over a copy, kept only when it reads whole and its
    // packet's end byte follows. Without a client rules manager it is read
    // all the same, so the packets behind it stay in step.
    AClientGameRulesManager* self = g_pClientGameRulesManager;
    const int table = g_PacketDispatchMode != 0 ? 1 : 0;
    AGameRulesState read;
    // A delta holds only the changed fields, so the copy starts from the table's present values. A
    // packet with just the phase bit then leaves the clock, flags and counts as they were.
    if (self)
        read = *self->GetState(table);
    if (!read.Read(stream))
        return false;
    if (!PacketEndFollows(stream, s_RulesStateType))
        return true; // the end check drops it
    if (!self)
        return true;
    *self->GetState(table) = read;
    // Counted and announced only after the state is stored, so an observer that reads the table
    // finds the new values.
    ++self->m_DeltaCounts[table];
    if (self->m_pObserver)
        self->m_pObserver(self->m_pObserverUser, table);
    return true;
}

void AClientGameRulesManager::SetObserver(AObserver observer, void* user)
{
    m_pObserver = observer;
    m_pObserverUser = user;
}

int GetLocalPlayerTable()
{
    return g_pClientPlayerManager ? g_pClientPlayerManager->GetLocalPlayerTable() : 0;
}
