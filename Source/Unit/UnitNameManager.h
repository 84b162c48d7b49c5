// Unit names of one side: the units a level names (doors, lifts, buttons,
// trigger targets), found by exact name or by prefix. Names are keys of at
// most 19 characters (longer names are cut), ordered byte by byte. Entries
// stay while their side's units do (a name whose unit is gone finds
// nothing); the table empties when the side's unit manager destroys all its
// units, since the ids that follow start again from the same serials.
#pragma once

#include <map>

#include "Gimbrel/Allocator.h"
#include "Root/EventHook.h"
#include "Root/Manager.h"
#include "Unit/UnitId.h"

class AUnit;

struct AUnitNameKey
{
    static constexpr int kSize = 20;
    char m_Text[kSize];

    explicit AUnitNameKey(const char* name);
};

struct AUnitNameKeyLess
{
    bool operator()(const AUnitNameKey& a, const AUnitNameKey& b) const;
};

class AUnitNameManager : public ANetworkedManager
{
    GIMBREL_CLASS(AUnitNameManager)
public:
    using ANameTable = std::map<AUnitNameKey, AUnitId, AUnitNameKeyLess,
                                Gimbrel::TStdAllocator<std::pair<const AUnitNameKey, AUnitId>>>;

    // The caller's state of a FindNextMatch walk; value-initialised before
    // the first call.
    struct ASearch
    {
        bool m_bStarted = false;
        ANameTable::const_iterator m_First{};
        ANameTable::const_iterator m_End{};
        ANameTable::const_iterator m_Current{};
    };

    static constexpr int kUniqueNameSize = 100;
    static constexpr int kUniqueTries = 1000;

    AUnitNameManager();
    ~AUnitNameManager() override;

    // The unit's id under the cut name (0 for no unit); a name that still
    // names a live unit is reassigned with a warning.
    void Register(AUnit* unit, const char* name);
    AUnit* FindUnitByName(const char* name) const;
    // The name when no live unit has it, else the first free "name_i"
    // (i = 0..999, the name shortened so that the whole form fits a key),
    // else the name. The form lives in one shared buffer that the next call
    // overwrites.
    const char* MakeUniqueName(const char* name);
    // The next live unit, in name order, whose name begins with the prefix;
    // null when there are no more. A prefix of one character (or none)
    // walks the whole table and matches names that contain it anywhere.
    AUnit* FindNextMatch(const char* prefix, ASearch& search) const;

    const ANameTable& GetTable() const { return m_Table; }
    // Forgets every name.
    void Clear() { m_Table.clear(); }

private:
    static void OnUnitCreated(void* owner, void* event);

    ANameTable m_Table;
    AEventHook m_UnitCreatedHook;
};

extern AUnitNameManager* g_pServerUnitNameManager;
extern AUnitNameManager* g_pClientUnitNameManager;
