/*
 * Builds unit types from XML and keeps them for the life of the manager. The manager first lists
 * every name, then loads each type; Read applies the parent, then the type's own attributes, then
 * its data blocks. Units may hold plain pointers to those blocks, so a reload deletes none of the
 * old ones: they wait in a held list, are taken back from its front when the class matches, and
 * otherwise end in the retired list. Parents are found through the global manager pointer, so it
 * must be set before any type is read.
 */
#include "Unit/UnitType.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Root/XmlFileReader.h"
#include "Unit/Unit.h"
#include "Unit/UnitMemory.h"
#include "Unit/UnitPhysicsTypeData.h"

AUnitTypeManager* g_pUnitTypeManager = nullptr;

GIMBREL_REGISTER_CREATABLE(AUnitType, Gimbrel::TObject)
GIMBREL_REGISTER_CLASS_EX(AUnitTypeManager, ACommonManager, GIMBREL_FACTORY(AUnitTypeManager), 1, -10,
                          &g_pUnitTypeManager, nullptr)

namespace
{

constexpr const char* kUnitFolder = "units";

void DeleteAll(Gimbrel::TDList<AUnitTypeData>& list)
{
    while (AUnitTypeData* data = list.GetFirst())
    {
        Gimbrel::TDList<AUnitTypeData>::Remove(data);
        delete data;
    }
}

void MoveAll(Gimbrel::TDList<AUnitTypeData>& from, Gimbrel::TDList<AUnitTypeData>& to)
{
    // Taking from the front and appending at the end keeps the order, which the matching on a
    // reload depends on.
    while (AUnitTypeData* data = from.GetFirst())
    {
        Gimbrel::TDList<AUnitTypeData>::Remove(data);
        to.Append(data);
    }
}

AUnitTypeData* TakeFirst(Gimbrel::TDList<AUnitTypeData>& list)
{
    AUnitTypeData* data = list.GetFirst();
    if (data)
        Gimbrel::TDList<AUnitTypeData>::Remove(data);
    return data;
}

std::uint32_t PackColour(float r, float g, float b)
{
    auto channel = [](float value) {
        // Clamped before scaling, and the fraction is cut: 0.5 gives 127, so "1 0.5 0" packs to
        // 0xffff7f00.
        value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
        return std::uint32_t(value * 255.0f);
    };
    return 0xff000000u | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

// Three floats 0..1 packed with alpha 255, or an integer that is the packed
// colour itself.
bool ParseHighlight(const char* text, std::uint32_t& colour)
{
    if (!text)
        return false;
    float r, g, b;
    if (std::sscanf(text, "%f %f %f", &r, &g, &b) == 3)
    {
        colour = PackColour(r, g, b);
        return true;
    }
    char* end = nullptr;
    // Base 0 accepts decimal, 0x and octal forms. The long long holds 0xff00ff00, which a 32-bit
    // signed long could not.
    const long long value = std::strtoll(text, &end, 0);
    if (end == text)
        return false;
    colour = std::uint32_t(value);
    return true;
}

// A class below base by name, without regard to case; null when the name
// matches none.
Gimbrel::TClassInfo* FindClassBelow(Gimbrel::TClassInfo* base, const char* name)
{
    return name && *name ? base->FindByName(name) : nullptr;
}

} // namespace

AUnitType::AUnitType()
    : m_Name{}, m_TypeIndex(-1), m_pClass(nullptr), m_pGhostClass(nullptr), m_bStationary(false),
      m_bDisposalObject(false), m_fDeepDiePeriod(kDefaultDeepDiePeriod), m_uHighlight(0)
{
}

AUnitType::~AUnitType()
{
    DeleteAll(m_TypeData);
    DeleteAll(m_Retired);
}

void AUnitType::SetName(const char* name)
{
    // The manager's name map uses a pointer to this buffer as its key, so a type must not be
    // renamed after AddType.
    Gimbrel::CopyString(m_Name, sizeof(m_Name), name ? name : "");
}

void AUnitType::AddTypeData(AUnitTypeData* data)
{
    data->SetOwner(this);
    m_TypeData.Append(data);
}

AUnitTypeData* AUnitType::GetTypeData(const Gimbrel::TClassInfo* dataClass, int n) const
{
    for (AUnitTypeData* data = m_TypeData.GetFirst(); data; data = m_TypeData.GetNext(data))
    {
        // n falls only on a block of the right class, because && skips the decrement otherwise. In
        // a list of Sound, Model, Sound, asking for sound block 1 returns the third entry.
        if (data->IsKindOf(dataClass) && n-- == 0)
            return data;
    }
    return nullptr;
}

int AUnitType::CountTypeData(const Gimbrel::TClassInfo* dataClass) const
{
    int count = 0;
    for (AUnitTypeData* data = m_TypeData.GetFirst(); data; data = m_TypeData.GetNext(data))
        count += data->IsKindOf(dataClass) ? 1 : 0;
    return count;
}

void AUnitType::RetireTypeData(AUnitTypeData* data)
{
    // Remove is not told which list it works on, so membership is checked first; a block already
    // retired stays where it is.
    if (!m_TypeData.Contains(data))
        return;
    Gimbrel::TDList<AUnitTypeData>::Remove(data);
    m_Retired.Append(data);
}

void AUnitType::InheritFrom(AUnitType* parent, Gimbrel::TDList<AUnitTypeData>& held)
{
    // Only the kinds that clone themselves are inherited. On a reload the
    // block taken last time stays in its place (units point at it).
    const Gimbrel::TDList<AUnitTypeData>& inherited = parent->m_TypeData;
    for (AUnitTypeData* data = inherited.GetFirst(); data; data = inherited.GetNext(data))
    {
        AUnitTypeData* copy = data->Clone();
        if (!copy)
            continue;
        AUnitTypeData* kept = held.GetFirst();
        // Only the front of the held list is compared, and by exact class. On a match the new
        // clone has served just to learn the class; the old block takes its place with the values
        // it already had.
        if (kept && kept->GetClassInfo() == copy->GetClassInfo())
        {
            delete copy;
            copy = TakeFirst(held);
        }
        AddTypeData(copy);
    }
    m_pClass = parent->m_pClass;
    m_pGhostClass = parent->m_pGhostClass;
    m_bStationary = parent->m_bStationary;
    m_bDisposalObject = parent->m_bDisposalObject;
    m_fDeepDiePeriod = parent->m_fDeepDiePeriod;
    m_uHighlight = parent->m_uHighlight;
}

void AUnitType::ReadBlocks(Gimbrel::TXmlReader& reader, Gimbrel::TDList<AUnitTypeData>& held)
{
    while (reader.NextNode())
    {
        if (!reader.IsElement())
            continue;
        char className[kClassNameSize];
        FormatString256(className, "AUnit%sTypeData", reader.GetElementName());
        Gimbrel::TClassInfo* dataClass =
            FindClassBelow(AUnitTypeData::StaticClassInfo(), className);
        if (!dataClass || !dataClass->GetFactory())
        {
            reader.ReportError("Failed to find data class '%s'", className);
            continue;
        }
        // On a reload the next held block of the same kind reads again, so
        // the units that point at it see the new values.
        AUnitTypeData* data = nullptr;
        // Order matters here. With Model and Sound held, a file that now has only Sound finds
        // Model in front, so it gets a new Sound block and both old ones are retired.
        if (AUnitTypeData* kept = held.GetFirst(); kept && kept->GetClassInfo() == dataClass)
            data = TakeFirst(held);
        const bool fresh = data == nullptr;
        if (fresh)
        {
            data = static_cast<AUnitTypeData*>(
                dataClass->GetFactory()(Gimbrel::GetAllocator(kUnitMemoryGroup)));
            if (!data)
                continue;
        }
        data->SetOwner(this);
        if (data->Load(reader))
        {
            m_TypeData.Append(data);
            continue;
        }
        reader.ReportError("Failed to create data class '%s'", className);
        // A fresh block has not been handed out and can be deleted; a reused one may still be
        // pointed at by units.
        if (fresh)
            delete data;
        else
            m_Retired.Append(data);
    }
}

bool AUnitType::Load()
{
    AXmlFileReader reader(Gimbrel::GetAllocator(kUnitMemoryGroup));
    // NextNode steps onto the root element that Read expects. A failure here returns before Read
    // has moved any block, so the type keeps what it had.
    if (!reader.Open(kUnitFolder, m_Name, "xml") || !reader.NextNode())
        return false;
    return Read(reader);
}

bool AUnitType::Read(Gimbrel::TXmlReader& reader)
{
    Gimbrel::TDList<AUnitTypeData> held;
    // Inherited blocks are matched against the held list first and the type's own blocks after,
    // the same order in which the list was built. On the first load the held list is empty.
    MoveAll(m_TypeData, held);

    char text[kClassNameSize];
    if (reader.ReadString(text, sizeof(text), "Parent", false))
    {
        AUnitType* parent = g_pUnitTypeManager ? g_pUnitTypeManager->FindType(text) : nullptr;
        if (!parent || parent == this)
            LogWarning("Failed to find parent unit type '%s'\n", text);
        else
            InheritFrom(parent, held);
    }

    if (reader.ReadString(text, sizeof(text), "Name", false) && Gimbrel::CompareNoCase(text, m_Name) != 0)
        LogWarning("Unit name mismatch for '%s'\n", m_Name);
    reader.ReadBool(m_bStationary, "Stationary", false);
    reader.ReadBool(m_bDisposalObject, "DisposalObject", false);
    reader.ReadFloat(m_fDeepDiePeriod, "DeepDiePeriod", false);
    ParseHighlight(reader.GetAttribute("Highlight"), m_uHighlight);

    bool result = true;
    // A missing or unknown class makes the result false but does not stop the read, so the blocks
    // are still loaded.
    if (reader.ReadString(text, sizeof(text), "Class", true))
    {
        Gimbrel::TClassInfo* unitClass = FindClassBelow(AUnit::StaticClassInfo(), text);
        if (unitClass)
            m_pClass = unitClass;
        else
        {
            reader.ReportError("Failed to find class '%s'", text);
            result = false;
        }
    }
    else
        result = false;

    // Cleared first so that a reload drops a ghost class the file no longer names.
    m_pGhostClass = nullptr;
    if (reader.ReadString(text, sizeof(text), "GhostClass", false))
    {
        m_pGhostClass = FindClassBelow(AUnit::StaticClassInfo(), text);
        if (!m_pGhostClass)
        {
            reader.ReportError("Failed to find ghost class '%s'", text);
            result = false;
        }
    }

    ReadBlocks(reader, held);
    // Whatever neither step took back is retired here, which also leaves the local list empty when
    // it goes out of scope.
    MoveAll(held, m_Retired);
    CheckUnitTypeIndexes(this);
    return result;
}

AUnitTypeManager::AUnitTypeManager()
    : m_Names(NameKeyLess(), Gimbrel::GetAllocator(kUnitMemoryGroup)),
      m_Types(Gimbrel::TStdAllocator<AUnitType*>(Gimbrel::GetAllocator(kUnitMemoryGroup)))
{
    g_pUnitTypeManager = this;
    ReadUnitList();
    m_ReloadHook.AttachReload(this, &AUnitTypeManager::OnReload, 0);
}

AUnitTypeManager::~AUnitTypeManager()
{
    // Detached first, so no reload event can reach types that are being deleted.
    m_ReloadHook.DetachReload();
    for (AUnitType* type : m_Types)
        delete type;
    m_Types.clear();
    // Clearing a map compares no keys, so the name pointers left over from the deleted types are
    // not read.
    m_Names.clear();
    if (g_pUnitTypeManager == this)
        g_pUnitTypeManager = nullptr;
}

namespace
{
// A listed type that does not load keeps its place and its defaults.
void LoadListedType(AUnitType& type)
{
    if (!type.Load())
        LogWarning("Unit type '%s' listed in '%s' did not load (its file is missing, empty or wrong); "
                   "it keeps its defaults\n",
                   type.GetName(), "unitlist.xml");
}
} // namespace

void AUnitTypeManager::ReadUnitList()
{
    AXmlFileReader reader(Gimbrel::GetAllocator(kUnitMemoryGroup));
    if (!reader.Open(kUnitFolder, "unitlist.xml", nullptr))
    {
        LogError("Failed to read '%s'\n", "unitlist.xml");
        return;
    }
    while (reader.NextNode())
    {
        if (!reader.IsElementNamed("Unit"))
            continue;
        const char* name = reader.GetAttribute("Name");
        if (!name || !*name)
            continue;
        AUnitType* type = new AUnitType();
        if (!type)
            continue;
        type->SetName(name);
        AddType(type);
    }
    // Loading waits until all names are listed, so a parent is found wherever it stands. Its
    // contents are copied at that moment, though, so a parent belongs before its children in the
    // list.
    for (AUnitType* type : m_Types)
        LoadListedType(*type);
}

void AUnitTypeManager::AddType(AUnitType* type)
{
    type->m_TypeIndex = int(m_Types.size());
    m_Types.push_back(type);
    m_Names.emplace(type->GetName(), type);
}

AUnitType* AUnitTypeManager::FindType(const char* name) const
{
    if (!name)
        return nullptr;
    ANameMap::const_iterator found = m_Names.find(name);
    return found == m_Names.end() ? nullptr : found->second;
}

void AUnitTypeManager::ReloadAll()
{
    for (AUnitType* type : m_Types)
        LoadListedType(*type);
}

void AUnitTypeManager::OnReload(void* owner, void*)
{
    static_cast<AUnitTypeManager*>(owner)->ReloadAll();
}
