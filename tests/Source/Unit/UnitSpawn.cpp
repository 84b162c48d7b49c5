// Spawners: when they create, where the new units go, the level's setters
// and the power-up spawner's drop above itself.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ActiveTestSupport.h"
#include "Gimbrel/Random.h"
#include "LogCapture.h"
#include "Root/SystemManager.h"
#include "Rules/PowerUpTypes.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitPowerUp.h"
#include "Unit/UnitSpawn.h"
#include "Unit/UnitTypeData.h"

using namespace UnitTest;
using QuillTest::LogCapture;

namespace
{

// A creation shows up at the first step that reaches its due time, so the timing checks allow one
// kStep of slack plus a little for rounding.
constexpr float kStep = 0.1f;

class SpawnTest : public ::testing::Test, public ActiveWorld
{
protected:
    SpawnTest()
    {
        g_Random.Seed(11);
        m_pSpawned = AddType("thing");
    }
    ~SpawnTest() override
    {
        // This body runs before the base classes are torn down, so the units go while the managers
        // they belong to still exist.
        g_pServerUnitManager->DestroyAllUnits();
        g_pServerUnitManager->RemoveMarkedUnits();
    }

    // A spawner type whose "Spawn" block keeps count units of "thing".
    AUnitType* SpawnerType(const char* name, int count, Gimbrel::TClassInfo* unitClass)
    {
        AUnitType* type = m_Managers.AddType(name, unitClass);
        auto* spawn = new AUnitSpawnTypeData;
        spawn->m_SpawnCount = count;
        // With one listed type the spawner's pick has a single choice, which is why the range test
        // can mirror it as GetInt(0, 0).
        spawn->m_TypeCount = 1;
        std::strcpy(spawn->m_TypeNames[0], "thing");
        type->AddTypeData(spawn);
        return type;
    }
    template <class T = ASVUnitSpawn>
    T* MakeSpawner(int count, const D3DXVECTOR3& position = D3DXVECTOR3(10, 20, 30))
    {
        // The serial runs on from test to test, so each spawner gets its own type name; each T has
        // a separate counter.
        static int serial = 0;
        const std::string name = "spawner" + std::to_string(serial++);
        return MakeServer<T>(SpawnerType(name.c_str(), count, T::StaticClassInfo()), position);
    }
    // Updates for the seconds; the times (from the start) of each creation.
    std::vector<float> Run(ASVUnitSpawn* spawner, float seconds, float start = 0.0f)
    {
        std::vector<float> times;
        // Adding 0.5 rounds to the nearest step, so a quotient such as 199.9999 still gives 200
        // updates for 20 s. Only this spawner is updated, and a step adds one time however many
        // units it made.
        for (int i = 1; i <= int(seconds / kStep + 0.5f); ++i)
        {
            const int before = Live();
            spawner->Update(kStep);
            if (Live() > before)
                times.push_back(start + float(i) * kStep);
        }
        return times;
    }
    static int Live()
    {
        int count = 0;
        for (AUnit* unit = g_pServerUnitManager->GetUnits().GetFirst(); unit;
             unit = g_pServerUnitManager->GetUnits().GetNext(unit))
            ++count;
        return count;
    }

    AUnitType* m_pSpawned;
};

TEST_F(SpawnTest, CreatesOneUnitPerDelayThenWalksItsSlotsEverySecond)
{
    ASVUnitSpawn* spawner = MakeSpawner(3);
    ASSERT_NE(spawner, nullptr);
    EXPECT_EQ(spawner->GetSpawnCount(), 3);
    EXPECT_EQ(spawner->GetSection(), Root());
    EXPECT_FALSE(spawner->IsQueryable());
    EXPECT_FALSE(spawner->IsActive());
    EXPECT_EQ(spawner->GetPosition()->Radius, ASVUnitSpawn::kRadius);

    // With the 5 s delay the creations come at about 0.1, 5.1 and 10.1 s. The rest of the 20 s
    // shows that full slots stop further ones.
    const std::vector<float> times = Run(spawner, 20.0f);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_NEAR(times[0], kStep, 1e-4f) << "at the first update";
    EXPECT_NEAR(times[1] - times[0], 5.0f, kStep + 1e-4f);
    EXPECT_NEAR(times[2] - times[1], 5.0f, kStep + 1e-4f);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(FindUnit(spawner->GetSlot(i)), nullptr) << i;

    // A unit marked for removal still fills its slot until the sweep; then
    // the next walk, at most a second later, replaces it.
    FindUnit(spawner->GetSlot(1))->Remove();
    // Two seconds outlast the one second between walks, so a walk has seen slot 1 and left it
    // alone.
    EXPECT_TRUE(Run(spawner, 2.0f).empty());
    g_pServerUnitManager->RemoveMarkedUnits();
    const std::vector<float> again = Run(spawner, 3.0f);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_LE(again[0], 1.0f + kStep + 1e-4f);
    EXPECT_NE(FindUnit(spawner->GetSlot(1)), nullptr);
}

TEST_F(SpawnTest, LevelValuesSetDelaysCountAndRange)
{
    // "InitialDelay" 10: the first update after 10 s creates.
    ASVUnitSpawn* late = MakeSpawner(1);
    late->SetInitialDelay(10.0f);
    const std::vector<float> times = Run(late, 15.0f);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_NEAR(times[0], 10.0f + kStep, kStep + 1e-3f);
    EXPECT_GT(times[0], 10.0f - 1e-3f);

    // A shorter delay, two slots more, then one less.
    ASVUnitSpawn* quick = MakeSpawner(1);
    quick->SetSpawnDelay(2.0f);
    quick->SetSpawnCount(3);
    EXPECT_EQ(quick->GetSpawnCount(), 3);
    // Three creations fit in 6 s only with the shorter delay; 5 s apart, the third would come at
    // about 10.1 s.
    const std::vector<float> quickTimes = Run(quick, 6.0f);
    ASSERT_EQ(quickTimes.size(), 3u);
    EXPECT_NEAR(quickTimes[2] - quickTimes[1], 2.0f, kStep + 1e-4f);
    const AUnitId kept = quick->GetSlot(1);
    // Shrinking cuts slots from the end: slot 1 is the last that remains and keeps the id it had.
    quick->SetSpawnCount(2);
    EXPECT_EQ(quick->GetSlot(1), kept);
    EXPECT_EQ(quick->GetSpawnCount(), 2);

    // Count 0, from the type or the level, never creates.
    ASVUnitSpawn* none = MakeSpawner(0);
    ASVUnitSpawn* cleared = MakeSpawner(2);
    cleared->SetSpawnCount(0);
    // Read after both spawners exist, so that only units they create could change it.
    const int live = Live();
    EXPECT_TRUE(Run(none, 12.0f).empty());
    EXPECT_TRUE(Run(cleared, 12.0f).empty());
    EXPECT_EQ(Live(), live);

    // A count below 0 from a level is taken as 0, with a line naming it.
    LogCapture log;
    ASVUnitSpawn* negative = MakeSpawner(2);
    negative->SetSpawnCount(-4);
    EXPECT_EQ(negative->GetSpawnCount(), 0);
    ASSERT_EQ(log.GetLines().size(), 1u);
    EXPECT_NE(log.GetLines()[0].text.find("SpawnCount -4"), std::string::npos);
    EXPECT_NE(log.GetLines()[0].text.find("spawner"), std::string::npos) << log.GetLines()[0].text;
}

TEST_F(SpawnTest, NewUnitsGoWithinTheRandomRangeDrawnXThenYThenZ)
{
    const D3DXVECTOR3 at(10, 20, 30);
    ASVUnitSpawn* spawner = MakeSpawner(1, at);
    spawner->SetRandomRange(5.0f);
    EXPECT_EQ(spawner->GetRandomRange(), D3DXVECTOR3(5, 5, 2)) << "z keeps its range";
    for (int i = 0; i < 20; ++i)
    {
        // The spawn list's pick draws first.
        Gimbrel::TRandom copy = g_Random;
        // Draws on the copy foretell the next ones of g_Random without advancing it. The pick is
        // repeated to keep the two in step before the offsets are read.
        copy.GetInt(0, 0);
        // Separate declarators are evaluated left to right, which fixes the order x, y, z; calls
        // written as constructor arguments could run in another order.
        const float sx = copy.GetSignedFloat(), sy = copy.GetSignedFloat(), sz = copy.GetSignedFloat();
        // SpawnOne isn't held back by the slot count: this spawner has one slot and makes 20 units
        // here.
        AUnit* unit = spawner->SpawnOne();
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->GetType(), m_pSpawned);
        EXPECT_EQ(unit->GetSection(), spawner->GetSection());
        // Signed draws of 0.5, -0.2 and 1 would put the unit at (12.5, 19, 32).
        const D3DXVECTOR3 expected = at + D3DXVECTOR3(sx * 5, sy * 5, sz * 2);
        EXPECT_EQ(unit->GetPosition()->Centre, expected) << i;
        EXPECT_EQ(static_cast<ASVUnitActive*>(unit)->GetRotation(), D3DXQUATERNION(0, 0, 0, 1));
    }

    // Range 0: straight above or below, within 2 in z.
    spawner->SetRandomRange(0.0f);
    for (int i = 0; i < 50; ++i)
    {
        const D3DXVECTOR3 p = spawner->SpawnOne()->GetPosition()->Centre;
        EXPECT_EQ(p.x, at.x);
        EXPECT_EQ(p.y, at.y);
        EXPECT_LE(std::abs(p.z - at.z), 2.0f);
    }
}

TEST_F(SpawnTest, PowerUpSpawnersDropTheirKindFromUpTo20Above)
{
    const D3DXVECTOR3 at(-5, 7, 2);
    auto* spawner = MakeSpawner<ASVUnitSpawnPowerUp>(4, at);
    ASSERT_NE(spawner, nullptr);
    // Without the power-up type nothing is made; the slot stays empty and
    // the spawner tries again after the delay.
    EXPECT_EQ(spawner->SpawnOne(), nullptr);
    const int live = Live();
    // The failed attempt still sets the timer back to the full delay, so a missing type is not
    // retried at every update.
    spawner->Update(kStep);
    EXPECT_EQ(Live(), live);
    EXPECT_FALSE(spawner->GetSlot(0).HasSerial());
    EXPECT_NEAR(spawner->GetSpawnTimer(), spawner->GetSpawnDelay(), 1e-6f);

    // Registered only now, since the checks above need the type to be absent. The drop uses this
    // type and not the "thing" in the spawner's "Spawn" block.
    m_Managers.AddType("powerup_generic", ASVUnitPowerUp::StaticClassInfo(), ACLUnitPowerUp::StaticClassInfo());
    spawner->SetRandomRange(50.0f);
    spawner->SetPowerUpKind(POWERUP_HOMINGMISSILE);
    float highest = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        AUnit* unit = spawner->SpawnOne();
        ASSERT_NE(unit, nullptr);
        ASSERT_TRUE(unit->IsKindOf<ASVUnitPowerUp>());
        EXPECT_EQ(static_cast<ASVUnitPowerUp*>(unit)->GetPowerUpType(), POWERUP_HOMINGMISSILE);
        const D3DXVECTOR3 p = unit->GetPosition()->Centre;
        EXPECT_EQ(p.x, at.x) << "the random range is not used";
        EXPECT_EQ(p.y, at.y);
        EXPECT_GE(p.z, at.z);
        EXPECT_LT(p.z, at.z + ASVUnitSpawnPowerUp::kDropHeight);
        highest = std::max(highest, p.z - at.z);
    }
    // Guards against drops bunched near the spawner. If heights spread evenly over 0 to 20, the
    // chance that all 100 stay at or below 15 is 0.75 to the power 100, practically nil.
    EXPECT_GT(highest, 15.0f);

    // Kind 0: each power-up picks its own.
    spawner->SetPowerUpKind(POWERUP_RANDOM);
    auto* picked = static_cast<ASVUnitPowerUp*>(spawner->SpawnOne());
    EXPECT_GE(picked->GetPowerUpType(), POWERUP_MYSTERY);
}

} // namespace
