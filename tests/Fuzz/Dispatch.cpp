// Messages dispatched on a hosted session with 3 or 32 players: the first
// byte picks the player count, the sender (the client side or a server slot)
// and the dispatch mode; the rest is the message. The players come through
// the server interface's notice queue, as the transport's would. After each
// message a known-good packet still dispatches and the player tables stay
// within their bounds.
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "FuzzSupport.h"
#include "Network/NetworkBitStream.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkPacket.h"
#include "Network/NetworkSettings.h"
#include "Network/ServerNetworkInterface.h"

namespace
{

// The known-good packet: no payload, counted on arrival.
class APacketFuzzProbe : public ANetworkPacket
{
    GIMBREL_CLASS(APacketFuzzProbe)
};
GIMBREL_REGISTER_CLASS(APacketFuzzProbe, ANetworkPacket)

int s_ProbesSeen = 0;
bool ReceiveProbe(ANetworkBitStream&, int, bool, int)
{
    ++s_ProbesSeen;
    return true;
}
const int s_ProbeType = RegisterPacketType(APacketFuzzProbe::StaticClassInfo(), &ReceiveProbe);

ANetworkManager* s_pManager = nullptr;
std::uint32_t s_NextId = 0x7000;
std::vector<std::uint32_t> s_Players;

void Step()
{
    s_pManager->RunEarly(1.0f / 30);
    s_pManager->RunLate(1.0f / 30);
}

// Players join or leave through the notice queue until there are `count`.
void SetPlayerCount(int count)
{
    AServerNetworkInterface* server = s_pManager->GetServerInterface();
    while (int(s_Players.size()) < count)
    {
        s_Players.push_back(s_NextId++);
        server->NotifyPlayerCreated(s_Players.back());
    }
    while (int(s_Players.size()) > count)
    {
        server->NotifyPlayerDestroyed(s_Players.back());
        s_Players.pop_back();
    }
    Step();
    if (server->GetPlayerCount() != count || s_pManager->GetPlayerCount() != count)
        Fuzz::Fail("the notices did not give the player count");
}

void CheckTables()
{
    AServerNetworkInterface* server = s_pManager->GetServerInterface();
    if (!server)
        Fuzz::Fail("the server side went away");
    const int count = server->GetPlayerCount();
    if (count < 0 || count > AServerNetworkInterface::kMaxPlayers || count != s_pManager->GetPlayerCount())
        Fuzz::Fail("player count out of bounds");
    for (int slot = 0; slot < count; ++slot)
        if (server->GetClientId(slot) != s_Players[std::size_t(slot)])
            Fuzz::Fail("a slot lost its player");
}

void DispatchProbe(int sender)
{
    std::uint8_t bytes[2] = {std::uint8_t(s_ProbeType | kPacketFlagBit), std::uint8_t(s_ProbeType)};
    ANetworkBitStream stream;
    stream.SetBuffer(bytes, sizeof bytes, 0);
    const int before = s_ProbesSeen;
    DispatchPackets(stream, sender, 0);
    if (s_ProbesSeen != before + 1)
        Fuzz::Fail("a known-good packet no longer dispatches");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 4101)
        return 0;
    const int count = (data[0] & 0x40) ? 32 : 3;
    const int mode = (data[0] >> 5) % 3 == 2 ? 2 : ((data[0] >> 5) & 1);
    const int sender = (data[0] & 0x80) ? int(data[0] & 0x1F) % count : -1;
    SetPlayerCount(count);
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    ANetworkBitStream stream;
    stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 0);
    DispatchPackets(stream, sender, mode);
    Step();
    CheckTables();
    DispatchProbe(sender);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    Fuzz::EnterWorkFolder();
    ANetworkSettings& settings = GetNetworkSettings();
    settings.BindAddress = "127.0.0.1";
    settings.SessionPort = 0;
    settings.DiscoveryPort = -1;
    settings.BroadcastTargets.clear();
    s_pManager = new ANetworkManager;
    if (!s_pManager->Host("fuzz"))
        Fuzz::Fail("cannot host on loopback");
    // The host's own player comes first from the transport.
    for (int i = 0; i < 500 && s_pManager->GetServerInterface()->GetHostPlayerId() == 0; ++i)
    {
        Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (s_pManager->GetServerInterface()->GetHostPlayerId() == 0)
        Fuzz::Fail("the host's own player never came");
    return 0;
}
