/*
 * Shares animated surface patterns between the models that ask for them and hands out the sounds
 * of each material type. A model calls RenewEffect with its current settings and the entry it
 * already holds; equal settings lead to one shared, counted slot in a fixed table, and changed
 * settings give up the old slot and find or fill another. Run moves the patterns of the slots in
 * use forward, as a colour pulse or as sliding arrows. The static calls reach the manager through
 * g_pSpcMatEffectManager, which its constructor sets and its destructor clears.
 */
#include "World/SpcMatEffectManager.h"

#include <cmath>

#include "Gimbrel/Helpers.h"
#include "Gimbrel/Random.h"
#include "Render/TextureEffectKinds.h"
#include "Render/TextureManager.h"
#include "Root/SystemManager.h"
#include "Sound/SoundManager.h"
#include "Unit/UnitModel.h"

ASpcMatEffectManager* g_pSpcMatEffectManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(ASpcMatEffectManager, AClientManagerTask, GIMBREL_FACTORY(ASpcMatEffectManager), 1, 0,
                          &g_pSpcMatEffectManager, nullptr)

namespace
{

constexpr std::uint32_t kIdleColour = PackColourBytes(110, 20, 20, 20);

struct APulseRow
{
    float period;
    float minSize, maxSize;
    std::uint32_t first, second, contact;
};

constexpr APulseRow kBounceRow = {0.75f, 8.0f, 12.0f, PackColourBytes(150, 50, 255, 0),
                                  PackColourBytes(190, 50, 255, 0), PackColourBytes(200, 0, 255, 100)};
constexpr APulseRow kStickyRow = {1.5f, 10.0f, 16.0f, PackColourBytes(150, 128, 0, 128),
                                  PackColourBytes(195, 128, 0, 128), PackColourBytes(210, 128, 0, 60)};

constexpr float kArrowSize = 10.0f;
constexpr std::uint32_t kThrustColour = PackColourBytes(130, 0, 100, 255);
constexpr std::uint32_t kVerticalThrustColour = PackColourBytes(130, 180, 120, 50);
constexpr std::uint32_t kArrowContactColour = PackColourBytes(180, 255, 0, 0);

bool IsArrowType(int type)
{
    return type >= SPCMAT_THRUST_N && type < SPCMAT_STICKY;
}

ATexture* GetTexture(const char* name)
{
    return g_pTextureManager ? g_pTextureManager->GetTexture(name) : nullptr;
}

ATexture* GetSpcMatEffectTexture(int type)
{
    if (type == SPCMAT_BOUNCE || type == SPCMAT_STICKY)
        return GetTexture(g_TimeRandom.GetFloat() < 0.5f ? "spcbounce1.png" : "spcbounce2.png");
    return GetTexture("spcarrow1.png");
}

} // namespace

D3DXVECTOR2 ComputeSpcMatDirection(int type, const D3DXMATRIX& transform)
{
    int k;
    if (type >= SPCMAT_THRUST_N && type < SPCMAT_VTHRUST_N)
        k = type - SPCMAT_THRUST_N;
    else if (type >= SPCMAT_VTHRUST_N && type < SPCMAT_STICKY)
        k = type - SPCMAT_VTHRUST_N;
    else
        return D3DXVECTOR2(1.0f, 0.0f);
    D3DXMATRIX turn;
    // Each step is a quarter turn clockwise seen from +z: k = 0 keeps (0, 1), k = 1 gives (1, 0)
    // and k = 2 gives (0, -1).
    D3DXMatrixRotationZ(&turn, -float(k) * (D3DX_PI / 2));
    const D3DXVECTOR3 north(0.0f, 1.0f, 0.0f);
    D3DXVECTOR3 local, world;
    D3DXVec3TransformNormal(&local, &north, &turn);
    D3DXVec3TransformNormal(&world, &local, &transform);
    D3DXVECTOR2 direction(world.x, world.y);
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    // Dropping z shortens the vector on a tilted model, hence the scaling back to length one. An
    // arrow that points straight up or down has no flat part and stays (0, 0).
    if (length > 0.0f)
        direction = D3DXVECTOR2(direction.x / length, direction.y / length);
    return direction;
}

ASpcMatEffectManager::ASpcMatEffectManager() : AClientManagerTask(5500, false)
{
    // Set before the early return, so patterns still work without a sound manager; the sound
    // tables then stay null.
    g_pSpcMatEffectManager = this;
    if (!g_pSoundManager)
        return;
    m_pEmptySound = g_pSoundManager->GetSoundType("");
    for (int type = 0; type < kTypeCount; ++type)
    {
        const char* on = "";
        const char* loop = "";
        if (type == SPCMAT_BOUNCE)
            on = "jeepsuperbounce";
        else if (type == SPCMAT_STICKY)
            on = "suck";
        else if (type >= SPCMAT_THRUST_N && type < SPCMAT_STICKY)
            loop = "slide";
        m_pOnSounds[type] = g_pSoundManager->GetSoundType(on);
        m_pLoopSounds[type] = g_pSoundManager->GetSoundType(loop);
        m_pOffSounds[type] = g_pSoundManager->GetSoundType("");
    }
}

ASpcMatEffectManager::~ASpcMatEffectManager()
{
    for (ASpcMatEffectEntry& entry : m_Entries)
        delete entry.m_pEffect;
    if (g_pSpcMatEffectManager == this)
        g_pSpcMatEffectManager = nullptr;
}

// The caller must store the result in place of its old pointer, since held may already have been
// given up, even when the result is null.
ASpcMatEffectEntry* ASpcMatEffectManager::RenewEffect(int type, int data, bool contact, const D3DXMATRIX& transform,
                                                      int part, ASpcMatEffectEntry* held)
{
    ASpcMatEffectManager* self = g_pSpcMatEffectManager;
    if (!self)
        return nullptr;
    if (type < SPCMAT_BOUNCE || type > SPCMAT_STICKY)
    {
        ReleaseEffect(held);
        return nullptr;
    }
    const D3DXVECTOR2 direction = ComputeSpcMatDirection(type, transform);
    // Direction is compared exactly, which works because an unturned model repeats the same
    // calculation; a turn that changes it leads to another entry.
    if (held && held->m_pEffect && held->m_Type == type && held->m_Data == std::uint8_t(data) &&
        held->m_Contact == (contact ? 1 : 0) && held->m_Part == part && held->m_Direction.x == direction.x &&
        held->m_Direction.y == direction.y)
        return held;
    // Released before the search, so that a slot whose last user was this model can be reused at
    // once, even with the table full.
    ReleaseEffect(held);
    ASpcMatEffectEntry* entry = self->FindOrCreateEffect(type, data, contact, direction, part);
    if (!entry)
        return nullptr;
    // A count of zero means the slot was just filled and its pattern still has to be set up. A
    // shared one is already running and must not jump.
    if (entry->m_RefCount == 0)
        self->UpdateEffect(entry, 0.0f, true);
    ++entry->m_RefCount;
    return entry;
}

void ASpcMatEffectManager::ReleaseEffect(ASpcMatEffectEntry* entry)
{
    // Entries live inside the manager, so once it is gone the pointer is stale and must be left
    // untouched.
    if (entry && g_pSpcMatEffectManager)
        g_pSpcMatEffectManager->Release(entry);
}

void ASpcMatEffectManager::Release(ASpcMatEffectEntry* entry)
{
    if (entry->m_RefCount <= 0)
        return;
    if (--entry->m_RefCount > 0)
        return;
    delete entry->m_pEffect;
    entry->m_pEffect = nullptr;
    entry->m_Time = 0.0f;
}

ASpcMatEffectEntry* ASpcMatEffectManager::FindOrCreateEffect(int type, int data, bool contact,
                                                             const D3DXVECTOR2& direction, int part)
{
    // m_EntryCount is the high-water mark of the table, and as a start value here it means that no
    // gap was found. With 5 slots and slot 2 free, slot 2 is taken and the mark stays 5; with no
    // gap, slot 5 is taken and the mark becomes 6.
    int free = m_EntryCount;
    for (int i = 0; i < m_EntryCount; ++i)
    {
        ASpcMatEffectEntry& entry = m_Entries[i];
        if (entry.m_RefCount == 0)
        {
            if (free == m_EntryCount)
                free = i;
            continue;
        }
        if (entry.m_Type == type && entry.m_Data == std::uint8_t(data) && entry.m_Contact == (contact ? 1 : 0) &&
            entry.m_Part == part && entry.m_Direction.x == direction.x && entry.m_Direction.y == direction.y)
            return &entry;
    }
    if (free >= kMaxEntries)
        return nullptr;
    if (m_EntryCount < free + 1)
        m_EntryCount = free + 1;
    ASpcMatEffectEntry& entry = m_Entries[free];
    entry.m_Type = std::uint8_t(type);
    entry.m_Data = std::uint8_t(data);
    entry.m_Contact = contact ? 1 : 0;
    entry.m_RefCount = 0;
    delete entry.m_pEffect;
    entry.m_pEffect = new AModelTextureEffect_Pattern();
    entry.m_Part = part;
    entry.m_Direction = direction;
    entry.m_Time = 0.0f;
    return &entry;
}

void ASpcMatEffectManager::UpdateEffect(ASpcMatEffectEntry* entry, float dt, bool reset)
{
    if (IsArrowType(entry->m_Type))
        UpdateArrowEffect(entry, dt, reset);
    else
        UpdateBounceEffect(entry, dt, reset);
}

void ASpcMatEffectManager::UpdateBounceEffect(ASpcMatEffectEntry* entry, float dt, bool reset)
{
    const APulseRow& row = entry->m_Type == SPCMAT_BOUNCE ? kBounceRow : kStickyRow;
    AModelTextureEffect_Pattern* effect = entry->m_pEffect;
    entry->m_Time += dt;
    // The pulse is back at its first colour when the period ends, so the new size, angle, offset
    // and texture appear at that point of the swing.
    if (entry->m_Time >= row.period || reset)
    {
        entry->m_Time = g_TimeRandom.GetFloat() * 0.02f;
        const float size = row.minSize + g_TimeRandom.GetFloat() * (row.maxSize - row.minSize);
        effect->m_Width = size;
        effect->m_Length = size;
        effect->m_Rotation = g_TimeRandom.GetFloat() * 2 * D3DX_PI;
        const float x = g_TimeRandom.GetFloat() * 100.0f;
        const float y = g_TimeRandom.GetFloat() * 100.0f;
        effect->m_Centre = D3DXVECTOR3(x, y, 0.0f);
        effect->m_pTexture = GetSpcMatEffectTexture(entry->m_Type);
    }
    if (entry->m_Data == 0)
    {
        effect->m_Colour = kIdleColour;
        // Holding the time at zero keeps the period from running out, so the pattern stays put
        // while the surface is idle; the contact case does the same.
        entry->m_Time = 0.0f;
    }
    else if (entry->m_Contact)
    {
        effect->m_Colour = row.contact;
        entry->m_Time = 0.0f;
    }
    else
    {
        // A cosine from 0 to 1 and back: for the bounce row, with a period of 0.75, f is 0 at time
        // 0, 0.5 at 0.1875 and 1 at 0.375.
        const float f = 0.5f - 0.5f * std::cos(2 * D3DX_PI * entry->m_Time / row.period);
        effect->m_Colour = LerpColour(row.first, row.second, f);
    }
}

void ASpcMatEffectManager::UpdateArrowEffect(ASpcMatEffectEntry* entry, float dt, bool reset)
{
    AModelTextureEffect_Pattern* effect = entry->m_pEffect;
    entry->m_Time += dt;
    // Data sets the pace: a value of 4 gives speed 10, so at time 2 the centre lies 20 units along
    // the direction. Zero makes the arrows stand still.
    const float speed = float(entry->m_Data) * 2.5f;
    if (reset)
    {
        effect->m_Width = kArrowSize;
        effect->m_Length = kArrowSize;
        // The swapped arguments measure the angle from +y towards +x, so (1, 0) gives a quarter
        // turn before the half turn is added.
        effect->m_Rotation = std::atan2(entry->m_Direction.x, entry->m_Direction.y) + D3DX_PI;
        effect->m_pTexture = GetTexture("spcarrow1.png");
    }
    effect->m_Centre = D3DXVECTOR3(speed * entry->m_Time * entry->m_Direction.x,
                                   speed * entry->m_Time * entry->m_Direction.y, 0.0f);
    if (entry->m_Data == 0)
        effect->m_Colour = kIdleColour;
    else if (entry->m_Contact)
        effect->m_Colour = kArrowContactColour;
    else
        effect->m_Colour = entry->m_Type >= SPCMAT_VTHRUST_N ? kVerticalThrustColour : kThrustColour;
}

void ASpcMatEffectManager::Run(float dt)
{
    for (int i = 0; i < m_EntryCount; ++i)
        if (m_Entries[i].m_RefCount != 0)
            UpdateEffect(&m_Entries[i], dt, false);
}

ASoundType* ASpcMatEffectManager::SoundOf(ASoundType* const* table, int type) const
{
    if (type < 0 || type >= kTypeCount)
        return m_pEmptySound;
    return table[type];
}

ASoundType* ASpcMatEffectManager::GetLoopSound(int type)
{
    return g_pSpcMatEffectManager ? g_pSpcMatEffectManager->SoundOf(g_pSpcMatEffectManager->m_pLoopSounds, type)
                                  : nullptr;
}

ASoundType* ASpcMatEffectManager::GetOnSound(int type)
{
    return g_pSpcMatEffectManager ? g_pSpcMatEffectManager->SoundOf(g_pSpcMatEffectManager->m_pOnSounds, type)
                                  : nullptr;
}

ASoundType* ASpcMatEffectManager::GetOffSound(int type)
{
    return g_pSpcMatEffectManager ? g_pSpcMatEffectManager->SoundOf(g_pSpcMatEffectManager->m_pOffSounds, type)
                                  : nullptr;
}
