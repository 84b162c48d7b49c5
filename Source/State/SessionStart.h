// Turning a menu choice into a running session: the session part of the
// game-start settings, then an in-process session, a host or a client that
// searches for hosts.
#pragma once

class AGameStartSettings;

// The game's port on this machine (127.0.0.1:2609) as the session address.
void SetLocalSessionAddress(AGameStartSettings* settings);

// Client, host and local-session flags as given, campaign cleared, the
// local session address. Null settings become fresh default ones.
AGameStartSettings* PrepareLocalHostSettings(AGameStartSettings* settings, bool client, bool host, bool local);

// Starts the session the settings ask for; the settings pass to the next
// state (the level choice or host search) or, on any failure, to
// AGameLoader::ReturnToDemo. The calling state is deleted when it returns.
void StartSession(AGameStartSettings* settings);

// The client state becomes the level choice with the settings.
void ShowLevelChoice(AGameStartSettings* settings);
