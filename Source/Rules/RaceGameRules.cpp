#include "Rules/RaceGameRules.h"

GIMBREL_REGISTER_CLASS_EX(ARaceGameRules, AGameRules, GIMBREL_FACTORY(ARaceGameRules), 1, 0, nullptr,
                          &ARaceGameRules::RegisterVariants)

const ARaceGameRules::AVariant ARaceGameRules::s_Variants[kVariantCount] = {
    {"race_lap1", false, -1.0f, 1},
    {"race_lap3", false, -1.0f, 3},
    {"race_lap7", false, -1.0f, 7},
    {"race_lapinf", true, -1.0f, 99},
    {"race_elimination", true, -1.0f, 0},
};

void ARaceGameRules::RegisterVariants()
{
    RegisterVariantTable(StaticClassInfo(), s_Variants);
}

void ARaceGameRules::SetVariant(int kindVariant)
{
    m_Variant = CheckVariant(kindVariant, kVariantCount);
}
