/*
 * Keeps a fixed pool of smoke strips, shared by registered units and by other systems that call
 * Find and AddSegment. An update ages the strips, runs one sorting pass towards back-to-front
 * order, hands registered units strips to reuse, and lets units that moved far enough write into
 * theirs. A life of 0 marks a strip as free, and m_bContent tells Update, GetBounds and Render
 * whether there is anything to handle.
 */
#include "Particle/ParticleSmokeTrail.h"

#include <cfloat>
#include <utility>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Helpers.h"
#include "Particle/ParticleExplosion.h"
#include "Particle/ParticleSystemManager.h"
#include "Particle/ParticleSystemType.h"
#include "Render/ParticleShader.h"
#include "Render/RenderScene.h"
#include "Unit/Unit.h"

GIMBREL_REGISTER_CLASS_EX(AParticleSystemSmokeTrail, AParticleSystem, GIMBREL_FACTORY(AParticleSystemSmokeTrail), 1,
                          0, nullptr, nullptr)

AParticleSystemSmokeTrail::AParticleSystemSmokeTrail()
    : m_pSegments(nullptr), m_pDistances(nullptr), m_SegmentCount(0), m_Units(), m_UnitCount(0), m_bContent(false)
{
}

AParticleSystemSmokeTrail::~AParticleSystemSmokeTrail()
{
    if (m_pSegments)
        Gimbrel::GetAllocator(kParticleMemoryGroup)->Free(m_pSegments);
    if (m_pDistances)
        Gimbrel::GetAllocator(kParticleMemoryGroup)->Free(m_pDistances);
}

// m_SegmentCount is set only after both arrays exist, so after a failed allocation it stays 0 and
// the loops over the pool do nothing. An array already made is left to the destructor.
bool AParticleSystemSmokeTrail::Init()
{
    const int count = m_pType->GetScaledParticleCount(MIN_SEGMENTS);
    m_pSegments = static_cast<ASmokeSegment*>(
        AllocateParticleArray(m_pType, count, sizeof(ASmokeSegment), MAX_SEGMENT_BYTES, "smoke segments"));
    if (!m_pSegments)
        return false;
    m_pDistances = static_cast<float*>(AllocateParticleArray(m_pType, count, sizeof(float), MAX_SEGMENT_BYTES,
                                                             "smoke segments"));
    if (!m_pDistances)
        return false;
    m_SegmentCount = count;
    for (int i = 0; i < count; ++i)
        m_pSegments[i] = ASmokeSegment{};
    return true;
}

bool AParticleSystemSmokeTrail::Start(const AParticleSystemCreateData&)
{
    for (int i = 0; i < m_SegmentCount; ++i)
        m_pSegments[i].m_Life = 0.0f;
    m_bContent = false;
    m_Bounds.SetEmpty();
    return true;
}

AParticleSystemSmokeTrail* AParticleSystemSmokeTrail::Find()
{
    if (!g_pParticleSystemManager)
        return nullptr;
    AParticleSystem* system =
        g_pParticleSystemManager->GetFirstActiveSystem(g_pParticleSystemManager->FindType("smoketrail"));
    // The type's name does not prove the class, so the cast below depends on this check.
    if (!system || !system->IsKindOf(StaticClassInfo()))
        return nullptr;
    return static_cast<AParticleSystemSmokeTrail*>(system);
}

void AParticleSystemSmokeTrail::AddSegment(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float life, float width,
                                           uint32_t colour)
{
    if (m_SegmentCount == 0)
        return;
    int chosen = 0;
    // With lives 5, 2 and 4 this picks index 1 and cuts that strip short; a free one ends the
    // search at once.
    for (int i = 0; i < m_SegmentCount; ++i)
    {
        if (m_pSegments[i].m_Life <= 0.0f)
        {
            chosen = i;
            break;
        }
        if (m_pSegments[i].m_Life < m_pSegments[chosen].m_Life)
            chosen = i;
    }
    m_pSegments[chosen] = ASmokeSegment{from, to, life, width, colour};
    // Without the flag, Update would return early when no unit is registered, and the new strip
    // would neither age nor be drawn.
    m_bContent = true;
}

bool AParticleSystemSmokeTrail::AddUnit(AUnit* unit, uint32_t colour)
{
    if (!unit)
        return false;
    // Removing first lets a known unit be added again to a full list: 100 entries drop to 99 and
    // the check passes. The entry moves to the end and its trail starts afresh at the current
    // place.
    RemoveUnit(unit);
    const ABoundingSphere* position = unit->GetPosition();
    if (m_UnitCount >= MAX_UNITS || !position)
        return false;
    m_Units[m_UnitCount++] =
        ASmokeUnitEntry{position->Centre, unit->GetId(), -1, FLT_MAX, UNIT_LIFE, position->Radius, colour};
    return true;
}

void AParticleSystemSmokeTrail::RemoveUnit(AUnit* unit)
{
    for (int i = 0; i < m_UnitCount; ++i)
        if (FindUnit(m_Units[i].m_UnitId) == unit)
        {
            // Shifting keeps the order of the entries, which decides who gets the shortest-lived
            // strips in AssignSegments.
            for (int j = i + 1; j < m_UnitCount; ++j)
                m_Units[j - 1] = m_Units[j];
            --m_UnitCount;
            return;
        }
}

void AParticleSystemSmokeTrail::RemoveDeadUnits()
{
    int kept = 0;
    // kept never passes i, so entries move down in place without overwriting one not yet looked
    // at.
    for (int i = 0; i < m_UnitCount; ++i)
        if (FindUnit(m_Units[i].m_UnitId))
            m_Units[kept++] = m_Units[i];
    m_UnitCount = kept;
}

// Inserts segments into a list sorted by life, relying on Update having reset the keys to FLT_MAX.
// With two units and lives 3, 0, 1 the entries hold segments 0 and none, then 1 and 0, then 1 and
// 2. When units outnumber segments, the entries at the end keep -1.
void AParticleSystemSmokeTrail::AssignSegments()
{
    if (m_UnitCount == 0)
        return;
    ASmokeUnitEntry* const last = &m_Units[m_UnitCount - 1];
    for (int i = 0; i < m_SegmentCount; ++i)
    {
        const float life = m_pSegments[i].m_Life;
        if (!(life < last->m_Key))
            continue;
        // Keys stay ascending: the new one goes before the first larger key.
        int at = m_UnitCount - 1;
        while (at > 0 && m_Units[at - 1].m_Key > life)
        {
            // Only the segment and its key shift; the other fields belong to the entry's unit.
            m_Units[at].m_Segment = m_Units[at - 1].m_Segment;
            m_Units[at].m_Key = m_Units[at - 1].m_Key;
            --at;
        }
        m_Units[at].m_Segment = i;
        m_Units[at].m_Key = life;
    }
}

void AParticleSystemSmokeTrail::Update(float dt)
{
    RemoveDeadUnits();
    if (m_UnitCount == 0 && !m_bContent)
        return;
    m_Bounds.SetEmpty();
    m_bContent = false;
    const D3DXVECTOR3 eye = ActiveCameraPosition();
    for (int j = 0; j < m_UnitCount; ++j)
    {
        m_Units[j].m_Segment = -1;
        m_Units[j].m_Key = FLT_MAX;
    }
    for (int i = 0; i < m_SegmentCount; ++i)
    {
        ASmokeSegment& s = m_pSegments[i];
        if (s.m_Life > 0.0f)
        {
            s.m_Life -= dt;
            // Held at exactly 0 so that free strips tie as keys in AssignSegments.
            if (s.m_Life <= 0.0f)
                s.m_Life = 0.0f;
        }
        // Free strips get -1, below any squared distance, so they sink to the end of the pool.
        m_pDistances[i] = -1.0f;
        if (s.m_Life > 0.0f)
        {
            m_Bounds.ExtendByPoint(s.m_From, s.m_Width);
            m_Bounds.ExtendByPoint(s.m_To, s.m_Width);
            m_bContent = true;
            const D3DXVECTOR3 d = s.m_To - eye;
            m_pDistances[i] = D3DXVec3LengthSq(&d);
        }
        // One bubble pass per update brings far strips forward, so the order settles over several
        // updates. Squared distances 1, 4, 9 become 4, 9, 1 now and 9, 4, 1 in the next pass. Both
        // arrays swap together to stay in step.
        if (i > 0 && m_pDistances[i] > m_pDistances[i - 1])
        {
            std::swap(m_pSegments[i], m_pSegments[i - 1]);
            std::swap(m_pDistances[i], m_pDistances[i - 1]);
        }
    }
    // After the pass, so each entry's index names the segment it picked.
    AssignSegments();
    for (int j = 0; j < m_UnitCount; ++j)
    {
        ASmokeUnitEntry& entry = m_Units[j];
        if (entry.m_Segment < 0)
            continue;
        const ABoundingSphere* position = FindUnitPosition(entry.m_UnitId);
        if (!position)
            continue;
        const D3DXVECTOR3 moved = position->Centre - entry.m_LastPosition;
        // Compares squares: for a radius of 1.5 the limit is 4 * 2.25 = 9, so the unit has to move
        // more than 3. Until then m_LastPosition stays put and small moves add up.
        if (D3DXVec3LengthSq(&moved) <= 4.0f * entry.m_Width * entry.m_Width)
            continue;
        // Entries hold different segments, so units do not overwrite each other here. When no
        // strip is free, this replaces one that is still alive.
        m_pSegments[entry.m_Segment] =
            ASmokeSegment{entry.m_LastPosition, position->Centre, entry.m_Life, entry.m_Width, entry.m_Colour};
        m_bContent = true;
        m_Bounds.ExtendByPoint(position->Centre, entry.m_Width);
        entry.m_LastPosition = position->Centre;
    }
}

bool AParticleSystemSmokeTrail::GetBounds(ABoundingBox& box)
{
    box = m_Bounds;
    return m_bContent;
}

void AParticleSystemSmokeTrail::Render(ARenderSceneEvent* event)
{
    if (!g_pParticleShader || !m_bContent)
        return;
    g_pParticleShader->SetTexture(m_pType->GetTexture());
    float uvMin[2], uvMax[2];
    m_pType->GetTextureSection(0, uvMin, uvMax);
    D3DXVECTOR3 eye, view, up;
    GetParticlePassView(event, &eye, &view, &up);
    for (int i = 0; i < m_SegmentCount; ++i)
    {
        const ASmokeSegment& s = m_pSegments[i];
        if (s.m_Life <= 0.0f)
            continue;
        uint32_t colour = s.m_Colour;
        // The alpha byte is first brought to the range 0 to 1: 0x80 is about 0.5, and with 1.5
        // seconds left it is drawn at about 0.25.
        if (s.m_Life < FADE_LIFE)
            colour = SetColourAlpha(colour, float(colour >> 24) / 255.0f * (s.m_Life / FADE_LIFE));
        g_pParticleShader->AddSegment(s.m_From, s.m_To, eye, view, up, s.m_Width, uvMin, uvMax, colour, colour);
    }
}
