/*
 * Two aids for scripted runs, both switched by environment variables: one starts a game directly,
 * the other logs the state of play at intervals. The start checks its one variable in full, opens
 * an in-process session, adds the computer players and hands filled settings to a loading state.
 * The trace reads its variables once, counts steps and passes every Nth one to WriteTraceLines,
 * which gathers rules, player, camera and network state from the global managers. Drawn frames are
 * counted apart from steps, so a trace line shows both side by side.
 */
#include "State/PlayTestHooks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Gimbrel/Log.h"
#include "Network/ClientNetworkInterface.h"
#include "Network/NetworkManager.h"
#include "Network/ServerNetworkInterface.h"
#include "Player/Character/CharacterManager.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Root/GameLoader.h"
#include "Root/GameState.h"
#include "Root/SystemManager.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "State/CameraManager.h"
#include "State/CheatHelper.h"
#include "State/GameHudSet.h"
#include "State/LoadGameState.h"
#include "Unit/Unit.h"
#include "Unit/UnitActiveGhost.h"
#include "World/WorldMapManager.h"

namespace
{

constexpr int kTraceEvery = 30;
constexpr int kMaxTraceEvery = 300;
constexpr int kMaxComputerPlayers = 7;
constexpr int kComputerProfiles = 4;
int s_FramesDrawn = 0;

void FormatPosition(char* out, std::size_t size, AUnit* unit)
{
    // A null unit, or one without a position, still gives three fields, so a script that splits
    // the log line on spaces finds the later fields in the same place.
    const ABoundingSphere* sphere = unit ? unit->GetPosition() : nullptr;
    if (!sphere)
        std::snprintf(out, size, "- - -");
    else
        std::snprintf(out, size, "%.2f %.2f %.2f", sphere->Centre.x, sphere->Centre.y, sphere->Centre.z);
}

} // namespace

// The value is parsed and checked before the session is started, so a bad one leaves no session
// behind.
bool StartTestGameFromEnvironment()
{
    const char* text = std::getenv("QUILL_TEST_GAME");
    if (!text || !text[0])
        return false;
    char level[32] = "", variant[64] = "";
    int computers = -1;
    char rest = 0;
    // The widths leave room for the terminators of the two buffers. The final %c catches anything
    // after the count: "a b 3" reads 3 items and passes, while "a b 3 x" and "a b 3.5" read 4 and
    // are refused. Trailing spaces do no harm.
    const int read = std::sscanf(text, "%31s %63s %d %c", level, variant, &computers, &rest);
    // The variant is looked up only when it was read; otherwise the -1 makes the check below fail.
    const int variantIndex = read >= 2 ? AServerGameRulesManager::FindVariant(variant) : -1;
    if (read != 3 || computers < 0 || computers > kMaxComputerPlayers || variantIndex < 0 || !g_pNetworkManager ||
        !g_pClientStateManager)
    {
        LogWarning("QUILL_TEST_GAME: cannot start '%s'\n", text);
        return false;
    }
    if (!g_pNetworkManager->StartLocalSession())
    {
        LogWarning("QUILL_TEST_GAME: the in-process session did not start\n");
        return false;
    }
    // Profiles repeat after the fourth player: with seven computer players they run 0, 1, 2, 3, 0,
    // 1, 2.
    for (int i = 0; i < computers; ++i)
        if (g_pServerPlayerManager)
            g_pServerPlayerManager->AddAIPlayer(i % kComputerProfiles);
    // Made only after the last failure return, so no path has to delete it; the pointer goes to
    // the loading state below.
    AGameStartSettings* settings = new AGameStartSettings;
    std::snprintf(settings->m_LevelName, sizeof settings->m_LevelName, "%s", level);
    settings->m_RulesVariant = variantIndex;
    settings->m_bServer = true;
    settings->m_bClient = true;
    settings->m_bLocal = true;
    if (g_pCharacterManager)
    {
        // With a negative index or a null character the settings keep the character they were
        // constructed with.
        const int index = g_pCharacterManager->LoadActiveCharacter();
        if (ACharacterInfo* character = index >= 0 ? g_pCharacterManager->GetCharacter(index) : nullptr)
            settings->m_Character = *character;
    }
    LogInfo("QUILL_TEST_GAME: %s %s with %i computer players\n", level, variant, computers);
    // The area the client receives the level into, as a restart makes it.
    if (g_pClientWorldMapManager)
        g_pClientWorldMapManager->CreateMapArea();
    g_pClientStateManager->SetState(new ALoadGameState(settings, true));
    return true;
}

// A missing state, rules state, player or unit is printed as a dash or -1, so the main line keeps
// its layout at any stage of a game.
void WriteTraceLines(int step)
{
    AGameState* top = g_pClientStateManager ? g_pClientStateManager->GetTopState() : nullptr;
    const AGameRulesState* rules = GetLocalRulesState();
    APlayerInfo* player = GetLocalPlayerInfo();
    const int result = player && player->GetRaceInfo() ? player->GetRaceInfo()->GetResult() : -1;
    AUnit* unit = player ? player->GetUnit() : nullptr;
    char position[64];
    FormatPosition(position, sizeof position, unit);
    char heading[16] = "-";
    if (unit && unit->IsKindOf<ACLUnitActive>())
    {
        D3DXVECTOR3 forward;
        static_cast<ACLUnitActive*>(unit)->GetForwardVector(&forward);
        // atan2 gives -180 to 180 degrees, and negative angles are moved up by a full turn: a
        // forward of (0, -1) gives -90 and is logged as 270.0. An angle just below zero can round
        // to 360.0 in the text.
        float degrees = std::atan2(forward.y, forward.x) * 180.0f / D3DX_PI;
        if (degrees < 0.0f)
            degrees += 360.0f;
        std::snprintf(heading, sizeof heading, "%.1f", degrees);
    }
    D3DXVECTOR3 camera;
    GetCurrentCamera()->GetPosition(&camera);
    LogInfo("trace %i: state %s paused %i phase %i restart %i result %i unit %s heading %s camera %.2f %.2f %.2f "
            "cheats 0x%x frames %i\n",
            step, top ? top->GetClassInfo()->GetName() : "-", g_pSystemManager && g_pSystemManager->IsPaused() ? 1 : 0,
            rules ? rules->GetPhase() : -1, rules ? rules->GetRestartCount() : -1, result, position, heading,
            camera.x, camera.y, camera.z, unsigned(ACheatHelper::GetFlagBits()), s_FramesDrawn);
    // Only a process that runs the server can list the other players; a pure client logs its own
    // unit alone.
    if (g_pNetworkManager && g_pNetworkManager->GetServerInterface() && g_pServerPlayerManager)
    {
        // The local player is already in the main line and is skipped below. Without a client
        // player manager the -1 matches no slot, so every slot that has a unit is logged.
        const int local = g_pClientPlayerManager ? g_pClientPlayerManager->GetLocalPlayerIndex() : -1;
        for (int slot = 0; slot < g_pServerPlayerManager->GetPlayerCount(0); ++slot)
        {
            AUnit* other = slot == local ? nullptr : g_pServerPlayerManager->GetPlayerUnit(slot, 0);
            if (!other)
                continue;
            FormatPosition(position, sizeof position, other);
            LogInfo("trace %i: player %i unit %s\n", step, slot, position);
        }
    }
    // The session's counters: the server's over all its clients, else the
    // client's own (an in-process session carries nothing on the wire).
    if (g_pNetworkManager && !g_pNetworkManager->IsLocalSession())
    {
        Platform::Net::Traffic traffic;
        if (AServerNetworkInterface* server = g_pNetworkManager->GetServerInterface())
            traffic = server->GetTraffic();
        else if (AClientNetworkInterface* client = g_pNetworkManager->GetClientInterface())
            traffic = client->GetTraffic();
        LogInfo("trace %i: wire sent %llu received %llu\n", step, static_cast<unsigned long long>(traffic.wireBytesSent),
                static_cast<unsigned long long>(traffic.wireBytesReceived));
    }
    // Flushed after each trace, so the lines can be read while the game is still running.
    FlushLogFile();
}

void CountTraceFrame()
{
    ++s_FramesDrawn;
}

void TracePlayStep()
{
    // Evaluated on the first call and kept for the whole run, so later changes to the environment
    // have no effect. Only the exact text "1" turns tracing on.
    static const bool s_bTracing = [] {
        const char* value = std::getenv("QUILL_TEST_TRACE");
        return value && std::strcmp(value, "1") == 0;
    }();
    // QUILL_TEST_TRACE_STEPS=N (1-300) traces every Nth step in place of
    // every 30th: a script that steers wants to see more often.
    static const int s_Every = [] {
        const char* value = std::getenv("QUILL_TEST_TRACE_STEPS");
        if (!value)
            return kTraceEvery;
        char* end = nullptr;
        const long every = std::strtol(value, &end, 10);
        // The whole text must be a number: "abc" leaves end at the start and "10x" leaves it on
        // the x. A number too large for long is clamped by strtol and then fails the range test
        // like 0 or 301.
        if (end == value || *end != '\0' || every < 1 || every > kMaxTraceEvery)
        {
            LogWarning("QUILL_TEST_TRACE_STEPS: '%s' is not a step count from 1 to %d; tracing every %d\n", value,
                       kMaxTraceEvery, kTraceEvery);
            return kTraceEvery;
        }
        return static_cast<int>(every);
    }();
    static int s_Step = 0;
    // The step count above is read before this test, so a bad one warns even with tracing off.
    if (!s_bTracing)
        return;
    // Counted before the test below, so the first trace comes at step N and not on the first call:
    // with the default of 30, at steps 30, 60 and 90.
    ++s_Step;
    if (s_Step % s_Every == 0)
        WriteTraceLines(s_Step);
}
