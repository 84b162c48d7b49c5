// Records of the network's global events.
#pragma once

// g_NetworkStartStopHooks: a side of a session started or stopped.
struct ANetworkSessionEvent
{
    bool ServerSide = false;
    bool DemoPlayback = false; // always false
    bool Started = false;
};

// g_NetworkStateHooks: the client state or the local player slot changed.
struct ANetworkStateEvent
{
    bool ServerSide = false;
    bool DemoPlayback = false;
    int State = 0;
    int LocalPlayerSlot = -1;
};

// g_PlayerJoinedHooks {slot}, g_PlayersSwappedHooks {leaving slot, last
// slot}, g_PlayerLeftHooks {freed slot}.
struct APlayerEvent
{
    bool ServerSide = false;
    bool DemoPlayback = false;
    int Slot = 0;
    int SecondSlot = 0;
};

// g_DemoStartStopHooks: recording (or playback) started or stopped.
struct ADemoEvent
{
    bool Recording = false;
    bool Started = false;
    int Unused = 0;
};
