/*
 * Checks entities from definition to placement: the type's user data info, the change between
 * world and local placement, the level file fields, and the layout that generates entities under a
 * room. The fixture reads one definition text into the manager and looks up the Spawn type, which
 * the tests use to create entities in m_pLevel. An entity stores its placement relative to its
 * parent, and the world matrix and bounds are worked out from it on update. The expected vectors
 * are therefore traced through a parent's quarter turn and shift.
 */
#include "Gimbrel/Xml.h"
#include "Gimbrel/XmlWriter.h"
#include "Layout/RMEntity.h"
#include "Layout/RMEntityLayout.h"
#include "Layout/RMLayout.h"
#include "Layout/RMLevel.h"
#include "Layout/RMRoom.h"
#include "LayoutTestSupport.h"
#include "RoomTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{

using LayoutTest::ExpectVector;
using LayoutTest::LevelTest;
using LayoutTest::LogCapture;
using LayoutTest::ReadDefinitionText;
using LayoutTest::Translation;

// Of the six nodes, the one naming the room type Cell and the one without a Position are dropped
// on reading. The last two are kept, but their repeats of 0 and -4 produce nothing.
const char* const kDefinitions = R"(<Root>
  <EntityType Name="Spawn" UserType="spawn_unit">
    <UserDataInfo Name="Model"><Info Type="Kind" Value="file"/><Info Type="Default" Value="a.x"/></UserDataInfo>
    <UserDataInfo Name=""><Info Type="Kind" Value="none"/></UserDataInfo>
    <UserDataInfo Name="Team"/>
    <UserData Type="Team" Value="1"/>
    <Chance Value="5"/>
  </EntityType>
  <RoomType Name="Cell"><Obstruction Type="AABox" Min="-5 -5 0" Max="5 5 4"/></RoomType>
  <Layout Name="Spawns" Class="RMEntityLayout">
    <Node Entity="Spawn" Position="1 2 0" Rotation="90" Repeat="3"/>
    <Node Entity="Spawn" Position="0 0 0" RandomOffset="2" Repeat="2" Extents="3 3 3" SnapToSurface="1"/>
    <Node Entity="Cell" Position="0 0 0"/>
    <Node Entity="Spawn"/>
    <Node Entity="Spawn" Position="0 0 0" Repeat="0"/>
    <Node Entity="Spawn" Position="0 0 0" Repeat="-4"/>
  </Layout>
</Root>)";

class EntityTest : public LevelTest
{
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        LogCapture log;
        ReadDefinitionText(kDefinitions);
        // Counted here because the message appears while the definitions are read and the capture
        // ends with SetUp.
        m_UnknownTypeMessages = log.Count(3, "Have unknown entity type 'Cell'\n");
        m_pType = g_pRMManager->FindSpaceType("Spawn", RMEntityType::StaticClassInfo(), false);
        ASSERT_NE(m_pType, nullptr);
    }

    // With a null parent, the entity goes under the level's root once it is initialised.
    RMEntity* MakeEntity(RMSpace* parent)
    {
        return static_cast<RMEntity*>(m_pLevel->CreateSpace(RMEntity::StaticClassInfo(), m_pType, parent));
    }

    // A space placed by the matrix.
    RMSpace* MakeParent(const D3DXMATRIX& m)
    {
        RMSpace* parent = m_pLevel->CreateSpace(RMSpace::StaticClassInfo(), nullptr, nullptr);
        RMTransform t;
        t.SetFromMatrix(m);
        parent->SetTransform(t);
        return parent;
    }

    RMSpaceType* m_pType = nullptr;
    int m_UnknownTypeMessages = 0;
};

TEST_F(EntityTest, TypeReadsUserDataInfo)
{
    const RMEntityType* type = static_cast<RMEntityType*>(m_pType);
    EXPECT_STREQ(type->GetUserType(), "spawn_unit");
    EXPECT_FLOAT_EQ(type->GetChance(), 1.0f); // "Chance" is not read for entities
    // Model and Team; the entry with an empty name is dropped.
    ASSERT_EQ(type->GetUserDataInfoCount(), 2);
    const RMUserDataInfo* model = type->FindUserDataInfo("Model");
    ASSERT_NE(model, nullptr);
    EXPECT_STREQ(model->Info.GetString("Default"), "a.x");
    EXPECT_EQ(model->Info.GetEntryCount(), 2);
    // Info names are case-sensitive.
    EXPECT_EQ(type->FindUserDataInfo("model"), nullptr);
    // Index 1 is Team, which has no Info elements and is kept with an empty table.
    EXPECT_EQ(type->GetUserDataInfo(1)->Info.GetEntryCount(), 0);
    EXPECT_EQ(type->GetSpaceClass(), RMEntity::StaticClassInfo());
}

TEST_F(EntityTest, WorldPlacementRoundTrip)
{
    // A parent turned a quarter about z and moved; the entity turned about x.
    D3DXMATRIX turn, m;
    D3DXMatrixRotationZ(&turn, D3DX_PI / 2);
    D3DXMatrixTranslation(&m, 10.0f, 20.0f, 30.0f);
    // Vectors multiply from the left, so the turn applies first and the shift (10, 20, 30) after
    // it.
    D3DXMatrixMultiply(&m, &turn, &m);
    RMSpace* parent = MakeParent(m);
    RMEntity* entity = MakeEntity(parent);
    ASSERT_TRUE(m_pLevel->InitialiseSpace(entity));

    D3DXQUATERNION world;
    D3DXQuaternionRotationAxis(&world, &g_UnitX, 0.7f);
    const D3DXVECTOR3 position(11.0f, 22.0f, 33.0f);
    entity->SetWorldPlacement(position, world, D3DXVECTOR3(1.0f, 2.0f, 3.0f));
    // Taking the parent's shift from (11, 22, 33) leaves (1, 2, 3). Undoing the quarter turn maps
    // (x, y) to (y, -x), which gives (2, -1, 3).
    ExpectVector(entity->GetLocalPos(), 2, -1, 3);
    // True means the matrix was worked out again: setting the placement marks the entity stale.
    EXPECT_TRUE(entity->UpdateIfStale());

    const D3DXMATRIX& placed = entity->GetTransform().GetStartMatrix();
    ExpectVector(Translation(placed), 11, 22, 33);
    D3DXMATRIX expected;
    D3DXMatrixRotationQuaternion(&expected, &world);
    // The rotation part must equal the world rotation asked for, with no trace of the parent's
    // turn, because the local rotation cancels it.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(placed.m[r][c], expected.m[r][c], 1e-5f) << r << c;
    // Bounds are not turned.
    ExpectVector(entity->GetBounds().Min, 10, 20, 30);
    // Position plus and minus the extents (1, 2, 3), for example 22 - 2 = 20 and 22 + 2 = 24 in y.
    ExpectVector(entity->GetBounds().Max, 12, 24, 36);

    // The entity follows a moved parent.
    D3DXMatrixTranslation(&m, 0.0f, 0.0f, 5.0f);
    RMTransform moved;
    moved.SetFromMatrix(m);
    parent->SetTransform(moved);
    entity->MarkStale();
    entity->UpdateIfStale();
    // The local position (2, -1, 3) was kept, and the parent now just adds 5 in z.
    ExpectVector(Translation(entity->GetTransform().GetStartMatrix()), 2, -1, 8);
}

TEST_F(EntityTest, InitialiseNeedsAnEntityType)
{
    RMSpace* withType = MakeEntity(nullptr);
    EXPECT_TRUE(m_pLevel->InitialiseSpace(withType));
    RMSpace* roomTyped = m_pLevel->CreateSpace(RMEntity::StaticClassInfo(),
                                               g_pRMManager->FindSpaceType("Cell", nullptr, false), nullptr);
    EXPECT_FALSE(m_pLevel->InitialiseSpace(roomTyped));
    RMSpace* untyped = m_pLevel->CreateSpace(RMEntity::StaticClassInfo(), nullptr, nullptr);
    EXPECT_FALSE(m_pLevel->InitialiseSpace(untyped));
    // Just the entity that was initialised is under the root; the two failures leave no child
    // behind.
    EXPECT_EQ(m_pLevel->GetRoot()->GetChildCount(), 1);
}

TEST_F(EntityTest, LevelFileFieldsRoundTrip)
{
    RMEntity* entity = MakeEntity(nullptr);
    // A quarter turn about z: sine and cosine of 45 degrees are both the square root of 0.5.
    const D3DXQUATERNION rotation(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f));
    entity->SetLocalPlacement(nullptr, D3DXVECTOR3(1.5f, -2.25f, 3.0f), rotation, D3DXVECTOR3(0.5f, 0.5f, 1.0f));
    entity->SetUserName("a name that is longer than twenty-nine characters");
    // User names are cut to 29 characters, so the comparison after reading is between shortened
    // names.
    EXPECT_EQ(std::strlen(entity->GetUserName()), 29u);
    entity->GetUserData().SetString("Team", "2");

    Gimbrel::TXmlWriter writer("Space");
    ASSERT_TRUE(entity->WriteXml(writer.GetRoot()));
    std::string text = writer.GetRoot().ToText();

    // Read as the level reader does, into a fresh space with its own id.
    RMEntity* copy = static_cast<RMEntity*>(m_pLevel->CreateSpace(RMEntity::StaticClassInfo(), nullptr, nullptr));
    // The written text carries the original's id. It is swapped for the copy's own, so that
    // reading does not give two spaces in the level the same id.
    const std::string id = "SpaceId=\"" + std::to_string(entity->GetSpaceId()) + "\"";
    ASSERT_NE(text.find(id), std::string::npos);
    text.replace(text.find(id), id.size(), "SpaceId=\"" + std::to_string(copy->GetSpaceId()) + "\"");
    Gimbrel::TXmlReader reader;
    // The length passed includes the terminating zero.
    ASSERT_TRUE(reader.Parse(text.c_str(), static_cast<std::int32_t>(text.size()) + 1));
    // Moves to the Space element, which has to be current before ReadXml looks at its fields.
    ASSERT_TRUE(reader.NextNode());
    EXPECT_TRUE(copy->ReadXml(&reader));
    EXPECT_STREQ(copy->GetUserName(), entity->GetUserName());
    ExpectVector(copy->GetLocalPos(), 1.5f, -2.25f, 3.0f, 1e-6f);
    ExpectVector(copy->GetLocalExt(), 0.5f, 0.5f, 1.0f, 1e-6f);
    EXPECT_NEAR(copy->GetLocalR().z, rotation.z, 1e-6f);
    EXPECT_NEAR(copy->GetLocalR().w, rotation.w, 1e-6f);
    // The copy was created without a type, so this one was looked up from the file's text.
    EXPECT_EQ(copy->GetSpaceType(), m_pType);
    EXPECT_STREQ(copy->GetUserData().GetString("Team"), "2");

    // Missing fields are reported and keep their defaults.
    LogCapture log;
    RMEntity* sparse = static_cast<RMEntity*>(m_pLevel->CreateSpace(RMEntity::StaticClassInfo(), nullptr, nullptr));
    Gimbrel::TXmlReader second;
    // LocalPos has two numbers instead of three. It counts as missing as a whole, so the position
    // stays (0, 0, 0) and not (1, 2, 0).
    const std::string partial = "<Space SpaceId=\"" + std::to_string(sparse->GetSpaceId()) + "\" LocalPos=\"1 2\"/>";
    ASSERT_TRUE(second.Parse(partial.c_str(), static_cast<std::int32_t>(partial.size()) + 1));
    ASSERT_TRUE(second.NextNode());
    sparse->ReadXml(&second);
    EXPECT_EQ(log.CountContaining(3, "Missing field 'LocalPos'"), 1);
    EXPECT_EQ(log.CountContaining(3, "Missing field 'LocalR'"), 1);
    ExpectVector(sparse->GetLocalPos(), 0, 0, 0);
    // With x, y and z at zero, a w of 1 is the identity rotation.
    EXPECT_FLOAT_EQ(sparse->GetLocalR().w, 1.0f);

    RMEntity* duplicate = MakeEntity(nullptr);
    duplicate->CopyFrom(*copy);
    EXPECT_STREQ(duplicate->GetUserName(), copy->GetUserName());
    ExpectVector(duplicate->GetLocalPos(), 1.5f, -2.25f, 3.0f, 1e-6f);
    EXPECT_STREQ(duplicate->GetUserData().GetString("Team"), "2");
}

TEST_F(EntityTest, EntityLayoutPlacesEntities)
{
    EXPECT_EQ(m_UnknownTypeMessages, 1);
    RMEntityLayout* layout = static_cast<RMEntityLayout*>(g_pRMManager->FindLayout("Spawns"));
    ASSERT_NE(layout, nullptr);
    // Dropped: the room type, the node without a position.
    ASSERT_EQ(layout->GetNodeCount(), 4);
    // The first node gives no Extents, so it gets the default of 1 on each axis.
    ExpectVector(layout->GetNode(0).Extents, 1, 1, 1);
    EXPECT_EQ(layout->GetNode(0).Repeat, 3);

    // Under a room turned a quarter about z at (100, 0, 0).
    RMSpace* cellSpace = m_pLevel->CreateSpace(RMRoom::StaticClassInfo(),
                                               g_pRMManager->FindSpaceType("Cell", nullptr, false), nullptr);
    ASSERT_TRUE(m_pLevel->InitialiseSpace(cellSpace));
    RMRoom* cell = static_cast<RMRoom*>(cellSpace);
    cell->SetOffsetPos(D3DXVECTOR3(100.0f, 0.0f, 0.0f));
    cell->SetOffsetAngles(D3DXVECTOR3(0.0f, 0.0f, D3DX_PI / 2));
    cell->UpdateIfStale();

    RMLayoutInfo info(&m_ManagerAllocator);
    RMLayoutContext context{m_pLevel, nullptr, info.AddLayout("Spawns", nullptr), 0};
    // There is no space in the context to place entities under, so generating fails.
    EXPECT_FALSE(layout->Generate(&context));

    // The manager's generator and the reference start from the same seed, so the test can repeat
    // the layout's draws and predict the random offsets.
    g_pRMManager->m_Random.Seed(3);
    Gimbrel::TRandom reference(3);
    context.space = cell;
    ASSERT_TRUE(layout->Generate(&context));
    // Three from the first node and two from the second.
    ASSERT_EQ(cell->GetChildCount(), 5);

    RMEntity* entity = static_cast<RMEntity*>(cell->GetFirstChild());
    for (int i = 0; i < 3; ++i)
    {
        // Local placement is the node's: the world placement went through
        // the room's.
        ExpectVector(entity->GetLocalPos(), 1, 2, 0);
        // The node's 90 is in degrees: z is the sine of half the angle, 45 degrees.
        EXPECT_NEAR(entity->GetLocalR().z, std::sqrt(0.5f), 1e-5f);
        entity->UpdateIfStale();
        // The room's turn takes (1, 2) to (-2, 1), and its shift of 100 in x gives (98, 1, 0).
        ExpectVector(Translation(entity->GetTransform().GetStartMatrix()), 98, 1, 0);
        entity = static_cast<RMEntity*>(cell->GetNextChild(entity));
    }
    for (int i = 0; i < 2; ++i)
    {
        // Three draws per entity, in the order x, y, z, each scaled by the node's RandomOffset of
        // 2. The first three entities have no offset and drew nothing, or the reference would be
        // out of step here.
        float shift[3];
        for (float& s : shift)
            s = reference.GetSignedFloat() * 2.0f;
        // The shift is in the world; locally it is turned back.
        ExpectVector(entity->GetLocalPos(), shift[1], -shift[0], shift[2]);
        ExpectVector(entity->GetLocalExt(), 3, 3, 3);
        entity = static_cast<RMEntity*>(cell->GetNextChild(entity));
    }
    EXPECT_EQ(entity, nullptr);
    // Equal next values show that the layout made exactly the six draws repeated above.
    EXPECT_EQ(g_pRMManager->m_Random.GetBits(), reference.GetBits());

    // A full level update must leave the generated entity where it was placed.
    m_pLevel->Update();
    ExpectVector(Translation(static_cast<RMEntity*>(cell->GetFirstChild())->GetTransform().GetStartMatrix()), 98, 1,
                 0);
}

} // namespace
