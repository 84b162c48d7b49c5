// Two test rules kinds for games that run the rules manager: "test_start"
// begins at phase 1, "test_idle" stays at phase 0. Include it in one
// translation unit of an executable.
#pragma once

#include "Rules/GameRules.h"
#include "Rules/GameRulesManager.h"

namespace TestSupport
{

class AStartingRules : public AGameRules
{
    GIMBREL_CLASS(AStartingRules)
public:
    void Start(const AGameRulesCreateData&) override
    {
        if (!m_bIdle)
            m_pState->SetPhase(1);
    }
    static void RegisterVariants()
    {
        AServerGameRulesManager::AddVariant("test_start", StaticClassInfo(), 0, false, -1.0f);
        AServerGameRulesManager::AddVariant("test_idle", StaticClassInfo(), 1, false, -1.0f);
    }
    void SetVariant(int kind) override { m_bIdle = kind == 1; }

private:
    bool m_bIdle = false;
};

GIMBREL_REGISTER_CLASS_EX(AStartingRules, AGameRules, GIMBREL_FACTORY(AStartingRules), 1, 0,
                          nullptr, &AStartingRules::RegisterVariants)

} // namespace TestSupport
