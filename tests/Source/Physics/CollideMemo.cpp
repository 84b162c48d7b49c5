// A pair that stands still is collided from the mover's memo: whatever
// happens to either side, the records match a fresh dCollide.
#include <gtest/gtest.h>

#include <vector>

#include "PhysicsTestSupport.h"

namespace
{

class CollideMemo : public QuillTest::PhysicsFixture
{
protected:
    // CollidePair's geometry against dCollide's own for the same pair.
    void ExpectFreshContacts(APhysicsObject* mover, APhysicsObject* partner, int max)
    {
        std::vector<APhysicsContact> records(size_t(max) + 1);
        const int n = m_Manager.CollidePair(mover, partner, records.data(), max);
        std::vector<dContactGeom> fresh(size_t(max) + 1);
        const int expected = dCollide(mover->GetGeom(), partner->GetGeom(), max, fresh.data(), sizeof(dContactGeom));
        ASSERT_EQ(n, expected);
        EXPECT_GT(n, 0);
        for (int i = 0; i < n; ++i)
        {
            const dContactGeom& a = records[size_t(i)].m_Contact.geom;
            const dContactGeom& b = fresh[size_t(i)];
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_EQ(a.pos[k], b.pos[k]);
                EXPECT_EQ(a.normal[k], b.normal[k]);
            }
            EXPECT_EQ(a.depth, b.depth);
            EXPECT_EQ(a.g1, b.g1);
            EXPECT_EQ(a.g2, b.g2);
            EXPECT_EQ(a.side1, b.side1);
            EXPECT_EQ(a.side2, b.side2);
        }
    }
};

TEST_F(CollideMemo, AStillPairMatchesDCollideAfterEveryChange)
{
    APhysicsObject* floor = Box({0, 0, 0}, {5, 5, 1}, false);
    APhysicsObject* box = Box({0, 0, 1.9f}, {1, 1, 1}, true);
    // Held asleep, as an owner does: moving it by hand leaves it asleep.
    m_Manager.EnableBody(box, false);
    ExpectFreshContacts(box, floor, 8);
    ExpectFreshContacts(box, floor, 8);

    const struct
    {
        const char* name;
        void (*change)(APhysicsManager&, APhysicsObject* box, APhysicsObject* floor);
    } changes[] = {
        {"the sleeper moved", [](APhysicsManager& m, APhysicsObject* b, APhysicsObject*) {
             m.SetPosition(b, D3DXVECTOR3(1.0f, 0.5f, 1.8f));
         }},
        {"the sleeper turned", [](APhysicsManager& m, APhysicsObject* b, APhysicsObject*) {
             D3DXQUATERNION q;
             D3DXQuaternionRotationYawPitchRoll(&q, 0.3f, 0.0f, 0.0f);
             m.SetOrientation(b, q);
         }},
        {"the floor moved", [](APhysicsManager& m, APhysicsObject*, APhysicsObject* f) {
             m.SetPosition(f, D3DXVECTOR3(0.5f, 0.0f, 0.1f));
         }},
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE(c.name);
        c.change(m_Manager, box, floor);
        ExpectFreshContacts(box, floor, 8);
        ExpectFreshContacts(box, floor, 8);
    }
    SCOPED_TRACE("fewer records free");
    ExpectFreshContacts(box, floor, 1);
}

// A partner destroyed and made again in the same object, at the same
// place, is another shape: the memo of the old one is not used.
TEST_F(CollideMemo, APartnerMadeAgainIsCollidedAfresh)
{
    APhysicsObject* floor = Box({0, 0, 0}, {5, 5, 1}, false);
    APhysicsObject* box = Box({0, 0, 1.9f}, {1, 1, 1}, true);
    m_Manager.EnableBody(box, false);
    ExpectFreshContacts(box, floor, 8);
    m_Manager.DestroyObject(floor);
    m_Manager.CreateBoxObject(floor, BoxData({0, 0, 0}, {5, 5, 1.05f}, false), "test");
    ExpectFreshContacts(box, floor, 8);
}

// A stack put to sleep steps on as it did: contacts keep touching it, so
// it stays asleep where it lies.
TEST_F(CollideMemo, ASleepingStackStaysAsleepWhereItLies)
{
    Box({0, 0, 0}, {5, 5, 1}, false);
    APhysicsObject* lower = Box({0, 0, 2.0f}, {1, 1, 1}, true);
    APhysicsObject* upper = Box({0.2f, 0, 4.0f}, {1, 1, 1}, true);
    Step(150);
    ASSERT_FALSE(m_Manager.IsBodyEnabled(lower));
    ASSERT_FALSE(m_Manager.IsBodyEnabled(upper));
    const D3DXVECTOR3 lowerAt = lower->GetPosition();
    const D3DXVECTOR3 upperAt = upper->GetPosition();
    Step(60);
    EXPECT_FALSE(m_Manager.IsBodyEnabled(lower));
    EXPECT_FALSE(m_Manager.IsBodyEnabled(upper));
    EXPECT_TRUE(lower->HasFlag(PHYSICS_TOUCHED_LAST_STEP));
    EXPECT_TRUE(upper->HasFlag(PHYSICS_TOUCHED_LAST_STEP));
    EXPECT_EQ(lower->GetPosition(), lowerAt);
    EXPECT_EQ(upper->GetPosition(), upperAt);
}

} // namespace
