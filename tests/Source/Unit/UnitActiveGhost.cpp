// Client active units: the state buffer, fading, the death effect and the
// impact sounds.
#include <gtest/gtest.h>

#include "ActiveTestSupport.h"
#include "Network/NetworkBitStream.h"
#include "Render/ModelInstance.h"
#include "Render/RenderScene.h"

using namespace UnitTest;

namespace
{

// Feeds states to client ghosts and checks what they show, how they fade, when they leave a death
// effect and which sound a hit picks. PushState puts a state into a buffer whose index 0 is the
// newest, and Update moves time on and places the unit and its models from an older entry, so the
// tests alternate the two calls as a running client would. A probe class counts death effects in
// this shared counter, which the fixture sets back to zero for each test. The render test puts a
// counting renderer in place of a real one.
int s_DeathEffects = 0;

// A ghost that counts the death effects it prepares.
class ACLDeathProbe : public ACLUnitActive
{
    GIMBREL_CLASS(ACLDeathProbe)
public:
    bool PrepareDeathEffect(AParticleSystemCreateData* data) override
    {
        // Counts the calls, whatever the base class then returns, and passes the work on so that
        // the ghost behaves as usual.
        ++s_DeathEffects;
        return ACLUnitActive::PrepareDeathEffect(data);
    }
};
GIMBREL_REGISTER_CREATABLE(ACLDeathProbe, ACLUnitActive)

// A scene renderer that draws units in a pass as told.
class ACountingRenderer : public ABaseSceneRenderer
{
public:
    int ClassifyUnit(AUnit*, ARenderSceneEventUnitInfo*) override
    {
        ++m_Calls;
        // 0 keeps the unit out of the pass and 1 draws it. The call count shows whether the ghost
        // asked at all.
        return m_Pass;
    }
    int m_Pass = 1;
    int m_Calls = 0;
};

AGhostState At(float x)
{
    AGhostState state;
    state.m_Position = D3DXVECTOR3(x, 0, 0);
    // The velocity carries the same number as the position, so states made with different x differ
    // in both.
    state.m_Velocity = D3DXVECTOR4(x, 0, 0, 0);
    return state;
}

class GhostTest : public ::testing::Test, public ActiveWorld
{
protected:
    GhostTest()
    {
        m_pType = AddType("ghosted", ACLDeathProbe::StaticClassInfo());
        AddPhysicsBlock(m_pType, AUnitPhysicsTypeData::SHAPE_BOX, D3DXVECTOR3(1, 1, 1));
        AUnitModelTypeData* model = AddModelBlock(m_pType, true, true, true);
        model->m_ModelCount = 2;
        model->m_Models[1].m_Offset = D3DXVECTOR3(1, 0, 0);
        // The counter is static and outlives a test, so each fixture starts it again.
        s_DeathEffects = 0;
    }
    // ALocalGhostShowsEachStateAtOnce sets this global. Clearing it here works even when an ASSERT
    // leaves the test early, and keeps later ghosts from being made as local ones.
    ~GhostTest() override { g_bLocalSession = false; }

    ACLUnitActive* Ghost() { return MakeGhost(m_pType, D3DXVECTOR3(0, 0, 0)); }

    AUnitType* m_pType;
};

} // namespace

TEST_F(GhostTest, CreateFillsEveryStateAndPlacesTheModels)
{
    ACLUnitActive* ghost = Ghost();
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->GetStateCount(), 4);
    // 100 is beyond the 40 steps after which a state snaps, so the first state a ghost receives
    // fills the whole buffer instead of being blended with the creation state.
    EXPECT_EQ(ghost->GetStepsSinceLastState(), 100);
    EXPECT_EQ(ghost->GetPosition()->Radius, 2.5f) << "the model's render radius";
    EXPECT_EQ(ghost->GetGhostStrength(), 1.0f);
    ASSERT_EQ(ghost->GetModels().GetCount(), 2);
    EXPECT_EQ(ghost->GetSection(), Root());
    EXPECT_TRUE(ghost->IsQueryable());
}

TEST_F(GhostTest, TheFirstUpdateFillsTheBufferThenTheGhostShowsTwoStepsBehind)
{
    ACLUnitActive* ghost = Ghost();
    ghost->PushState(At(10));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ghost->GetState(i).m_Position.x, 10.0f) << i;
    // One state per step: received before the client units update.
    for (int step = 1; step <= 5; ++step)
    {
        // Update comes before PushState, so each state lands one step after the last. After the
        // loop the newest is 15, and the sixth update must show 13.
        ghost->Update(1.0f / 30);
        ghost->PushState(At(10.0f + float(step)));
    }
    ghost->Update(1.0f / 30);
    EXPECT_EQ(ghost->GetPosition()->Centre.x, 13.0f);
    EXPECT_EQ(ghost->GetPosition()->Radius, 2.5f) << "updates keep the radius";
    // The models follow the shown state, the second at its offset.
    EXPECT_EQ(ghost->GetModels()[0].m_Transform._41, 13.0f);
    EXPECT_EQ(ghost->GetModels()[1].m_Transform._41, 14.0f);
}

TEST_F(GhostTest, AGapOfTwoStepsInterpolates)
{
    ACLUnitActive* ghost = Ghost();
    ghost->PushState(At(0));
    ghost->Update(1.0f / 30);
    ghost->PushState(At(8));
    ghost->Update(1.0f / 30);
    ghost->PushState(At(16));
    // A step without a state.
    ghost->Update(1.0f / 30);
    ghost->Update(1.0f / 30);
    // Read before the push, since the push fills the gap at index 1 from this entry and the new
    // one. An old value of 16, for example, gives (40 + 16) / 2 = 28.
    const float oldIndex2 = ghost->GetState(2).m_Position.x;
    ghost->PushState(At(40));
    EXPECT_EQ(ghost->GetState(1).m_Position.x, (40.0f + oldIndex2) / 2.0f);
    EXPECT_EQ(ghost->GetStepsSinceLastState(), 0);
}

TEST_F(GhostTest, FortyStepsWithoutAStateSnap)
{
    ACLUnitActive* ghost = Ghost();
    ghost->PushState(At(0));
    // 39 steps is the longest gap that is still blended. Index 3 then lies 3 / 39 of the way from
    // 50 back to 0, about 46.2, and so differs from 50.
    for (int i = 0; i < 39; ++i)
        ghost->Update(1.0f / 30);
    ghost->PushState(At(50));
    EXPECT_NE(ghost->GetState(3).m_Position.x, 50.0f) << "39 steps interpolate";
    // One step more than before: now the old states are dropped and all four entries take the new
    // one.
    for (int i = 0; i < 40; ++i)
        ghost->Update(1.0f / 30);
    ghost->PushState(At(90));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ghost->GetState(i).m_Position.x, 90.0f) << i;
}

TEST_F(GhostTest, ACancellingRotationTakesThePreviousOne)
{
    ACLUnitActive* ghost = Ghost();
    AGhostState turned = At(0);
    // (0, 0, 1, 0) and (0, 0, -1, 0) are the same half turn with opposite signs, so a plain blend
    // of them shrinks towards zero length.
    turned.m_Rotation = D3DXQUATERNION(0, 0, 1, 0);
    ghost->PushState(turned);
    ghost->Update(1.0f / 30);
    ghost->Update(1.0f / 30);
    ghost->Update(1.0f / 30);
    AGhostState back = At(0);
    back.m_Rotation = D3DXQUATERNION(0, 0, -1, 0);
    // i = 3: index 1 at t = 1/3 is not degenerate, index 2 at t = 2/3 neither;
    // a half-way mix of opposite rotations is.
    ghost->PushState(back);
    // A third of the way back, z is -2/3 + 1/3 = -1/3. That is short but not zero, so it can be
    // brought back to unit length.
    const D3DXQUATERNION& r1 = ghost->GetState(1).m_Rotation;
    EXPECT_NEAR(D3DXQuaternionLength(&r1), 1.0f, 1e-5f);
    ACLUnitActive* second = Ghost();
    second->PushState(turned);
    second->Update(1.0f / 30);
    second->Update(1.0f / 30);
    second->PushState(back);
    // Half-way, z is -1/2 + 1/2 = 0, which has no direction to normalise, so the entry takes the
    // rotation of the new state unchanged.
    EXPECT_EQ(second->GetState(1).m_Rotation, back.m_Rotation) << "i = 2, t = 1/2 cancels: index 0's";
}

TEST_F(GhostTest, ALocalGhostShowsEachStateAtOnce)
{
    // Set before the ghost is made, which then holds a single state instead of four.
    g_bLocalSession = true;
    ACLUnitActive* ghost = Ghost();
    ASSERT_EQ(ghost->GetStateCount(), 1);
    ghost->PushState(At(7));
    // No Update has run yet: with one state, PushState itself places the unit and its models.
    EXPECT_EQ(ghost->GetPosition()->Centre.x, 7.0f);
    EXPECT_EQ(ghost->GetModels()[0].m_Transform._41, 7.0f);
    ghost->Update(1.0f / 30);
    ghost->Update(1.0f / 30);
    EXPECT_EQ(ghost->GetPosition()->Centre.x, 7.0f);
}

TEST_F(GhostTest, FadingAndTheDeathEffect)
{
    ACLUnitActive* fading = Ghost();
    fading->SetFadeMode(GHOST_FADE_OUT);
    // 50 seconds in all, far more than a fade takes, to show that the strength stops at the floor
    // and does not go on to zero.
    for (int i = 0; i < 100; ++i)
        fading->Update(0.5f);
    EXPECT_EQ(fading->GetGhostStrength(), kGhostFadeOutFloor);
    ACLUnitActive* appearing = Ghost();
    appearing->SetFadeMode(GHOST_FADE_IN);
    EXPECT_EQ(appearing->GetGhostStrength(), 0.0f);
    appearing->Update(0.6f);
    EXPECT_FLOAT_EQ(appearing->GetGhostStrength(), 0.6f);
    // The strength grows by 1 per second, so this would reach 1.2. It is held at 1 and the mode
    // changes to solid.
    appearing->Update(0.6f);
    EXPECT_EQ(appearing->GetGhostStrength(), 1.0f);
    EXPECT_EQ(appearing->GetFadeMode(), GHOST_FADE_SOLID);

    ACLUnitActive* solid = Ghost();
    g_pClientUnitManager->DestroyUnit(fading);
    EXPECT_EQ(s_DeathEffects, 0) << "a faded ghost leaves no death effect";
    g_pClientUnitManager->DestroyUnit(solid);
    EXPECT_EQ(s_DeathEffects, 1);
    // A playback ghost is never solid enough for one.
    AUnitId playback;
    // The playback side in the id is what makes this ghost start at half strength. It has not
    // faded, and still its removal must not count an effect.
    playback.Set(UNIT_SIDE_PLAYBACK, 1, 5, false);
    ACLUnitActive* demo = MakeGhost(m_pType, D3DXVECTOR3(0, 0, 0), playback);
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->GetGhostStrength(), 0.5f);
    g_pClientUnitManager->DestroyUnit(demo);
    EXPECT_EQ(s_DeathEffects, 1);
}

TEST_F(GhostTest, AStateOfAnUnknownSectionKeepsThePlaceAndTheHit)
{
    ACLUnitActive* ghost = Ghost();
    std::uint8_t bytes[64] = {};
    ANetworkBitStream out;
    out.SetBuffer(bytes, sizeof bytes, 1);
    Gimbrel::WriteNetVector(out, D3DXVECTOR3(5, 6, 7));
    Gimbrel::WriteNetQuaternion(out, g_IdentityQuaternion);
    out.WriteUInt16(0);
    // 0x40 gives hit state 2, and the 3 is the material. A state with a hit is followed by its
    // value, which is why a float comes next here.
    out.WriteUInt8(0x40 | 3);
    out.WriteFloat8(20.0f, kGhostHitValueMin, kGhostHitValueMax);
    const int good = out.GetWriteBytePosition();
    Gimbrel::WriteNetVector(out, D3DXVECTOR3(5, 6, 7));
    Gimbrel::WriteNetQuaternion(out, g_IdentityQuaternion);
    out.WriteUInt16(77); // no such section
    // This byte is not zero, so a read that went on past the unknown section would disturb the hit
    // fields checked below.
    out.WriteUInt8(0x80);
    ANetworkBitStream in(out, bytes, out.GetWriteBytePosition(), 0);
    AGhostState state;
    EXPECT_TRUE(ghost->ReadState(in, state));
    // The first read must stop exactly here; otherwise the second would start in the middle of a
    // record.
    EXPECT_EQ(in.GetReadBytePosition(), good);
    EXPECT_EQ(ghost->GetHitState(), 2);
    AGhostState lost;
    EXPECT_FALSE(ghost->ReadState(in, lost));
    // The position comes before the section in the stream, so it is decoded into the state even
    // though the read fails.
    EXPECT_NEAR(lost.m_Position.x, 5.0f, 0.05f);
    EXPECT_EQ(ghost->GetHitState(), 2) << "hit fields kept";
    EXPECT_EQ(ghost->GetSection(), Root());
}

TEST_F(GhostTest, RenderAsksTheSceneRendererAndCountsTheUnit)
{
    ACLUnitActive* ghost = Ghost();
    ACountingRenderer renderer;
    ARenderSceneEvent main(nullptr, nullptr, RENDER_PASS_MAIN, &renderer);
    ghost->Render(&main);
    EXPECT_EQ(renderer.m_Calls, 1);
    // The ghost has two models but counts once.
    EXPECT_EQ(main.GetDrawnCount(), 1);
    renderer.m_Pass = 0;
    ARenderSceneEvent skipped(nullptr, nullptr, RENDER_PASS_MAIN, &renderer);
    ghost->Render(&skipped);
    EXPECT_EQ(skipped.GetDrawnCount(), 0) << "not drawn in this pass";
    renderer.m_Pass = 1;
    ghost->SetFadeMode(GHOST_FADE_IN);
    ARenderSceneEvent shadow(nullptr, nullptr, RENDER_PASS_SHADOW, &renderer);
    ghost->Render(&shadow);
    // The count was 2 before this call. The fade has just begun at strength 0, so the ghost leaves
    // the shadow pass without asking the renderer.
    EXPECT_EQ(renderer.m_Calls, 2) << "a faint ghost casts no shadow";
    EXPECT_EQ(shadow.GetDrawnCount(), 0);
}

TEST(ImpactSound, PickTable)
{
    struct Case
    {
        int state;
        float value;
        bool land;
        int sound;
        float volume;
    };
    // The volumes fit 0.5 + value / 20 for a scrape and 0.5 + value / 100 for the others, held at
    // 1: a scrape of 2 gives 0.6, an impact of 20 gives 0.7 and one of 80 would give 1.3. The land
    // flag changes the sound for UNIT_HIT_OTHER_BODY alone.
    const Case cases[] = {
        {UNIT_HIT_SCRAPE, 10.0f, true, AUnitSoundTypeData::SOUND_SLIDE, 1.0f},
        {UNIT_HIT_SCRAPE, 2.0f, true, AUnitSoundTypeData::SOUND_SLIDE, 0.6f},
        {UNIT_HIT_IMPACT, 20.0f, true, AUnitSoundTypeData::SOUND_IMPACT, 0.7f},
        {UNIT_HIT_IMPACT, 80.0f, false, AUnitSoundTypeData::SOUND_IMPACT, 1.0f},
        {UNIT_HIT_OTHER_BODY, 3.0f, true, AUnitSoundTypeData::SOUND_LAND, 0.53f},
        {UNIT_HIT_OTHER_BODY, 3.0f, false, AUnitSoundTypeData::SOUND_IMPACT, 0.53f},
        {UNIT_HIT_IMPACT, 0.0f, false, AUnitSoundTypeData::SOUND_IMPACT, 0.5f},
    };
    for (const Case& c : cases)
    {
        const AImpactSound pick = PickImpactSound(c.state, c.value, c.land);
        EXPECT_EQ(pick.m_Sound, c.sound) << c.state << " " << c.value;
        EXPECT_FLOAT_EQ(pick.m_Volume, c.volume) << c.state << " " << c.value;
    }
}
