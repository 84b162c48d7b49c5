// ghostpeer: a headless host with a crate rolling on a floor, or a client
// that joins it and follows the crate's ghost. Run in the game folder (it
// reads the unit types there).
//
//   ghostpeer host [options]   prints "crate slot S id ID" whenever a
//                              player's ghost id of the crate changes
//   ghostpeer join [options]   prints "local slot S", "ghost ID" when the
//                              crate's ghost appears or changes id, and at
//                              the end "behind2 N of M" (steps whose shown
//                              state was the one received two steps before)
//                              and "updates at slot S: N"
//   options: --bind ADDR --port N --discovery-bind ADDR --discovery-port N
//            --broadcast ADDR --guid HEX --seconds S --steps N
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "Network/ClientNetworkInterface.h"
#include "Network/NetworkEvents.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkSettings.h"
#include "Network/ServerNetworkInterface.h"
#include "Physics/PhysicsManager.h"
#include "Player/PlayerManager.h"
#include "Root/EventHook.h"
#include "Root/FileManager.h"
#include "Root/Manager.h"
#include "Unit/UnitActive.h"
#include "Unit/UnitActiveGhost.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitNameManager.h"
#include "Unit/UnitType.h"
#include "World/WorldMapManager.h"
#include "tests/Support/LocalSession.h"
#include "tests/Support/TestFloor.h"

namespace
{

// Written by the signal handler, so it keeps to the one type the language allows there; the step
// loop in main reads it before each step and then leaves through the normal teardown.
volatile std::sig_atomic_t s_bQuit = 0;

void OnSignal(int)
{
    s_bQuit = 1;
}

// Flushes after each line, because stdout to a pipe is buffered in blocks and a program reading it
// would otherwise get the lines late.
void Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
    std::fflush(stdout);
}

struct AOptions
{
    std::string Mode;
    double Seconds = 30.0;
    // The loop ends when its step number equals this. Steps count up from 0, so -1 never matches
    // and only the time limit or a signal ends the run.
    int Steps = -1;
};

// Network options go straight into the global ANetworkSettings, the rest into options. On false,
// some settings may already be changed; main then prints the usage and ends.
bool ParseArguments(int argc, char** argv, AOptions& options)
{
    if (argc < 2)
        return false;
    options.Mode = argv[1];
    if (options.Mode != "host" && options.Mode != "join")
        return false;
    ANetworkSettings& settings = GetNetworkSettings();
    bool broadcastGiven = false;
    // Reads name and value in pairs. A last name without a value is not looked at here; the parity
    // check at the end rejects it.
    for (int i = 2; i + 1 < argc; i += 2)
    {
        const std::string arg = argv[i];
        const char* value = argv[i + 1];
        if (arg == "--bind")
            settings.BindAddress = value;
        else if (arg == "--port")
            settings.SessionPort = std::atoi(value);
        else if (arg == "--discovery-bind")
            settings.DiscoveryBindAddress = value;
        else if (arg == "--discovery-port")
            settings.DiscoveryPort = std::atoi(value);
        else if (arg == "--broadcast")
        {
            // The first --broadcast drops the default targets and later ones add to the list, so
            // giving it twice leaves exactly those two.
            if (!broadcastGiven)
                settings.BroadcastTargets.clear();
            broadcastGiven = true;
            settings.BroadcastTargets.push_back(value);
        }
        else if (arg == "--guid")
        {
            if (!Platform::Net::ParseAppGuid(value, settings.ApplicationGuid))
                return false;
        }
        else if (arg == "--seconds")
            options.Seconds = std::atof(value);
        else if (arg == "--steps")
            options.Steps = std::atoi(value);
        else
            return false;
    }
    settings.SearchRetryMs = 100;
    settings.SearchTimeoutMs = 300;
    // The program name, the mode and whole pairs make an even count: "ghostpeer host --port 5000"
    // has 4 and passes, "ghostpeer host --port" has 3 and fails.
    return argc % 2 == 0;
}

// Every manager the units need, made as the system manager makes them.
class AManagers
{
public:
    AManagers()
    {
        for (const char* name : {"AUnitTypeManager", "AUnitManager", "AUnitNameManager", "AWorldMapManager",
                                 "AServerPlayerManager", "AClientPlayerManager"})
            Make(name);
    }
    ~AManagers()
    {
        // Deletes in the reverse order of creation, so a manager goes before the ones made ahead
        // of it.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            delete *it;
    }

private:
    // Makes one object of a plain manager class, with mode 0, but two of a networked one, with
    // mode 1 and then mode 2. The name must be that of a class registered under ABaseManager.
    void Make(const char* name)
    {
        Gimbrel::TClassInfo* info = ABaseManager::StaticClassInfo()->FindByName(name);
        const bool networked = info->IsKindOf(ANetworkedManager::StaticClassInfo());
        for (int mode = networked ? 1 : 0; mode <= (networked ? 2 : 0); ++mode)
        {
            // The mode is a global set just before the factory runs; it goes back to 0 after the
            // loop so that nothing created later picks it up.
            g_NetworkedCreationMode = mode;
            m_Made.push_back(static_cast<ABaseManager*>(info->GetFactory()(Gimbrel::GetAllocator(5))));
        }
        g_NetworkedCreationMode = 0;
    }

    std::vector<ABaseManager*> m_Made;
};

struct AJoinerState
{
    int LocalSlot = -1;
    // The hook takes a plain function and an owner pointer, so main passes its AJoinerState as
    // owner and it is cast back here. Server-side events and repeats of the same slot print
    // nothing.
    static void OnState(void* owner, void* event)
    {
        AJoinerState& self = *static_cast<AJoinerState*>(owner);
        const ANetworkStateEvent& e = *static_cast<const ANetworkStateEvent*>(event);
        if (!e.ServerSide && e.LocalPlayerSlot != self.LocalSlot)
        {
            self.LocalSlot = e.LocalPlayerSlot;
            Print("local slot %i", self.LocalSlot);
        }
    }
};

// Returns the first unit of the crate's type, or null while there is none. Units marked as removed
// can still be in the list, so they are skipped; otherwise an old ghost could hide its successor.
ACLUnitActive* FindCrateGhost(AUnitType* crate)
{
    for (AUnit* unit : g_pClientUnitManager->GetUnits())
        if (unit->GetType() == crate && !unit->IsMarkedRemoved())
            return static_cast<ACLUnitActive*>(unit);
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    AOptions options;
    if (!ParseArguments(argc, argv, options))
    {
        std::fprintf(stderr, "usage: ghostpeer host|join [--bind ADDR] [--port N] [--discovery-bind ADDR]\n"
                             "       [--discovery-port N] [--broadcast ADDR] [--guid HEX] [--seconds S] [--steps N]\n");
        return 2;
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    const bool hosting = options.Mode == "host";
    int failures = 0;
    {
        // The order of these locals matters: they are destroyed in reverse, so the network goes
        // before the managers, and those before physics and files. The block ends all of them
        // before main returns.
        AFileManager files;
        APhysicsManager physics;
        AManagers managers;
        ANetworkManager network;
        AUnitType* crateType = g_pUnitTypeManager->FindType("crate");
        if (!crateType)
        {
            Print("no crate type in this folder");
            return 1;
        }
        AJoinerState joiner;
        AEventHook stateHook;
        // Attached before hosting or joining starts, so that the first state change is already
        // reported.
        stateHook.AttachNetworkState(&joiner, &AJoinerState::OnState, 0);
        ASVUnitActive* crate = nullptr;
        if (hosting)
        {
            if (!network.Host("ghostpeer"))
            {
                Print("start failed");
                return 1;
            }
            AServerNetworkInterface* server = network.GetServerInterface();
            Print("ports session %i discovery %i", server->GetSessionPort(), server->GetDiscoveryPort());
            // The map area has to exist first, since the create data below takes its root section.
            g_pServerWorldMapManager->CreateMapArea();
            g_pServerWorldMapManager->CreateEmptyContent();
            Gimbrel::TClassInfo* floorClass = ASVTestFloor::StaticClassInfo();
            AUnitCreateData data;
            data.m_pStartSection = g_pServerWorldMapManager->GetMapArea()->GetRootSection();
            g_pServerUnitManager->CreateUnitOfClass(nullptr, floorClass, &data);
            // The floor's create data is used again: the crate keeps the same start section and
            // only gets its own position.
            data.m_Position = D3DXVECTOR3(0, 0, 1.2f);
            crate = static_cast<ASVUnitActive*>(g_pServerUnitManager->CreateUnit(crateType, &data));
        }
        else
        {
            g_pClientWorldMapManager->CreateMapArea();
            if (!network.StartClient() || !network.EnumHosts())
            {
                Print("start failed");
                return 1;
            }
        }

        // A slot seen for the first time reads as 0, so nothing is printed for it until the crate
        // has a ghost id there. A later return to 0 is printed as a change.
        std::map<int, std::uint32_t> hostIds;
        std::uint32_t ghostId = 0;
        // Steps without a ghost leave gaps, which is why the comparisons below ask count() first.
        std::map<int, float> received; // step -> newest x
        int behind = 0, compared = 0;
        // Steps whose received x differs from the step before's: a crate at
        // rest would make the two-steps-behind comparison say nothing.
        int moving = 0;
        std::map<int, int> updatesAtSlot;
        // Stays true once set, even if the link is lost later: it stops new searches from the idle
        // state and decides the exit code.
        bool connected = false;
        const float dt = 1.0f / 30;
        const auto period = std::chrono::microseconds(1000000 / 30);
        const auto begin = std::chrono::steady_clock::now();
        auto next = begin;
        for (int step = 0; !s_bQuit && step != options.Steps; ++step)
        {
            if (hosting)
            {
                // Setting velocities does not wake a body at rest: wake it first.
                if (crate && step % 45 == 0)
                {
                    physics.EnableBody(crate->GetPhysicsObject(0), true);
                    // Comes every 45 steps, 1.5 seconds, with the x direction alternating: step 0
                    // gives 4, step 45 gives -4, step 90 gives 4 again. This keeps the crate
                    // moving, which the joiner's comparison needs.
                    physics.SetVelocities(crate->GetPhysicsObject(0), D3DXVECTOR3(step % 90 ? -4.0f : 4.0f, 0, 2),
                                          D3DXVECTOR3(0, 2, 0));
                }
                TestSupport::StepServerSide(network, dt);
                for (int slot = 0; slot < network.GetPlayerCount(); ++slot)
                {
                    const std::uint32_t id = crate ? crate->GetGhostId(slot).GetValue() : 0;
                    if (hostIds[slot] != id)
                        Print("crate slot %i id %u", slot, id);
                    hostIds[slot] = id;
                }
            }
            else
            {
                // The network runs first, so the state read below includes what arrived in this
                // step. The units run only after that reading, and the shown position is compared
                // last.
                network.RunEarly(dt);
                network.RunLate(dt);
                ACLUnitActive* ghost = FindCrateGhost(crateType);
                if (ghost)
                {
                    const std::uint32_t id = ghost->GetId().GetValue();
                    if (id != ghostId)
                        Print("ghost %u", id);
                    ghostId = id;
                    received[step] = ghost->GetState(0).m_Position.x;
                    // Zero steps since the last state means one came in during this step; it is
                    // counted under the slot the joiner has now, -1 before any is known.
                    if (ghost->GetStepsSinceLastState() == 0)
                        ++updatesAtSlot[joiner.LocalSlot];
                }
                g_pClientWorldMapManager->Run(dt);
                g_pClientUnitManager->Run(dt);
                // At step 10 the shown x is compared with the x received at step 8, and the crate
                // counts as moving if steps 7 and 8 differ. The equality is exact, so a blended
                // position does not count as a match.
                if (ghost && received.count(step - 2))
                {
                    ++compared;
                    behind += ghost->GetPosition()->Centre.x == received[step - 2] ? 1 : 0;
                    moving += received.count(step - 3) && received[step - 3] != received[step - 2] ? 1 : 0;
                }
                const int state = network.GetClientState();
                connected = connected || state == AClientNetworkInterface::STATE_CONNECTED;
                // A finished search either leads to a connect to the first host found or starts
                // again, so the joiner may be started before its host.
                if (state == AClientNetworkInterface::STATE_ENUMERATED)
                {
                    if (network.GetHostCount() > 0)
                        network.ConnectToHost(0);
                    else
                        network.EnumHosts();
                }
                else if (!connected && state == AClientNetworkInterface::STATE_IDLE)
                    network.EnumHosts();
            }
            // Checked after the work of a step, so a very short time limit still lets one step
            // run.
            if (std::chrono::steady_clock::now() - begin > std::chrono::duration<double>(options.Seconds))
                break;
            // Sleeps to a fixed schedule instead of for a fixed time: a slow step shortens the
            // following sleeps and the average stays at 30 steps a second.
            next += period;
            std::this_thread::sleep_until(next);
        }
        if (!hosting)
        {
            Print("behind2 %i of %i", behind, compared);
            Print("moving %i of %i", moving, compared);
            for (const auto& [slot, count] : updatesAtSlot)
                Print("updates at slot %i: %i", slot, count);
            // For a joiner that got as far as the loop, this is the only failure; the counts above
            // are printed for the caller to judge.
            if (!connected)
            {
                Print("never connected");
                ++failures;
            }
        }
        // Detached before the disconnect below, so that closing the link does not print another
        // slot change.
        stateHook.DetachNetworkState();
        // Units go while the network, the managers and physics still exist. Both sides are cleared
        // in either mode, because AManagers makes the server and the client managers every time.
        g_pServerUnitManager->DestroyAllUnits();
        g_pServerUnitManager->RemoveMarkedUnits();
        g_pClientUnitManager->DestroyAllUnits();
        g_pClientUnitManager->RemoveMarkedUnits();
        network.Disconnect();
        network.StopServer();
    }
    return failures == 0 ? 0 : 1;
}
