// Unit types: which server and ghost classes make a kind of unit, the flags
// its units start with, and the type-data blocks its unit classes read. The
// type manager reads "units/unitlist.xml" and one file per type, owns every
// type, finds types by name and by index (the index names a type across the
// network) and reads them again on the debug reload.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Helpers.h"
#include "Gimbrel/List.h"
#include "Root/EventHook.h"
#include "Root/Manager.h"
#include "Unit/UnitTypeData.h"

class AUnitType : public Gimbrel::TObject
{
    GIMBREL_CLASS(AUnitType)
public:
    static constexpr int kNameSize = 30;
    static constexpr int kClassNameSize = 256;
    static constexpr float kDefaultDeepDiePeriod = 30.0f;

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
    float GetDeepDiePeriod() const { return m_fDeepDiePeriod; }
    std::uint32_t GetHighlight() const { return m_uHighlight; }

    // Reads "units/<name>.xml"; false when the file cannot be read or its
    // class or ghost class is missing or unknown. A second call reloads the
    // type in place: the same block objects, in order, take the new values.
    bool Load();
    // Load from a reader standing on the type's element.
    bool Read(Gimbrel::TXmlReader& reader);

    // The type becomes the block's owner; the block goes to the end.
    void AddTypeData(AUnitTypeData* data);
    // The n-th block (from 0) of the class or of a class derived from it.
    AUnitTypeData* GetTypeData(const Gimbrel::TClassInfo* dataClass, int n) const;
    int CountTypeData(const Gimbrel::TClassInfo* dataClass) const;
    // Takes a block out of the list; it lives on, unused, until the type
    // goes (units may point at it).
    void RetireTypeData(AUnitTypeData* data);
    template <class T>
    T* GetTypeData(int n = 0) const
    {
        return static_cast<T*>(GetTypeData(T::StaticClassInfo(), n));
    }
    template <class T>
    int CountTypeData() const
    {
        return CountTypeData(T::StaticClassInfo());
    }
    const Gimbrel::TDList<AUnitTypeData>& GetTypeDataList() const { return m_TypeData; }

    char m_Name[kNameSize];
    int m_TypeIndex;
    Gimbrel::TClassInfo* m_pClass;
    Gimbrel::TClassInfo* m_pGhostClass;
    bool m_bStationary;
    bool m_bDisposalObject;
    float m_fDeepDiePeriod;
    std::uint32_t m_uHighlight;

private:
    void InheritFrom(AUnitType* parent, Gimbrel::TDList<AUnitTypeData>& held);
    void ReadBlocks(Gimbrel::TXmlReader& reader, Gimbrel::TDList<AUnitTypeData>& held);

    Gimbrel::TDList<AUnitTypeData> m_TypeData;
    // Blocks a reload had no more use for; units may still point at them, so
    // they live as long as the type.
    Gimbrel::TDList<AUnitTypeData> m_Retired;
};

class AUnitTypeManager : public ACommonManager
{
    GIMBREL_CLASS(AUnitTypeManager)
public:
    // Reads the unit list and every type it names.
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
    // Loads every type again, in index order.
    void ReloadAll();

private:
    void ReadUnitList();
    static void OnReload(void* owner, void* event);

    using ANameMap =
        std::map<const char*, AUnitType*, NameKeyLess,
                 Gimbrel::TStdAllocator<std::pair<const char* const, AUnitType*>>>;
    ANameMap m_Names;
    std::vector<AUnitType*, Gimbrel::TStdAllocator<AUnitType*>> m_Types;
    AEventHook m_ReloadHook;
};

extern AUnitTypeManager* g_pUnitTypeManager;
