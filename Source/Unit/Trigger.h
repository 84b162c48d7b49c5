// A trigger: how one server unit commands others by name. The target text
// "unit#command#argument" (the command and argument may be missing) names
// one unit, or with a trailing '*' every unit whose name begins with the
// rest; firing sends the command and argument to each through
// AUnit::HandleCommand.
#pragma once

#include "Gimbrel/Object.h"

class AUnit;

class ATrigger : public Gimbrel::TObject
{
    GIMBREL_CLASS(ATrigger)
public:
    static constexpr int kTargetSize = 40;
    static constexpr int kPrefixSize = 100;

    ATrigger();
    ~ATrigger() override;

    // Cut to 39 characters.
    void SetTarget(const char* text);
    bool HasTarget() const { return m_pUnitName != nullptr; }
    // True when at least one unit handled the command. A unit that fires
    // the same trigger from its handler is refused with a warning.
    bool Fire();
    // The command ("trigger" when the target has none) and the argument
    // ("" when none) to the unit; false for no unit.
    bool SendTo(AUnit* unit);

    const char* GetUnitName() const { return m_pUnitName; }
    const char* GetCommand() const { return m_pCommand; }
    const char* GetArgument() const { return m_pArgument; }

private:
    char m_Target[kTargetSize];
    const char* m_pUnitName;
    const char* m_pCommand;
    const char* m_pArgument;
    bool m_bFiring;
};
