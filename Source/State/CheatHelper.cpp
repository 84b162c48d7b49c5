/*
 * Follows the keyboard for typed codes and switches global cheat flags when one is completed.
 * Update turns fresh key presses into characters and advances one counter per code; a full match
 * goes to Run, which marks the game as cheated, applies the code's table row and plays a sound.
 * The flags live outside the object and are reached by index, so the flag enum and kFlags must
 * keep the same order.
 */
#include "State/CheatHelper.h"

#include <cstring>

#include "Gimbrel/Log.h"
#include "Gui/GuiManager.h"
#include "Input/InputManager.h"
#include "Network/NetworkManager.h"
#include "Physics/PhysicsManager.h"
#include "Rules/CheatFlags.h"
#include "Sound/SoundManager.h"
#include "Sound/SoundType.h"
#include "Unit/UnitJeep.h"

GIMBREL_REGISTER_CREATABLE(ACheatHelper, Gimbrel::TObject)

namespace
{

// Indices into kFlags and bit positions in GetFlagBits. Campaign win stays last so that the ranges
// cleared by the constructor (0 to 9) and the destructor (1 to 9) leave it alone.
enum
{
    FLAG_CHEATED,
    FLAG_WIN_PUZZLE,
    FLAG_KEEP_LIVES,
    FLAG_STOP_CLOCK,
    FLAG_BOUNCY,
    FLAG_JEEP_POWER,
    FLAG_JEEP_HANDLING,
    FLAG_LOW_GRAVITY,
    FLAG_ANY_MISSILE,
    FLAG_HOMING_MISSILE,
    FLAG_CAMPAIGN_WIN,
};

bool* const kFlags[ACheatHelper::kFlagCount] = {
    &g_bCheatsUsed,      &g_CheatWinPuzzle,  &g_CheatKeepLives,      &g_CheatStopClock,
    &g_CheatSuperBounce, &g_CheatMegaJump,   &g_CheatAirControl,     &g_CheatLowGravity,
    &g_CheatDumbMissiles, &g_CheatHomingMissiles, &g_CheatCampaignWin,
};

// A code's text, the flags it sets on and the flags it toggles.
struct ACheatCode
{
    const char* text;
    // Flag indices, with -1 for an empty slot, because 0 is FLAG_CHEATED.
    int on[2];
    int toggled;
};

const ACheatCode kCodes[ACheatHelper::kCodeCount] = {
    {".plumfeather", {FLAG_WIN_PUZZLE, -1}, -1},
    {".grandwiddle", {FLAG_KEEP_LIVES, FLAG_STOP_CLOCK}, -1},
    {".vexil", {FLAG_KEEP_LIVES, -1}, -1},
    {".cobbling", {FLAG_STOP_CLOCK, -1}, -1},
    {".windowsill", {-1, -1}, FLAG_BOUNCY},
    {".tangerines", {-1, -1}, FLAG_JEEP_POWER},
    {".quokka", {-1, -1}, FLAG_JEEP_HANDLING},
    {".bramble", {-1, -1}, FLAG_LOW_GRAVITY},
    {".pelican", {-1, -1}, FLAG_ANY_MISSILE},
    {".lantern", {-1, -1}, FLAG_HOMING_MISSILE},
    {".hollyhocks", {FLAG_CAMPAIGN_WIN, FLAG_WIN_PUZZLE}, -1},
};

constexpr int kFirstScanCode = 1;
constexpr int kLastScanCode = 237;

void ClearFlags(int from, int to)
{
    for (int i = from; i <= to; ++i)
        *kFlags[i] = false;
}

} // namespace

ACheatHelper::ACheatHelper()
{
    std::memset(m_Progress, 0, sizeof(m_Progress));
    ClearFlags(FLAG_CHEATED, FLAG_HOMING_MISSILE);
}

ACheatHelper::~ACheatHelper()
{
    ClearFlags(FLAG_WIN_PUZZLE, FLAG_HOMING_MISSILE);
}

const char* ACheatHelper::GetCode(int index)
{
    return index >= 0 && index < kCodeCount ? kCodes[index].text : nullptr;
}

std::uint32_t ACheatHelper::GetFlagBits()
{
    std::uint32_t bits = 0;
    // Cheated (bit 0), win puzzle (bit 1) and low gravity (bit 7) together give 0x83.
    for (int i = 0; i < kFlagCount; ++i)
        if (*kFlags[i])
            bits |= 1u << i;
    return bits;
}

void ACheatHelper::Update(float)
{
    if (!g_pNetworkManager || !g_pNetworkManager->IsLocalSession() || g_pNetworkManager->GetPlayerCount() > 1 ||
        !g_pInputManager || !g_pInputManager->IsKeyboardPresent())
        return;
    const std::uint8_t* now = g_pInputManager->GetCurrentSnapshot();
    const std::uint8_t* before = g_pInputManager->GetPreviousSnapshot();
    for (int i = 0; i < kCodeCount; ++i)
    {
        const char* code = kCodes[i].text;
        int& p = m_Progress[i];
        for (int key = kFirstScanCode; key <= kLastScanCode; ++key)
        {
            // Only the change from up to down counts, so a held key advances a code once.
            if (!(now[key] & 0x80) || (before[key] & 0x80))
                continue;
            const char c = g_ScanCodeCharacters[key];
            if (c == 0)
                continue;
            // A wrong character restarts at 1 if it is itself the code's first: in "..vexil" the
            // second dot keeps p at 1 and the code still completes.
            if (c == code[p])
            {
                if (code[++p] == '\0')
                {
                    p = 0;
                    Run(i);
                }
            }
            else
                p = c == code[0] ? 1 : 0;
            // One character per update counts for each code; of several new keys, the lowest scan
            // code with a character wins.
            break;
        }
    }
}

void ACheatHelper::Run(int index)
{
    if (index < 0 || index >= kCodeCount)
        return;
    LogInfo("Cheat %i activated\n", index);
    g_bCheatsUsed = true;
    const ACheatCode& code = kCodes[index];
    for (int flag : code.on)
        if (flag >= 0)
            *kFlags[flag] = true;
    // Typing a toggling code twice restores its flag, but g_bCheatsUsed stays set.
    if (code.toggled >= 0)
        *kFlags[code.toggled] = !*kFlags[code.toggled];
    if (g_pSoundManager)
    {
        if (ASoundType* sound = g_pSoundManager->GetSoundType("bingbing"))
        {
            ASoundHandle handle;
            sound->PlayDefault(handle);
        }
    }
}
