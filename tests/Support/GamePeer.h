// A game that this process hosts on loopback, joined by netpeer's game mode
// in a second process (QUILL_NETPEER names the program). The host runs the
// "test_start" rules, so that the peer's loading state ends in play.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Network/NetworkManager.h"
#include "Network/NetworkSettings.h"
#include "Network/ServerNetworkInterface.h"
#include "Rules/GameRulesManager.h"
#include "Support/HeadlessGame.h"
#include "Support/PeerProcess.h"
#include "Support/StartingRules.h"
#include "World/WorldMapManager.h"

namespace TestSupport
{

// Hosts the level with the test rules on the transport (the loopback
// settings are the caller's); the session port, or 0 on failure.
inline int HostGame(const char* level)
{
    if (!g_pNetworkManager->Host("peer"))
        return 0;
    g_pServerWorldMapManager->CreateMapArea();
    if (!g_pServerWorldMapManager->LoadLevel(level) ||
        !g_pServerGameRulesManager->SetRules(AServerGameRulesManager::FindVariant("test_start"), nullptr))
        return 0;
    return g_pNetworkManager->GetServerInterface()->GetSessionPort();
}

// The game peer joining the host at the port with this process's
// application id; its error output goes to the test folder under the name.
inline std::unique_ptr<PeerProcess> StartGamePeer(int port, const char* level, const char* name)
{
    std::string guid;
    char pair[3];
    for (std::uint8_t byte : GetNetworkSettings().ApplicationGuid.bytes)
    {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        guid += pair;
    }
    const std::filesystem::path folder = std::filesystem::path(QUILL_TEST_TMP) / "GamePeer";
    std::filesystem::create_directories(folder);
    return std::make_unique<PeerProcess>(
        std::vector<std::string>{QUILL_NETPEER, "game", "--connect", "127.0.0.1:" + std::to_string(port), "--bind",
                                 "127.0.0.1", "--guid", guid, "--game", QUILL_GAME_DIR, "--level", level,
                                 "--seconds", "90"},
        (folder / (std::string(name) + ".err")).string());
}

// Ends the peer's input and steps the host until it has gone (at most
// about thirty seconds: a sanitizer build on a loaded machine is slow); its
// exit code, -1 if it never ended.
inline int StopGamePeer(HeadlessSystem& game, PeerProcess& peer)
{
    peer.CloseInput();
    game.StepUntil([&] { return peer.Exited(); }, 3000, 10);
    return peer.ExitCode();
}

// Steps the host until the peer printed the line (at most about a minute:
// a peer of a sanitizer build on a loaded machine loads its level slowly),
// sleeping between steps for the transport.
inline bool StepUntilPrinted(HeadlessSystem& game, PeerProcess& peer, const std::string& line)
{
    return game.StepUntil([&] { return peer.Printed(line); }, 6000, 10);
}

} // namespace TestSupport
