// The game peer joins ADDR:PORT, then sets a loading state for the level
// (not host, not local) and steps the game at 30 frames a second. It
// prints:
//   "connected"                  the join completed
//   "load step N"                each step the loading state enters
//   "playing"                    the play state replaced it
//   "map received"               the client map area has content
//   "model ghosts N info M"      model ghosts held, M of them with model info
//   "unit TYPE"                  its player's controllable ghost appeared
//   "mounted TYPE" / "on foot"   that ghost's mounted unit changed
//   "rules restart R phase P flags 0x.. count C limit L laps T leader D
//    radius R campaign I J"      after each rules delta of the live game
//   "players H C" / "names N0|N1|.."  the live table, when it changes
//   "top CLASS"                  the top client state's class, when it changes
//   "failures N"                 at the end
// Commands, one a line on its input (each acknowledged once in effect):
//   walk X Y      sends player control with these axes each frame
//   face X Y Z    sends player control with this target position each frame
//   enter TYPE    sends player control with the enter-vehicle flag and the
//                 first ghost of that unit type as target each frame
//   stop          sends no more control ("stopped")
//   standings     prints "standing S: position P result R laps L next K
//                 lives V time T" per slot of the live table, then
//                 "standings end"
//   character NAME  sends a character of that name to the host ("sent ...")
//   key CODE down|up  holds or releases the key of that input code in the
//                 peer's own input, as the play state reads it ("key ...")
//   quit          leaves (so does the end of its input)
#include "GamePeer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "Network/ClientNetworkInterface.h"
#include "Network/DirectPlayAddress.h"
#include "Network/NetworkManager.h"
#include "Network/Packets.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/GameRulesManager.h"
#include "Root/GameLoader.h"
#include "State/FrontEndDemoState.h"
#include "State/GameStates.h"
#include "State/LoadGameState.h"
#include "Support/HeadlessGame.h"
#include "Support/PeerLines.h"
#include "Unit/PlayerControl.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitModel.h"
#include "Unit/UnitType.h"
#include "World/WorldMapManager.h"

namespace
{

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Lines of the process's input, read on a thread of their own; the end of
// the input reads as "quit". The thread may still wait for input at exit, so
// the lines it fills are shared with it and outlive the queue.
class ACommandQueue
{
public:
    ACommandQueue() : m_pLines(std::make_shared<ALines>())
    {
        std::thread([lines = m_pLines] {
            std::string line;
            while (std::getline(std::cin, line))
                lines->Push(line);
            lines->Push("quit");
        }).detach();
    }
    bool Pop(std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_pLines->m_Mutex);
        if (m_pLines->m_Lines.empty())
            return false;
        line = m_pLines->m_Lines.front();
        m_pLines->m_Lines.pop_front();
        return true;
    }

private:
    struct ALines
    {
        void Push(const std::string& line)
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Lines.push_back(line);
        }
        std::mutex m_Mutex;
        std::deque<std::string> m_Lines;
    };
    std::shared_ptr<ALines> m_pLines;
};

// The live rules state after each delta read into it (no clock: it runs on
// by itself between deltas).
void SayRules(void*, int table)
{
    const AGameRulesState* state = g_pClientGameRulesManager->GetState(table);
    if (table != 0 || !state)
        return;
    Say(TestSupport::RulesLine(*state));
}

// The live table's counts and names.
std::string PlayersLine()
{
    return "players " + std::to_string(g_pClientPlayerManager->GetHumanCount(0)) + " " +
           std::to_string(g_pClientPlayerManager->GetAICount(0));
}

std::string NamesLine()
{
    return "names " + TestSupport::PlayerNames(*g_pClientPlayerManager, 0);
}

void SayStandings()
{
    for (int slot = 0; slot < g_pClientPlayerManager->GetPlayerCount(0); ++slot)
    {
        const APlayerInfo* player = g_pClientPlayerManager->GetPlayer(slot, 0);
        if (!player)
            continue;
        Say(TestSupport::StandingLine(slot, *player->GetRaceInfo()));
    }
    Say("standings end");
}

// Lies over the play state while the commands drive the unit, so that the
// play state (which sends its own control every step) waits.
class APeerCommandState : public AGameState
{
public:
    bool IsSceneVisible() override { return true; }
};

bool IsPlayState(AGameState* state)
{
    return state && state->IsKindOf<AThirdPersonGameState>();
}

// The play state, also when the command state lies over it.
bool Playing()
{
    AGameState* top = g_pClientStateManager->GetTopState();
    if (dynamic_cast<APeerCommandState*>(top))
        top = g_pClientStateManager->GetStateBelow(top);
    return IsPlayState(top);
}

void HoldPlayState(bool hold)
{
    AGameState* top = g_pClientStateManager->GetTopState();
    const bool held = dynamic_cast<APeerCommandState*>(top) != nullptr;
    if (hold && !held && IsPlayState(top))
        g_pClientStateManager->PushState(new APeerCommandState);
    else if (!hold && held)
        g_pClientStateManager->PopState();
}

// What the peer has printed, so that each line comes when it changes.
struct AWatch
{
    std::string Players;
    std::string Names;
    int LoadStep = -1;
    std::string Top;
    bool Playing = false;
    // Reached play at least once.
    bool Played = false;
    bool Map = false;
    std::string Ghosts;
    AUnit* Unit = nullptr;
    std::string Mounted;
};

void WatchLoading(AWatch& watch)
{
    AGameState* top = g_pClientStateManager->GetTopState();
    if (top && top->IsKindOf<ALoadGameState>())
    {
        const int step = static_cast<ALoadGameState*>(top)->GetStep();
        if (step != watch.LoadStep)
            Say("load step " + std::to_string(step));
        watch.LoadStep = step;
    }
    AGameState* shown = dynamic_cast<APeerCommandState*>(top) ? g_pClientStateManager->GetStateBelow(top) : top;
    const std::string topName = shown ? shown->GetClassInfo()->GetName() : "-";
    if (topName != watch.Top)
        Say("top " + topName);
    watch.Top = topName;
    const bool playing = Playing();
    if (playing && !watch.Playing)
        Say("playing");
    watch.Playing = playing;
    watch.Played = watch.Played || playing;
    const AMapArea* area = g_pClientWorldMapManager->GetMapArea();
    const bool map = area && area->HasContent();
    if (map && !watch.Map)
        Say("map received");
    watch.Map = map;
}

void WatchUnits(AWatch& watch)
{
    int models = 0, withInfo = 0;
    AUnit* own = nullptr;
    const int local = g_pClientPlayerManager->GetLocalPlayerIndex();
    for (AUnit* unit : g_pClientUnitManager->GetUnits())
    {
        if (unit->IsMarkedRemoved())
            continue;
        if (unit->IsKindOf<ACLUnitModel>())
        {
            ++models;
            withInfo += (static_cast<ACLUnitModel*>(unit)->GetClientFlags() & ACLUnitModel::CLIENT_MODEL_INFO) ? 1 : 0;
        }
        else if (!own && local >= 0 && unit->IsKindOf<ACLUnitControllable>() && unit->GetPlayerIndex() == local)
            own = unit;
    }
    const std::string ghosts = "model ghosts " + std::to_string(models) + " info " + std::to_string(withInfo);
    if (ghosts != watch.Ghosts)
        Say(ghosts);
    watch.Ghosts = ghosts;
    if (own && own != watch.Unit)
        Say(std::string("unit ") + own->GetType()->GetName());
    watch.Unit = own;
    if (!own)
        return;
    AUnit* mounted = static_cast<ACLUnitControllable*>(own)->GetMountedUnit();
    const std::string line = mounted ? std::string("mounted ") + mounted->GetType()->GetName() : "on foot";
    if (line != watch.Mounted && (mounted || !watch.Mounted.empty()))
        Say(line);
    watch.Mounted = line;
}

// The control the commands ask for.
struct AControlCommand
{
    bool Sending = false;
    bool Quit = false;
    // The play state is held while the commands drive the unit, also after
    // "stop" (which sends nothing at all); a key command lets it run again.
    bool HoldPlay = false;
    TestSupport::HeadlessSystem* Game = nullptr;
    APlayerControl Control;
    std::string EnterType; // the target's unit type, for enter

    // False for a line that is not a command.
    bool Parse(const std::string& line)
    {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb == "quit")
            return Quit = true;
        if (verb == "stop")
        {
            Sending = false;
            HoldPlay = true;
            return true;
        }
        if (verb == "standings")
        {
            SayStandings();
            return true;
        }
        if (verb == "key")
        {
            int code = 0;
            std::string state;
            if (!(words >> code >> state) || code < 1 || code >= INPUT_KEYBOARD_BYTES || (state != "down" && state != "up"))
                return false;
            if (code >= INPUT_FIRST_MOUSE_BUTTON && code <= INPUT_LAST_MOUSE_BUTTON)
                Game->Input().SetButton(code - INPUT_FIRST_MOUSE_BUTTON, state == "down");
            else
                Game->Input().SetKey(code, state == "down");
            HoldPlay = false;
            return true;
        }
        if (verb == "character")
        {
            std::string name;
            std::getline(words >> std::ws, name);
            ACharacterInfo character;
            character.SetName(name.c_str());
            return g_pClientPlayerManager->SendCharacterInfo(&character);
        }
        APlayerControl next;
        std::string type;
        float x = 0, y = 0, z = 0;
        const bool walk = verb == "walk" && words >> next.m_AxisX >> next.m_AxisY;
        const bool face = verb == "face" && words >> x >> y >> z;
        const bool enter = verb == "enter" && words >> type;
        if (!walk && !face && !enter)
            return false;
        if (face)
        {
            next.m_TargetPosition = D3DXVECTOR4(x, y, z, 1);
            next.m_Flags = PLAYER_CONTROL_TARGET_POSITION;
        }
        if (enter)
            next.m_Flags = PLAYER_CONTROL_ENTER_VEHICLE;
        Control = next;
        EnterType = type;
        HoldPlay = true;
        return Sending = true;
    }
    // True when the control can go: an enter needs its target's ghost.
    bool Resolve()
    {
        if (EnterType.empty())
            return true;
        for (AUnit* unit : g_pClientUnitManager->GetUnits())
            if (!unit->IsMarkedRemoved() && unit->GetType() && EnterType == unit->GetType()->GetName())
            {
                Control.SetTargetUnit(unit);
                Control.m_Flags |= PLAYER_CONTROL_ENTER_VEHICLE;
                return true;
            }
        return false;
    }
};

} // namespace

int RunGamePeer(const AGamePeerOptions& options)
{
    int failures = 0;
    TestSupport::HeadlessSystem game(options.GameFolder.c_str());
    const std::size_t colon = options.Connect.rfind(':');
    ADirectPlayAddress address;
    address.Assign({options.Connect.substr(0, colon), std::atoi(options.Connect.c_str() + colon + 1)});
    if (!g_pNetworkManager->StartClient() || !g_pNetworkManager->Connect(address))
    {
        Say("start failed");
        return 1;
    }
    g_pClientGameRulesManager->SetObserver(&SayRules, nullptr);
    ACommandQueue commands;
    AWatch watch;
    bool connected = false, loading = false;
    AControlCommand command;
    command.Game = &game;
    std::string pending; // the acknowledgement of the command in effect
    const auto period = std::chrono::microseconds(1000000 / 30);
    const auto begin = std::chrono::steady_clock::now();
    auto next = begin;
    while (!command.Quit)
    {
        std::string line;
        while (!command.Quit && commands.Pop(line))
        {
            if (!command.Parse(line))
            {
                Say("unknown command " + line);
                ++failures;
            }
            else if (line.rfind("key", 0) == 0)
                Say(line);
            else if (!command.Quit && line.rfind("standings", 0) != 0)
                pending = command.Sending ? "sending " + line : line.rfind("character", 0) == 0 ? "sent " + line : "stopped";
        }
        HoldPlayState(command.HoldPlay && watch.Playing);
        const bool sent = command.Sending && watch.Playing && command.Resolve();
        if (sent)
            APacketPlayerControl::Send(command.Control);
        game.Step();
        if (!pending.empty() && (!command.Sending || sent))
        {
            Say(pending);
            pending.clear();
        }
        const bool nowConnected = g_pNetworkManager->GetClientState() == AClientNetworkInterface::STATE_CONNECTED;
        if (nowConnected && !connected)
        {
            Say("connected");
            AGameStartSettings* settings = new AGameStartSettings;
            std::snprintf(settings->m_LevelName, sizeof settings->m_LevelName, "%s", options.Level.c_str());
            settings->m_bClient = true;
            g_pClientStateManager->SetState(new ALoadGameState(settings));
            loading = true;
        }
        const bool lost = connected && !nowConnected;
        connected = nowConnected;
        if (connected)
        {
            const std::string players = PlayersLine(), names = NamesLine();
            if (players != watch.Players)
                Say(players);
            if (names != watch.Names)
                Say(names);
            watch.Players = players;
            watch.Names = names;
        }
        if (loading)
        {
            WatchLoading(watch);
            WatchUnits(watch);
        }
        // A finished game sends a client without a character to the attract
        // mode, which starts a session of its own: the run ends there.
        AGameState* top = g_pClientStateManager ? g_pClientStateManager->GetTopState() : nullptr;
        if (watch.Played && top && top->IsKindOf(AFrontEndDemoState::StaticClassInfo()))
        {
            Say("left the game");
            break;
        }
        // After the watch: the play state's answer to the loss is told first.
        if (lost)
        {
            Say("link lost");
            ++failures;
            break;
        }
        if (std::chrono::steady_clock::now() - begin > std::chrono::duration<double>(options.Seconds))
        {
            Say("gave up");
            ++failures;
            break;
        }
        next += period;
        std::this_thread::sleep_until(next);
    }
    if (!watch.Played)
    {
        Say("never played");
        ++failures;
    }
    g_pNetworkManager->Disconnect();
    Say("failures " + std::to_string(failures));
    return failures == 0 ? 0 : 1;
}
