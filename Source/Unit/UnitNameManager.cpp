/*
 * Maps unit names to unit ids, with separate tables for server and client. The unit-created hook
 * fills the table through Register, and lookups turn the stored id back into a unit through the
 * global FindUnit. Entries stay when their unit goes away, so a name counts as taken only while
 * its id still resolves. MakeUniqueName relies on this, and FindNextMatch passes over names whose
 * unit is gone.
 */
#include "Unit/UnitNameManager.h"

#include <cstdio>
#include <cstring>

#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Unit/Unit.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitMemory.h"

AUnitNameManager* g_pServerUnitNameManager = nullptr;
AUnitNameManager* g_pClientUnitNameManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(AUnitNameManager, ANetworkedManager, GIMBREL_FACTORY(AUnitNameManager), 1,
                          -10, nullptr, nullptr)

AUnitNameKey::AUnitNameKey(const char* name)
{
    Gimbrel::CopyString(m_Text, sizeof(m_Text), name ? name : "");
}

bool AUnitNameKeyLess::operator()(const AUnitNameKey& a, const AUnitNameKey& b) const
{
    return std::strcmp(a.m_Text, b.m_Text) < 0;
}

namespace
{
// Shared by all calls of MakeUniqueName: a result built here lasts only until the next call that
// builds one, so copy it to keep it.
char s_UniqueName[AUnitNameManager::kUniqueNameSize];
} // namespace

AUnitNameManager::AUnitNameManager()
    : m_Table(AUnitNameKeyLess(), Gimbrel::GetAllocator(kUnitMemoryGroup))
{
    // Every mode but 2 counts as server side, yet only mode 1 sets the global server pointer.
    const bool server = g_NetworkedCreationMode != 2;
    SetServerSide(server);
    if (g_NetworkedCreationMode == 1)
        g_pServerUnitNameManager = this;
    else if (g_NetworkedCreationMode == 2)
        g_pClientUnitNameManager = this;
    m_UnitCreatedHook.AttachUnitCreated(this, &OnUnitCreated, 0);
}

AUnitNameManager::~AUnitNameManager()
{
    m_UnitCreatedHook.DetachUnitCreated();
    m_Table.clear();
    // Cleared only if it still points here, so destroying an older manager leaves a newer one in
    // place.
    if (g_pServerUnitNameManager == this)
        g_pServerUnitNameManager = nullptr;
    if (g_pClientUnitNameManager == this)
        g_pClientUnitNameManager = nullptr;
}

void AUnitNameManager::OnUnitCreated(void* owner, void* event)
{
    AUnitNameManager* self = static_cast<AUnitNameManager*>(owner);
    const AUnitCreatedEvent& e = *static_cast<const AUnitCreatedEvent*>(event);
    if (!e.m_pCreateData || e.m_pCreateData->m_Name[0] == '\0' || !e.m_pManager)
        return;
    // Server and client units can share a name, so each manager takes only the units of its own
    // side.
    if (e.m_pManager->IsServer() != self->IsServer())
        return;
    self->Register(e.m_pUnit, e.m_pCreateData->m_Name);
}

void AUnitNameManager::Register(AUnit* unit, const char* name)
{
    const AUnitNameKey key(name);
    const AUnitId id = unit ? unit->GetId() : AUnitId();
    // emplace leaves an existing entry untouched, so the old id can still be checked below before
    // it is overwritten.
    std::pair<ANameTable::iterator, bool> placed = m_Table.emplace(key, id);
    if (placed.second)
        return;
    // The newest unit gets the name in any case; the warning is only for taking it from a unit
    // that is still live.
    AUnit* old = ::FindUnit(placed.first->second);
    if (old && !old->IsMarkedRemoved())
        LogWarning("Reassigning unit for unit name '%s'\n", key.m_Text);
    placed.first->second = id;
}

AUnit* AUnitNameManager::FindUnitByName(const char* name) const
{
    ANameTable::const_iterator found = m_Table.find(AUnitNameKey(name));
    return found == m_Table.end() ? nullptr : ::FindUnit(found->second);
}

const char* AUnitNameManager::MakeUniqueName(const char* name)
{
    // A null or free name comes back as the caller's own pointer, not a copy.
    if (!name || !FindUnitByName(name))
        return name;
    const int nameLength = int(std::strlen(name));
    for (int i = 0; i < kUniqueTries; ++i)
    {
        char suffix[16];
        const int suffixLength = std::snprintf(suffix, sizeof(suffix), "_%i", i);
        // The whole form must fit a key, else it would be cut back to a
        // taken name.
        int stemLength = AUnitNameKey::kSize - 1 - suffixLength;
        if (stemLength > nameLength)
            stemLength = nameLength;
        // If "door" is taken this tries "door_0", then "door_1"; a long name loses characters from
        // its end to make room for the suffix.
        std::snprintf(s_UniqueName, sizeof(s_UniqueName), "%.*s%s", stemLength, name, suffix);
        if (!FindUnitByName(s_UniqueName))
        {
            LogInfo("Making unit name '%s' into unique form '%s'\n", name, s_UniqueName);
            return s_UniqueName;
        }
    }
    // With every try taken, the name comes back unchanged, and registering it moves it to the new
    // unit.
    return name;
}

AUnit* AUnitNameManager::FindNextMatch(const char* prefix, ASearch& search) const
{
    const AUnitNameKey key(prefix);
    // The bounds are set on the first call only, so later calls with the same search must pass the
    // same prefix.
    if (!search.m_bStarted)
    {
        // An empty or one-character prefix walks the whole table, so a single character matches
        // anywhere in a name.
        if (std::strlen(key.m_Text) <= 1)
        {
            search.m_First = m_Table.begin();
            search.m_End = m_Table.end();
        }
        else
        {
            search.m_First = m_Table.lower_bound(key);
            AUnitNameKey raised = key;
            // Raising the last byte bounds the range: "door" searches from "door" up to "doos".
            // The byte is unsigned to agree with strcmp's order, and 0xFF cannot be raised, so
            // that search runs to the end of the table.
            unsigned char& last = reinterpret_cast<unsigned char&>(raised.m_Text[std::strlen(raised.m_Text) - 1]);
            if (last == 0xFF)
                search.m_End = m_Table.end();
            else
            {
                ++last;
                search.m_End = m_Table.upper_bound(raised);
            }
        }
        search.m_bStarted = true;
        search.m_Current = search.m_First;
    }
    while (search.m_Current != search.m_End)
    {
        const ANameTable::value_type& entry = *search.m_Current;
        // Step on before any return, so the next call resumes after this entry.
        ++search.m_Current;
        // Drops the raised name itself, such as "doos", which upper_bound leaves inside the range.
        if (!std::strstr(entry.first.m_Text, key.m_Text))
            continue;
        if (AUnit* unit = ::FindUnit(entry.second))
            return unit;
    }
    return nullptr;
}
