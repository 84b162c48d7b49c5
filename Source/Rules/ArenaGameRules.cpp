#include "Rules/ArenaGameRules.h"

GIMBREL_REGISTER_CLASS_EX(AArenaGameRules, AGameRules, GIMBREL_FACTORY(AArenaGameRules), 1, 0, nullptr,
                          &AArenaGameRules::RegisterVariants)

const AArenaGameRules::AVariant AArenaGameRules::s_Variants[kVariantCount] = {
    {"arena_lastman_1lives", false, 0.0f, 1},
    {"arena_lastman_3lives", false, 0.0f, 3},
    {"arena_lastman_10lives", false, 0.0f, 10},
    {"arena_demo", true, 0.0f, kEndlessLives},
};

void AArenaGameRules::RegisterVariants()
{
    RegisterVariantTable(StaticClassInfo(), s_Variants);
}

void AArenaGameRules::SetVariant(int kindVariant)
{
    m_Variant = CheckVariant(kindVariant, kVariantCount);
    m_Lives = s_Variants[m_Variant].m_Lives;
}
