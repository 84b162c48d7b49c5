// The puzzle kind: dispose of every marked object within 1 to 5 minutes.
#pragma once

#include "Rules/GameRules.h"

class APuzzleGameRules : public AGameRules
{
    GIMBREL_CLASS(APuzzleGameRules)
public:
    struct AVariant
    {
        const char* m_pName;
        bool m_bHidden;
        float m_Value;
        // Seconds on the clock at the start.
        float m_TimeLimit;
    };
    static constexpr int kVariantCount = 5;
    static const AVariant s_Variants[kVariantCount];

    static void RegisterVariants();
    void SetVariant(int kindVariant) override;
    int GetVariant() const { return m_Variant; }

protected:
    int m_Variant = 0;
};
