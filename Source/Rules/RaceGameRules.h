// The race kind: lap races of 1, 3, 7 and 99 laps and the elimination race.
#pragma once

#include "Rules/GameRules.h"
#include "Rules/PowerUpSpawner.h"

class ARaceGameRules : public AGameRules
{
    GIMBREL_CLASS(ARaceGameRules)
public:
    struct AVariant
    {
        const char* m_pName;
        bool m_bHidden;
        float m_Value;
        // Laps of a lap race; 0 for the elimination race.
        int m_TargetLaps;
    };
    static constexpr int kVariantCount = 5;
    static constexpr int kEliminationVariant = 4;
    static const AVariant s_Variants[kVariantCount];

    static void RegisterVariants();
    void SetVariant(int kindVariant) override;
    int GetVariant() const { return m_Variant; }

protected:
    APowerUpSpawner m_PowerUps;
    int m_Variant = 0;
};
