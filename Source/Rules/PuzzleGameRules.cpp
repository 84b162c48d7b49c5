#include "Rules/PuzzleGameRules.h"

GIMBREL_REGISTER_CLASS_EX(APuzzleGameRules, AGameRules, GIMBREL_FACTORY(APuzzleGameRules), 1, 0, nullptr,
                          &APuzzleGameRules::RegisterVariants)

const APuzzleGameRules::AVariant APuzzleGameRules::s_Variants[kVariantCount] = {
    {"puzzle_disposal_1min", true, 60.0f, 60.0f},
    {"puzzle_disposal_2min", true, 120.0f, 120.0f},
    {"puzzle_disposal_3min", true, 180.0f, 180.0f},
    {"puzzle_disposal_4min", true, 240.0f, 240.0f},
    {"puzzle_disposal_5min", true, 300.0f, 300.0f},
};

void APuzzleGameRules::RegisterVariants()
{
    RegisterVariantTable(StaticClassInfo(), s_Variants);
}

void APuzzleGameRules::SetVariant(int kindVariant)
{
    m_Variant = CheckVariant(kindVariant, kVariantCount);
}
