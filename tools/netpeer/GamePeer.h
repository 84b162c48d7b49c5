// netpeer's game mode: a client that joins a hosted game over the session
// transport and runs the whole game headless (tests/Support's system), from
// the loading state into play, driven by commands on its input.
#pragma once

#include <string>

struct AGamePeerOptions
{
    std::string Connect;    // ADDR:PORT of the host
    std::string GameFolder; // the game folder to run in
    std::string Level;      // the level name of the start settings
    double Seconds = 30.0;  // gives up after this long
};

// Runs the peer; the process's exit code (0: it reached play and every
// command was understood).
int RunGamePeer(const AGamePeerOptions& options);
