/*
 * Checks what a run of the beam manager does with queued beams: which unit is hit, what the player
 * slots are sent, how many beams fit and what is logged when the firing unit is gone. The tests
 * place sphere targets along the x axis in an area of one section, queue beams under the firing
 * unit's id and call Run, which does the hitting and sending. A subclass records the packets
 * instead of sending them, and a log capture holds the warnings.
 */
#include <gtest/gtest.h>

#include <vector>

#include "LogCapture.h"
#include "Source/Unit/UnitTestSupport.h"
#include "World/BeamManager.h"
#include "BeamTestSupport.h"

namespace
{

using BeamTest::ASVBeamTarget;

// The area coordinate and the first vector passed to SendBeam are not kept.
struct ASent
{
    int slot;
    int kind;
    D3DXVECTOR3 end;
};

// Three player slots whose packets are recorded.
class ARecordingBeamManager : public ABeamManager
{
public:
    std::vector<ASent> m_Sent;

protected:
    int GetPlayerSlotCount() override { return 3; }
    void SendBeam(int slot, int kind, const AMapAreaCoord&, const D3DXVECTOR3&, const D3DXVECTOR3& end) override
    {
        m_Sent.push_back({slot, kind, end});
    }
};

class BeamManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Reaches to 600 on x, so a target at 520 is still inside the root and only the beam's
        // length can keep it from being hit.
        m_Root = new AMapAreaSection(WorldTest::Box(-100, -100, -100, 600, 100, 100));
        m_Root->SetActive(true);
        m_Area.SetRootSection(m_Root);
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the units go while their section and
        // area still exist.
        g_pServerUnitManager->DestroyAllUnits();
    }

    // The target's Create reads the position and start section from the data, so both are set
    // before the call; the result is a sphere of radius 1 centred at x.
    ASVBeamTarget* Make(float x)
    {
        AUnitCreateData data;
        data.m_Position = D3DXVECTOR3(x, 0, 0);
        data.m_pStartSection = m_Root;
        return static_cast<ASVBeamTarget*>(
            g_pServerUnitManager->CreateUnitOfClass(nullptr, ASVBeamTarget::StaticClassInfo(), &data));
    }
    // The beam starts at the origin and runs along +x wherever the unit stands; the unit only
    // lends its id.
    void Fire(ASVBeamTarget* from, int kind = BEAM_LASER_KIND)
    {
        m_Beams.QueueBeam(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 0, 0), &m_Area, from->GetId(), AUnitId(), kind);
    }

    static constexpr int BEAM_LASER_KIND = 1;
    // Built before the area and the beam manager and destroyed after them, as members go in
    // reverse order.
    UnitTest::Managers m_Managers;
    AMapArea m_Area{AMapAreaCoord{}, true};
    AMapAreaSection* m_Root = nullptr;
    ARecordingBeamManager m_Beams;
    QuillTest::LogCapture m_Log;
};

TEST_F(BeamManagerTest, TheNearerUnitIsHitAndEverySlotGetsThePacket)
{
    ASVBeamTarget* gun = Make(0);
    ASVBeamTarget* near = Make(20);
    ASVBeamTarget* far = Make(40);
    ASSERT_TRUE(gun && near && far);
    EXPECT_EQ(g_pBeamManager, &m_Beams);
    Fire(gun);
    m_Beams.Run(0.01f);
    ASSERT_EQ(near->m_HitCount, 1);
    EXPECT_EQ(far->m_HitCount, 0);
    // The beam starts inside the gun's own sphere, yet the firing unit is passed over.
    EXPECT_EQ(gun->m_HitCount, 0);
    EXPECT_EQ(near->m_LastHit.m_pSource, gun);
    EXPECT_EQ(near->m_LastHit.m_pForce, nullptr);
    EXPECT_EQ(near->m_LastHit.m_pPoint, nullptr);
    EXPECT_FLOAT_EQ(near->m_LastHit.m_Strength, 10.0f);
    EXPECT_EQ(near->m_LastHit.m_Kind, 1);
    ASSERT_EQ(m_Beams.m_Sent.size(), 3u);
    for (int slot = 0; slot < 3; ++slot)
    {
        EXPECT_EQ(m_Beams.m_Sent[slot].slot, slot);
        EXPECT_EQ(m_Beams.m_Sent[slot].kind, 1);
        EXPECT_FLOAT_EQ(m_Beams.m_Sent[slot].end.x, 19.0f); // where the ray enters the sphere
    }
    // Handled once: the next run has nothing.
    m_Beams.Run(0.01f);
    EXPECT_EQ(m_Beams.m_Sent.size(), 3u);
}

TEST_F(BeamManagerTest, IntoTheOpenSendsNothing)
{
    ASVBeamTarget* gun = Make(0);
    ASVBeamTarget* beyond = Make(520);
    // Along +y there is no target, as they all sit on the x axis.
    m_Beams.QueueBeam(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0), &m_Area, gun->GetId(), AUnitId(), 0);
    Fire(gun); // 520 lies beyond the beam's 500
    m_Beams.Run(0.01f);
    EXPECT_TRUE(m_Beams.m_Sent.empty());
    EXPECT_EQ(beyond->m_HitCount, 0);
    EXPECT_TRUE(m_Log.GetLines().empty());
}

TEST_F(BeamManagerTest, TheQueueHoldsTwoHundredBeamsAStep)
{
    ASVBeamTarget* gun = Make(0);
    ASVBeamTarget* target = Make(10);
    // One call more than fits: the extra beam leaves the count at the limit and adds no hit in the
    // run.
    for (int i = 0; i < ABeamManager::kMaxBeams + 1; ++i)
        Fire(gun);
    EXPECT_EQ(m_Beams.GetQueuedCount(), ABeamManager::kMaxBeams);
    m_Beams.Run(0.01f);
    EXPECT_EQ(target->m_HitCount, ABeamManager::kMaxBeams);
    EXPECT_EQ(m_Beams.GetQueuedCount(), 0);
    for (int i = 0; i < ABeamManager::kMaxBeams; ++i)
        Fire(gun);
    EXPECT_EQ(m_Beams.GetQueuedCount(), ABeamManager::kMaxBeams);
}

TEST_F(BeamManagerTest, AFiringUnitGoneBeforeTheRunWarnsOnce)
{
    ASVBeamTarget* gun = Make(0);
    ASVBeamTarget* target = Make(10);
    Fire(gun);
    // The queued beam holds the gun's id, which no longer leads to a unit when Run looks for it;
    // the beam is then dropped whole, though a target stands in its path.
    g_pServerUnitManager->DestroyUnit(gun);
    m_Beams.Run(0.01f);
    EXPECT_EQ(m_Log.Count(LOG_LEVEL_WARNING, "Cannot display beam, no unit to tie it to\n"), 1);
    EXPECT_EQ(m_Log.GetLines().size(), 1u);
    EXPECT_EQ(target->m_HitCount, 0);
    EXPECT_TRUE(m_Beams.m_Sent.empty());
}

} // namespace
