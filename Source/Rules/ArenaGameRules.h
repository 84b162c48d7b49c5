// The arena kind: last player standing with 1, 3 or 10 lives, and the
// endless demo arena behind the main menu.
#pragma once

#include "Rules/GameRules.h"
#include "Rules/PowerUpSpawner.h"

class AArenaGameRules : public AGameRules
{
    GIMBREL_CLASS(AArenaGameRules)
public:
    static constexpr int kEndlessLives = -1;
    struct AVariant
    {
        const char* m_pName;
        bool m_bHidden;
        float m_Value;
        // Lives per player; kEndlessLives for the demo.
        int m_Lives;
    };
    static constexpr int kVariantCount = 4;
    static const AVariant s_Variants[kVariantCount];

    static void RegisterVariants();
    void SetVariant(int kindVariant) override;
    int GetVariant() const { return m_Variant; }
    int GetLives() const { return m_Lives; }

protected:
    APowerUpSpawner m_PowerUps;
    int m_Variant = 0;
    int m_Lives = 1;
};
