// The unit managers and unit-name managers of both sides, made through the
// class registry the way the system manager makes them, and small test unit
// classes that record the commands they get.
#pragma once

#include <string>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Network/NetworkEvents.h"
#include "Root/EventHook.h"
#include "Root/Manager.h"
#include "Unit/Unit.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitNameManager.h"
#include "Unit/UnitType.h"

namespace UnitTest
{

// Every command a test unit got, as "name:command:argument".
inline std::vector<std::string> g_Commands;

// A server unit that records its commands under its create data's name;
// "fail" as its name makes Create fail.
class ASVTestUnit : public ASVUnit
{
    GIMBREL_CLASS(ASVTestUnit)
public:
    bool Create(AUnitCreateData* data) override
    {
        m_Name = data->m_Name;
        m_PlayerIndex = data->m_PlayerIndex;
        return m_Name != "fail";
    }
    bool HandleCommand(const char* command, const char* argument) override
    {
        g_Commands.push_back(m_Name + ":" + command + ":" + argument);
        if (m_pOnCommand)
            return m_pOnCommand(this, command, argument);
        return AUnit::HandleCommand(command, argument);
    }
    // The ghost id a player's client would know it by.
    AUnitId GetGhostId(int player) override
    {
        AUnitId id;
        id.Set(UNIT_SIDE_GHOST_ID, 9, player, false);
        return id;
    }
    int GetPlayerIndex() override { return m_PlayerIndex; }
    void SetPlayerIndex(int index) override { m_PlayerIndex = index; }

    std::string m_Name;
    int m_PlayerIndex = -1;
    bool (*m_pOnCommand)(ASVTestUnit* self, const char* command, const char* argument) = nullptr;
};

class ACLTestUnit : public ACLUnit
{
    GIMBREL_CLASS(ACLTestUnit)
};

GIMBREL_REGISTER_CREATABLE(ASVTestUnit, ASVUnit)
GIMBREL_REGISTER_CREATABLE(ACLTestUnit, ACLUnit)

// Makes the managers of the registry names given, both instances of a
// networked manager, and deletes them in reverse order.
class Managers
{
public:
    Managers()
    {
        Make("AUnitTypeManager");
        Make("AUnitManager");
        Make("AUnitNameManager");
        g_Commands.clear();
    }
    ~Managers()
    {
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            delete *it;
    }
    Managers(const Managers&) = delete;
    Managers& operator=(const Managers&) = delete;

    // A type of the test unit classes, owned by the type manager.
    AUnitType* AddType(const char* name, Gimbrel::TClassInfo* unitClass,
                       Gimbrel::TClassInfo* ghostClass = nullptr)
    {
        AUnitType* type = new AUnitType();
        type->SetName(name);
        type->m_pClass = unitClass;
        type->m_pGhostClass = ghostClass;
        g_pUnitTypeManager->AddType(type);
        return type;
    }

private:
    void Make(const char* name)
    {
        Gimbrel::TClassInfo* info = ABaseManager::StaticClassInfo()->FindByName(name);
        const bool networked = info->IsKindOf(ANetworkedManager::StaticClassInfo());
        for (int mode = networked ? 1 : 0; mode <= (networked ? 2 : 0); ++mode)
        {
            g_NetworkedCreationMode = mode;
            m_Made.push_back(static_cast<ABaseManager*>(info->GetFactory()(Gimbrel::GetAllocator(5))));
        }
        g_NetworkedCreationMode = 0;
    }

    std::vector<ABaseManager*> m_Made;
};

// A create data with a name, an id and a player index.
inline AUnitCreateData MakeData(const char* name = "", AUnitId id = AUnitId(), int player = -1)
{
    AUnitCreateData data;
    data.SetName(name);
    data.m_UnitId = id;
    data.m_PlayerIndex = player;
    return data;
}

inline AUnitId MakeId(int side, int serial, int index)
{
    AUnitId id;
    id.Set(side, serial, index, false);
    return id;
}

// A player event of the network on one side.
inline void RaisePlayerEvent(Gimbrel::TGenericDList& list, bool serverSide, int slot, int second = 0)
{
    APlayerEvent event;
    event.ServerSide = serverSide;
    event.Slot = slot;
    event.SecondSlot = second;
    BroadcastEvent(list, &event);
}

inline AUnit* MakeServerUnit(const char* name = "")
{
    AUnitCreateData data = MakeData(name);
    return g_pServerUnitManager->CreateUnitOfClass(nullptr, ASVTestUnit::StaticClassInfo(), &data);
}

} // namespace UnitTest
