// netpeer: a headless network peer. It hosts, joins a host found by search,
// or runs a local session; runs the network tasks at 30 steps a second;
// prints one line per session event; and sends a counter packet (a sequence
// number and a net vector) on both channels each step, checking on arrival
// that guaranteed ones come exactly once and in order, unguaranteed ones at
// most once and in order, and that the vector is what the session's encoding
// gives back. With both player managers, it prints each side's player table
// when it changes, and the server sends the player reference of every slot
// to its clients each step, which print the slots they read back. With
// --map, the server sends a fixture world map through the load-map packet
// and every client compares what arrives with the fixture; SIGUSR1 makes
// the server clear it (unload-map), and clients print when theirs goes. Exit code 0 when
// every check held.
//
// Checks of the session's own state, each step: the host's interface and
// manager agree on the player count, no received message waits in a slot at
// or beyond it, and the host prints its slot-to-id table ("slots ...") when
// it changes; a client prints its own player id ("own id N") and checks
// that its id table holds it in its local slot. At exit no received buffer
// is still kept from the transport. Planted faults for proving the checks:
// --fault skip-guaranteed (the server never sends one guaranteed counter),
// --fault wrong-slot (the printed local slot is one too high), --fault
// keep-buffers (received buffers never go back to the transport).
//
// The game mode (GamePeer.cpp) joins a hosted game instead and plays it
// headless, driven by commands on its input.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "GamePeer.h"
#include "Gimbrel/Log.h"
#include "Platform/Math/D3DXMath.h"
#include "Network/ClientNetworkInterface.h"
#include "Network/DirectPlayAddress.h"
#include "Network/NetworkBitStream.h"
#include "Network/NetworkConVars.h"
#include "Network/NetworkPacketBuffers.h"
#include "Network/NetworkEvents.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkPacket.h"
#include "Network/NetworkRecorder.h"
#include "Network/NetworkSettings.h"
#include "Network/Packets.h"
#include "Network/ServerNetworkInterface.h"
#include "Platform/Net/Net.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Root/EventHook.h"
#include "Root/GameState.h"
#include "Root/Manager.h"
#include "Support/MapFixture.h"
#include "Support/PeerLines.h"
#include "World/WorldMapManager.h"

namespace
{

volatile std::sig_atomic_t s_bQuit = 0;
volatile std::sig_atomic_t s_bClearMap = 0;

void OnSignal(int)
{
    s_bQuit = 1;
}

void OnClearMapSignal(int)
{
    s_bClearMap = 1;
}

void PrintLine(const char* format, va_list args)
{
    std::vprintf(format, args);
    std::printf("\n");
    std::fflush(stdout);
}

void Print(const char* format, ...) GIMBREL_PRINTF(1, 2);
void Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintLine(format, args);
    va_end(args);
}

// Steps since the demo began recording or playing back; -1 while none is.
int s_TraceStep = -1;

// A client handler line of the demo trace: what the client side of a
// recorded session and the playback of its demo both print. Every other line
// is live-only (or the tool's own).
void Trace(const char* format, ...) GIMBREL_PRINTF(1, 2);
void Trace(const char* format, ...)
{
    if (s_TraceStep < 0)
        return;
    std::printf("trace %i: ", s_TraceStep);
    va_list args;
    va_start(args, format);
    PrintLine(format, args);
    va_end(args);
}

// The counter packet.
class APacketCounter : public ANetworkPacket
{
    GIMBREL_CLASS(APacketCounter)
};
GIMBREL_REGISTER_CLASS(APacketCounter, ANetworkPacket)

D3DXVECTOR3 CounterVector(std::uint32_t sequence)
{
    return D3DXVECTOR3(float(sequence % 1000) * 0.37f, -float(sequence % 77) * 1.5f, 12.25f);
}

// What the receiving stream's encoding gives back for the sequence's vector.
D3DXVECTOR3 ExpectedVector(const ANetworkBitStream& like, std::uint32_t sequence)
{
    std::uint8_t bytes[32] = {};
    ANetworkBitStream scratch(like, bytes, sizeof(bytes), 1);
    Gimbrel::WriteNetVector(scratch, CounterVector(sequence));
    ANetworkBitStream back(like, bytes, sizeof(bytes), 0);
    D3DXVECTOR3 vector(0, 0, 0);
    Gimbrel::ReadNetVector(back, vector);
    return vector;
}

// --dump-messages DIR: every received message becomes a seed of the
// dispatch fuzz target (its first byte names the sender as that target
// reads it: 0 the server, 0x80 | slot a player), at most kMaxDumped.
std::string s_DumpFolder;
int s_Dumped = 0;
const unsigned s_DumpRun = std::random_device()(); // file names of peers sharing a folder differ
constexpr int kMaxDumped = 400;

void DumpMessage(int slot, const void* data, int size)
{
    if (s_Dumped >= kMaxDumped || size <= 0)
        return;
    const std::string name = s_DumpFolder + "/" + std::to_string(s_DumpRun) + "-" +
                             std::to_string(s_Dumped++);
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (!file)
        return;
    const std::uint8_t selector = slot < 0 ? 0x00 : std::uint8_t(0x80 | (slot & 0x1F));
    std::fwrite(&selector, 1, 1, file);
    std::fwrite(data, 1, std::size_t(size), file);
    std::fclose(file);
}

// Planted faults (--fault).
struct AFaults
{
    bool SkipGuaranteed = false;
    bool WrongSlot = false;
    bool KeepBuffers = false;
};
AFaults s_Faults;

// The guaranteed counter a server with --fault skip-guaranteed never sends.
constexpr std::uint32_t kSkippedCounter = 5;

struct ACounterSide
{
    std::uint32_t Sent[2] = {0, 0};     // next sequence per channel (0 unguaranteed, 1 guaranteed)
    std::uint32_t Expected[2] = {0, 0}; // next guaranteed / lowest acceptable unguaranteed
    std::uint32_t Received[2] = {0, 0};
};

struct APeer
{
    ANetworkManager* Manager = nullptr;
    // Server side keyed by player id (slots move), client side under key 0.
    std::map<std::uint32_t, ACounterSide> ServerSides;
    ACounterSide ClientSide;
    int Failures = 0;
    int CounterType = -1;
    bool EncodingShown = false;
};
APeer s_Peer;

bool ReceiveCounter(ANetworkBitStream& stream, int sender, bool, int)
{
    std::uint8_t guaranteed = 0;
    std::int32_t number = 0;
    D3DXVECTOR3 vector(0, 0, 0);
    if (!stream.ReadUInt8(guaranteed) || guaranteed > 1 || !stream.ReadInt32(number) ||
        !Gimbrel::ReadNetVector(stream, vector))
        return false;
    const std::uint32_t sequence = std::uint32_t(number);
    if (!s_Peer.EncodingShown)
    {
        Print("encoding %s", stream.GetVectorEncoding() == Gimbrel::TVectorEncoding::Compact ? "compact" : "raw");
        s_Peer.EncodingShown = true;
    }
    ACounterSide* side = &s_Peer.ClientSide;
    const char* from = "server";
    if (sender < 0)
        Trace("counter %s %u", guaranteed ? "guaranteed" : "unguaranteed", sequence);
    if (sender >= 0)
    {
        AServerNetworkInterface* server = s_Peer.Manager->GetServerInterface();
        if (!server)
            return false;
        side = &s_Peer.ServerSides[server->GetClientId(sender)];
        from = "client";
    }
    const D3DXVECTOR3 expected = ExpectedVector(stream, sequence);
    if (std::memcmp(&vector, &expected, sizeof(vector)) != 0)
    {
        Print("check failed: vector of %s counter %u", from, sequence);
        ++s_Peer.Failures;
    }
    const bool ordered = guaranteed ? sequence == side->Expected[1] : sequence >= side->Expected[0];
    if (!ordered)
    {
        Print("check failed: %s %s counter %u, expected %s%u", from, guaranteed ? "guaranteed" : "unguaranteed",
              sequence, guaranteed ? "" : "at least ", side->Expected[guaranteed]);
        ++s_Peer.Failures;
    }
    side->Expected[guaranteed] = sequence + 1;
    ++side->Received[guaranteed];
    return true;
}

void SendCounter(ANetworkBitStream* stream, bool guaranteed, std::uint32_t sequence)
{
    stream->WriteUInt8(guaranteed ? 1 : 0);
    stream->WriteInt32(std::int32_t(sequence));
    Gimbrel::WriteNetVector(*stream, CounterVector(sequence));
    EndPacket(s_Peer.CounterType, *stream);
}

void SendCounters()
{
    ANetworkManager& manager = *s_Peer.Manager;
    for (bool guaranteed : {true, false})
    {
        if (manager.GetClientState() == AClientNetworkInterface::STATE_CONNECTED)
            SendCounter(BeginPacketToServer(s_Peer.CounterType, guaranteed), guaranteed,
                        s_Peer.ClientSide.Sent[guaranteed]++);
        AServerNetworkInterface* server = manager.GetServerInterface();
        if (!server)
            continue;
        for (int slot = 0; slot < server->GetPlayerCount(); ++slot)
        {
            ACounterSide& side = s_Peer.ServerSides[server->GetClientId(slot)];
            if (guaranteed && s_Faults.SkipGuaranteed && side.Sent[1] == kSkippedCounter)
                ++side.Sent[1];
            SendCounter(BeginPacketToClient(s_Peer.CounterType, slot, guaranteed), guaranteed,
                        side.Sent[guaranteed]++);
        }
    }
}

// The player-reference packet: a count, then one reference per slot.
class APacketPlayerRefs : public ANetworkPacket
{
    GIMBREL_CLASS(APacketPlayerRefs)
};
GIMBREL_REGISTER_CLASS(APacketPlayerRefs, ANetworkPacket)

struct APlayerTablePrinter
{
    int RefsType = -1;
    std::string Server, Client, Refs, ServerNames, ClientNames;
};
APlayerTablePrinter s_Tables;

bool ReceivePlayerRefs(ANetworkBitStream& stream, int sender, bool, int)
{
    std::uint8_t count = 0;
    if (sender >= 0 || !stream.ReadUInt8(count) || count > ABasePlayerManager::kMaxPlayers)
        return false;
    std::string line = "refs";
    for (int i = 0; i < count; ++i)
        line += " " + std::to_string(AClientPlayerManager::ReadPlayerRef(stream, false));
    if (stream.HasOverflowed())
        return false;
    if (line != s_Tables.Refs)
        Print("%s", line.c_str());
    s_Tables.Refs = line;
    return true;
}

// Per slot: H and the network client id (server) or H (client) for a human,
// C and the profile (server) or C (client) for a computer player, X for a
// player that does not know its slot.
std::string TableLine(const ABasePlayerManager& manager, AServerNetworkInterface* server)
{
    std::string line = server ? "server table" : "client table";
    for (int slot = 0; slot < manager.GetPlayerCount(0); ++slot)
    {
        const APlayerInfo* player = manager.GetPlayer(slot, 0);
        if (!player)
            line += " -";
        else if (player->GetPlayerIndex() != slot)
            line += " X";
        else if (manager.IsHuman(slot, 0))
            line += server ? " H" + std::to_string(server->GetClientId(slot)) : " H";
        else
            line += server ? " C" + std::to_string(player->GetAIProfile()) : " C";
    }
    return line;
}

std::string NamesLine(const ABasePlayerManager& manager, bool server)
{
    return (server ? "server names " : "client names ") + TestSupport::PlayerNames(manager, 0);
}

void PrintChanged(const std::string& line, std::string& last)
{
    if (line != last)
        Print("%s", line.c_str());
    last = line;
}

void PrintTables(const AServerPlayerManager& serverPlayers, const AClientPlayerManager& clientPlayers)
{
    AServerNetworkInterface* server = s_Peer.Manager->GetServerInterface();
    if (server)
    {
        PrintChanged(TableLine(serverPlayers, server), s_Tables.Server);
        PrintChanged(NamesLine(serverPlayers, true), s_Tables.ServerNames);
    }
    if (s_Peer.Manager->GetClientState() == AClientNetworkInterface::STATE_CONNECTED)
    {
        PrintChanged(TableLine(clientPlayers, nullptr), s_Tables.Client);
        PrintChanged(NamesLine(clientPlayers, false), s_Tables.ClientNames);
    }
}

void SendPlayerRefs(const AServerPlayerManager& serverPlayers)
{
    AServerNetworkInterface* server = s_Peer.Manager->GetServerInterface();
    if (!server)
        return;
    for (int slot = 0; slot < server->GetPlayerCount(); ++slot)
    {
        ANetworkBitStream* stream = BeginPacketToClient(s_Tables.RefsType, slot, true);
        const int count = serverPlayers.GetPlayerCount(0);
        stream->WriteUInt8(std::uint8_t(count));
        for (int i = 0; i < count; ++i)
            AServerPlayerManager::WritePlayerRef(*stream, i);
        EndPacket(s_Tables.RefsType, *stream);
    }
}

// The world maps of --map: the server's holds the fixture; the client's is
// compared with it once it has content, and again whenever it is resent.
struct AMapPeer
{
    AWorldMapManager* Server = nullptr;
    AWorldMapManager* Client = nullptr;
    bool Checked = false;
    bool Arrived = false;

    void Start(bool serving)
    {
        g_NetworkedCreationMode = kCreatingClientSide;
        Client = new AWorldMapManager;
        Client->CreateMapArea();
        if (serving)
        {
            g_NetworkedCreationMode = kCreatingServerSide;
            Server = new AWorldMapManager;
            Server->CreateMapArea();
            MapFixture::Build(*Server->GetMapArea(), 6);
        }
        g_NetworkedCreationMode = kCreatingNoSide;
    }
    void Run(float dt)
    {
        if (!Server)
            return;
        if (s_bClearMap)
        {
            s_bClearMap = 0;
            Server->ClearMapArea();
            Print("map cleared");
        }
        Server->Run(dt);
    }
    void Check(bool localSession)
    {
        if (!Client)
            return;
        const bool ready = Client->IsMapAreaReady(AMapAreaCoord{});
        if (ready && !Checked)
        {
            AMapArea fixture(AMapAreaCoord{}, true);
            MapFixture::Build(fixture, 6);
            const std::string difference =
                MapFixture::Difference(fixture, *Client->GetMapArea(),
                                       localSession ? Gimbrel::TVectorEncoding::Raw : Gimbrel::TVectorEncoding::Compact);
            if (difference.empty())
                Print("map received");
            else
            {
                Print("check failed: map %s", difference.c_str());
                ++s_Peer.Failures;
            }
            Arrived = true;
        }
        if (!ready && Checked)
            Print("map dropped");
        Checked = ready;
    }
    ~AMapPeer()
    {
        delete Server;
        delete Client;
    }
};

const char* SideName(bool serverSide)
{
    return serverSide ? "server" : "client";
}

// One line per session event.
struct AEventPrinter
{
    AEventHook Joined, Left, Swapped, State, StartStop;
    int LocalSlot = -1;
    int ClientState = 0;

    AEventPrinter()
    {
        Joined.AttachPlayerJoined(this, &OnJoined, 0);
        Left.AttachPlayerLeft(this, &OnLeft, 0);
        Swapped.AttachPlayersSwapped(this, &OnSwapped, 0);
        State.AttachNetworkState(this, &OnState, 0);
        StartStop.AttachNetworkStartStop(this, &OnStartStop, 0);
    }
    static void OnJoined(void*, void* event)
    {
        const APlayerEvent& e = *static_cast<const APlayerEvent*>(event);
        Print("joined %s slot %i", SideName(e.ServerSide), e.Slot);
    }
    static void OnLeft(void*, void* event)
    {
        const APlayerEvent& e = *static_cast<const APlayerEvent*>(event);
        Print("left %s slot %i", SideName(e.ServerSide), e.Slot);
    }
    static void OnSwapped(void*, void* event)
    {
        const APlayerEvent& e = *static_cast<const APlayerEvent*>(event);
        Print("swapped %s slot %i with %i", SideName(e.ServerSide), e.Slot, e.SecondSlot);
    }
    static void OnState(void* owner, void* event)
    {
        AEventPrinter& self = *static_cast<AEventPrinter*>(owner);
        const ANetworkStateEvent& e = *static_cast<const ANetworkStateEvent*>(event);
        if (e.State != self.ClientState)
            Print("client state %i", e.State);
        if (e.LocalPlayerSlot != self.LocalSlot)
            Print("local slot %i", e.LocalPlayerSlot + (s_Faults.WrongSlot && e.LocalPlayerSlot >= 0 ? 1 : 0));
        self.ClientState = e.State;
        self.LocalSlot = e.LocalPlayerSlot;
    }
    static void OnStartStop(void*, void* event)
    {
        const ANetworkSessionEvent& e = *static_cast<const ANetworkSessionEvent*>(event);
        Print("%s %s", e.Started ? "start" : "stop", SideName(e.ServerSide));
    }
};

// The per-step checks of the session's own state.
struct ASessionChecks
{
    std::string Slots;
    std::uint32_t OwnId = 0;

    void Fail(const std::string& what)
    {
        Print("check failed: %s", what.c_str());
        ++s_Peer.Failures;
    }

    void Run(ANetworkManager& manager, int localSlot)
    {
        if (AServerNetworkInterface* server = manager.GetServerInterface())
            CheckServer(manager, *server);
        AClientNetworkInterface* client = manager.GetClientInterface();
        if (client && manager.GetClientState() == AClientNetworkInterface::STATE_CONNECTED)
            CheckClient(*client, localSlot);
    }

    void CheckServer(ANetworkManager& manager, AServerNetworkInterface& server)
    {
        const int count = server.GetPlayerCount();
        if (count != manager.GetPlayerCount())
            Fail("player count " + std::to_string(count) + " of the interface, " +
                 std::to_string(manager.GetPlayerCount()) + " of the manager");
        if (ANetworkPacketBuffers* buffers = manager.GetPacketBuffers())
            for (int slot = count; slot < ANetworkPacketBuffers::kPlayerSlots; ++slot)
                if (int waiting = buffers->GetReceivedCount(slot))
                    Fail(std::to_string(waiting) + " received messages wait in unused slot " + std::to_string(slot));
        std::string line = "slots";
        for (int slot = 0; slot < count; ++slot)
            line += " " + std::to_string(server.GetClientId(slot));
        if (line != Slots)
            Print("%s", line.c_str());
        Slots = line;
    }

    void CheckClient(AClientNetworkInterface& client, int localSlot)
    {
        const std::uint32_t id = client.GetOwnPlayerId();
        if (id != OwnId && id != 0)
            Print("own id %u", id);
        OwnId = id;
        if (id != 0 && localSlot >= 0)
        {
            const int found = client.FindClientIndex(id, false);
            if (found != localSlot)
                Fail("own id " + std::to_string(id) + " in slot " + std::to_string(found) + ", local slot " +
                     std::to_string(localSlot));
        }
    }
};

// What a transport carried: the game's messages and bytes each way, then the
// datagram bytes on the wire.
void PrintTraffic(const char* side, const Platform::Net::Traffic& traffic)
{
    auto n = [](std::uint64_t value) { return static_cast<unsigned long long>(value); };
    Print("traffic %s: sent %llu messages %llu bytes, received %llu messages %llu bytes, wire sent %llu datagrams "
          "%llu bytes, received %llu datagrams %llu bytes",
          side, n(traffic.messagesSent), n(traffic.bytesSent), n(traffic.messagesReceived), n(traffic.bytesReceived),
          n(traffic.datagramsSent), n(traffic.wireBytesSent), n(traffic.datagramsReceived),
          n(traffic.wireBytesReceived));
}

// The client's game state: prints every chat line it gets.
class AChatPrinter : public AGameState
{
public:
    void OnChatMessage(const char* text, int playerIndex) override
    {
        Print("chat from slot %i: %s", playerIndex, text);
        Trace("chat from slot %i: %s", playerIndex, text);
    }
};

struct AChatLine
{
    int Step;
    std::string Text;
};

struct AOptions
{
    std::vector<AChatLine> Chat; // sent that many steps after joining
    std::vector<int> Computers;  // profiles of the host's computer players
    std::string Mode;
    std::string Demo; // recorded (host, local) or played back (play)
    bool Play = false;
    bool PlayInLocalSession = false; // play: inside a local session (raw vectors)
    bool Map = false;                // the server sends the fixture map, clients check it
    bool SearchOnly = false; // join: searches again and again, printing the host count, never joins
    std::string Connect; // join, game: ADDR:PORT joined directly, without a host search
    std::string GameFolder = "."; // game: the game folder
    std::string Level = "race01"; // game: the level of its start settings
    int StallStep = -1;              // --stall STEP:MS: the main loop sleeps MS at that step
    int StallMs = 0;
    int HostIndex = 0;
    std::string Name = "netpeer";
    double Seconds = 60.0; // gives up after this long
    int Steps = -1;        // stops after this many steps (-1: on a signal)
};

int Usage()
{
    std::fprintf(stderr,
                 "usage: netpeer host [--play] [--name TEXT] | join [--host N] | local | play DEMO\n"
                 "       | game --connect ADDR:PORT [--game DIR] [--level NAME]\n"
                 "       game: joins a hosted game, loads and plays it (commands on its input)\n"
                 "       host and local: --record DEMO (demos/DEMO.dmo; prints the client trace)\n"
                 "       play: --in-local (plays inside a local session)\n"
                 "       options: --bind ADDR --port N --discovery-bind ADDR --discovery-port N\n"
                 "                --broadcast ADDR (repeatable) --seconds S --steps N\n"
                 "                --chat STEP:TEXT (repeatable; STEP steps after joining)\n"
                 "                --ai PROFILE (repeatable; a computer player of the host)\n"
                 "                --guid HEX (32 digits: the application id)\n"
                "                --connect ADDR:PORT (join: no host search)\n"
                "                --search-only (join: prints the host count of each search, never joins)\n"
                "                --map (host, local: sends the fixture world map; join: checks it)\n"
                "                --stall STEP:MS (the main loop sleeps MS at step STEP)\n"
                "                --peer-timeout MS (a silent peer is dropped after MS)\n"
                "                --search-retry-ms MS --search-timeout-ms MS (host search times)\n"
                "                --dump-messages DIR (every received message as a dispatch fuzz seed)\n"
                "                --packet-loss PERCENT (received unflagged packets lost, g_TestPacketLoss)\n"
                "                --fault skip-guaranteed|wrong-slot|keep-buffers (planted faults)\n");
    return 2;
}

bool ParseNumber(const char* text, int& value)
{
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (!*text || *end || number < -1 || number > 65535)
        return false;
    value = int(number);
    return true;
}

bool ParseArguments(int argc, char** argv, AOptions& options)
{
    if (argc < 2)
        return false;
    options.Mode = argv[1];
    if (options.Mode != "host" && options.Mode != "join" && options.Mode != "local" && options.Mode != "play" &&
        options.Mode != "game")
        return false;
    int first = 2;
    if (options.Mode == "play")
    {
        if (argc < 3 || !*argv[2])
            return false;
        options.Demo = argv[2];
        first = 3;
    }
    ANetworkSettings& settings = GetNetworkSettings();
    bool broadcastGiven = false;
    bool searchRetryGiven = false;
    bool searchTimeoutGiven = false;
    for (int i = first; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--play")
        {
            options.Play = true;
            continue;
        }
        if (arg == "--search-only" && options.Mode == "join")
        {
            options.SearchOnly = true;
            continue;
        }
        if (arg == "--map" && options.Mode != "play")
        {
            options.Map = true;
            continue;
        }
        if (arg == "--in-local" && options.Mode == "play")
        {
            options.PlayInLocalSession = true;
            continue;
        }
        if (!value)
            return false;
        ++i;
        bool ok = true;
        const ANetworkOptionResult transport = ParseNetworkOption(arg, value, settings, broadcastGiven);
        if (transport != ANetworkOptionResult::Unknown)
        {
            if (transport == ANetworkOptionResult::BadValue)
                return false;
            searchRetryGiven |= arg == "--search-retry-ms";
            searchTimeoutGiven |= arg == "--search-timeout-ms";
            continue;
        }
        if (arg == "--host")
            ok = ParseNumber(value, options.HostIndex) && options.HostIndex >= 0;
        else if (arg == "--chat")
        {
            const char* colon = std::strchr(value, ':');
            int step = 0;
            ok = colon && ParseNumber(std::string(value, colon).c_str(), step) && step >= 0;
            if (ok)
                options.Chat.push_back({step, colon + 1});
        }
        else if (arg == "--ai")
        {
            int profile = 0;
            ok = ParseNumber(value, profile) && profile >= 0;
            if (ok)
                options.Computers.push_back(profile);
        }
        else if (arg == "--fault")
        {
            const std::string fault = value;
            s_Faults.SkipGuaranteed |= fault == "skip-guaranteed";
            s_Faults.WrongSlot |= fault == "wrong-slot";
            s_Faults.KeepBuffers |= fault == "keep-buffers";
            ok = fault == "skip-guaranteed" || fault == "wrong-slot" || fault == "keep-buffers";
        }
        else if (arg == "--stall")
        {
            const char* colon = std::strchr(value, ':');
            ok = colon && ParseNumber(std::string(value, colon).c_str(), options.StallStep) &&
                 options.StallStep >= 0 && ParseNumber(colon + 1, options.StallMs) && options.StallMs >= 0;
        }
        else if (arg == "--game" && options.Mode == "game")
            options.GameFolder = value;
        else if (arg == "--level" && options.Mode == "game")
            options.Level = value;
        else if (arg == "--connect" && (options.Mode == "join" || options.Mode == "game"))
        {
            options.Connect = value;
            const std::size_t colon = options.Connect.rfind(':');
            int port = 0;
            ok = colon != std::string::npos && ParseNumber(options.Connect.c_str() + colon + 1, port) && port > 0;
        }
        else if (arg == "--dump-messages")
            s_DumpFolder = value;
        else if (arg == "--packet-loss")
        {
            int share = 0;
            ok = ParseNumber(value, share) && share >= 0 && share <= 100;
            g_TestPacketLoss.SetInt(share);
        }
        else if (arg == "--record" && options.Mode != "play" && options.Mode != "join")
            options.Demo = value;
        else if (arg == "--name")
            options.Name = value;
        else if (arg == "--steps")
            ok = ParseNumber(value, options.Steps) && options.Steps >= 0;
        else if (arg == "--seconds")
            options.Seconds = std::atof(value);
        else
            ok = false;
        if (!ok)
            return false;
    }
    if (!searchRetryGiven)
        settings.SearchRetryMs = 100;
    if (!searchTimeoutGiven)
        settings.SearchTimeoutMs = 300;
    return options.Mode != "game" || !options.Connect.empty();
}

// Joins ADDR:PORT without a host search.
bool ConnectDirectly(ANetworkManager& manager, const std::string& where)
{
    const std::size_t colon = where.rfind(':');
    ADirectPlayAddress address;
    address.Assign({where.substr(0, colon), std::atoi(where.c_str() + colon + 1)});
    return manager.Connect(address);
}

bool StartSession(ANetworkManager& manager, const AOptions& options)
{
    if (options.Mode == "play")
        return !options.PlayInLocalSession || manager.StartLocalSession();
    if (options.Mode == "local")
        return manager.StartLocalSession();
    if (options.Mode == "host")
    {
        if (!manager.Host(options.Name.c_str()))
            return false;
        AServerNetworkInterface* server = manager.GetServerInterface();
        Print("ports session %i discovery %i", server->GetSessionPort(), server->GetDiscoveryPort());
        if (!options.Play)
            return true;
        // The hosting player's own client joins at 127.0.0.1 and the session port.
        GetNetworkSettings().SessionPort = server->GetSessionPort();
        ADirectPlayAddress address;
        return manager.StartClient() && address.Create() && address.SetLocalHost() && address.SetDefaultPort() &&
               manager.Connect(address);
    }
    if (!options.Connect.empty())
        return manager.StartClient() && ConnectDirectly(manager, options.Connect);
    return manager.StartClient() && manager.EnumHosts();
}

bool Start(ANetworkManager& manager, const AOptions& options)
{
    if (!StartSession(manager, options))
        return false;
    if (options.Demo.empty())
        return true;
    const bool playing = options.Mode == "play";
    if (!(playing ? manager.StartPlayback(options.Demo.c_str()) : manager.StartRecording(options.Demo.c_str())))
        return false;
    s_TraceStep = 0;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    AOptions options;
    if (!ParseArguments(argc, argv, options))
        return Usage();
    if (options.Mode == "game")
        return RunGamePeer({options.Connect, options.GameFolder, options.Level, options.Seconds});
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGUSR1, OnClearMapSignal);
    s_Peer.CounterType = RegisterPacketType(APacketCounter::StaticClassInfo(), &ReceiveCounter);
    s_Tables.RefsType = RegisterPacketType(APacketPlayerRefs::StaticClassInfo(), &ReceivePlayerRefs);

    int exitCode = 0;
    {
        ANetworkManager manager;
        s_Peer.Manager = &manager;
        AEventPrinter printer;
        AServerPlayerManager serverPlayers;
        AClientPlayerManager clientPlayers;
        g_NetworkedCreationMode = 2;
        AGameStateManager clientStates;
        g_NetworkedCreationMode = 0;
        clientStates.PushState(new AChatPrinter);
        AMapPeer map;
        ASessionChecks checks;
        if (s_Faults.KeepBuffers)
            g_TestKeepBuffers.SetInt(1);
        if (options.Map)
            map.Start(options.Mode == "host" || options.Mode == "local");
        if (!Start(manager, options))
        {
            Print("start failed");
            return 1;
        }
        if (!s_DumpFolder.empty() && manager.GetPacketBuffers())
            manager.GetPacketBuffers()->SetReceiveTap(&DumpMessage);
        for (int profile : options.Computers)
            if (!serverPlayers.AddAIPlayer(profile))
            {
                Print("check failed: computer player %i", profile);
                ++s_Peer.Failures;
            }
        const bool joining = options.Mode == "join";
        bool connected = false;
        bool linkLost = false;
        int connectedSteps = 0;
        const auto step = std::chrono::microseconds(1000000 / 30);
        const auto begin = std::chrono::steady_clock::now();
        auto next = begin;
        std::vector<long> stepMicroseconds;
        for (int steps = 0; !s_bQuit && steps != options.Steps; ++steps)
        {
            const auto work = std::chrono::steady_clock::now();
            manager.RunEarly(1.0f / 30);
            if (options.Mode != "play")
            {
                SendCounters();
                SendPlayerRefs(serverPlayers);
            }
            map.Run(1.0f / 30);
            manager.RunLate(1.0f / 30);
            map.Check(manager.IsLocalSession());
            checks.Run(manager, printer.LocalSlot);
            stepMicroseconds.push_back(long(std::chrono::duration_cast<std::chrono::microseconds>(
                                                std::chrono::steady_clock::now() - work)
                                                .count()));
            if (steps == options.StallStep)
            {
                Print("stalling %i ms", options.StallMs);
                std::this_thread::sleep_for(std::chrono::milliseconds(options.StallMs));
                next = std::chrono::steady_clock::now();
                Print("stall over");
            }
            PrintTables(serverPlayers, clientPlayers);
            if (s_TraceStep >= 0)
                ++s_TraceStep;
            if (manager.IsPlayingBack() &&
                (manager.GetRecorder()->GetFlags() & ANetworkRecorder::kEndReached))
            {
                Print("demo ended after %i steps", s_TraceStep);
                break;
            }
            const int state = manager.GetClientState();
            if (connected && state == AClientNetworkInterface::STATE_IDLE && !linkLost)
            {
                Print("link lost");
                linkLost = true;
            }
            connected = connected || state == AClientNetworkInterface::STATE_CONNECTED;
            if (state == AClientNetworkInterface::STATE_CONNECTED)
            {
                for (const AChatLine& line : options.Chat)
                    if (line.Step == connectedSteps)
                        APacketChat::Send(line.Text.c_str());
                ++connectedSteps;
            }
            if (joining && options.SearchOnly)
            {
                if (state == AClientNetworkInterface::STATE_ENUMERATED)
                {
                    const int hosts = manager.GetHostCount();
                    Print("hosts %i", hosts);
                    if (hosts > AClientNetworkInterface::kMaxHosts)
                        checks.Fail("more hosts than the list holds");
                }
                if (state == AClientNetworkInterface::STATE_ENUMERATED || state == AClientNetworkInterface::STATE_IDLE)
                    manager.EnumHosts();
            }
            else if (joining && state == AClientNetworkInterface::STATE_ENUMERATED)
            {
                if (manager.GetHostCount() > options.HostIndex)
                    manager.ConnectToHost(options.HostIndex);
                else
                    manager.EnumHosts(); // search again until the host shows up
            }
            else if (joining && !connected && state == AClientNetworkInterface::STATE_IDLE)
            {
                if (options.Connect.empty())
                    manager.EnumHosts();
                else
                {
                    // A link that failed cannot connect again: a fresh client side tries.
                    manager.Disconnect();
                    if (manager.StartClient())
                        ConnectDirectly(manager, options.Connect);
                }
            }
            if (std::chrono::steady_clock::now() - begin > std::chrono::duration<double>(options.Seconds))
            {
                Print("gave up after %g seconds", options.Seconds);
                ++s_Peer.Failures;
                break;
            }
            next += step;
            std::this_thread::sleep_until(next);
        }
        if ((joining || options.Play || options.Mode == "local") && !connected && !options.SearchOnly)
        {
            Print("check failed: never connected");
            ++s_Peer.Failures;
        }
        if (options.Map && (joining || options.Play || options.Mode == "local") && !map.Arrived)
        {
            Print("check failed: the map never arrived");
            ++s_Peer.Failures;
        }
        if (!stepMicroseconds.empty())
        {
            std::sort(stepMicroseconds.begin(), stepMicroseconds.end());
            const std::size_t n = stepMicroseconds.size();
            Print("step us p50 %ld p99 %ld max %ld over %zu steps", stepMicroseconds[n / 2],
                  stepMicroseconds[std::min(n - 1, n * 99 / 100)], stepMicroseconds[n - 1], n);
        }
        if (AServerNetworkInterface* server = manager.GetServerInterface())
            PrintTraffic("server", server->GetTraffic());
        if (AClientNetworkInterface* client = manager.GetClientInterface())
            PrintTraffic("client", client->GetTraffic());
        manager.Disconnect();
        manager.StopServer();
        s_Peer.Manager = nullptr;
        for (const auto& [id, side] : s_Peer.ServerSides)
            Print("counters from player %u: guaranteed %u unguaranteed %u", id, side.Received[1], side.Received[0]);
        Print("counters from server: guaranteed %u unguaranteed %u", s_Peer.ClientSide.Received[1],
              s_Peer.ClientSide.Received[0]);
    }
    // Every buffer the session handed the game has gone back.
    if (const long kept = Platform::Net::KeptBufferCount())
    {
        Print("check failed: %ld received buffers never given back", kept);
        ++s_Peer.Failures;
    }
    Print("failures %i", s_Peer.Failures);
    exitCode = s_Peer.Failures == 0 ? 0 : 1;
    return exitCode;
}
