/*
 * Sets up trigger units on the server and relays commands through them. A volume takes its box
 * from the create data and derives its sphere from it; the home volume adds a timed walk over that
 * box. The multi-trigger is driven by HandleCommand: mode and set commands change its state, and
 * trigger runs Fire, which picks the links to fire by mode.
 */
#include "Unit/UnitTrigger.h"

#include <cstring>

#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "World/MapArea.h"

GIMBREL_REGISTER_CREATABLE(AUnitCreateData_Volume, AUnitCreateData)
GIMBREL_REGISTER_CREATABLE(AUnitCreateData_Target, AUnitCreateData)
GIMBREL_REGISTER_CREATABLE(ASVUnitTriggerVolume, ASVUnit)
GIMBREL_REGISTER_CREATABLE(ASVUnitTriggerHome, ASVUnitTriggerVolume)
GIMBREL_REGISTER_CREATABLE(ASVUnitMultiTrigger, ASVUnit)

bool ASVUnitTriggerVolume::Create(AUnitCreateData* data)
{
    // The kind check must come before the static_cast, which would not notice create data of
    // another class.
    if (!data || !data->IsKindOf<AUnitCreateData_Volume>())
    {
        LogWarning("Trigger volume '%s' needs volume create data\n", data ? data->m_Name : "");
        return false;
    }
    const AUnitCreateData_Volume* volume = static_cast<AUnitCreateData_Volume*>(data);
    m_Box = volume->m_Box;
    m_Box.GetBoundingSphere(&m_Sphere);
    if (volume->m_pStartSection)
        volume->m_pStartSection->RelocateUnitByBox(this, m_Box);
    return true;
}

bool ASVUnitTriggerHome::Visit(AUnit*, void*)
{
    return true;
}

void ASVUnitTriggerHome::Update(float dt)
{
    m_ScanTimer -= dt;
    if (m_ScanTimer > 0.0f)
        return;
    m_ScanTimer = kScanPeriod;
    m_FoundCount = 0;
    ++m_ScanCount;
    if (GetSection())
        GetSection()->ForEachUnitInBox(&Visit, this, m_Box, true, true);
}

bool ASVUnitMultiTrigger::Create(AUnitCreateData* data)
{
    m_Sphere = ABoundingSphere(data->m_Position, 1.0f);
    if (data->m_pStartSection)
        data->m_pStartSection->AddUnit(this);
    return true;
}

bool ASVUnitMultiTrigger::HandleCommand(const char* command, const char* argument)
{
    if (!command)
        return ASVUnit::HandleCommand(command, argument);
    if (!argument)
        argument = "";
    if (std::strcmp(command, "mode") == 0)
    {
        if (std::strcmp(argument, "all") == 0)
            m_Mode = MODE_ALL;
        else if (std::strcmp(argument, "off") == 0)
            m_Mode = MODE_OFF;
        else
            m_Mode = MODE_SEQUENCE;
        m_NextIndex = 0;
        return true;
    }
    // The length check makes command[3] a real character. "set3" gives the third link its target;
    // a digit outside 1 to 8 changes nothing yet counts as handled.
    if (std::strlen(command) >= 4 && Gimbrel::CompareNoCase(command, "set", 3) == 0)
    {
        const char digit = command[3];
        if (digit >= '1' && digit <= '8')
            m_Triggers[digit - '1'].SetTarget(argument);
        return true;
    }
    if (std::strcmp(command, "trigger") == 0)
    {
        Fire();
        return true;
    }
    return ASVUnit::HandleCommand(command, argument);
}

void ASVUnitMultiTrigger::Fire()
{
    // A link may lead back to this unit, so a trigger that arrives while firing is dropped instead
    // of recursing.
    if (m_bFiring)
    {
        LogWarning("MultiTrigger ignoring recursive trigger command\n");
        return;
    }
    m_bFiring = true;
    if (m_Mode == MODE_ALL)
    {
        for (ATrigger& trigger : m_Triggers)
            trigger.Fire();
    }
    else if (m_Mode == MODE_SEQUENCE)
    {
        int i = m_NextIndex;
        // The first link without a target ends the sequence: with links 1, 2 and 4 set, the firing
        // order is 1, 2, 1, 2.
        if (i > kLinkCount - 1 || !m_Triggers[i].HasTarget())
            i = 0;
        // Stored before firing, so a mode command sent back through the link can still reset it.
        m_NextIndex = i + 1;
        m_Triggers[i].Fire();
    }
    m_bFiring = false;
}
