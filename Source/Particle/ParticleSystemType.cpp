/*
 * Reads one particle type from XML and runs its pool of systems. Load finds the system class,
 * which AddToPool needs to fill the free list. CreateSystem moves a system from the free to the
 * active list or restarts an active one, and never allocates a new one. StopAll brings the active
 * systems back to the free list, so a pooled system is in one of the two lists except while it is
 * being moved.
 */
#include "Particle/ParticleSystemType.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Geometry.h"
#include "Gimbrel/Random.h"
#include "Gimbrel/Xml.h"
#include "Render/RenderConVars.h"
#include "Render/TextureManager.h"

GIMBREL_REGISTER_CLASS_EX(AParticleSystemType, Gimbrel::TObject, GIMBREL_FACTORY(AParticleSystemType), 1, 0, nullptr,
                          nullptr)
GIMBREL_REGISTER_CLASS_EX(AParticleSystemTypeBeam, AParticleSystemType, GIMBREL_FACTORY(AParticleSystemTypeBeam), 1,
                          0, nullptr, nullptr)

namespace
{

// Sections are four integers; a malformed attribute leaves the section.
void ReadSection(Gimbrel::TXmlReader& reader, const char* name, int32_t section[4])
{
    Gimbrel::TRect rect;
    if (reader.ReadRect(rect, name, false))
    {
        section[0] = rect.left;
        section[1] = rect.top;
        section[2] = rect.right;
        section[3] = rect.bottom;
    }
}

} // namespace

AParticleSystemType::AParticleSystemType()
    : m_pSystemClass(nullptr), m_Index(0), m_bAutoRun(0), m_ParticleCount(0), m_SystemLifetime(0.0f),
      m_CreateChance(1.0f), m_pTexture(nullptr)
{
    m_Name[0] = '\0';
    // The default section covers the whole default texture, which gives texture coordinates from 0
    // to 1.
    for (auto& section : m_Sections)
    {
        section[0] = section[1] = 0;
        section[2] = section[3] = DEFAULT_TEXTURE_SIZE;
    }
    m_TextureSize[0] = m_TextureSize[1] = DEFAULT_TEXTURE_SIZE;
}

AParticleSystemType::~AParticleSystemType()
{
    // Moves the active systems to the free list, so the one loop below deletes the whole pool.
    StopAll();
    while (AParticleSystem* system = m_Free.GetFirst())
    {
        AParticleSystemList::Remove(system);
        delete system;
    }
}

bool AParticleSystemType::Load(Gimbrel::TXmlReader& reader)
{
    if (!reader.ReadString(m_Name, NAME_LENGTH, "Name", true))
        return false;
    char className[100];
    // A type without Class still loads, with the other fields at their defaults. It has no system
    // class, so AddToPool makes nothing for it.
    if (!reader.ReadString(className, sizeof(className), "Class", true))
        return true;
    Gimbrel::TClassInfo* base = AParticleSystem::StaticClassInfo();
    m_pSystemClass = base->FindByName(className);
    // The name is tried as written first, then with the prefix: "Beam" becomes
    // "AParticleSystemBeam".
    if (!m_pSystemClass)
        m_pSystemClass = base->FindByName((std::string("AParticleSystem") + className).c_str());
    if (!m_pSystemClass)
    {
        reader.ReportError("Failed to find system '%s'", className);
        return false;
    }

    reader.ReadOptionalInt(m_ParticleCount, "ParticleCount", 0);
    reader.ReadOptionalFloat(m_SystemLifetime, "SystemLifetime", 0.0f);
    reader.ReadOptionalFloat(m_CreateChance, "CreateChance", 0.0f);
    char textureName[TEXTURE_NAME_LENGTH];
    if (reader.ReadString(textureName, TEXTURE_NAME_LENGTH, "Texture", false) && g_pTextureManager)
        m_pTexture = g_pTextureManager->GetTexture(textureName);

    int32_t size[2];
    if (reader.ReadIntPair(size, "TextureSize", false))
    {
        // GetTextureSection divides by both sizes, so a pair with a zero or negative value is
        // refused and the default stays.
        if (size[0] > 0 && size[1] > 0)
        {
            m_TextureSize[0] = size[0];
            m_TextureSize[1] = size[1];
        }
        else
            reader.ReportError("Invalid field '%s'\n", "TextureSize");
    }
    // "TextureSection" and "TextureSection1" both fill section 0, and the numbered one wins
    // because it is read later. Names count from 1 and the array from 0, so "TextureSection4"
    // fills m_Sections[3].
    ReadSection(reader, "TextureSection", m_Sections[0]);
    for (int i = 1; i <= SECTION_COUNT; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "TextureSection%i", i);
        ReadSection(reader, name, m_Sections[i - 1]);
    }
    return true;
}

void AParticleSystemType::AddToPool(int count)
{
    if (!m_pSystemClass || !m_pSystemClass->GetFactory())
        return;
    Gimbrel::TAllocator* allocator = Gimbrel::GetAllocator(kParticleMemoryGroup);
    for (int i = 0; i < count; ++i)
    {
        Gimbrel::TObject* object = m_pSystemClass->GetFactory()(allocator);
        if (!object)
            continue;
        AParticleSystem* system = static_cast<AParticleSystem*>(object);
        // The type is set before Init, so Init can already use it. A system whose Init fails is
        // deleted, and the pool then grows by less than count.
        system->SetType(this);
        if (system->Init())
            m_Free.Append(system);
        else
            delete system;
    }
}

AParticleSystem* AParticleSystemType::CreateSystem(const AParticleSystemCreateData* data, Gimbrel::TRandom& random)
{
    // A draw above the chance refuses the start: with a chance of 0.25, a draw of 0.6 gives null
    // and 0.1 goes on. The draw is made even when the pool is empty.
    if (random.GetFloat() > m_CreateChance)
        return nullptr;
    static const AParticleSystemCreateData s_Defaults;
    const AParticleSystemCreateData& start = data ? *data : s_Defaults;
    if (AParticleSystem* system = m_Free.GetFirst())
    {
        // The system is in neither list while it starts, and joins the active list only when Start
        // succeeds.
        AParticleSystemList::Remove(system);
        if (system->Start(start))
        {
            m_Active.Append(system);
            return system;
        }
        m_Free.Append(system);
        return nullptr;
    }

    AParticleSystem* best = nullptr;
    float bestWeight = 0.0f;
    for (AParticleSystem* system : m_Active)
    {
        const float weight = system->GetReuseWeight();
        // Only a weight above zero allows a steal. Of 0, 0.4 and 0.7 the last is taken; if all are
        // 0 the request fails. On equal weights the earlier system wins.
        if (weight > bestWeight)
        {
            best = system;
            bestWeight = weight;
        }
    }
    if (!best)
        return nullptr;
    best->Stop();
    // A restarted system keeps its place in the active list. If the restart fails it is already
    // stopped, so it has to go to the free list.
    if (best->Start(start))
        return best;
    AParticleSystemList::Remove(best);
    m_Free.Append(best);
    return nullptr;
}

void AParticleSystemType::StopAll()
{
    // The loop ends because each turn takes the head off the active list.
    while (AParticleSystem* system = m_Active.GetFirst())
    {
        system->Stop();
        AParticleSystemList::Remove(system);
        m_Free.Append(system);
    }
}

void AParticleSystemType::GetTextureSection(int section, float uvMin[2], float uvMax[2]) const
{
    if (section < 0 || section >= SECTION_COUNT)
        section = 0;
    const float width = float(m_TextureSize[0]), height = float(m_TextureSize[1]);
    // On a 256 x 128 texture, section 64, 0, 128, 64 gives uvMin 0.25, 0 and uvMax 0.5, 0.5.
    uvMin[0] = float(m_Sections[section][0]) / width;
    uvMin[1] = float(m_Sections[section][1]) / height;
    uvMax[0] = float(m_Sections[section][2]) / width;
    uvMax[1] = float(m_Sections[section][3]) / height;
}

int AParticleSystemType::GetScaledParticleCount(int minimum) const
{
    // 25 particles at 50 % make 12.5 and round to 13. The sum is done in double and capped before
    // the cast, since converting a value too large for int is undefined.
    const double scaled = std::floor(double(m_ParticleCount) * double(r_ParticleDensity.GetFloat()) * 0.01 + 0.5);
    const int n = scaled >= double(INT32_MAX) ? INT32_MAX : int(scaled);
    return n < minimum ? minimum : n;
}
