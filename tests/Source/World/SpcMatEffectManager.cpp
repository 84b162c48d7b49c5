/*
 * Checks how pad effects are shared, counted, animated and matched to sounds. A renew call finds
 * or claims a table entry for a key made of type, data, contact, transform and part, and gives up
 * the entry the caller held before. The calls are static but act on the live manager object, so
 * the tests read its table to see their result. Running the manager advances the time of the
 * moving patterns, which sets their colour and centre. Most tests therefore depend on the order in
 * which entries are claimed and released.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Gimbrel/Helpers.h"
#include "Render/TextureEffectKinds.h"
#include "Sound/SoundManager.h"
#include "Sound/SoundType.h"
#include "Unit/UnitModel.h"
#include "World/SpcMatEffectManager.h"

namespace
{

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

class SpcMatEffects : public testing::Test
{
protected:
    // The defaults describe a first claim by an unturned model's part 0. Passing the held entry
    // turns the call into an update of an existing claim.
    ASpcMatEffectEntry* Renew(int type, int data, bool contact, ASpcMatEffectEntry* held = nullptr,
                              const D3DXMATRIX& transform = Identity(), int part = 0)
    {
        return ASpcMatEffectManager::RenewEffect(type, data, contact, transform, part, held);
    }

    // Each test gets a new fixture and so an empty table, which is why tests can name entries by
    // index.
    ASpcMatEffectManager m_Manager;
};

TEST_F(SpcMatEffects, IdenticalPadsShareAnEntryAndContactMovesOneAway)
{
    ASpcMatEffectEntry* a = Renew(SPCMAT_BOUNCE, 4, false);
    ASpcMatEffectEntry* b = Renew(SPCMAT_BOUNCE, 4, false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->m_RefCount, 2);
    ASSERT_NE(a->GetEffect(), nullptr);

    // Unchanged keys: the same entry, its count unchanged.
    EXPECT_EQ(Renew(SPCMAT_BOUNCE, 4, false, a), a);
    // Counting a renewed claim again would leave the entry in use after its holder let go.
    EXPECT_EQ(a->m_RefCount, 2);

    // b is the same pointer as a, with two claims on it. The changed contact flag gives another
    // key, so one claim moves: a drops from 2 to 1 and the new entry starts at 1.
    ASpcMatEffectEntry* touched = Renew(SPCMAT_BOUNCE, 4, true, b);
    ASSERT_NE(touched, nullptr);
    EXPECT_NE(touched, a);
    EXPECT_EQ(a->m_RefCount, 1);
    EXPECT_EQ(touched->m_RefCount, 1);
    EXPECT_EQ(touched->GetEffect()->m_Colour, PackColourBytes(200, 0, 255, 100));
    EXPECT_EQ(m_Manager.GetEntryCount(), 2);

    // Another part or data is another entry; types without a pattern give none
    // and release what was held.
    EXPECT_NE(Renew(SPCMAT_BOUNCE, 4, false, nullptr, Identity(), 1), a);
    EXPECT_NE(Renew(SPCMAT_BOUNCE, 5, false), a);
    for (int type : {int(SPCMAT_NONE), int(SPCMAT_ICE), int(SPCMAT_RUBBER), -1, 13})
        EXPECT_EQ(Renew(type, 4, false), nullptr) << type;
    // The touched entry had one claim, so this brings it to 0 and drops its effect. The entry
    // itself stays readable, because it is a slot of the table.
    EXPECT_EQ(Renew(SPCMAT_ICE, 4, false, touched), nullptr);
    EXPECT_EQ(touched->m_RefCount, 0);
    EXPECT_EQ(touched->GetEffect(), nullptr);
}

TEST_F(SpcMatEffects, FreedEntriesAreReusedLowestFirstAndTheTableFills)
{
    ASpcMatEffectEntry* entries[ASpcMatEffectManager::kMaxEntries];
    // The part index makes each key different. With equal keys all the calls would share one entry
    // and the table would not fill.
    for (int i = 0; i < ASpcMatEffectManager::kMaxEntries; ++i)
        entries[i] = Renew(SPCMAT_BOUNCE, 1, false, nullptr, Identity(), i);
    EXPECT_EQ(m_Manager.GetEntryCount(), ASpcMatEffectManager::kMaxEntries);
    EXPECT_EQ(Renew(SPCMAT_STICKY, 1, false), nullptr); // the 101st pattern
    // Entry 7 is released before entry 3, so getting 3 back first shows that reuse goes by index
    // and not by order of release.
    ASpcMatEffectManager::ReleaseEffect(entries[7]);
    ASpcMatEffectManager::ReleaseEffect(entries[3]);
    ASpcMatEffectManager::ReleaseEffect(nullptr);
    EXPECT_EQ(entries[3]->GetEffect(), nullptr);
    EXPECT_EQ(Renew(SPCMAT_STICKY, 1, false), entries[3]);
    EXPECT_EQ(Renew(SPCMAT_STICKY, 2, false), entries[7]);
    EXPECT_EQ(m_Manager.GetEntryCount(), ASpcMatEffectManager::kMaxEntries);
}

TEST_F(SpcMatEffects, TheCountHoldsMoreThanAByteOfModels)
{
    ASpcMatEffectEntry* entry = nullptr;
    // 256 is the first count that would wrap to 0 in a single byte. The release below then leaves
    // 255 claims, so the effect must survive.
    for (int i = 0; i < 256; ++i)
        entry = Renew(SPCMAT_BOUNCE, 2, false);
    EXPECT_EQ(entry->m_RefCount, 256);
    ASpcMatEffectManager::ReleaseEffect(entry);
    EXPECT_NE(entry->GetEffect(), nullptr);
    EXPECT_EQ(Renew(SPCMAT_STICKY, 2, false), m_Manager.GetEntry(1)); // entry 0 is still in use
}

TEST_F(SpcMatEffects, PulseColoursAndIdlePatterns)
{
    ASpcMatEffectEntry* sticky = Renew(SPCMAT_STICKY, 3, false);
    ASpcMatEffectEntry* idle = Renew(SPCMAT_BOUNCE, 0, false);
    // A copy, not a pointer: the entry's own effect is what Run could change before the
    // comparisons below.
    const AModelTextureEffect_Pattern idleBefore = *idle->GetEffect();
    EXPECT_EQ(idle->GetEffect()->m_Colour, PackColourBytes(110, 20, 20, 20));
    // Start from the period's start (the reset draws up to 0.02 s into it).
    sticky->m_Time = 0.0f;
    // A step of zero recomputes the colour from the time set above without moving it on.
    m_Manager.Run(0.0f);
    EXPECT_EQ(sticky->GetEffect()->m_Colour, PackColourBytes(150, 128, 0, 128));
    for (int i = 0; i < 75; ++i)
        m_Manager.Run(0.01f);
    // Adding 0.01 seventy-five times collects rounding error, hence the tolerance.
    EXPECT_NEAR(sticky->m_Time, 0.75f, 1e-4f);
    EXPECT_EQ(sticky->GetEffect()->m_Colour, PackColourBytes(195, 128, 0, 128));
    // The idle pattern stands still: same colour, never re-randomised.
    EXPECT_EQ(idle->m_Time, 0.0f);
    EXPECT_EQ(idle->GetEffect()->m_Colour, PackColourBytes(110, 20, 20, 20));
    EXPECT_EQ(idle->GetEffect()->m_Width, idleBefore.m_Width);
    EXPECT_EQ(idle->GetEffect()->m_Rotation, idleBefore.m_Rotation);
    EXPECT_EQ(idle->GetEffect()->m_Centre.x, idleBefore.m_Centre.x);
    const float width = idle->GetEffect()->m_Width;
    EXPECT_GE(width, 8.0f);
    EXPECT_LT(width, 12.0f);
}

TEST_F(SpcMatEffects, ArrowsFollowTheModelsTurn)
{
    struct Case
    {
        int type;
        float turn; // about z, radians
        float x, y;
    };
    // A quarter turn about z takes +x to +y, so the type that gives (1, 0) unturned gives (0, 1)
    // when turned. The bounce pad has no arrow and keeps (1, 0) whatever the turn.
    const Case cases[] = {
        {SPCMAT_THRUST_N, 0, 0, 1},          {SPCMAT_THRUST_N + 1, 0, 1, 0},
        {SPCMAT_THRUST_N + 2, 0, 0, -1},     {SPCMAT_THRUST_N + 3, 0, -1, 0},
        {SPCMAT_THRUST_N + 1, D3DX_PI / 2, 0, 1}, {SPCMAT_VTHRUST_N + 1, D3DX_PI / 2, 0, 1},
        {SPCMAT_BOUNCE, D3DX_PI / 2, 1, 0},
    };
    for (const Case& c : cases)
    {
        D3DXMATRIX turn;
        D3DXMatrixRotationZ(&turn, c.turn);
        const D3DXVECTOR2 d = ComputeSpcMatDirection(c.type, turn);
        EXPECT_NEAR(d.x, c.x, 1e-6f) << c.type << " " << c.turn;
        EXPECT_NEAR(d.y, c.y, 1e-6f) << c.type << " " << c.turn;
    }
    D3DXMATRIX turn;
    D3DXMatrixRotationZ(&turn, D3DX_PI / 2);
    ASpcMatEffectEntry* east = Renew(SPCMAT_THRUST_N + 1, 4, false, nullptr, turn);
    EXPECT_NEAR(east->GetEffect()->m_Rotation, D3DX_PI, 1e-5f);
    EXPECT_EQ(east->GetEffect()->m_Width, 10.0f);
    EXPECT_EQ(east->GetEffect()->m_Colour, PackColourBytes(130, 0, 100, 255));
    m_Manager.Run(0.5f); // speed 4 x 2.5 along +y
    // Half a second at speed 10 moves the centre by 5 along the turned arrow, not along the type's
    // own +x.
    EXPECT_NEAR(east->GetEffect()->m_Centre.x, 0.0f, 1e-5f);
    EXPECT_NEAR(east->GetEffect()->m_Centre.y, 5.0f, 1e-5f);
    EXPECT_EQ(Renew(SPCMAT_VTHRUST_N, 4, false)->GetEffect()->m_Colour, PackColourBytes(130, 180, 120, 50));
    EXPECT_EQ(Renew(SPCMAT_VTHRUST_N, 4, true)->GetEffect()->m_Colour, PackColourBytes(180, 255, 0, 0));
}

// Uses no fixture, because it needs a sound manager as well. That one is declared first and is
// therefore destroyed last.
TEST(SpcMatEffectSounds, TablesByTypeAndTheEmptySoundOutside)
{
    ASoundManager sounds;
    ASpcMatEffectManager manager;
    ASoundType* empty = sounds.GetSoundType("");
    struct Case
    {
        int type;
        const char* on;
        const char* loop;
    };
    const Case cases[] = {
        {SPCMAT_NONE, "", ""},     {SPCMAT_BOUNCE, "jeepsuperbounce", ""}, {SPCMAT_THRUST_N, "", "slide"},
        {SPCMAT_VTHRUST_N + 3, "", "slide"}, {SPCMAT_STICKY, "suck", ""},    {SPCMAT_RUBBER, "", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ASpcMatEffectManager::GetOnSound(c.type), sounds.GetSoundType(c.on)) << c.type;
        EXPECT_EQ(ASpcMatEffectManager::GetLoopSound(c.type), sounds.GetSoundType(c.loop)) << c.type;
        EXPECT_EQ(ASpcMatEffectManager::GetOffSound(c.type), empty) << c.type;
    }
    // Types below and above the table must give the empty sound instead of reading outside it.
    for (int type : {-1, 13, 255})
    {
        EXPECT_EQ(ASpcMatEffectManager::GetOnSound(type), empty);
        EXPECT_EQ(ASpcMatEffectManager::GetLoopSound(type), empty);
        EXPECT_EQ(ASpcMatEffectManager::GetOffSound(type), empty);
    }
}

} // namespace
