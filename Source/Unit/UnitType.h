// Unit types: which server and ghost classes make a kind of unit, and the
// flags its units start with. The type manager owns every type, finds
// types by name and by index (the index names a type across the network).
#pragma once

#include <map>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Helpers.h"
#include "Root/Manager.h"

class AUnitType : public Gimbrel::TObject
{
    GIMBREL_CLASS(AUnitType)
public:
    static constexpr int kNameSize = 30;

    AUnitType();
    ~AUnitType() override;

    const char* GetName() const { return m_Name; }
    void SetName(const char* name);
    int GetTypeIndex() const { return m_TypeIndex; }
    Gimbrel::TClassInfo* GetClass() const { return m_pClass; }
    // Null: the type has no ghosts.
    Gimbrel::TClassInfo* GetGhostClass() const { return m_pGhostClass; }
    bool IsStationary() const { return m_bStationary; }
    bool IsDisposalObject() const { return m_bDisposalObject; }

    char m_Name[kNameSize];
    int m_TypeIndex;
    Gimbrel::TClassInfo* m_pClass;
    Gimbrel::TClassInfo* m_pGhostClass;
    bool m_bStationary;
    bool m_bDisposalObject;
};

class AUnitTypeManager : public ACommonManager
{
    GIMBREL_CLASS(AUnitTypeManager)
public:
    AUnitTypeManager();
    ~AUnitTypeManager() override;

    // Takes the type, gives it the next index and maps its name (a second
    // type of one name is listed but not mapped).
    void AddType(AUnitType* type);
    // Exact, case-sensitive; null when no type has the name.
    AUnitType* FindType(const char* name) const;
    int GetTypeCount() const { return int(m_Types.size()); }
    // index below the count.
    AUnitType* GetType(int index) const { return m_Types[std::size_t(index)]; }

private:
    using ANameMap =
        std::map<const char*, AUnitType*, NameKeyLess,
                 Gimbrel::TStdAllocator<std::pair<const char* const, AUnitType*>>>;
    ANameMap m_Names;
    std::vector<AUnitType*, Gimbrel::TStdAllocator<AUnitType*>> m_Types;
};

extern AUnitTypeManager* g_pUnitTypeManager;
