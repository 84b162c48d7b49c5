// The cheat codes of a single-player game: typed sequences that set the
// global cheat flags the rules, the jeep controller, the physics and the
// campaign lobby read. Any cheat also marks the game as cheated.
#pragma once

#include <cstdint>

#include "Gimbrel/Object.h"

class ACheatHelper : public Gimbrel::TObject
{
    GIMBREL_CLASS(ACheatHelper)
public:
    static constexpr int kCodeCount = 11;
    // Flags in this order: cheated, win puzzle, keep lives, stop clock,
    // bouncy contacts, jeep power, jeep handling, low gravity, any missile,
    // homing missile, campaign win.
    static constexpr int kFlagCount = 11;

    // Clears the counters and every flag but campaign win.
    ACheatHelper();
    // Clears every flag but cheated and campaign win: the loader still
    // reads the cheated flag after the game is unloaded.
    ~ACheatHelper() override;

    void Update(float dt);
    void Run(int index);

    int GetProgress(int index) const { return m_Progress[index]; }
    static const char* GetCode(int index);
    // The flags as bits in the order above.
    static std::uint32_t GetFlagBits();

private:
    int m_Progress[kCodeCount];
};
