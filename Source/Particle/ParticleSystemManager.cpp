/*
 * Keeps the table of particle types and drives the systems they pool. The constructor reads the
 * table from XML before it hooks into scene rendering, and a type's position in the table is the
 * index callers pass to start, stop or look up systems. A level's particle set names its types, so
 * it can only enlarge pools of types already in the table. Run updates the active systems, while
 * RenderScene sorts the visible ones in temporary memory and then draws them. The pooling itself
 * is left to the types, which borrow the manager's random generator.
 */
#include "Particle/ParticleSystemManager.h"

#include <cstdio>
#include <ctime>
#include <new>

#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Particle/ParticleSystem.h"
#include "Particle/ParticleSystemType.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderScene.h"
#include "Root/XmlFileReader.h"

// Set by the constructor and null again after the destructor, so users must test it.
AParticleSystemManager* g_pParticleSystemManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(AParticleSystemManager, AClientManagerTask, GIMBREL_FACTORY(AParticleSystemManager), 1, 0,
                          &g_pParticleSystemManager, nullptr)

namespace
{

const char* const kParticleFolder = "game";
const char* const kTypeList = "particletypes";
// Put before the Class value to find a special type class: "Beam" gives "AParticleSystemTypeBeam".
const char* const kTypeClassPrefix = "AParticleSystemType";

// Draw order records, taken from the pass's scratch.
struct DrawEntry
{
    DrawEntry* m_pNext;
    AParticleSystem* m_pSystem;
    float m_Depth;
};

struct DrawGroup
{
    DrawGroup* m_pNext;
    DrawEntry* m_pEntries;
    // Smallest depth among the group's entries; the groups are sorted by it.
    float m_NearestDepth;
};

// Inserts before the first record whose key is smaller (far to near; equal
// keys keep their order).
template <class T, class Key>
void InsertDescending(T** head, T* record, Key key)
{
    // Walking the address of the link makes insertion at the head the same as insertion in the
    // middle. With depths 9 and 5 in the list, a 7 passes the 9, stops at the link to the 5 and
    // goes between them.
    T** link = head;
    while (*link && !(key(*link) < key(record)))
        link = &(*link)->m_pNext;
    record->m_pNext = *link;
    *link = record;
}

template <class T>
T* TakeRecord(Gimbrel::TAllocator& scratch)
{
    // Null once the scratch is used up. T() zeroes the record, so its links start as null. Records
    // are not freed one by one; they go with the scratch.
    void* memory = scratch.TryAllocate(uint32_t(sizeof(T)));
    return memory ? ::new (memory) T() : nullptr;
}

} // namespace

AParticleSystemManager::AParticleSystemManager()
    : AClientManagerTask(6500, false),
      m_Types(Gimbrel::TStdAllocator<AParticleSystemType*>(Gimbrel::GetAllocator(kParticleMemoryGroup))),
      m_Random(uint32_t(std::time(nullptr))), m_Generation(1), m_LastDrawn(0), m_LastSkipped(0)
{
    // Set before ReadTypes, so the manager can already be reached while types are being created
    // and loaded.
    g_pParticleSystemManager = this;
    ReadTypes();
    // Attached last, so that a render callback finds the type table complete.
    m_RenderSceneHook.AttachRenderScene(this, &AParticleSystemManager::OnRenderScene, -1);
}

AParticleSystemManager::~AParticleSystemManager()
{
    // Deleting a type also stops and deletes its systems. This happens while the global still
    // points here.
    for (AParticleSystemType* type : m_Types)
        delete type;
    m_Types.clear();
    // Leaves the pointer alone if another manager has taken it over.
    if (g_pParticleSystemManager == this)
        g_pParticleSystemManager = nullptr;
    m_RenderSceneHook.DetachRenderScene();
}

int32_t AParticleSystemManager::GetCurrentGeneration()
{
    return g_pParticleSystemManager ? g_pParticleSystemManager->m_Generation : -1;
}

void AParticleSystemManager::ReadTypes()
{
    AXmlFileReader reader(Gimbrel::GetAllocator(kParticleMemoryGroup));
    if (!reader.Open(kParticleFolder, kTypeList, "xml"))
        LogError("Failed to read '%s.xml': no particle types\n", kTypeList);
    else
        ReadTypeList(reader);
    // Also reached after a failed open, so an unreadable list logs both messages.
    if (m_Types.empty())
        LogWarning("'%s.xml' names no particle types: no particles are shown\n", kTypeList);
}

void AParticleSystemManager::ReadTypeList(Gimbrel::TXmlReader& reader)
{
    Gimbrel::TClassInfo* typeBase = AParticleSystemType::StaticClassInfo();
    while (reader.NextNode())
    {
        if (!reader.IsElementNamed("Type"))
            continue;
        char className[100];
        Gimbrel::TClassInfo* typeClass = nullptr;
        // Class serves twice: here it selects the class of the type object, and the type's Load
        // reads it again to find the class of the systems.
        if (reader.ReadString(className, sizeof(className), "Class", true))
        {
            char typeName[140];
            std::snprintf(typeName, sizeof(typeName), "%s%s", kTypeClassPrefix, className);
            typeClass = typeBase->FindByName(typeName);
        }
        // Having no type class of its own is normal for a kind; the base type then serves it.
        if (!typeClass || !typeClass->GetFactory())
            typeClass = typeBase;
        Gimbrel::TObject* object = typeClass->GetFactory()(Gimbrel::GetAllocator(kParticleMemoryGroup));
        if (!object)
            continue;
        AParticleSystemType* type = static_cast<AParticleSystemType*>(object);
        // A type that fails to load is dropped before it gets an index, so the table has no gaps.
        if (!type->Load(reader))
        {
            delete type;
            continue;
        }
        // Must be the position that push_back is about to fill, because GetType looks types up by
        // it.
        type->SetIndex(uint16_t(m_Types.size()));
        m_Types.push_back(type);
    }
}

AParticleSystemType* AParticleSystemManager::GetType(int index) const
{
    // Only the low 16 bits count, so -1 and NO_TYPE both become 65535, which lies past the end of
    // a smaller table and gives null.
    const unsigned i = uint16_t(index);
    return i < m_Types.size() ? m_Types[i] : nullptr;
}

uint16_t AParticleSystemManager::FindType(const char* name) const
{
    if (!name)
        return NO_TYPE;
    // With duplicate names the earliest type wins; the later ones can be reached by index only.
    for (size_t i = 0; i < m_Types.size(); ++i)
        if (Gimbrel::CompareNoCase(m_Types[i]->GetName(), name) == 0)
            return uint16_t(i);
    return NO_TYPE;
}

AParticleSystem* AParticleSystemManager::CreateSystem(int index, const AParticleSystemCreateData* data)
{
    // A valid index can still give null: the type may refuse by its create chance, or have no
    // system to start or reuse.
    AParticleSystemType* type = GetType(index);
    if (!type || type->IsAutoRun())
        return nullptr;
    return type->CreateSystem(data, m_Random);
}

AParticleSystem* AParticleSystemManager::CreateSystemDefault(int index)
{
    const AParticleSystemCreateData data;
    return CreateSystem(index, &data);
}

AParticleSystem* AParticleSystemManager::GetFirstActiveSystem(int index) const
{
    AParticleSystemType* type = GetType(index);
    return type ? type->GetActiveList().GetFirst() : nullptr;
}

void AParticleSystemManager::StopType(int index)
{
    AParticleSystemType* type = GetType(index);
    if (type && !type->IsAutoRun())
        type->StopAll();
}

void AParticleSystemManager::StopAllNonAutoRun()
{
    for (AParticleSystemType* type : m_Types)
        if (!type->IsAutoRun())
            type->StopAll();
}

void AParticleSystemManager::LoadLevelParticles(const char* setName)
{
    char fileName[256];
    // A null name must not reach %s. A name too long for the buffer is cut, not overrun.
    std::snprintf(fileName, sizeof(fileName), "particle_%s.xml", setName ? setName : "");
    AXmlFileReader reader(Gimbrel::GetAllocator(kParticleMemoryGroup));
    if (!reader.Open(kParticleFolder, fileName, ""))
    {
        LogError("Failed to read '%s'\n", fileName);
        return;
    }
    ReadParticleSet(reader);
}

void AParticleSystemManager::ReadParticleSet(Gimbrel::TXmlReader& reader)
{
    while (reader.NextNode())
    {
        if (!reader.IsElementNamed("System"))
            continue;
        char name[100];
        int32_t count = 0;
        bool autoRun = false;
        if (!reader.ReadString(name, sizeof(name), "Name", true) || !reader.ReadInt(count, "Count", true))
            continue;
        reader.ReadBool(autoRun, "AutoRun", false);
        const uint16_t index = FindType(name);
        if (count < 0)
            reader.ReportWarning("Count %i of '%s' is negative; no systems are made\n", int(count), name);
        // A count of zero skips the whole entry, so its AutoRun has no effect either.
        if (index == NO_TYPE || count <= 0)
            continue;
        // The limit holds for one entry, not for the type: a count of 5000 is cut to 1024, but two
        // entries of 1024 add 2048 systems.
        if (count > MAX_SET_COUNT)
        {
            reader.ReportWarning("Count %i of '%s' cut to %i", int(count), name, MAX_SET_COUNT);
            count = MAX_SET_COUNT;
        }
        AParticleSystemType* type = m_Types[index];
        // The order matters. The pool grows first so that there can be a free system to start, and
        // the start comes before SetAutoRun because CreateSystem refuses auto-run types. A later
        // entry for the same type then only enlarges the pool.
        type->AddToPool(count);
        if (autoRun && !type->IsAutoRun())
        {
            CreateSystemDefault(index);
            type->SetAutoRun(true);
        }
    }
}

void AParticleSystemManager::Run(float dt)
{
    for (AParticleSystemType* type : m_Types)
    {
        // The next system is remembered across Update, so an update may unlink its own system but
        // must leave the one after it in the list.
        AParticleSystemList& active = type->GetActiveList();
        AParticleSystem* system = active.GetFirst();
        while (system)
        {
            // A system may release itself during its update.
            AParticleSystem* next = active.GetNext(system);
            system->Update(dt);
            system = next;
        }
    }
}

void AParticleSystemManager::OnRenderScene(void* owner, void* event)
{
    static_cast<AParticleSystemManager*>(owner)->RenderScene(static_cast<ARenderSceneEvent*>(event));
}

void AParticleSystemManager::RenderScene(ARenderSceneEvent* event)
{
    // A shadow pass is refused even if it also carries the visible flag. The counts of the last
    // drawn pass then stay as they were.
    if (!event || !event->HasPassFlag(RENDER_PASS_SCENE_VISIBLE) || event->HasPassFlag(RENDER_PASS_SHADOW))
        return;
    const ARenderFrustum* frustum = event->m_pFrustum;
    Gimbrel::TFixedPileAllocator<SCRATCH_BYTES> scratch;
    DrawGroup* groups = nullptr;
    bool full = false;
    int skipped = 0;
    const D3DXVECTOR3 noOffset(0.0f, 0.0f, 0.0f);
    for (AParticleSystemType* type : m_Types)
    {
        DrawGroup* group = nullptr;
        for (AParticleSystem* system : type->GetActiveList())
        {
            ABoundingBox box;
            // Systems without bounds or outside the frustum are left out and do not count as
            // skipped. Without a frustum no system is culled.
            if (!system->GetBounds(box))
                continue;
            if (frustum && !frustum->IsBoxVisible(box, noOffset))
                continue;
            // Once the scratch has run out the loop goes on only to count, so the warning gives
            // the full number. Types are visited in table order, so the systems lost are the later
            // ones, not the farthest.
            if (full)
            {
                ++skipped;
                continue;
            }
            D3DXVECTOR3 centre;
            box.GetCentre(&centre);
            // Without a frustum all depths are equal, and the sort then keeps the order of
            // insertion.
            const float depth = frustum ? frustum->GetViewDepth(centre, noOffset) : 0.0f;
            // The group is taken at the first visible system, so types with nothing to show use no
            // scratch.
            if (!group)
            {
                group = TakeRecord<DrawGroup>(scratch);
                if (!group)
                {
                    full = true;
                    ++skipped;
                    continue;
                }
                // Starts from a real depth; the zero of a fresh record would stay the minimum for
                // depths such as 30 and 12.
                group->m_NearestDepth = depth;
            }
            DrawEntry* entry = TakeRecord<DrawEntry>(scratch);
            if (!entry)
            {
                full = true;
                ++skipped;
                continue;
            }
            if (depth < group->m_NearestDepth)
                group->m_NearestDepth = depth;
            entry->m_pSystem = system;
            entry->m_Depth = depth;
            InsertDescending(&group->m_pEntries, entry, [](const DrawEntry* e) { return e->m_Depth; });
        }
        // A group is empty when the scratch ran out between the group and its first entry. Groups
        // are ordered by their nearest system: a type at depths 50 and 10 is drawn after one at 30
        // and 20, so even its system at 50 comes after the one at 30.
        if (group && group->m_pEntries)
            InsertDescending(&groups, group, [](const DrawGroup* g) { return g->m_NearestDepth; });
    }
    if (skipped > 0)
        LogWarning("Particle draw list full: %i systems not drawn\n", skipped);

    int drawn = 0;
    for (DrawGroup* group = groups; group; group = group->m_pNext)
        for (DrawEntry* entry = group->m_pEntries; entry; entry = entry->m_pNext)
        {
            entry->m_pSystem->Render(event);
            ++drawn;
        }
    m_LastDrawn = drawn;
    m_LastSkipped = skipped;
}
