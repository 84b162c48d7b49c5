// The cheat state the rules read; the cheat codes set it.
#pragma once

// Set when a cheat took effect in the running game.
extern bool g_bCheatsUsed;
// The puzzle counts as solved.
extern bool g_CheatWinPuzzle;
// A respawn costs the puzzle no life.
extern bool g_CheatKeepLives;
// The puzzle's clock stands still.
extern bool g_CheatStopClock;
// The campaign lobby stores the finished level's result in every level of
// the campaign, then clears it.
extern bool g_CheatCampaignWin;
