#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Physics/PhysicsManager.h"
#include "Source/Unit/UnitTestSupport.h"
#include "World/MapArea.h"

namespace
{

// A unit with a position sphere and a list of physics objects, which counts
// what the physics tells it.
class ASVSectionTestUnit : public ASVUnit
{
    GIMBREL_CLASS(ASVSectionTestUnit)
public:
    const ABoundingSphere* GetPosition() override { return &m_Sphere; }
    int GetPhysicsObjectCount() override { return int(m_Objects.size()); }
    APhysicsObject* GetPhysicsObject(int index) override
    {
        return index >= 0 && index < int(m_Objects.size()) ? m_Objects[std::size_t(index)] : nullptr;
    }
    void OnPhysicsMoved(APhysicsObject*) override { ++m_iMoved; }
    bool OnCollide(APhysicsObject*, APhysicsObject*, AContactInfo*) override
    {
        ++m_iCollides;
        return true;
    }

    ABoundingSphere m_Sphere;
    std::vector<APhysicsObject*> m_Objects;
    int m_iMoved = 0;
    int m_iCollides = 0;
};
GIMBREL_REGISTER_CREATABLE(ASVSectionTestUnit, ASVUnit)

ABoundingBox Slab(float x0, float x1)
{
    return ABoundingBox(D3DXVECTOR3(x0, -100, -100), D3DXVECTOR3(x1, 100, 100));
}

// An area R (x -100..100) with children A (-50..0) and B (-10..50), which
// overlap and so are linked, and C (60..90); A has a child A1 (-40..-20).
// Pre-order indices: R 0, A 1, A1 2, B 3, C 4.
class PhysicsSections : public ::testing::Test
{
protected:
    PhysicsSections() : m_Area(AMapAreaCoord{}, true)
    {
        m_pRoot = new AMapAreaSection(Slab(-100, 100));
        m_pRoot->SetActive(true);
        m_Area.SetRootSection(m_pRoot);
        m_pA = m_pRoot->CreateChild(Slab(-50, 0));
        m_pB = m_pRoot->CreateChild(Slab(-10, 50));
        m_pC = m_pRoot->CreateChild(Slab(60, 90));
        m_pA1 = m_pA->CreateChild(Slab(-40, -20));
        int counter = 0;
        m_pRoot->AssignIndices(counter);
        m_pRoot->BuildLinks();
        m_Manager.SetGatherer(&GatherAreaSections, &m_Area);
    }
    ~PhysicsSections() override
    {
        for (auto& object : m_Objects)
            m_Manager.DestroyObject(object.get());
        for (AUnit* unit : m_Units)
            g_pServerUnitManager->DestroyUnit(unit);
    }

    APhysicsObject* Object()
    {
        m_Objects.push_back(std::make_unique<APhysicsObject>());
        return m_Objects.back().get();
    }
    // A queryable unit at x in the section, with the objects.
    ASVSectionTestUnit* Unit(AMapAreaSection* section, bool active, float x,
                             std::vector<APhysicsObject*> objects)
    {
        AUnitCreateData data = UnitTest::MakeData();
        auto* unit = static_cast<ASVSectionTestUnit*>(
            g_pServerUnitManager->CreateUnitOfClass(nullptr, ASVSectionTestUnit::StaticClassInfo(), &data));
        unit->SetActive(active);
        unit->SetQueryable(true);
        unit->m_Sphere = ABoundingSphere(D3DXVECTOR3(x, 0, 0), 1.0f);
        unit->m_Objects = std::move(objects);
        for (APhysicsObject* object : unit->m_Objects)
            if (object)
                object->SetOwner(unit->GetId());
        section->AddUnit(unit);
        m_Units.push_back(unit);
        return unit;
    }
    // A box object of its own unit.
    APhysicsObject* Box(AMapAreaSection* section, bool active, D3DXVECTOR3 position, D3DXVECTOR3 half,
                        bool dynamic)
    {
        APhysicsObjectCreateData data;
        data.m_Position = position;
        data.m_HalfExtents = half;
        data.m_MassExtents = half * 2.0f;
        data.m_bDynamic = dynamic;
        data.m_bUserContact = true;
        APhysicsObject* object = Object();
        m_Manager.CreateBoxObject(object, data, "test");
        Unit(section, active, position.x, {object});
        return object;
    }

    UnitTest::Managers m_Managers;
    APhysicsManager m_Manager;
    AMapArea m_Area;
    AMapAreaSection* m_pRoot;
    AMapAreaSection* m_pA;
    AMapAreaSection* m_pB;
    AMapAreaSection* m_pC;
    AMapAreaSection* m_pA1;
    std::vector<std::unique_ptr<APhysicsObject>> m_Objects;
    std::vector<AUnit*> m_Units;
};

using ObjectList = std::vector<APhysicsObject*>;

TEST_F(PhysicsSections, StepsActiveSectionsThatHoldAnActiveUnit)
{
    Unit(m_pA1, true, -30, {});
    Unit(m_pB, true, 0, {});
    Unit(m_pC, false, 70, {});
    Unit(m_pRoot, false, 0, {});
    m_Manager.GatherSections(&m_Area);
    EXPECT_EQ(m_Manager.GetSectionList(), (std::vector<AMapAreaSection*>{m_pA1, m_pB}));

    Unit(m_pRoot, true, 0, {});
    m_pA->SetActive(false);
    m_Manager.GatherSections(&m_Area);
    EXPECT_EQ(m_Manager.GetSectionList(), (std::vector<AMapAreaSection*>{m_pRoot, m_pB}));

    m_pRoot->SetActive(false);
    m_Manager.GatherSections(&m_Area);
    EXPECT_TRUE(m_Manager.GetSectionList().empty());
    m_Manager.GatherSections(nullptr);
    EXPECT_TRUE(m_Manager.GetSectionList().empty());
}

TEST_F(PhysicsSections, PartnersFollowTheFourRules)
{
    APhysicsObject* a0 = Object();
    APhysicsObject* a1 = Object();
    APhysicsObject *ia = Object(), *ra1 = Object(), *ia1 = Object(), *rb = Object(), *ib = Object();
    APhysicsObject *irin = Object(), *irout = Object(), *rr = Object(), *removed = Object();
    Unit(m_pA, true, -30, {a0, nullptr, a1});
    Unit(m_pA, false, -30, {ia});
    Unit(m_pA, true, -30, {removed})->MarkRemoved();
    Unit(m_pA1, true, -30, {ra1});
    Unit(m_pA1, false, -30, {ia1});
    Unit(m_pB, true, 20, {rb});
    Unit(m_pB, false, 20, {ib});
    Unit(m_pRoot, false, -30, {irin});
    Unit(m_pRoot, false, 80, {irout});
    Unit(m_pRoot, true, -30, {rr});

    struct Case
    {
        AMapAreaSection* section;
        ObjectList movers, partners;
    } cases[] = {
        // Own inactive units; the later link B whole; the child A1 whole;
        // the root's inactive units inside A.
        {m_pA, {a0, a1}, {ia, rb, ib, ra1, ia1, irin}},
        // The earlier link A and its child only with their inactive units.
        {m_pB, {rb}, {ib, ia, ia1}},
        // Ancestors A and R only with their inactive units inside A1; A's
        // later link B whole.
        {m_pA1, {ra1}, {ia1, ia, rb, ib, irin}},
        // Every child whole.
        {m_pRoot, {rr}, {irin, irout, a0, a1, ia, ra1, ia1, rb, ib}},
    };
    for (const Case& c : cases)
    {
        m_Manager.GatherSectionObjects(c.section);
        EXPECT_EQ(m_Manager.GetMoverList(), c.movers) << c.section->GetIndex();
        EXPECT_EQ(m_Manager.GetPartnerList(), c.partners) << c.section->GetIndex();
        m_Manager.GetMoverList().clear();
        m_Manager.GetPartnerList().clear();
    }
}

TEST_F(PhysicsSections, MoversInLinkedSectionsAreTestedOnce)
{
    // Overlapping boxes, first both in A, then in A and B either way round.
    struct Case
    {
        AMapAreaSection* first;
        AMapAreaSection* second;
    } cases[] = {{m_pA, m_pA}, {m_pA, m_pB}, {m_pB, m_pA}};
    int expected = -1;
    for (const Case& c : cases)
    {
        APhysicsObject* one = Box(c.first, true, {-5.5f, 0, 0}, {1, 1, 1}, true);
        APhysicsObject* two = Box(c.second, true, {-4.0f, 0, 0}, {1, 1, 1}, true);
        m_Manager.CollideSections(&m_Area);
        const int queued = m_Manager.GetQueuedContactCount();
        m_Manager.CreateQueuedContacts(1.0 / 30.0);
        if (expected < 0)
            expected = queued;
        EXPECT_GT(queued, 0);
        EXPECT_EQ(queued, expected);
        EXPECT_TRUE(m_Manager.GetMoverList().empty());
        m_Manager.DestroyObject(one);
        m_Manager.DestroyObject(two);
    }
}

TEST_F(PhysicsSections, UnitBoxFallsOnAStaticUnitAndSleepsTellingItsUnit)
{
    Box(m_pA, false, {-20, 0, 0}, {4, 4, 0.5f}, false);
    APhysicsObject* falling = Box(m_pA, true, {-20, 0, 3}, {1, 1, 1}, true);
    auto* unit = static_cast<ASVSectionTestUnit*>(m_Units.back());
    APhysicsObject* removedObject = Box(m_pC, true, {70, 0, 3}, {1, 1, 1}, true);
    auto* removed = static_cast<ASVSectionTestUnit*>(m_Units.back());
    removed->MarkRemoved();
    for (int i = 0; i < 300 && m_Manager.IsBodyEnabled(falling); ++i)
        m_Manager.Run(1.0f / 30.0f);
    EXPECT_FALSE(m_Manager.IsBodyEnabled(falling));
    // Resting on the slab's top (0.5) with its half height (1), within the
    // surface layer.
    EXPECT_NEAR(falling->GetPosition().z, 1.5f, 0.5f);
    EXPECT_GT(unit->m_iMoved, 0);
    EXPECT_GT(unit->m_iCollides, 0);
    // Marked for removal: still simulated, no longer told.
    EXPECT_LT(removedObject->GetPosition().z, 3.0f);
    EXPECT_EQ(removed->m_iMoved, 0);
}

} // namespace
