/*
 * Surrounds the footprint of an oriented box with a glowing band and small cards that rise from
 * its sides. Init allocates the cards, Start turns the box's bottom corners into sides, and Update
 * ages the cards and moves expired ones to a new random spot. The cards of a side form one linked
 * list, so Render can skip a side together with its cards. A card's side index must match the list
 * that holds it. The "Die" command sets an end time; from then on expired cards go hidden, colours
 * fade and Update finally releases the system.
 */
#include "Particle/ParticleAreaGlow.h"

#include <algorithm>
#include <cmath>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/OrientedBox.h"
#include "Gimbrel/Random.h"
#include "Gimbrel/String.h"
#include "Particle/ParticleSystemType.h"
#include "Render/ParticleShader.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderScene.h"
#include "Root/SystemManager.h"

GIMBREL_REGISTER_CLASS_EX(AParticleSystemAreaGlow, AParticleSystem, GIMBREL_FACTORY(AParticleSystemAreaGlow), 1, 0,
                          nullptr, nullptr)

namespace
{
// Glow storage one system may ask for (a refused Init leaves the pool).
constexpr uint64_t kMaxParticleBytes = 16u << 20;
} // namespace

AParticleSystemAreaGlow::AParticleSystemAreaGlow()
    : m_SideCount(0), m_Sides(), m_pParticles(nullptr), m_ParticleCount(0), m_Time(0.0f), m_EndTime(-1.0f),
      m_Colour(0), m_Colour2(0), m_NextColourFlag(0), m_Perimeter(0.0f)
{
}

AParticleSystemAreaGlow::~AParticleSystemAreaGlow()
{
    if (m_pParticles)
        Gimbrel::GetAllocator(kParticleMemoryGroup)->Free(m_pParticles);
}

bool AParticleSystemAreaGlow::Init()
{
    const int count = m_pType->GetScaledParticleCount(MIN_PARTICLES);
    void* memory = AllocateParticleArray(m_pType, count, sizeof(AAreaGlowParticle), kMaxParticleBytes, "glow cards");
    if (!memory)
        return false;
    m_pParticles = static_cast<AAreaGlowParticle*>(memory);
    m_ParticleCount = count;
    // Side -1 means the card is in no list. Unlink reads this index on the first placement, so it
    // has to be set before Start.
    for (int i = 0; i < count; ++i)
        m_pParticles[i] = AAreaGlowParticle{nullptr, nullptr, 0.0f, 0.0f, -1, 0};
    m_NextColourFlag = 0;
    return true;
}

bool AParticleSystemAreaGlow::Start(const AParticleSystemCreateData& data)
{
    const AOrientedBox box = data.GetOrientedBox();
    const D3DXVECTOR3 a1 = box.GetAxis(0) * box.GetExtent(0), a2 = box.GetAxis(1) * box.GetExtent(1);
    const D3DXVECTOR3 bottom = box.Centre - box.GetAxis(2) * box.GetExtent(2);
    const float signs[4][2] = {{1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}, {-1.0f, 1.0f}};
    D3DXVECTOR3 corners[4];
    // This order sets the sense of the normals below: with axes along x and y, the side from (1,
    // 1) to (1, -1) has direction (0, -1) and normal (1, 0), which points outwards.
    for (int k = 0; k < 4; ++k)
        corners[k] = bottom + a1 * signs[k][0] + a2 * signs[k][1];
    m_Perimeter = 0.0f;
    m_SideCount = 0;
    for (int k = 0; k < 4; ++k)
    {
        const D3DXVECTOR3 d = corners[(k + 1) % 4] - corners[k];
        const float length = D3DXVec3Length(&d);
        m_Perimeter += length;
        // A side of no length has no direction and holds no card.
        if (!(length > 0.0f))
            continue;
        AAreaGlowSide& side = m_Sides[m_SideCount++];
        side.m_Corner = corners[k];
        side.m_Direction = d / length;
        D3DXVECTOR3 normal(-side.m_Direction.y, side.m_Direction.x, 0.0f);
        if (D3DXVec3LengthSq(&normal) > 0.0f)
            D3DXVec3Normalize(&normal, &normal);
        side.m_Normal = normal;
        side.m_Length = length;
        side.m_pHead = side.m_pTail = nullptr;
    }
    // The negated comparison also refuses a NaN perimeter. Clearing the count keeps half-built
    // sides out of use.
    if (!(m_Perimeter >= MIN_PERIMETER))
    {
        m_SideCount = 0;
        return false;
    }
    m_Bounds.SetEmpty();
    box.ExtendBounds(&m_Bounds.Min, &m_Bounds.Max);
    m_Colour = data.m_Colour;
    m_Colour2 = data.m_Colour2;
    m_Time = 0.0f;
    m_EndTime = -1.0f;
    // Cards begin hidden with a random age up to 15. At 5 per second they expire at different
    // moments of the first three seconds, so the glow builds up gradually. PlaceParticle resets
    // the age, hence the assignment after it.
    for (int i = 0; i < m_ParticleCount; ++i)
    {
        PlaceParticle(m_pParticles[i], true);
        m_pParticles[i].m_Age = MAX_AGE * g_Random.GetFloat();
    }
    return true;
}

// A missing neighbour means the side's head or tail is patched instead. A card in no list returns
// at once, so a second call has no effect.
void AParticleSystemAreaGlow::Unlink(AAreaGlowParticle& p)
{
    if (p.m_Side < 0)
        return;
    AAreaGlowSide& side = m_Sides[p.m_Side];
    (p.m_pPrev ? p.m_pPrev->m_pNext : side.m_pHead) = p.m_pNext;
    (p.m_pNext ? p.m_pNext->m_pPrev : side.m_pTail) = p.m_pPrev;
    p.m_pPrev = p.m_pNext = nullptr;
    p.m_Side = -1;
}

// Restarts a card at age 0, hidden or at a point drawn along the whole outline, so longer sides
// receive more cards. With sides of 10, 4, 10 and 4 and a draw of 0.5, x is just under 14; side 0
// takes 10 of it, the rest falls on side 1 just under 4, and the margin pulls the offset back to
// 3.
void AParticleSystemAreaGlow::PlaceParticle(AAreaGlowParticle& p, bool hidden)
{
    int sideIndex = -1;
    float offset = 0.0f;
    if (!hidden && m_SideCount > 0)
    {
        float x = g_Random.GetFloat() * m_Perimeter - 0.0001f;
        // The last side is the fallback should rounding carry x past all the lengths.
        sideIndex = m_SideCount - 1;
        for (int k = 0; k < m_SideCount; ++k)
        {
            if (x < m_Sides[k].m_Length)
            {
                sideIndex = k;
                break;
            }
            x -= m_Sides[k].m_Length;
        }
        const float length = m_Sides[sideIndex].m_Length;
        offset = std::max(x, 0.0f);
        if (offset < CORNER_MARGIN)
            offset = CORNER_MARGIN;
        else if (offset > length - CORNER_MARGIN)
            offset = length - CORNER_MARGIN;
    }
    // Unlink needs the old side index, so it must run before the new one is stored.
    Unlink(p);
    p.m_Side = int16_t(sideIndex);
    p.m_Offset = offset;
    p.m_Age = 0.0f;
    p.m_ColourFlag = m_NextColourFlag;
    m_NextColourFlag ^= 1;
    if (sideIndex >= 0)
    {
        // Appending at the tail keeps each list ordered from oldest to youngest, since all cards
        // age at the same rate.
        AAreaGlowSide& side = m_Sides[sideIndex];
        p.m_pPrev = side.m_pTail;
        p.m_pNext = nullptr;
        (side.m_pTail ? side.m_pTail->m_pNext : side.m_pHead) = &p;
        side.m_pTail = &p;
    }
}

void AParticleSystemAreaGlow::Stop()
{
    // The cards leave their lists before the side count is cleared, so the next Start finds them
    // unlinked.
    for (int i = 0; i < m_ParticleCount; ++i)
        Unlink(m_pParticles[i]);
    m_SideCount = 0;
    AParticleSystem::Stop();
}

void AParticleSystemAreaGlow::Update(float dt)
{
    m_Time += dt;
    if (m_EndTime >= 0.0f && m_Time >= m_EndTime)
    {
        Release();
        return;
    }
    for (int i = 0; i < m_ParticleCount; ++i)
    {
        AAreaGlowParticle& p = m_pParticles[i];
        // The age doubles as the card's height, so it climbs 5 units a second and is placed anew
        // once past 15.
        p.m_Age += AGE_RATE * dt;
        if (p.m_Age > MAX_AGE)
            PlaceParticle(p, IsDying());
    }
}

bool AParticleSystemAreaGlow::GetBounds(ABoundingBox& box)
{
    box = m_Bounds;
    return true;
}

void AParticleSystemAreaGlow::Command(const char* command)
{
    // The end is counted from now, so a repeated command postpones it.
    if (command && Gimbrel::CompareNoCase(command, "Die") == 0)
        m_EndTime = m_Time + DIE_TIME;
}

void AParticleSystemAreaGlow::GetBandColours(uint32_t* top, uint32_t* bottom) const
{
    if (IsDying())
    {
        const float g = std::clamp((m_EndTime - m_Time) / DIE_TIME, 0.0f, 1.0f);
        *top = LerpColour(DIE_FADED, DIE_BAND_TOP, g);
        *bottom = LerpColour(DIE_FADED, DIE_BAND_BOTTOM, g);
        return;
    }
    *top = SetColourAlpha(m_Colour, 0.7f);
    *bottom = SetColourAlpha(m_Colour, 0.1f);
}

void AParticleSystemAreaGlow::Render(ARenderSceneEvent* event)
{
    if (!g_pParticleShader || !event || !event->m_pFrustum)
        return;
    g_pParticleShader->SetTexture(m_pType->GetTexture());
    float bandMin[2], bandMax[2], cardMin[2], cardMax[2];
    m_pType->GetTextureSection(0, bandMin, bandMax);
    m_pType->GetTextureSection(1, cardMin, cardMax);
    const float f = std::fmod(0.1f * m_Time, 1.0f);
    // Both u limits collapse to one column of the texture section, which drifts across it in ten
    // seconds. For u from 0 to 0.5 at time 3, f is 0.3 and both limits become 0.15.
    bandMin[0] = bandMax[0] = bandMin[0] + f * (bandMax[0] - bandMin[0]);

    uint32_t top, bottom;
    GetBandColours(&top, &bottom);
    uint32_t cardStart[2], cardEnd[2];
    if (IsDying())
    {
        const float g = std::clamp((m_EndTime - m_Time) / DIE_TIME, 0.0f, 1.0f);
        cardStart[0] = cardStart[1] = LerpColour(DIE_FADED, DIE_CARD_START, g);
        cardEnd[0] = cardEnd[1] = LerpColour(DIE_FADED, DIE_CARD_END, g);
    }
    else
    {
        cardStart[1] = SetColourAlpha(m_Colour, 0.7f);
        cardEnd[1] = SetColourAlpha(m_Colour, 0.1f);
        cardStart[0] = SetColourAlpha(m_Colour2, 0.8f);
        cardEnd[0] = SetColourAlpha(m_Colour2, 0.3f);
    }

    D3DXVECTOR4 view4;
    event->m_pFrustum->GetViewDirection(&view4);
    const D3DXVECTOR3 view(view4.x, view4.y, view4.z), up(0.0f, 0.0f, 1.0f);
    for (int k = 0; k < m_SideCount; ++k)
    {
        const AAreaGlowSide& side = m_Sides[k];
        // A side whose normal lies within 45 degrees of the view direction points away from the
        // viewer; its band and cards are both skipped.
        if (D3DXVec3Dot(&side.m_Normal, &view) > HIDDEN_SIDE_DOT)
            continue;
        for (const AAreaGlowParticle* p = side.m_pHead; p; p = p->m_pNext)
        {
            const uint32_t colour = LerpColour(cardStart[p->m_ColourFlag], cardEnd[p->m_ColourFlag], p->m_Age / MAX_AGE);
            const D3DXVECTOR3 c = side.m_Corner + side.m_Direction * p->m_Offset + D3DXVECTOR3(0.0f, 0.0f, p->m_Age);
            // Spanned by the side and up, like the band, so it faces along
            // the normal.
            g_pParticleShader->AddQuadRect(c, -side.m_Direction, up, cardMin, cardMax, colour, colour, colour,
                                           colour);
        }
        // The axes are half extents: a centre at 2.4 and a half height of 2.5 make the band run
        // from 0.1 below the box's bottom to 4.9 above it.
        const D3DXVECTOR3 c =
            side.m_Corner + side.m_Direction * (side.m_Length * 0.5f) + D3DXVECTOR3(0.0f, 0.0f, BAND_CENTRE_HEIGHT);
        g_pParticleShader->AddQuadRect(c, side.m_Direction * (-side.m_Length * 0.5f),
                                       D3DXVECTOR3(0.0f, 0.0f, BAND_HALF_HEIGHT), bandMin, bandMax, bottom, bottom, top,
                                       top);
    }
}
