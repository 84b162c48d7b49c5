// The network manager: owns the packet buffers and at most one server and
// one client session interface, runs the two network tasks of every step,
// keeps the player count and the local player's slot, and turns player
// notices and network-event packets into the global player events.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "Network/NetworkPacketBuffers.h"
#include "Root/Manager.h"

class ADirectPlayAddress;
class ANetworkInterface;
class ANetworkRecorder;
class AClientNetworkInterface;
class AServerNetworkInterface;

class ANetworkManager : public ACommonManager, public APacketBufferOwner
{
    GIMBREL_CLASS(ANetworkManager)
public:
    ANetworkManager();
    ~ANetworkManager() override;

    int GetTaskCount() override;
    ATask* GetTask(int index) override;
    // 2500: server and client updates, then the client's data to the server.
    void RunEarly(float dt);
    // 4500: server update, then the players' data out and the server's in.
    void RunLate(float dt);

    // A server side hosting on the transport settings; false, with no
    // interface left, when it cannot.
    bool Host(const char* sessionName);
    // A client side with its transport (no session yet).
    bool StartClient();
    // Both sides in this process, linked; the caller stops any earlier
    // session first.
    bool StartLocalSession();
    // A server side with no transport of its own and no linked client (the
    // transport attaches to it when hosting).
    bool StartServerSide();
    // Disconnect and StopServer close the transport and wait for its thread:
    // never call them under the packet-buffer lock or an interface lock.
    void Disconnect();
    void StopServer();

    // Host search and joining, forwarded to the client interface (0 or false
    // without one).
    bool EnumHosts();
    int GetHostCount();
    void GetHostName(int index, char* buffer, std::size_t size);
    void GetHostAddressText(int index, char* buffer, std::size_t size);
    bool ConnectToHost(int index);
    bool Connect(const ADirectPlayAddress& address);

    // Records what the server sends to player slot 0 into the named demo,
    // ending a demo being recorded first; false when it cannot be created.
    bool StartRecording(const char* name);
    void StopRecording();
    // Feeds the named demo to the client side, one step per frame; false for
    // an empty name or a missing demo.
    bool StartPlayback(const char* name);
    void StopPlayback();
    bool IsRecording() const { return m_bRecording; }
    bool IsPlayingBack() const { return m_bPlayingBack; }
    ANetworkRecorder* GetRecorder() { return m_pRecorder; }

    int GetClientState();
    bool IsLocalSession();
    int GetPlayerCount() override;
    // The server interface (true) or the client interface; null when none.
    ANetworkInterface* GetInterface(bool serverSide);
    AServerNetworkInterface* GetServerInterface() { return m_pServer; }
    AClientNetworkInterface* GetClientInterface() { return m_pClient; }
    ANetworkPacketBuffers* GetPacketBuffers() { return m_pBuffers; }

    // Server side: a player notice was applied (Update, main thread). For a
    // leave, moveTable changes the interface's table; it runs after the
    // others' leave events are written, together with the slot streams' swap.
    void OnPlayerEvent(bool joined, int slot, int count, std::uint32_t id,
                       const std::function<void()>& moveTable = {});
    // Client side: a network event or playback-start packet arrived.
    void OnNetworkEvent(bool serverSide, bool playback, int addressedSlot, bool joined, int slot,
                        int count, std::uint32_t id);

    ANetworkInterface* GetSideInterface(bool serverSide) override;
    ANetworkRecorder* GetDemoRecorder() override { return m_pRecorder; }
    bool IsRecordingDemo() override { return m_bRecording; }
    bool IsPlayingDemo() override { return m_bPlayingBack; }

private:
    void RaiseSession(bool serverSide, bool started);
    void RaiseState();
    void RaiseDemo(bool recording, bool started);

    ANetworkPacketBuffers* m_pBuffers = nullptr;
    ANetworkRecorder* m_pRecorder = nullptr;
    AServerNetworkInterface* m_pServer = nullptr;
    AClientNetworkInterface* m_pClient = nullptr;
    int m_CachedClientState = 0;
    int m_LocalPlayerSlot = -1;
    // Read by the packet buffers on any thread.
    std::atomic<int> m_PlayerCount{0};
    bool m_bTransportStarted = false;
    bool m_bRecording = false;
    bool m_bPlayingBack = false;
    ATaskFunction<ANetworkManager> m_EarlyTask;
    ATaskFunction<ANetworkManager> m_LateTask;
};

extern ANetworkManager* g_pNetworkManager;
