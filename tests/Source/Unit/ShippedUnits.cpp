// The unit types the game ships, read from a copy of the game folder's
// "units" through the real managers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Gimbrel/Xml.h"
#include "Physics/PhysicsManager.h"
#include "Root/EventHook.h"
#include "Source/Unit/UnitTypeSupport.h"
#include "Unit/UnitAI.h"
#include "Unit/UnitPhysicsTypeData.h"
#include "Unit/UnitSpawn.h"
#include "Unit/UnitTypeData.h"
#include "World/SpcMatEffectManager.h"

using namespace UnitTypeTest;

namespace
{

// Classes the shipped types name that no code registers yet. Each class
// that arrives takes its name out of this list; it ends empty.
const std::set<std::string> kClassesStillMissing = {
};
// This set and its two neighbours are compared for equality with the names found in the log, so a
// name left here after its class is registered fails the test just as a newly missing class does.
const std::set<std::string> kGhostClassesStillMissing = {
};
const std::set<std::string> kAIClassesStillMissing = {};

std::string ReadWhole(const fs::path& path)
{
    // Binary mode keeps the line endings as they are on disk, so the reload test changes only the
    // bytes it means to. A file that cannot be opened gives an empty string, which the callers'
    // later checks reject.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names quoted in the log lines that contain prefix + "'".
std::set<std::string> QuotedAfter(const std::string& prefix)
{
    std::set<std::string> names;
    // The space and quote must follow the prefix directly. "Failed to find class" therefore picks
    // abc out of "Failed to find class 'abc'" but does not match a line about a ghost class or an
    // AI class.
    const std::string start = prefix + " '";
    for (const fixture::LogLine& line : fixture::g_Lines)
    {
        const std::size_t at = line.text.find(start);
        if (at == std::string::npos)
            continue;
        const std::size_t from = at + start.size();
        // The name runs up to the next quote. Without a closing quote, find returns npos, the
        // count becomes huge and substr stops at the end of the line.
        names.insert(line.text.substr(from, line.text.find('\'', from) - from));
    }
    return names;
}

// The tests work on the copy at the relative path "units", so the rewrite of porsche.xml in the
// reload test does not reach the game folder.
class ShippedUnits : public UnitTypeFolder
{
protected:
    void SetUp() override
    {
        UnitTypeFolder::SetUp();
        // The files have to be in place before Start, because the tests expect the types to be
        // loaded once SetUp returns. This form of copy throws on an error, so Start is not reached
        // with half a folder.
        fs::copy(fs::path(QUILL_GAME_DIR) / "units", "units",
                 fs::copy_options::overwrite_existing | fs::copy_options::recursive);
        Start();
    }

    // The names of "unitlist.xml", read apart from the manager.
    static std::vector<std::string> ListedNames()
    {
        const std::string text = ReadWhole("units/unitlist.xml");
        Gimbrel::TXmlReader reader;
        // The length passed counts the terminating null that c_str() guarantees. This is an EXPECT
        // because the ASSERT macros return without a value and cannot be used in a function that
        // returns a list.
        EXPECT_TRUE(reader.Parse(text.c_str(), std::int32_t(text.size()) + 1));
        std::vector<std::string> names;
        // Names are kept in file order with duplicates, so both the size and the indices of the
        // list can be held against the manager's.
        while (reader.NextNode())
            if (reader.IsElementNamed("Unit"))
                names.push_back(reader.GetAttribute("Name"));
        return names;
    }
};

TEST_F(ShippedUnits, EveryListedTypeLoadsInFileOrderWithItsBlocks)
{
    const std::vector<std::string> names = ListedNames();
    // The counts must agree before the loop, which uses an index into the file's list as an index
    // into the manager.
    ASSERT_EQ(m_pTypes->GetTypeCount(), int(names.size()));
    for (int i = 0; i < int(names.size()); ++i)
    {
        AUnitType* type = m_pTypes->GetType(i);
        SCOPED_TRACE(names[std::size_t(i)]);
        EXPECT_EQ(type->GetName(), names[std::size_t(i)]);
        // Finding the type by name must lead back to the same object, so two list entries sharing
        // a name would fail here for one of them.
        EXPECT_EQ(m_pTypes->FindType(type->GetName()), type);
        // A relay without a body, model or sound has no block to carry.
        EXPECT_EQ(type->GetTypeDataList().IsEmpty(), names[std::size_t(i)] == "multitrigger");
    }
    // The loop above compares the manager with the list only, so it would still pass if one of
    // these entries were dropped from unitlist.xml.
    for (const char* name : {"porsche", "powerup_generic", "spawn_powerup_generic", "hmissile", "dmissile", "item",
                             "meld", "model", "crate"})
        EXPECT_NE(m_pTypes->FindType(name), nullptr) << name;

    EXPECT_EQ(QuotedAfter("Failed to find class"), kClassesStillMissing);
    EXPECT_EQ(QuotedAfter("Failed to find ghost class"), kGhostClassesStillMissing);
    EXPECT_EQ(QuotedAfter("Failed to find AI class"), kAIClassesStillMissing);
    // Nothing else went wrong: no data class, field, shape or index message.
    for (const char* message : {"Failed to find data class", "Failed to create data class", "Missing field",
                                "Unknown", "does not exist", "a jeep needs", "Failed to copy", "mismatch"})
        EXPECT_TRUE(QuotedAfter(message).empty() && !fixture::Logged(message)) << message;
    // A line with any other wording fails here, so a new kind of message cannot slip past the
    // fixed phrases above.
    for (const fixture::LogLine& line : fixture::g_Lines)
        EXPECT_TRUE(line.text.find("Failed to find") != std::string::npos) << line.text;

    const AUnitType* missile = m_pTypes->FindType("hmissile");
    ASSERT_NE(missile->GetTypeData<AUnitMissileTypeData>(), nullptr);
    EXPECT_TRUE(missile->GetTypeData<AUnitMissileTypeData>()->m_bSeeker);
    EXPECT_FALSE(m_pTypes->FindType("dmissile")->GetTypeData<AUnitMissileTypeData>()->m_bSeeker);
    const AUnitType* spawner = m_pTypes->FindType("spawn_powerup_generic");
    EXPECT_EQ(spawner->GetGhostClass(), nullptr);
    // Comparing pointers shows that the name in the spawn block was resolved to the manager's own
    // type object.
    EXPECT_EQ(spawner->GetTypeData<AUnitSpawnTypeData>()->PickSpawnType(), m_pTypes->FindType("powerup_generic"));
    // The spawners that level entities name keep shipped types alive.
    for (const char* name : {"spawn_sphere", "spawn_obstruction", "spawn_powerup_generic"})
    {
        SCOPED_TRACE(name);
        const AUnitType* type = m_pTypes->FindType(name);
        ASSERT_NE(type, nullptr);
        ASSERT_NE(type->GetClass(), nullptr);
        EXPECT_TRUE(type->GetClass()->IsKindOf(ASVUnitSpawn::StaticClassInfo()));
        const auto* spawn = type->GetTypeData<AUnitSpawnTypeData>();
        ASSERT_NE(spawn, nullptr);
        // With a count of zero the loop below would check nothing and pass.
        ASSERT_GT(spawn->m_TypeCount, 0);
        for (int i = 0; i < spawn->m_TypeCount; ++i)
            EXPECT_NE(m_pTypes->FindType(spawn->m_TypeNames[i]), nullptr) << spawn->m_TypeNames[i];
    }
    EXPECT_EQ(m_pTypes->FindType("spawn_obstruction")->GetTypeData<AUnitSpawnTypeData>()->PickSpawnType(),
              m_pTypes->FindType("crate"));
    const auto* powerUp = m_pTypes->FindType("powerup_generic")->GetTypeData<AUnitPhysicsTypeData>();
    EXPECT_TRUE(powerUp->m_bGravity);
    EXPECT_TRUE(powerUp->m_bDynamic);
    EXPECT_TRUE(m_pTypes->FindType("model")->IsStationary());
    EXPECT_TRUE(m_pTypes->FindType("crate")->IsDisposalObject());
    EXPECT_TRUE(m_pTypes->FindType("crate")->GetTypeData<AUnitPhysicsTypeData>()->m_bDynamic);
}

TEST_F(ShippedUnits, PorscheIsAFullJeep)
{
    // The raw text is searched because the loaded data cannot tell a value written as zero from
    // one left at its default.
    const std::string file = ReadWhole("units/porsche.xml");
    // Every control value is written: a zero default leaves the jeep still.
    std::vector<const char*> attributes(std::begin(AUnitJeepControlTypeData::kFloatNames),
                                        std::end(AUnitJeepControlTypeData::kFloatNames));
    attributes.insert(attributes.end(), std::begin(AUnitJeepControlTypeData::kBoolNames),
                      std::end(AUnitJeepControlTypeData::kBoolNames));
    attributes.insert(attributes.end(), std::begin(AUnitJeepControlTypeData::kResistanceNames),
                      std::end(AUnitJeepControlTypeData::kResistanceNames));
    // This pins the sizes of the three name tables, 71 names in all, so a name added to one of
    // them fails here until the count is raised.
    ASSERT_EQ(attributes.size(), 62u + 3u + 6u);
    // The space before and the =" after make the whole attribute name match, not part of a longer
    // one. An attribute that directly follows a tab or line break would not be found.
    for (const char* name : attributes)
        EXPECT_NE(file.find(std::string(" ") + name + "=\""), std::string::npos) << name;

    const AUnitType* porsche = m_pTypes->FindType("porsche");
    ASSERT_NE(porsche, nullptr);
    ASSERT_EQ(porsche->CountTypeData<AUnitPhysicsTypeData>(), kJeepPhysicsObjectCount);
    const auto* chassis = porsche->GetTypeData<AUnitPhysicsTypeData>(0);
    EXPECT_EQ(chassis->m_Shape, AUnitPhysicsTypeData::SHAPE_BOX);
    EXPECT_EQ(chassis->m_Extents, D3DXVECTOR3(1, 2, 0.5f));
    EXPECT_EQ(chassis->m_Mass, 10.0f);
    EXPECT_EQ(chassis->m_JointCount, 0);
    const auto* model = porsche->GetTypeData<AUnitModelTypeData>();
    ASSERT_NE(model, nullptr);
    // Model i is matched with physics block i below, so there is one for the chassis at 0 and one
    // for each wheel at 1 to 4.
    ASSERT_EQ(model->m_ModelCount, 5);
    const D3DXVECTOR3 wheels[] = {{-0.9f, -1.3f, -0.45f}, {0.9f, -1.3f, -0.45f}, {-0.9f, 1.3f, -0.45f},
                                  {0.9f, 1.3f, -0.45f}};
    for (int i = 1; i <= 4; ++i)
    {
        SCOPED_TRACE(i);
        const auto* wheel = porsche->GetTypeData<AUnitPhysicsTypeData>(i);
        EXPECT_EQ(wheel->m_Shape, AUnitPhysicsTypeData::SHAPE_SPHERE);
        EXPECT_EQ(wheel->GetRadius(), 0.45f);
        EXPECT_EQ(wheel->m_Mass, 1.0f);
        EXPECT_EQ(wheel->m_Position, wheels[i - 1]);
        // The drawn wheel and the simulated one are given in separate blocks and must be kept at
        // the same offset.
        EXPECT_EQ(model->m_Models[i].m_Offset, wheel->m_Position);
        ASSERT_EQ(wheel->m_JointCount, 1);
        const auto& joint = wheel->m_Joints[0];
        EXPECT_EQ(joint.m_Parent, 0);
        EXPECT_EQ(joint.m_Type, PHYSICS_JOINT_SLIDER2);
        // The joint is anchored at the wheel's own centre and its first axis is z, so the
        // suspension travels straight up and down.
        EXPECT_EQ(joint.m_Data.m_Anchor, wheel->m_Position);
        EXPECT_EQ(joint.m_Data.m_Axis1, D3DXVECTOR3(0, 0, 1));
        EXPECT_EQ(joint.m_Data.m_Params[0][PHYSICS_PARAM_SUSPENSION_ERP], 0.2f);
        EXPECT_EQ(joint.m_Data.m_Params[0][PHYSICS_PARAM_SUSPENSION_CFM], 0.02f);
    }
    const auto* control = porsche->GetTypeData<AUnitJeepControlTypeData>();
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->m_EngineCount, 1);
    EXPECT_EQ(control->m_Engines[0].m_Object, 0);
    EXPECT_EQ(control->m_Engines[0].m_Joint, -1);
    // The control block repeats the radius of the wheel spheres checked above, so the two have to
    // be changed together.
    EXPECT_EQ(*control->FindFloat("WheelRadius"), 0.45f);
    EXPECT_GT(*control->FindFloat("ForwardInitialMoveForce"), 0.0f);
    EXPECT_GT(*control->FindFloat("MaxSpeed"), 0.0f);
    ASSERT_NE(porsche->GetTypeData<AUnitJeepSoundTypeData>(), nullptr);
    EXPECT_GT(porsche->GetTypeData<AUnitJeepSoundTypeData>()->m_Tables[0].m_Count, 0);
    ASSERT_NE(porsche->GetTypeData<AUnitSoundTypeData>(), nullptr);
    EXPECT_EQ(porsche->GetTypeData<AUnitSoundTypeData>()->m_Sounds[AUnitSoundTypeData::SOUND_IMPACT],
              m_pSounds->GetSoundType("jeepimpact"));
    EXPECT_NE(porsche->GetTypeData<AUnitAITypeData>(), nullptr);
}

// Every sound a shipped type's sound blocks or the special-material pads
// name has a file in the game folder's "sound" area.
TEST_F(ShippedUnits, EveryNamedSoundHasAFile)
{
    // emplace keeps the first entry for a key, so a sound shared by several types is checked once
    // and reported with the first that names it.
    std::map<std::string, std::string> named; // sound -> who names it
    for (int i = 0; i < m_pTypes->GetTypeCount(); ++i)
    {
        const AUnitType* type = m_pTypes->GetType(i);
        // The block loop ends when GetTypeData returns null for an index past the last block.
        // Slots holding the dummy sound are skipped.
        for (int n = 0; const auto* data = type->GetTypeData<AUnitSoundTypeData>(n); ++n)
            for (int s = 0; s < AUnitSoundTypeData::SOUND_COUNT; ++s)
                if (data->m_Sounds[s] != m_pSounds->GetDummySoundType())
                    named.emplace(data->m_Sounds[s]->GetName(),
                                  std::string(type->GetName()) + " " + AUnitSoundTypeData::kSoundNames[s]);
    }
    ASpcMatEffectManager pads;
    for (int type = 0; type < ASpcMatEffectManager::kTypeCount; ++type)
        for (ASoundType* sound : {ASpcMatEffectManager::GetOnSound(type), ASpcMatEffectManager::GetLoopSound(type),
                                  ASpcMatEffectManager::GetOffSound(type)})
            if (sound->GetName()[0])
                named.emplace(sound->GetName(), "special material " + std::to_string(type));

    // A map holds a key at most once, so a count of 1 just means present. This catches a pad loop
    // that gathered no names.
    for (const char* pad : {"jeepsuperbounce", "slide", "suck"})
        EXPECT_EQ(named.count(pad), 1u) << pad;
    // The sounds are looked up in the game folder itself, since SetUp copies only "units".
    const fs::path folder = fs::path(QUILL_GAME_DIR) / "sound";
    for (const auto& [sound, namedBy] : named)
        EXPECT_TRUE(fs::exists(folder / (sound + ".wav")) || fs::exists(folder / (sound + ".ogg")))
            << "no file for sound '" << sound << "', named by " << namedBy;
}

TEST_F(ShippedUnits, DebugReloadKeepsEveryBlockAndShowsTheNewValue)
{
    // The block addresses are recorded per type, because a reload must refill the existing blocks
    // for pointers held elsewhere to stay valid.
    std::vector<std::vector<AUnitTypeData*>> before;
    auto blocks = [](const AUnitType* type) {
        std::vector<AUnitTypeData*> list;
        // The list's size doubles as the next block index, and the walk stops at the first null.
        while (AUnitTypeData* data = type->GetTypeData<AUnitTypeData>(int(list.size())))
            list.push_back(data);
        return list;
    };
    for (int i = 0; i < m_pTypes->GetTypeCount(); ++i)
        before.push_back(blocks(m_pTypes->GetType(i)));

    std::string file = ReadWhole("units/porsche.xml");
    // This takes the first match in the file, and the last check of the test confirms that it
    // belonged to block 0, the chassis.
    const std::size_t mass = file.find("Mass=\"10\"");
    ASSERT_NE(mass, std::string::npos);
    // Nine is the length of Mass="10" including both quotes.
    file.replace(mass, 9, "Mass=\"12\"");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the reload reads it.
    std::ofstream("units/porsche.xml", std::ios::binary) << file;
    SendReloadEvent();

    for (int i = 0; i < m_pTypes->GetTypeCount(); ++i)
        EXPECT_EQ(blocks(m_pTypes->GetType(i)), before[std::size_t(i)]) << m_pTypes->GetType(i)->GetName();
    EXPECT_EQ(m_pTypes->FindType("porsche")->GetTypeData<AUnitPhysicsTypeData>(0)->m_Mass, 12.0f);
}

} // namespace

namespace
{

// A unit that holds the objects made from its type's physics blocks.
class PhysicsHolder : public ASVUnit
{
public:
    int GetPhysicsObjectCount() override { return int(m_Objects.size()); }
    APhysicsObject* GetPhysicsObject(int index) override
    {
        return index >= 0 && index < int(m_Objects.size()) ? m_Objects[std::size_t(index)].get() : nullptr;
    }
    // Owning each object through a pointer keeps its address fixed while the vector grows, so
    // addresses already given to CreateObject stay good.
    std::vector<std::unique_ptr<APhysicsObject>> m_Objects;
};

// The porsche made from its type on a floor, turned a quarter about z: the
// wheels sit at the turned offsets and each spring is compressed by the
// chassis' quarter weight, m g h CFM / ERP.
TEST_F(ShippedUnits, PorscheSettlesOnItsSprings)
{
    const AUnitType* porsche = m_pTypes->FindType("porsche");
    ASSERT_NE(porsche, nullptr);
    const int count = porsche->CountTypeData<AUnitPhysicsTypeData>();
    ASSERT_EQ(count, kJeepPhysicsObjectCount);
    APhysicsManager manager;
    manager.SetGatherer(&GatherAllObjects, nullptr);
    APhysicsObject floor;
    APhysicsObjectCreateData floorData;
    // Centred at -1 with a half height of 1, the floor has its top at z = 0.
    floorData.m_Position = D3DXVECTOR3(0, 0, -1);
    floorData.m_HalfExtents = D3DXVECTOR3(20, 20, 1);
    manager.CreateBoxObject(&floor, floorData);

    PhysicsHolder unit;
    AUnitCreateData placement;
    // The wheel centres start at 1 - 0.45 = 0.55 and their undersides at 0.1, so the jeep drops a
    // little and does not start inside the floor.
    placement.m_Position = D3DXVECTOR3(0, 0, 1.0f);
    const D3DXVECTOR3 up(0, 0, 1);
    D3DXQuaternionRotationAxis(&placement.m_Rotation, &up, float(M_PI / 2));
    for (int i = 0; i < count; ++i)
    {
        unit.m_Objects.push_back(std::make_unique<APhysicsObject>());
        EXPECT_TRUE(porsche->GetTypeData<AUnitPhysicsTypeData>(i)->CreateObject(unit.m_Objects.back().get(),
                                                                                 placement, &unit));
    }
    // Joints are made in a second pass, once all the bodies exist, because a wheel's joint refers
    // to its parent by index.
    for (int i = 0; i < count; ++i)
        porsche->GetTypeData<AUnitPhysicsTypeData>(i)->CreateJoints(unit.GetPhysicsObject(i), placement, &unit);
    // ODE puts slow bodies to sleep, which could freeze the chassis before the springs have
    // finished settling.
    for (int i = 0; i < count; ++i)
        dBodySetAutoDisableFlag(unit.GetPhysicsObject(i)->GetBody(), 0);

    const float step = 1.0f / 30.0f;
    // 1800 steps of 1/30 s give a minute of simulated time to come to rest.
    for (int i = 0; i < 1800; ++i)
        manager.Run(step);

    const AUnitPhysicsTypeData* chassisData = porsche->GetTypeData<AUnitPhysicsTypeData>(0);
    const D3DXVECTOR3 chassis = unit.GetPhysicsObject(0)->GetPosition();
    for (int i = 1; i < count; ++i)
    {
        SCOPED_TRACE(i);
        const AUnitPhysicsTypeData* wheelData = porsche->GetTypeData<AUnitPhysicsTypeData>(i);
        const auto& joint = wheelData->m_Joints[0].m_Data;
        const float erp = joint.m_Params[0][PHYSICS_PARAM_SUSPENSION_ERP];
        const float cfm = joint.m_Params[0][PHYSICS_PARAM_SUSPENSION_CFM];
        // In ODE a spring's stiffness is ERP / (step * CFM), here 0.2 / (0.02 / 30) = 300, so a
        // load of 2.5 times gravity shortens it by that force over 300. The step is part of the
        // law, so changing it moves the expected value. The minus sign turns the downward gravity
        // into a positive load.
        const double expected = chassisData->m_Mass / 4 * -kPhysicsGravity * step * cfm / erp;
        const D3DXVECTOR3 wheel = unit.GetPhysicsObject(i)->GetPosition();
        // A quarter turn: the offset's x goes to y and its y to -x.
        EXPECT_NEAR(wheel.x - chassis.x, -wheelData->m_Position.y, 0.02f);
        // The first wheel's offset of (-0.9, -1.3) ends up at (1.3, -0.9) from the chassis.
        EXPECT_NEAR(wheel.y - chassis.y, wheelData->m_Position.x, 0.02f);
        // Unloaded, the wheel centre hangs 0.45 below the chassis centre. A measured gap of 0.42
        // would mean a compression of 0.03.
        const double compression = -wheelData->m_Position.z - (chassis.z - wheel.z);
        // The iterative solver lands within a few percent of the law.
        EXPECT_NEAR(compression, expected, expected * 0.1);
    }
    // The objects are taken out while the manager and they are both alive. The unit and the floor
    // are declared after the manager, so they would otherwise be destructed before it.
    for (auto& object : unit.m_Objects)
        manager.DestroyObject(object.get());
    manager.DestroyObject(&floor);
}

} // namespace
