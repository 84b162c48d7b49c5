/*
 * Carries game-start settings from a menu choice to the next client state, starting the network
 * parts they ask for on the way. StartSession owns the settings it is given: each path passes them
 * to the level choice, the host search or the demo return, or deletes them, so the caller must not
 * use them afterwards. Network steps run in the order host, client, connect or search, and a
 * failed step skips those after it.
 */
#include "State/SessionStart.h"

#include "Gimbrel/Log.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkSettings.h"
#include "Network/ServerNetworkInterface.h"
#include "Root/GameLoader.h"
#include "Root/GameState.h"
#include "State/FrontEndSelectLevelState.h"

namespace
{
// Takes over the settings, which may be null: StartSession passes its argument on unchecked, and
// deleting null does nothing.
void BackToDemo(AGameStartSettings* settings)
{
    if (g_pGameLoader)
        g_pGameLoader->ReturnToDemo(settings);
    else
        delete settings;
}

// The host's own client joins on the port the server bound (a test host
// may ask for any free port).
void UseBoundPort(AGameStartSettings* settings)
{
    // StartSession has already checked the network manager before this is called.
    AServerNetworkInterface* server = g_pNetworkManager->GetServerInterface();
    if (!server)
        return;
    const int port = server->GetSessionPort();
    LogInfo("Hosting session '%s' on port %i, host search on port %i\n", settings->m_Character.GetName(), port,
            server->GetDiscoveryPort());
    const Platform::Net::Address* address = settings->m_SessionAddress.Get();
    // Only the port changes and the host name stays. A port of 0 or below, or a missing address,
    // leaves the settings as they were.
    if (port > 0 && address)
        settings->m_SessionAddress.Assign({address->hostname, port});
}
} // namespace

void SetLocalSessionAddress(AGameStartSettings* settings)
{
    settings->m_SessionAddress.Release();
    settings->m_SessionAddress.Create();
    settings->m_SessionAddress.SetDefaultPort();
    settings->m_SessionAddress.SetLocalHost();
}

AGameStartSettings* PrepareLocalHostSettings(AGameStartSettings* settings, bool client, bool host, bool local)
{
    if (!settings)
        settings = new AGameStartSettings();
    settings->m_bClient = client;
    settings->m_bServer = host;
    settings->m_bLocal = local;
    settings->m_bCampaign = false;
    SetLocalSessionAddress(settings);
    return settings;
}

void ShowLevelChoice(AGameStartSettings* settings)
{
    // Without a state manager no state can take the settings over, so they are freed here.
    if (g_pClientStateManager)
        g_pClientStateManager->SetState(new AFrontEndSelectLevelState(settings));
    else
        delete settings;
}

void StartSession(AGameStartSettings* settings)
{
    if (!settings || !g_pNetworkManager)
    {
        BackToDemo(settings);
        return;
    }
    // The local flag is tested first and overrides the client and server flags.
    if (settings->m_bLocal)
    {
        if (g_pNetworkManager->StartLocalSession())
            ShowLevelChoice(settings);
        else
            BackToDemo(settings);
        return;
    }
    // From here ok carries the first failure along, and each later step runs only while it is
    // still true.
    bool ok = true;
    if (settings->m_bServer)
    {
        ok = g_pNetworkManager->Host(settings->m_Character.GetName());
        if (ok)
            UseBoundPort(settings);
    }
    if (settings->m_bClient)
        ok = ok && g_pNetworkManager->StartClient();
    if (settings->m_bServer)
    {
        // Must come after UseBoundPort, since the session address carries the right port only from
        // then on.
        if (settings->m_bClient)
            ok = ok && g_pNetworkManager->Connect(settings->m_SessionAddress);
        if (ok)
            ShowLevelChoice(settings);
        else
            BackToDemo(settings);
        return;
    }
    // Neither local, server nor client: there is nothing to start.
    if (!settings->m_bClient)
    {
        BackToDemo(settings);
        return;
    }
    ok = ok && g_pNetworkManager->EnumHosts();
    if (!g_pClientStateManager)
    {
        delete settings;
        return;
    }
    // The search state is made even when a step failed, because the settings are then taken back
    // from it below.
    AFrontEndSelectHostState* search = new AFrontEndSelectHostState(settings);
    g_pClientStateManager->SetState(search);
    // A search that cannot start: the host-search state hands the same
    // settings back and is popped by the return.
    if (!ok)
        BackToDemo(search->TakeStartSettings());
}
