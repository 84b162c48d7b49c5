/*
 * Splits a target text in place into a unit name, a command and an argument, and on firing sends
 * the last two to the server unit or units that the name finds. The three pointers lead into
 * m_Target, so a new SetTarget changes what all of them give.
 */
#include "Unit/Trigger.h"

#include <cstring>

#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Unit/Unit.h"
#include "Unit/UnitNameManager.h"

GIMBREL_REGISTER_CREATABLE(ATrigger, Gimbrel::TObject)

ATrigger::ATrigger()
    : m_Target{}, m_pUnitName(nullptr), m_pCommand(nullptr), m_pArgument(nullptr), m_bFiring(false)
{
}

ATrigger::~ATrigger() = default;

void ATrigger::SetTarget(const char* text)
{
    Gimbrel::CopyString(m_Target, sizeof(m_Target), text ? text : "");
    m_pUnitName = m_Target;
    m_pCommand = nullptr;
    m_pArgument = nullptr;
    if (char* hash = std::strchr(m_Target, '#'))
    {
        *hash = '\0';
        m_pCommand = hash + 1;
        // The search stops at the second '#', so later ones stay in the argument: "door#open#a#b"
        // gives "door", "open" and "a#b".
        if (char* second = std::strchr(hash + 1, '#'))
        {
            *second = '\0';
            m_pArgument = second + 1;
        }
    }
}

bool ATrigger::SendTo(AUnit* unit)
{
    if (!unit)
        return false;
    return unit->HandleCommand(m_pCommand ? m_pCommand : "trigger", m_pArgument ? m_pArgument : "");
}

bool ATrigger::Fire()
{
    if (!m_pUnitName)
        return false;
    if (m_bFiring)
    {
        LogWarning("Trigger ignoring recursive trigger command\n");
        return false;
    }
    m_bFiring = true;
    bool handled = false;
    AUnitNameManager* names = g_pServerUnitNameManager;
    const std::size_t length = std::strlen(m_pUnitName);
    if (length > 0 && m_pUnitName[length - 1] == '*')
    {
        char prefix[kPrefixSize];
        Gimbrel::CopyString(prefix, sizeof(prefix), m_pUnitName);
        // Cuts the '*': "gate*" has length 5, so index 4 becomes the end and the prefix is "gate".
        prefix[length - 1] = '\0';
        AUnitNameManager::ASearch search;
        while (AUnit* unit = names ? names->FindNextMatch(prefix, search) : nullptr)
            handled = SendTo(unit) || handled;
    }
    else if (names)
    {
        handled = SendTo(names->FindUnitByName(m_pUnitName));
    }
    m_bFiring = false;
    return handled;
}
