/*
 * Each test writes small XML files into the "units" folder, starts the managers on them and
 * compares the unit types, their data blocks and the logged lines with what the XML should give.
 * The files and the list have to be on disk before the managers start, because the types are read
 * then. Later changes to the files reach the types through another start, a reload event or a
 * direct Load. Log lines add up over a test unless it clears them, so an expected count covers
 * everything loaded since the last clear.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "Gimbrel/Random.h"
#include "Root/EventHook.h"
#include "Root/SystemManager.h"
#include "Source/Unit/UnitTypeSupport.h"
#include "Unit/UnitAI.h"
#include "Unit/UnitHuman.h"
#include "Unit/UnitPhysicsTypeData.h"

using namespace UnitTypeTest;

namespace
{

// Type and Only hand out plain pointers into the current type manager. Another StartWith or Only
// destroys that manager, so finish with the old pointers first.
class UnitTypes : public UnitTypeFolder
{
protected:
    // Lists the names and starts the managers.
    void StartWith(const std::string& names)
    {
        // Names go into the XML unescaped, so they have to be free of quotes, ampersands and angle
        // brackets.
        std::string list = "<Units>";
        std::string name;
        // The added space closes the last name: "parent child" becomes two entries. Several spaces
        // in a row add none, because an empty name is passed over.
        for (char c : names + " ")
        {
            if (c != ' ')
                name += c;
            else if (!name.empty())
            {
                list += "<Unit Name=\"" + name + "\"/>";
                name.clear();
            }
        }
        // The list must be written before Start, which builds the type manager that reads it.
        Write("unitlist.xml", list + "</Units>");
        Start();
    }
    // Gives null for a name that is not listed. The match is exact, so "B" does not find "b".
    AUnitType* Type(const char* name) { return m_pTypes->FindType(name); }
    // One type "t" with the body, loaded.
    AUnitType* Only(const std::string& body, const std::string& attributes = "")
    {
        // The file and the list are overwritten on each call, so a second Only in the same test
        // replaces the first "t" rather than adding a type.
        WriteType("t", attributes, body);
        StartWith("t");
        return Type("t");
    }
};

TEST_F(UnitTypes, ListGivesIndexOrderAndTheNameMapFindsTheFirstOfAName)
{
    // Units count at any depth shown here, so the "b" inside Group comes first. The entry with an
    // empty name, the one without a name and the element that is not a Unit take no index, which
    // leaves b, a, b as 0, 1, 2.
    Write("unitlist.xml", "<Units><Group><Unit Name=\"b\"/><Unit Name=\"\"/><Other Name=\"x\"/></Group>"
                          "<Unit Name=\"a\"/><Unit/><Unit Name=\"b\"/></Units>");
    WriteType("a", "", "");
    WriteType("b", "Stationary=\"true\"", "");
    Start();
    ASSERT_EQ(m_pTypes->GetTypeCount(), 3);
    EXPECT_STREQ(m_pTypes->GetType(0)->GetName(), "b");
    EXPECT_STREQ(m_pTypes->GetType(1)->GetName(), "a");
    EXPECT_STREQ(m_pTypes->GetType(2)->GetName(), "b");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_pTypes->GetType(i)->GetTypeIndex(), i);
    // Both "b" entries are types of their own, and the lookup by name settles on the lower index.
    EXPECT_EQ(Type("b"), m_pTypes->GetType(0));
    EXPECT_EQ(Type("B"), nullptr);
    EXPECT_EQ(Type("x"), nullptr);
    EXPECT_EQ(Type("b")->GetClass(), ASVTypeTestUnit::StaticClassInfo());
    EXPECT_TRUE(Type("b")->IsStationary());
    EXPECT_EQ(g_pUnitTypeManager, m_pTypes.get());
}

TEST_F(UnitTypes, MissingListIsAnErrorAndGivesNoTypes)
{
    // The fixture creates the folder but no list, so the managers start on an empty folder. That
    // has to end in an error line and zero types, not in a crash.
    Start();
    EXPECT_EQ(m_pTypes->GetTypeCount(), 0);
    EXPECT_TRUE(fixture::Logged("Failed to read 'unitlist.xml'\n", LOG_LEVEL_ERROR));
}

TEST_F(UnitTypes, ChildCopiesOnlySoundBlocksAndNoGhostClassAndReloadKeepsBlocks)
{
    // The parent carries one block that must not be inherited, Physics, and two that must, Sound
    // and JeepSound. Its three attributes divide in the same way: the child takes over Stationary
    // and DeepDiePeriod but not GhostClass.
    WriteType("parent", "GhostClass=\"ACLTypeTestUnit\" Stationary=\"true\" DeepDiePeriod=\"5\"",
              "<Physics Type=\"sphere\" Radius=\"1\" Dynamic=\"false\"/>"
              "<Sound Impact=\"bang\" MinDistance=\"3\"/><JeepSound><Data Name=\"MainSoundLerpRate\" "
              "Value=\"4\"/></JeepSound>");
    // The name differs from the listed "child" in case alone, which must not count as a mismatch.
    // Class is left out, so it has to come from the parent.
    Write("child.xml", "<Unit Name=\"CHILD\" Parent=\"parent\"><Model Name=\"m\"/></Unit>");
    StartWith("parent child");
    AUnitType* parent = Type("parent");
    AUnitType* child = Type("child");
    EXPECT_EQ(CountLogged("Unit name mismatch"), 0);
    EXPECT_EQ(child->GetClass(), ASVTypeTestUnit::StaticClassInfo());
    EXPECT_EQ(parent->GetGhostClass(), ACLTypeTestUnit::StaticClassInfo());
    EXPECT_EQ(child->GetGhostClass(), nullptr);
    EXPECT_TRUE(child->IsStationary());
    EXPECT_EQ(child->GetDeepDiePeriod(), 5.0f);
    EXPECT_EQ(child->CountTypeData<AUnitPhysicsTypeData>(), 0);
    ASSERT_EQ(child->CountTypeData<AUnitSoundTypeData>(), 1);
    ASSERT_EQ(child->CountTypeData<AUnitJeepSoundTypeData>(), 1);
    ASSERT_EQ(child->CountTypeData<AUnitModelTypeData>(), 1);
    AUnitSoundTypeData* sound = child->GetTypeData<AUnitSoundTypeData>();
    // The inherited block is a copy with the child as its owner. Sharing the parent's object would
    // let a reload of one type change the other.
    EXPECT_NE(sound, parent->GetTypeData<AUnitSoundTypeData>());
    EXPECT_EQ(sound->GetOwner(), child);
    EXPECT_EQ(sound->m_MinDistance, 3.0f);
    EXPECT_EQ(sound->m_Sounds[AUnitSoundTypeData::SOUND_IMPACT], m_pSounds->GetSoundType("bang"));
    EXPECT_EQ(child->GetTypeData<AUnitJeepSoundTypeData>()->m_Floats[AUnitJeepSoundTypeData::MAIN_SOUND_LERP_RATE],
              4.0f);
    // Sound blocks first (inherited), then the child's own.
    EXPECT_EQ(child->GetTypeDataList().GetFirst(), sound);
    // Asking for the base class counts blocks of every kind in list order: 0 is the sound, 1 the
    // jeep sound, 2 the model. One past the end gives null.
    EXPECT_EQ(child->GetTypeData<AUnitTypeData>(2), child->GetTypeData<AUnitModelTypeData>());
    EXPECT_EQ(child->GetTypeData<AUnitTypeData>(3), nullptr);

    // Collects the addresses of the child's blocks in order. The loop ends at the null that an
    // index past the last block gives.
    auto blocks = [child] {
        std::vector<AUnitTypeData*> list;
        while (AUnitTypeData* data = child->GetTypeData<AUnitTypeData>(int(list.size())))
            list.push_back(data);
        return list;
    };
    // Taken before the reload, so that the comparison afterwards shows the same objects in the
    // same order, refilled in place. Pointers held elsewhere to these blocks therefore stay
    // usable.
    const std::vector<AUnitTypeData*> before = blocks();
    AUnitPhysicsTypeData* physics = parent->GetTypeData<AUnitPhysicsTypeData>();
    // The new files keep the same kinds of block in the same order and change the values, so each
    // old block has a counterpart to be refilled from.
    WriteType("parent", "", "<Physics Type=\"sphere\" Radius=\"2\" Dynamic=\"false\"/><Sound/><JeepSound/>");
    Write("child.xml", "<Unit Parent=\"parent\"><Model Name=\"n\"/></Unit>");
    SendReloadEvent();
    EXPECT_EQ(blocks(), before);
    EXPECT_EQ(parent->GetTypeData<AUnitPhysicsTypeData>(), physics);
    EXPECT_EQ(physics->GetRadius(), 2.0f);
    EXPECT_STREQ(child->GetTypeData<AUnitModelTypeData>()->m_Models[0].m_Name, "n");
    EXPECT_TRUE(parent->IsStationary()); // absent now: the last load's value stays
    // Unlike Stationary, the ghost class does not outlast a reload: without the attribute it goes
    // back to null.
    EXPECT_EQ(parent->GetGhostClass(), nullptr);
}

TEST_F(UnitTypes, TypeAttributesAndTheirMessages)
{
    struct Case
    {
        const char* file;
        // The result expected from a direct call of Load, made after the managers have already
        // loaded the file once.
        bool loads;
        const char* message; // logged once, or null for none
        std::uint32_t highlight;
    };
    // A highlight of three numbers is red, green and blue from 0 to 1 with full alpha: 0.5 * 255 =
    // 127.5 is cut to 127, so "0 0.5 1" gives 0xff007fff. A single number is the whole colour as
    // it stands: 305419896 is 0x12345678. The class name is found whatever its case. An unknown
    // class or ghost class fails the load, while a wrong name or an unknown parent is merely
    // logged.
    const Case cases[] = {
        {"<Unit Class=\"ASVTypeTestUnit\" Highlight=\"1 0 0\"/>", true, nullptr, 0xffff0000u},
        {"<Unit Class=\"ASVTypeTestUnit\" Highlight=\"305419896\"/>", true, nullptr, 0x12345678u},
        {"<Unit Class=\"asvtypetestunit\" Highlight=\"0 0.5 1\"/>", true, nullptr, 0xff007fffu},
        {"<Unit Name=\"other\" Class=\"ASVTypeTestUnit\"/>", true, "Unit name mismatch for 't'\n", 0},
        {"<Unit Stationary=\"true\"/>", false, "Missing field 'Class'", 0},
        {"<Unit Class=\"ANoSuchUnit\"/>", false, "Failed to find class 'ANoSuchUnit'", 0},
        {"<Unit Class=\"AUnitType\"/>", false, "Failed to find class 'AUnitType'", 0},
        {"<Unit Class=\"ASVTypeTestUnit\" GhostClass=\"ANone\"/>", false, "Failed to find ghost class 'ANone'", 0},
        {"<Unit Class=\"ASVTypeTestUnit\" Parent=\"nobody\"/>", true, "Failed to find parent unit type 'nobody'\n",
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        // Drops the lines of the previous case, since one message can be a part of another case's
        // output.
        fixture::g_Lines.clear();
        Write("t.xml", c.file);
        StartWith("t");
        AUnitType* type = Type("t");
        // The type is found even where its load fails, because it keeps its place in the list; the
        // highlight is then still 0.
        EXPECT_EQ(type->GetHighlight(), c.highlight);
        if (c.message)
        {
            // Counts the lines of the load done by StartWith. The direct Load below would log the
            // message a second time, so the count has to come first.
            EXPECT_EQ(CountLogged(c.message), 1);
        }
        fixture::g_Lines.clear();
        EXPECT_EQ(type->Load(), c.loads);
        m_pTypes.reset();
    }
}

TEST_F(UnitTypes, UnknownDataClassSkipsOnlyItsElement)
{
    // The class name is built from the element's name, here "AUnit" + "Bogus" + "TypeData". An
    // unknown element gives no block, but its children are still read, so "inner" comes before
    // "outer".
    AUnitType* type = Only("<Bogus><Model Name=\"inner\"/></Bogus><Model Name=\"outer\"/>");
    EXPECT_EQ(CountLogged("Failed to find data class 'AUnitBogusTypeData'"), 1);
    ASSERT_EQ(type->CountTypeData<AUnitModelTypeData>(), 2);
    EXPECT_STREQ(type->GetTypeData<AUnitModelTypeData>(0)->m_Models[0].m_Name, "inner");
    EXPECT_STREQ(type->GetTypeData<AUnitModelTypeData>(1)->m_Models[0].m_Name, "outer");
    EXPECT_EQ(type->GetTypeData<AUnitBaseControlTypeData>(), nullptr);
    EXPECT_NE(CountLogged("(Line 2"), 0); // messages carry the file position
}

TEST_F(UnitTypes, PhysicsBlocksReadShapesCopiesAndJoints)
{
    // Seven blocks, of which four survive: the box, its copy, the capsule and the blob. The model
    // shape lacks its collision model, the first sphere has three joints and the second names an
    // unknown joint type; each of these three is dropped whole, so the indices below close up.
    AUnitType* type = Only(
        "<Physics Type=\"box\" Extents=\"1 2 3\" Position=\"4 5 6\" Dynamic=\"true\" Mass=\"7\" "
        "Material=\"vchassis rubber\" Gravity=\"false\">"
        "  <Joint Parent=\"-1\" Type=\"hinge2\" Position=\"9 9 9\" Axis1=\"0 0 1\" LoStop=\"-1\" HiStop2=\"2\" "
        "         SuspensionCfm3=\"0.5\"/></Physics>\n"
        "<Physics CopyPrev=\"true\" Position=\"1 2\"><Joint CopyPrev=\"true\" Parent=\"0\"/></Physics>\n"
        "<Physics Type=\"capsule\" Radius=\"0.5\" Length=\"2\" Dynamic=\"false\" Material=\"ice\"/>\n"
        "<Physics Type=\"model\" Extents=\"1 1 1\" Dynamic=\"false\"/>\n"
        "<Physics Type=\"sphere\" Radius=\"1\" Dynamic=\"false\" Offset=\"1 1 1\"><Joint Parent=\"0\" "
        "Type=\"ball\"/><Joint Parent=\"0\" Type=\"ball\"/><Joint Parent=\"0\" Type=\"ball\"/></Physics>\n"
        "<Physics Type=\"sphere\" Radius=\"1\" Dynamic=\"false\"><Joint Parent=\"0\" Type=\"weld\"/></Physics>\n"
        "<Physics Type=\"blob\" Extents=\"1 1 1\" Dynamic=\"false\"><Joint Parent=\"5\" Type=\"fixed\"/></Physics>\n");
    ASSERT_EQ(type->CountTypeData<AUnitPhysicsTypeData>(), 4);
    const AUnitPhysicsTypeData* box = type->GetTypeData<AUnitPhysicsTypeData>(0);
    EXPECT_EQ(box->m_Shape, AUnitPhysicsTypeData::SHAPE_BOX);
    EXPECT_EQ(box->m_InitialExtents, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(box->m_SurfaceMaterial, 3);
    EXPECT_FALSE(box->m_bGravity);
    ASSERT_EQ(box->m_JointCount, 1);
    const AUnitPhysicsTypeData::AJoint& joint = box->m_Joints[0];
    EXPECT_EQ(joint.m_Type, PHYSICS_JOINT_HINGE2);
    EXPECT_EQ(joint.m_Data.m_Anchor, D3DXVECTOR3(9, 9, 9));
    // The digit at the end of a joint attribute picks the parameter set: none is set 0, "HiStop2"
    // is set 1 and "SuspensionCfm3" is set 2.
    EXPECT_EQ(joint.m_Data.m_Params[0][PHYSICS_PARAM_LO_STOP], -1.0f);
    EXPECT_EQ(joint.m_Data.m_Params[1][PHYSICS_PARAM_HI_STOP], 2.0f);
    EXPECT_EQ(joint.m_Data.m_Params[2][PHYSICS_PARAM_SUSPENSION_CFM], 0.5f);
    // Parameters without an attribute keep their defaults, here an infinite high stop and a
    // maximum force of -1.
    EXPECT_EQ(joint.m_Data.m_Params[0][PHYSICS_PARAM_HI_STOP], std::numeric_limits<float>::infinity());
    EXPECT_EQ(joint.m_Data.m_Params[0][PHYSICS_PARAM_FMAX], -1.0f);

    const AUnitPhysicsTypeData* copy = type->GetTypeData<AUnitPhysicsTypeData>(1);
    // "1 2" replaces x and y alone; z keeps the 6 copied from the box at 4 5 6.
    EXPECT_EQ(copy->m_Position, D3DXVECTOR3(1, 2, 6));
    EXPECT_EQ(copy->m_Extents, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(copy->m_Mass, 7.0f);
    ASSERT_EQ(copy->m_JointCount, 1);
    // The joint's own Parent replaces the copied -1, while the type and the parameters come from
    // the box's joint.
    EXPECT_EQ(copy->m_Joints[0].m_Parent, 0);
    EXPECT_EQ(copy->m_Joints[0].m_Type, PHYSICS_JOINT_HINGE2);
    // The anchor is not copied. A joint without a Position sits at its own block's position, so
    // this is 1 2 6 and not the box joint's 9 9 9.
    EXPECT_EQ(copy->m_Joints[0].m_Data.m_Anchor, D3DXVECTOR3(1, 2, 6));
    EXPECT_EQ(copy->m_Joints[0].m_Data.m_Params[1][PHYSICS_PARAM_HI_STOP], 2.0f);

    const AUnitPhysicsTypeData* capsule = type->GetTypeData<AUnitPhysicsTypeData>(2);
    // A capsule keeps its radius in x and y and its length in z, so the radius can be read back
    // from the extents.
    EXPECT_EQ(capsule->m_Extents, D3DXVECTOR3(0.5f, 0.5f, 2.0f));
    EXPECT_EQ(capsule->GetRadius(), 0.5f);
    EXPECT_EQ(capsule->m_SurfaceMaterial, 9);

    // The unknown shape gives a block without a shape; its joint's parent
    // (object 5 of 4) becomes the world.
    const AUnitPhysicsTypeData* blob = type->GetTypeData<AUnitPhysicsTypeData>(3);
    EXPECT_EQ(blob->m_Shape, AUnitPhysicsTypeData::SHAPE_NONE);
    ASSERT_EQ(blob->m_JointCount, 1);
    EXPECT_EQ(blob->m_Joints[0].m_Parent, -1);

    EXPECT_EQ(CountLogged("Unknown type 'blob'"), 1);
    EXPECT_EQ(CountLogged("Missing field 'CollisionModel'"), 1);
    EXPECT_EQ(CountLogged("Too many joints"), 1);
    EXPECT_EQ(CountLogged("Unknown joint type 'weld'"), 1);
    EXPECT_EQ(CountLogged("Failed to create data class 'AUnitPhysicsTypeData'"), 3);
    EXPECT_EQ(CountLogged("Obselete Offset field found, use Position instead\n"), 1);
    EXPECT_EQ(CountLogged("names parent object 5"), 1);
    EXPECT_EQ(CountLogged("Failed to copy previous"), 0);
}

TEST_F(UnitTypes, CopyPrevWithoutAPreviousBlockWarnsAndNeedsEveryField)
{
    // The first block has nothing before it to copy, so it needs every field itself and fails. The
    // second is complete, but its joint has nothing to copy and takes the block down with it.
    AUnitType* type = Only("<Physics CopyPrev=\"true\" Position=\"1 2\"><Joint CopyPrev=\"true\"/></Physics>"
                           "<Physics Type=\"sphere\" Radius=\"1\" Dynamic=\"false\">"
                           "<Joint CopyPrev=\"true\"/></Physics>");
    EXPECT_EQ(type->CountTypeData<AUnitPhysicsTypeData>(), 0);
    EXPECT_EQ(CountLogged("Failed to copy previous object for physics type\n"), 1);
    EXPECT_EQ(CountLogged("Missing field 'Type'"), 2); // the block's and the joint's
    // Logged by the first block, which gives a Position but neither shape, size nor Dynamic.
    EXPECT_EQ(CountLogged("Missing field 'Extents'"), 1);
    EXPECT_EQ(CountLogged("Missing field 'Dynamic'"), 1);
    // The second block has no previous block with a joint either.
    EXPECT_EQ(CountLogged("Failed to copy previous joint for physics type\n"), 1);
    // Once, for the second block's joint. The first block fails on its own fields, and its joint
    // adds no message.
    EXPECT_EQ(CountLogged("Missing field 'Parent'"), 1);
}

TEST_F(UnitTypes, JeepControlResistancesEnginesAndIndexChecks)
{
    // Five objects, the fewest a jeep may have. Object 0 has no joint and object 1 has joint 0,
    // which gives the engine entries below both valid and invalid pairs.
    const std::string wheels = "<Physics Type=\"box\" Extents=\"1 1 1\" Dynamic=\"false\"/>"
                               "<Physics CopyPrev=\"true\"><Joint Parent=\"0\" Type=\"slider2\"/></Physics>"
                               "<Physics CopyPrev=\"true\"/><Physics CopyPrev=\"true\"/><Physics CopyPrev=\"true\"/>";
    AUnitType* type = Only(wheels +
                           "<JeepControl LinearResistanceGround=\"5\" AngularResistanceGround=\"1 2 3\" "
                           "MaxSpeed=\"40\" FixedTyreFriction=\"true\"/>"
                           "<JeepControl EngineJoint=\"0\"/>"
                           "<JeepControl EngineObject=\"1\" EngineJoint=\"0\" EngineObject2=\"2\" "
                           "EngineObject3=\"9\" EngineObject4=\"0\" EngineJoint4=\"1\" EngineObject6=\"3\"/>");
    ASSERT_EQ(type->CountTypeData<AUnitJeepControlTypeData>(), 3);
    const AUnitJeepControlTypeData* first = type->GetTypeData<AUnitJeepControlTypeData>(0);
    // A single number fills all three axes, three numbers set them one by one, and a resistance
    // that is not given stays at 10.
    EXPECT_EQ(first->m_Resistance[AUnitJeepControlTypeData::LINEAR_GROUND], D3DXVECTOR3(5, 5, 5));
    EXPECT_EQ(first->m_Resistance[AUnitJeepControlTypeData::ANGULAR_GROUND], D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(first->m_Resistance[AUnitJeepControlTypeData::LINEAR_AIR], D3DXVECTOR3(10, 10, 10));
    EXPECT_EQ(*first->FindFloat("MaxSpeed"), 40.0f);
    EXPECT_EQ(*first->FindFloat("WheelRadius"), 0.0f);
    EXPECT_TRUE(first->m_bFixedTyreFriction);
    EXPECT_FALSE(first->m_bRollingTyreFriction);
    // Without any engine attribute there is still one engine, acting on object 0 without a joint;
    // -1 stands for no joint.
    ASSERT_EQ(first->m_EngineCount, 1);
    EXPECT_EQ(first->m_Engines[0].m_Object, 0);
    EXPECT_EQ(first->m_Engines[0].m_Joint, -1);
    // Entry 1 without "EngineObject" names joint 0 of object 0, which has no
    // joint: dropped, and the list ends there.
    EXPECT_EQ(type->GetTypeData<AUnitJeepControlTypeData>(1)->m_EngineCount, 0);
    // 1/0 and 2/-1 stay, 9 does not exist, 0/1 has no joint 1; 5 ends the list.
    const AUnitJeepControlTypeData* third = type->GetTypeData<AUnitJeepControlTypeData>(2);
    ASSERT_EQ(third->m_EngineCount, 2);
    EXPECT_EQ(third->m_Engines[0].m_Object, 1);
    EXPECT_EQ(third->m_Engines[0].m_Joint, 0);
    EXPECT_EQ(third->m_Engines[1].m_Object, 2);
    EXPECT_EQ(third->m_Engines[1].m_Joint, -1);
    // One from the second block, for joint 0 of object 0, and two from the third, for object 9 and
    // for joint 1 of object 0.
    EXPECT_EQ(CountLogged("which do not exist; dropped"), 3);

    // This restarts the managers, so the pointers taken from the first type must not be used
    // below.
    AUnitType* small = Only("<Physics Type=\"box\" Extents=\"1 1 1\" Dynamic=\"false\"/><JeepControl/>"
                            "<HumanControl MoveSpeed=\"3\" TurnForce=\"4\"/><BaseControl/>");
    EXPECT_EQ(small->CountTypeData<AUnitJeepControlTypeData>(), 0);
    EXPECT_EQ(CountLogged("a jeep needs 5"), 1);
    // The human control counts as a base control too, so it is index 0 and the plain BaseControl
    // is index 1. The rejected jeep block leaves no entry.
    ASSERT_EQ(small->CountTypeData<AUnitBaseControlTypeData>(), 2);
    const auto* human = small->GetTypeData<AUnitHumanControlTypeData>();
    EXPECT_EQ(human->m_Floats[AUnitHumanControlTypeData::MOVE_SPEED], 3.0f);
    EXPECT_EQ(human->m_Floats[AUnitHumanControlTypeData::TURN_FORCE], 4.0f);
    EXPECT_FALSE(human->IsVehicle());
    EXPECT_TRUE(small->GetTypeData<AUnitBaseControlTypeData>(1)->IsVehicle());
    // The caller owns the new controller.
    std::unique_ptr<ASVUnitController> controller(human->CreateServerController());
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->IsKindOf(ASVUnitHumanController::StaticClassInfo()));
}

TEST_F(UnitTypes, JeepSoundGearsAndGearModulation)
{
    std::string body = "<JeepSound><Modifier Name=\"cap\" Pitch=\"2\" Volume=\"0.5\"/>"
                       "<Data Name=\"AirIdleDampener\" Value=\"0.25\"/>";
    // Gear i covers the speeds from i * 10 to i * 10 + 10 and reaches pitch i + 2 at the top, so
    // each gear can be told from its result. Seventeen is one more than a table holds.
    for (int i = 0; i < 17; ++i)
        body += "<Gear Name=\"Forward\"><Data Name=\"MinSpeed\" Value=\"" + std::to_string(i * 10) +
                "\"/><Data Name=\"MaxSpeed\" Value=\"" + std::to_string(i * 10 + 10) +
                "\"/><Modifier Name=\"MaxEffect\" Pitch=\"" + std::to_string(i + 2) + "\"/></Gear>";
    body += "<Gear Name=\"Air\"><Modifier Name=\"MinEffect\" Pitch=\"0.5\"/></Gear></JeepSound>";
    AUnitType* type = Only(body);
    // Modifier, Data and Gear belong to the jeep sound's own reader and must not be looked up as
    // data classes themselves.
    EXPECT_EQ(CountLogged("Failed to find data class"), 0);
    const auto* sound = type->GetTypeData<AUnitJeepSoundTypeData>();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->m_Modulations[AUnitJeepSoundTypeData::MODULATION_CAP].m_FrequencyScale, 2.0f);
    EXPECT_EQ(sound->m_Modulations[AUnitJeepSoundTypeData::MODULATION_CAP].m_Volume, 0.5f);
    EXPECT_EQ(sound->m_Floats[AUnitJeepSoundTypeData::AIR_IDLE_DAMPENER], 0.25f);
    EXPECT_EQ(sound->m_Floats[AUnitJeepSoundTypeData::NON_PLAYER_DAMPENER], 1.0f);
    const auto& forward = sound->m_Tables[AUnitJeepSoundTypeData::TABLE_FORWARD];
    ASSERT_EQ(forward.m_Count, 16);
    EXPECT_EQ(forward.m_Gears[15].m_MaxSpeed, 160.0f); // the 17th left no trace
    ASSERT_EQ(sound->m_Tables[AUnitJeepSoundTypeData::TABLE_AIR].m_Count, 1);
    EXPECT_EQ(sound->m_Tables[AUnitJeepSoundTypeData::TABLE_AIR].m_Gears[0].m_MinEffect.m_FrequencyScale, 0.5f);

    struct Case
    {
        int table;
        float speed;
        // The gear the caller was in last. The search starts there, and a value outside the table
        // such as -3 has to be accepted.
        int gearIn;
        int gearOut;
        float pitch;
    };
    // The pitch runs linearly from the gear's low effect, 1 when not given, to its high one. At
    // speed 15 gear 1 is half way from 10 to 20 and its top pitch is 3, so 1 + 0.5 * 2 = 2. At 35
    // gear 3 gives 1 + 0.5 * 4 = 3. The air gear has no speeds, so its range has no width; at
    // speed 0 it must give the low effect, 0.5.
    const Case cases[] = {
        {AUnitJeepSoundTypeData::TABLE_FORWARD, 15.0f, 1, 1, 2.0f},   // inside the gear
        {AUnitJeepSoundTypeData::TABLE_FORWARD, 20.0f, 1, 1, 3.0f},   // at its top, still in it
        {AUnitJeepSoundTypeData::TABLE_FORWARD, 35.0f, 0, 3, 3.0f},   // up to the gear holding it
        {AUnitJeepSoundTypeData::TABLE_FORWARD, 5.0f, 7, 0, 1.5f},    // down
        {AUnitJeepSoundTypeData::TABLE_FORWARD, 900.0f, -3, 15, 17.0f}, // above all: the last, factor 1
        {AUnitJeepSoundTypeData::TABLE_AIR, 0.0f, 0, 0, 0.5f},
        {AUnitJeepSoundTypeData::TABLE_BACKWARD, 10.0f, 4, 4, 9.0f},  // no gears: untouched
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.speed);
        // A copy, because the call changes the gear it is given.
        int gear = c.gearIn;
        ASoundModulation modulation;
        // A value that no gear gives at the speeds tested, so a modulation left untouched can be
        // recognised.
        modulation.m_FrequencyScale = 9.0f;
        sound->GetGearModulation(c.table, c.speed, gear, modulation);
        EXPECT_EQ(gear, c.gearOut);
        EXPECT_FLOAT_EQ(modulation.m_FrequencyScale, c.pitch);
    }
}

TEST_F(UnitTypes, ModelMissileSoundSpawnAndAI)
{
    // Several blocks of each kind, so that the defaults, the limits and the entries that are
    // refused show up next to the valid ones.
    AUnitType* type = Only(
        "<Model Name=\"a\" Offset=\"1 2 3\" Rotation=\"0 0 2 0\" Name2=\"b\" Name4=\"d\" Effect=\"glow\" "
        "RenderRadius=\"7\" RequiresVelocity=\"false\"/>"
        "<Missile ExplodeCentreDist=\"-5\"/><Missile ExplodeCentreDist=\"30\" ExplodeOuterDist=\"20\" "
        "Seeker=\"true\" SeekThrust=\"3\"/>"
        "<Sound Main=\"engine\" MainLooping=\"false\"/>"
        "<Spawn SpawnCount=\"3\"><Spawn Type=\"t\"/><Spawn Type=\"ghost\"/><Spawn/></Spawn><Spawn/>"
        "<Spawn>" +
        [] {
            // Twelve names for a list of ten: s0 to s9 are kept, and the last two are ignored with
            // a line each.
            std::string many;
            for (int i = 0; i < 12; ++i)
                many += "<Spawn Type=\"s" + std::to_string(i) + "\"/>";
            return many;
        }() +
        "</Spawn><AI Class=\"aunitai\"/><AI Class=\"AUnitNobody\"/><AI/>");
    const auto* model = type->GetTypeData<AUnitModelTypeData>();
    // The numbered names end at the first gap: Name3 is absent, so Name4 is not read.
    ASSERT_EQ(model->m_ModelCount, 2);
    EXPECT_STREQ(model->m_Models[0].m_Name, "a");
    EXPECT_STREQ(model->m_Models[1].m_Name, "b");
    EXPECT_EQ(model->m_Models[0].m_Offset, D3DXVECTOR3(1, 2, 3));
    // The rotation is brought to unit length, from 0 0 2 0 to 0 0 1 0. A model without one gets
    // the identity.
    EXPECT_EQ(model->m_Models[0].m_Rotation, D3DXQUATERNION(0, 0, 1, 0));
    EXPECT_EQ(model->m_Models[1].m_Rotation, D3DXQUATERNION(0, 0, 0, 1));
    EXPECT_EQ(model->m_RenderRadius, 7.0f);
    EXPECT_FALSE(model->m_bRequiresVelocity);
    EXPECT_TRUE(model->m_bRequiresRotation);
    EXPECT_EQ(model->m_pEffect, nullptr); // no effect manager on this side

    const auto* low = type->GetTypeData<AUnitMissileTypeData>(0);
    // A negative centre distance is raised to 0.
    EXPECT_EQ(low->m_Explosion.m_CentreDist, 0.0f);
    EXPECT_EQ(low->m_Explosion.m_OuterDist, 20.0f);
    EXPECT_EQ(low->m_DieTime, 30.0f);
    const auto* high = type->GetTypeData<AUnitMissileTypeData>(1);
    EXPECT_EQ(high->m_Explosion.m_CentreDist, 30.0f);
    // The outer distance may not be less than the centre one, so the 20 given in the file becomes
    // 30.
    EXPECT_EQ(high->m_Explosion.m_OuterDist, 30.0f);
    EXPECT_TRUE(high->m_bSeeker);
    EXPECT_EQ(high->m_SeekThrust, 3.0f);

    const auto* sound = type->GetTypeData<AUnitSoundTypeData>();
    EXPECT_EQ(sound->m_Sounds[AUnitSoundTypeData::SOUND_MAIN], m_pSounds->GetSoundType("engine"));
    // A sound that is not named gets the dummy type instead of null.
    EXPECT_EQ(sound->m_Sounds[AUnitSoundTypeData::SOUND_DEATH], m_pSounds->GetDummySoundType());
    EXPECT_STREQ(sound->m_Sounds[AUnitSoundTypeData::SOUND_DEATH]->GetName(), "__dummy__");
    EXPECT_FALSE(sound->m_bMainLooping);

    // Spawn elements inside a Spawn are entries of its list and not blocks, so the three outer
    // ones are all that count.
    ASSERT_EQ(type->CountTypeData<AUnitSpawnTypeData>(), 3);
    const auto* spawn = type->GetTypeData<AUnitSpawnTypeData>(0);
    EXPECT_EQ(spawn->m_SpawnCount, 3);
    // The entry without a Type adds nothing. "ghost" is kept although no such type exists, which
    // matters for the picks below.
    ASSERT_EQ(spawn->m_TypeCount, 2);
    EXPECT_EQ(type->GetTypeData<AUnitSpawnTypeData>(1)->PickSpawnType(), nullptr);
    const auto* many = type->GetTypeData<AUnitSpawnTypeData>(2);
    EXPECT_EQ(many->m_TypeCount, 10);
    EXPECT_STREQ(many->m_TypeNames[9], "s9");
    EXPECT_EQ(CountLogged("Spawn type 's10' ignored"), 1);
    EXPECT_EQ(CountLogged("Spawn type 's11' ignored"), 1);
    // With a seeded generator both names come up: "t" is the type, "ghost"
    // names none.
    g_Random.Seed(7);
    int found = 0, none = 0;
    for (int i = 0; i < 64; ++i)
    {
        // A pick that lands on a name without a type gives null, so callers have to be ready for
        // it even when the list is not empty.
        AUnitType* picked = spawn->PickSpawnType();
        EXPECT_TRUE(picked == nullptr || picked == type);
        (picked ? found : none) += 1;
    }
    EXPECT_GT(found, 0);
    EXPECT_GT(none, 0);

    // A block whose AI class is unknown or not given is kept, with a warning, and creates no AI.
    ASSERT_EQ(type->CountTypeData<AUnitAITypeData>(), 3);
    AUnitAITypeData* ai = type->GetTypeData<AUnitAITypeData>(0);
    EXPECT_EQ(ai->GetAIClass(), AUnitAI::StaticClassInfo());
    // The AI can be created without a unit. It belongs to the caller, who deletes it, and points
    // back to the block that made it.
    AUnitAI* driver = ai->CreateAI(nullptr);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->GetTypeData(), ai);
    delete driver;
    EXPECT_EQ(type->GetTypeData<AUnitAITypeData>(1)->CreateAI(nullptr), nullptr);
    EXPECT_EQ(type->GetTypeData<AUnitAITypeData>(2)->CreateAI(nullptr), nullptr);
    EXPECT_TRUE(fixture::Logged("Failed to find AI class 'AUnitNobody'\n", LOG_LEVEL_WARNING));
    EXPECT_TRUE(fixture::Logged("Failed to find AI class ''\n", LOG_LEVEL_WARNING));
}

} // namespace

// A listed type whose file is missing or empty keeps its place in the list
// and its defaults, and says so.
TEST_F(UnitTypes, ListedTypeWithoutAFileIsLogged)
{
    // The type with a good file is there for comparison: it must not be named in any of the
    // messages.
    WriteType("a", "", "");
    Write("empty.xml", "");
    StartWith("a missing empty");
    ASSERT_EQ(m_pTypes->GetTypeCount(), 3);
    EXPECT_EQ(CountLogged("Unit type 'missing' listed in 'unitlist.xml' did not load"), 1);
    EXPECT_EQ(CountLogged("Unit type 'empty' listed in 'unitlist.xml' did not load"), 1);
    EXPECT_EQ(CountLogged("Unit type 'a'"), 0);
}

// Model attributes that do not read keep their defaults, each with its line.
TEST_F(UnitTypes, ModelAttributesThatDoNotReadKeepTheirDefaults)
{
    // "nan" would pass as a float in many readers, so it is tested apart from "big", which is no
    // number at all. Each bad value gets a message with its own reason.
    AUnitType* type = Only("<Model Name=\"a\" RenderRadius=\"nan\" UpdatePosition=\"-1\"/>"
                           "<Model Name=\"b\" RenderRadius=\"-4\"/><Model Name=\"c\" RenderRadius=\"big\"/>");
    for (int i = 0; i < 3; ++i)
    {
        const auto* model = type->GetTypeData<AUnitModelTypeData>(i);
        ASSERT_NE(model, nullptr);
        // Compared with a newly made block instead of a fixed number, so the test still holds if
        // the default changes.
        EXPECT_EQ(model->m_RenderRadius, AUnitModelTypeData().m_RenderRadius) << i;
        // The first model alone gives this attribute, with a value that is refused; the other two
        // show the plain default.
        EXPECT_TRUE(model->m_bUpdatePosition) << i;
    }
    EXPECT_EQ(CountLogged("<Model> attribute 'RenderRadius' is 'nan': not a finite number"), 1);
    EXPECT_EQ(CountLogged("<Model> attribute 'RenderRadius' is '-4': below 0"), 1);
    EXPECT_EQ(CountLogged("<Model> attribute 'RenderRadius' is 'big': not a number"), 1);
    EXPECT_EQ(CountLogged("<Model> attribute 'UpdatePosition' is '-1': not a boolean"), 1);
}
