/*
 * Owns the server and client sides of a session, the packet buffers and the demo recorder, and
 * drives them from two tasks. The early task updates both sides, reports a changed client state
 * and pumps packets to the server; the late task updates the server again and pumps packets to the
 * clients. Session calls create and delete the sides and raise the start and stop events. Player
 * changes enter through OnPlayerEvent on the server and OnNetworkEvent where the packet arrives,
 * and both move their tables before raising the slot hooks.
 */
#include "Network/NetworkManager.h"

#include "Gimbrel/Log.h"
#include "Network/ClientNetworkInterface.h"
#include "Network/NetworkEvents.h"
#include "Network/NetworkRecorder.h"
#include "Network/Packets.h"
#include "Network/ServerNetworkInterface.h"
#include "Platform/Net/Net.h"
#include "Root/EventHook.h"

ANetworkManager* g_pNetworkManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(ANetworkManager, ACommonManager, GIMBREL_FACTORY(ANetworkManager), 1, 0,
                          &g_pNetworkManager, nullptr)

ANetworkManager::ANetworkManager()
    : m_EarlyTask(2500, false, this, &ANetworkManager::RunEarly),
      m_LateTask(4500, false, this, &ANetworkManager::RunLate)
{
    m_pBuffers = new ANetworkPacketBuffers(*this);
    m_pRecorder = new ANetworkRecorder;
    // The result is kept so that the destructor shuts the transport down only if it was started.
    m_bTransportStarted = Platform::Net::Startup();
    if (!m_bTransportStarted)
        LogWarning("The network transport could not start\n");
    g_pNetworkManager = this;
}

ANetworkManager::~ANetworkManager()
{
    // The order matters. The client goes before the server it may be linked to, and both go before
    // the buffers and the recorder, because StopServer can still write a demo's end through them.
    // The transport is shut down last, when no session is left.
    Disconnect();
    StopServer();
    delete m_pBuffers;
    m_pBuffers = nullptr;
    delete m_pRecorder;
    m_pRecorder = nullptr;
    if (m_bTransportStarted)
        Platform::Net::Shutdown();
    m_bTransportStarted = false;
    if (g_pNetworkManager == this)
        g_pNetworkManager = nullptr;
}

int ANetworkManager::GetTaskCount()
{
    return 2;
}

ATask* ANetworkManager::GetTask(int index)
{
    return index == 0 ? static_cast<ATask*>(&m_EarlyTask) : &m_LateTask;
}

void ANetworkManager::RunEarly(float dt)
{
    if (m_pServer)
        m_pServer->Update(dt);
    if (m_pClient)
    {
        m_pClient->Update(dt);
        // The state can change on the transport's thread, so it is polled here and the hooks run
        // from this task. Steps between two runs are merged: going from 1 through 2 to 3 raises
        // one event, with state 3.
        const int state = m_pClient->GetState();
        if (state != m_CachedClientState)
        {
            m_CachedClientState = state;
            RaiseState();
        }
    }
    m_pBuffers->PumpToServer(dt);
}

void ANetworkManager::RunLate(float dt)
{
    // A second update in the same round, so that what reached the server since the early task is
    // handled before packets go out to the clients.
    if (m_pServer)
        m_pServer->Update(dt);
    m_pBuffers->PumpToClients(dt);
}

void ANetworkManager::RaiseSession(bool serverSide, bool started)
{
    ANetworkSessionEvent event;
    event.ServerSide = serverSide;
    event.Started = started;
    BroadcastEvent(g_NetworkStartStopHooks, &event);
}

void ANetworkManager::RaiseState()
{
    ANetworkStateEvent event;
    event.State = m_CachedClientState;
    event.LocalPlayerSlot = m_LocalPlayerSlot;
    BroadcastEvent(g_NetworkStateHooks, &event);
}

bool ANetworkManager::StartLocalSession()
{
    if (m_pServer || m_pClient)
    {
        LogWarning("Cannot start a local session while another session runs\n");
        return false;
    }
    g_bLocalSession = false;
    m_pServer = new AServerNetworkInterface(*this);
    m_pClient = new AClientNetworkInterface(*this);
    if (!m_pServer || !m_pClient)
    {
        delete m_pServer;
        delete m_pClient;
        m_pServer = nullptr;
        m_pClient = nullptr;
        return false;
    }
    // Set before the hooks and the link, because a new stream takes its vector encoding from this
    // flag when it is made.
    g_bLocalSession = true;
    RaiseSession(true, true);
    RaiseSession(false, true);
    if (!m_pClient->LinkToLocalServer(m_pServer))
    {
        // The start events are already out, so the failure goes through the normal stop calls,
        // which raise the matching stop events and delete both sides.
        Disconnect();
        StopServer();
        g_bLocalSession = false;
        return false;
    }
    return true;
}

bool ANetworkManager::Host(const char* sessionName)
{
    if (m_pServer)
    {
        LogWarning("Cannot host while another server side runs\n");
        return false;
    }
    auto* server = new AServerNetworkInterface(*this);
    // The server is stored only once hosting has succeeded, so a failure raises no event and
    // leaves m_pServer null for another try.
    if (!server->Host(sessionName))
    {
        delete server;
        return false;
    }
    m_pServer = server;
    RaiseSession(true, true);
    return true;
}

bool ANetworkManager::StartClient()
{
    if (m_pClient)
    {
        LogWarning("Cannot start a client while another client side runs\n");
        return false;
    }
    auto* client = new AClientNetworkInterface(*this);
    if (!client->Init())
    {
        delete client;
        return false;
    }
    m_pClient = client;
    RaiseSession(false, true);
    return true;
}

bool ANetworkManager::EnumHosts()
{
    return m_pClient && m_pClient->EnumHosts();
}

int ANetworkManager::GetHostCount()
{
    return m_pClient ? m_pClient->GetHostCount() : 0;
}

void ANetworkManager::GetHostName(int index, char* buffer, std::size_t size)
{
    if (m_pClient)
        m_pClient->GetHostName(index, buffer, size);
    else if (buffer && size > 0)
        buffer[0] = '\0';
}

void ANetworkManager::GetHostAddressText(int index, char* buffer, std::size_t size)
{
    if (m_pClient)
        m_pClient->GetHostAddressText(index, buffer, size);
    else if (buffer && size > 0)
        buffer[0] = '\0';
}

bool ANetworkManager::ConnectToHost(int index)
{
    return m_pClient && m_pClient->ConnectToHost(index);
}

bool ANetworkManager::Connect(const ADirectPlayAddress& address)
{
    return m_pClient && m_pClient->Connect(address);
}

bool ANetworkManager::StartServerSide()
{
    if (m_pServer)
        return false;
    // Unlike Host, this makes the server side without opening a session under a name.
    m_pServer = new AServerNetworkInterface(*this);
    if (!m_pServer)
        return false;
    RaiseSession(true, true);
    return true;
}

void ANetworkManager::Disconnect()
{
    if (m_pClient)
    {
        // Close comes first, while the object is whole; it takes locks that the transport's thread
        // may hold, so Disconnect must not be called under the packet-buffer lock. The stop hooks
        // run before the delete and can still reach the client through the manager.
        m_pClient->Close();
        RaiseSession(false, false);
        delete m_pClient;
        m_pClient = nullptr;
    }
    g_bLocalSession = false;
}

void ANetworkManager::StopServer()
{
    if (m_pServer)
    {
        // Handles the player events still waiting, so that their hooks run before the stop event
        // and while the server exists.
        m_pServer->ProcessPlayerEvents();
        RaiseSession(true, false);
        delete m_pServer;
        m_pServer = nullptr;
    }
    g_bLocalSession = false;
    // Recording and playback end here even when there was no server to stop.
    StopRecording();
    StopPlayback();
}

void ANetworkManager::RaiseDemo(bool recording, bool started)
{
    ADemoEvent event;
    event.Recording = recording;
    event.Started = started;
    BroadcastEvent(g_DemoStartStopHooks, &event);
}

bool ANetworkManager::StartRecording(const char* name)
{
    StopRecording();
    // What slot 0 was sent before the demo starts stays out of it, so that
    // the playback start is its first record.
    if (GetPlayerCount() > 0)
        m_pBuffers->FlushSlot(0);
    if (!m_pRecorder->OpenRecord(name))
        return false;
    // Two bytes go ahead of all packets: the mark and slot 0's vector encoding. Vectors in the
    // demo can be read only with the encoding they were written in.
    const std::uint8_t mark[2] = {ANetworkRecorder::kEncodingMark,
                                  std::uint8_t(m_pBuffers->GetSlotEncoding(0))};
    m_pRecorder->WriteBytes(mark, sizeof(mark));
    m_bRecording = true;
    APacketNetworkPlaybackStart::Send(0);
    RaiseDemo(true, true);
    return true;
}

void ANetworkManager::StopRecording()
{
    if (m_bRecording)
    {
        // The end has to be written while the record is still open; CloseRecord follows for both
        // cases.
        m_pBuffers->WriteDemoEnd();
        RaiseDemo(true, false);
    }
    m_pRecorder->CloseRecord();
    m_bRecording = false;
}

bool ANetworkManager::StartPlayback(const char* name)
{
    StopPlayback();
    if (!m_pRecorder->OpenPlayback(name))
        return false;
    m_bPlayingBack = true;
    RaiseDemo(false, true);
    return true;
}

void ANetworkManager::StopPlayback()
{
    // The playback id table is emptied even when no playback was running, so StartPlayback, which
    // calls this first, begins with no ids from an earlier demo.
    if (m_pClient)
        m_pClient->ClearPlaybackIds();
    if (m_bPlayingBack)
        RaiseDemo(false, false);
    m_pRecorder->ClosePlayback();
    m_bPlayingBack = false;
}

int ANetworkManager::GetClientState()
{
    // Without a client this is 0, the same value as the client's idle state.
    return m_pClient ? m_pClient->GetState() : 0;
}

bool ANetworkManager::IsLocalSession()
{
    return m_pClient && m_pClient->IsLinked();
}

int ANetworkManager::GetPlayerCount()
{
    return m_PlayerCount.load();
}

ANetworkInterface* ANetworkManager::GetInterface(bool serverSide)
{
    return serverSide ? static_cast<ANetworkInterface*>(m_pServer) : m_pClient;
}

ANetworkInterface* ANetworkManager::GetSideInterface(bool serverSide)
{
    return GetInterface(serverSide);
}

namespace
{

APlayerEvent MakePlayerEvent(bool serverSide, bool playback)
{
    APlayerEvent event;
    event.ServerSide = serverSide;
    event.DemoPlayback = playback;
    return event;
}

void RaiseSwapped(bool serverSide, bool playback, int slot, int count)
{
    APlayerEvent event = MakePlayerEvent(serverSide, playback);
    event.Slot = slot;
    event.SecondSlot = count;
    BroadcastEvent(g_PlayersSwappedHooks, &event);
}

// The swap of a leave is raised by the caller when swapped is set.
void RaisePlayerEvents(bool serverSide, bool playback, bool joined, int slot, int count, bool swapped = false)
{
    APlayerEvent event = MakePlayerEvent(serverSide, playback);
    if (joined)
    {
        event.Slot = slot;
        BroadcastEvent(g_PlayerJoinedHooks, &event);
        return;
    }
    // count is the number of players left, which is also the old last slot. If slot 1 of 4 leaves,
    // count is 3: the player in slot 3 moves to 1, the swap is {1, 3} and the freed slot is 3. If
    // slot 3 itself leaves, slot equals count and there is no swap.
    if (slot < count && !swapped)
        RaiseSwapped(serverSide, playback, slot, count);
    event.Slot = count;
    event.SecondSlot = 0;
    BroadcastEvent(g_PlayerLeftHooks, &event);
}

} // namespace

// Carries out a join or leave on the server in a fixed order: tell the clients, move the tables,
// raise the hooks. The packets go first because they are addressed by the slots as they were
// before the move.
void ANetworkManager::OnPlayerEvent(bool joined, int slot, int count, std::uint32_t id,
                                    const std::function<void()>& moveTable)
{
    const int oldCount = m_PlayerCount.load();
    // The larger count covers both cases. On a join from 3 to 4 players the newcomer in slot 3 is
    // told as well; on a leave from 4 to 3 the player still in slot 3 is told, and only the
    // leaving slot is skipped.
    const int reach = oldCount > count ? oldCount : count;
    for (int i = 0; i < reach; ++i)
        if (joined || i != slot)
            APacketNetworkEvent::Send(i, joined, slot, count, id);
    // Under the buffer lock no flush sees the new table before the slot
    // streams follow it (the swap event moves them).
    const bool swapped = !joined && slot < count;
    // moveTable, the count and the swap hooks form one step under the lock. The join or left hooks
    // run after it is released, with swapped passed on so that the swap is not raised twice.
    m_pBuffers->RunLocked([&] {
        if (moveTable)
            moveTable();
        m_PlayerCount = count;
        if (swapped)
            RaiseSwapped(true, false, slot, count);
    });
    RaisePlayerEvents(true, false, joined, slot, count, swapped);
}

void ANetworkManager::OnNetworkEvent(bool serverSide, bool playback, int addressedSlot, bool joined,
                                     int slot, int count, std::uint32_t id)
{
    // Recorded before the hooks below, so that a hook can already look up the player by id.
    if (m_pClient && !serverSide)
        m_pClient->RecordPlayerId(joined, playback, slot, count, id);
    bool due = false;
    // Playback events leave the local slot alone, since the slots in a demo are not those of this
    // session.
    if (!serverSide && !playback)
    {
        // The server sends each player the event addressed to that player's own slot, which is how
        // a client learns its slot. For a player in slot 3 when slot 1 of 4 leaves, the event is
        // addressed to 3 with count 3, and the step below changes the local slot to 1.
        if (addressedSlot != m_LocalPlayerSlot)
        {
            m_LocalPlayerSlot = addressedSlot;
            due = true;
        }
        // The last slot's player moved into the leaving slot: the event was
        // addressed to its old slot.
        if (!joined && slot < count && m_LocalPlayerSlot == count)
        {
            m_LocalPlayerSlot = slot;
            due = true;
        }
    }
    RaisePlayerEvents(serverSide, playback, joined, slot, count);
    // Raised once even if both steps above changed the slot, and after the player hooks, so that
    // state listeners find the tables up to date.
    if (due)
        RaiseState();
}
