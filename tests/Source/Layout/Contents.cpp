/*
 * Checks lists of layout contents on their whole way: read from XML, matched against override
 * entries, turned into spaces below a parent, and written out again. The fixture loads a few type
 * definitions first, because an entry looks up its type by name while it is read. Each test then
 * fills one or more lists from text and inspects either the entries or the spaces made from them.
 * Instantiate does not change the placement through overrides; they only add to or replace user
 * data.
 */
#include "Gimbrel/Xml.h"
#include "Gimbrel/XmlWriter.h"
#include "Layout/RMContents.h"
#include "Layout/RMEntity.h"
#include "Layout/RMRoom.h"
#include "Layout/RMRoomType.h"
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

class ContentsTest : public LevelTest
{
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        LogCapture quiet;
        // The four types differ on purpose: Lamp brings user data of its own, Crate has none,
        // Palette makes no space, and Cell is a room type that makes a room.
        ASSERT_TRUE(ReadDefinitionText(R"(<Root>
  <EntityType Name="Lamp"><UserData Type="Colour" Value="white"/></EntityType>
  <EntityType Name="Crate"/>
  <EditorHelper Name="Palette"/>
  <RoomType Name="Cell"><Obstruction Type="AABox" Min="-5 -5 0" Max="5 5 4"/></RoomType>
</Root>)"));
    }

    // Reads the text (one element holding "Content" elements) into the list.
    void Read(RMContents* contents, const char* text)
    {
        Gimbrel::TXmlReader reader;
        ASSERT_TRUE(reader.Parse(text, static_cast<std::int32_t>(std::strlen(text)) + 1));
        // ReadXml expects the reader to stand on the element that holds the entries, so it is
        // moved to the root first.
        ASSERT_TRUE(reader.NextNode());
        EXPECT_TRUE(contents->ReadXml(&reader));
    }
};

TEST_F(ContentsTest, ReadingFieldsAndTheirPrecedence)
{
    RMContents contents(&m_ManagerAllocator);
    LogCapture log;
    // Seven elements give four entries. The one without a type and the one with an unknown type
    // are refused with a line, and the element that is not a Content is passed over.
    Read(&contents, R"(<Contents>
  <Content Type="Lamp" Name="a" Pos="1 2 3" Extents="1 1 1" Quat="0 0 2 0" Model="lamp.x">
    <UserData Type="Power" Value="5"/>
  </Content>
  <Content Type="Lamp" Name="b" Pos="9 9 9" Min="0 0 0" Max="2 4 6" Quat="0 0 1 0" Angles="90 0 0"/>
  <Content Type="Lamp" Name="c" Pos="1 1 1" Extents="2 2 2" Min="0 0 0"/>
  <Content Name="untyped"/>
  <Content Type="Nothing"/>
  <Content Override="true" Type="Nothing"/>
  <Other Type="Lamp"/>
</Contents>)");
    EXPECT_EQ(log.CountContaining(2, "Content has missing Type field"), 1);
    // Two entries name 'Nothing' but only one line appears: an override may have an unknown type
    // and is kept with a null type.
    EXPECT_EQ(log.CountContaining(2, "Failed to find content type 'Nothing'"), 1);
    ASSERT_EQ(contents.GetEntryCount(), 4);

    const RMContentEntry& a = *contents.GetEntry(0);
    EXPECT_EQ(a.Name, "a");
    EXPECT_EQ(a.pType, g_pRMManager->FindSpaceType("Lamp", nullptr, false));
    EXPECT_FLOAT_EQ(a.Quat.z, 1.0f); // normalised
    // An attribute that is not a field of the entry, such as Model, ends up in the user data next
    // to the UserData elements.
    EXPECT_STREQ(a.UserData.GetString("Model"), "lamp.x");
    EXPECT_STREQ(a.UserData.GetString("Power"), "5");

    // Min and Max replace Pos and Extents; Angles replace Quat and turn
    // about the yaw axis (y).
    const RMContentEntry& b = *contents.GetEntry(1);
    // Min 0 0 0 and Max 2 4 6 give the centre 1 2 3 and, as extents are half sizes, 1 2 3 again.
    ExpectVector(b.Pos, 1, 2, 3);
    ExpectVector(b.Extents, 1, 2, 3);
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &b.Quat);
    D3DXVECTOR3 turned;
    D3DXVec3TransformNormal(&turned, &g_UnitZ, &m);
    ExpectVector(turned, 1, 0, 0);
    // A quaternion and its negative are the same turn, so only the size is compared: the sine of
    // half of 90 degrees.
    EXPECT_NEAR(std::fabs(b.Quat.y), std::sqrt(0.5f), 1e-5f);

    // Only Min: Pos and Extents stay.
    ExpectVector(contents.GetEntry(2)->Pos, 1, 1, 1);
    ExpectVector(contents.GetEntry(2)->Extents, 2, 2, 2);

    const RMContentEntry& over = *contents.GetEntry(3);
    EXPECT_TRUE(over.Override);
    EXPECT_EQ(over.pType, nullptr);
    EXPECT_TRUE(over.Name.empty());
    EXPECT_FLOAT_EQ(over.Quat.w, 1.0f);
}

TEST_F(ContentsTest, OverrideMatching)
{
    RMContents base(&m_ManagerAllocator), overrides(&m_ManagerAllocator);
    Read(&base, R"(<Contents><Content Type="Lamp" Name="left"/><Content Type="Crate" Name="left"/>
  <Content Type="Lamp" Name="right"/></Contents>)");
    // An override without a name or type fits any, and entries that are not overrides are skipped.
    // 'Right' differs from 'right' by case, so the left lamp falls through to the last entry,
    // which fits everything. The left crate is caught by its type, and the right lamp by name and
    // type together.
    Read(&overrides, R"(<Contents>
  <Content Type="Lamp" Name="ignored"/>
  <Content Override="1" Name="Right"/>
  <Content Override="1" Type="Crate"/>
  <Content Override="1" Name="right" Type="Lamp"/>
  <Content Override="1"/>
</Contents>)");
    ASSERT_EQ(overrides.GetEntryCount(), 5);
    // Names are compared exactly; the first matching override wins.
    EXPECT_EQ(overrides.FindOverride(*base.GetEntry(0)), overrides.GetEntry(4));
    EXPECT_EQ(overrides.FindOverride(*base.GetEntry(1)), overrides.GetEntry(2));
    EXPECT_EQ(overrides.FindOverride(*base.GetEntry(2)), overrides.GetEntry(3));
    // A list without overrides matches nothing.
    EXPECT_EQ(base.FindOverride(*base.GetEntry(0)), nullptr);
}

TEST_F(ContentsTest, InstantiateUnderARoomWithUserDataPrecedence)
{
    RMContents contents(&m_ManagerAllocator), variant(&m_ManagerAllocator);
    Read(&contents, R"(<Contents>
  <Content Type="Lamp" Name="lamp" Pos="1 0 2" Extents="0.5 0.5 0.5" Angles="0 0 90">
    <UserData Type="Colour" Value="red"/><UserData Type="Power" Value="1"/>
  </Content>
  <Content Type="Palette" Name="nothing"/>
  <Content Type="Cell" Name="room without portals"/>
  <Content Override="true" Name="lamp"><UserData Type="Power" Value="9"/></Content>
</Contents>)");
    Read(&variant, R"(<Contents><Content Override="1" Name="lamp" Pos="50 50 50">
  <UserData Type="Power" Value="3"/><UserData Type="Extra" Value="x"/></Content></Contents>)");

    RMSpace* parent = m_pLevel->CreateSpace(RMSpace::StaticClassInfo(), nullptr, nullptr);
    // The parent is moved 10 along x, so that a child's local and world positions can be told
    // apart below.
    parent->SetTransform([] {
        RMTransform t;
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, 10.0f, 0.0f, 0.0f);
        t.SetFromMatrix(m);
        return t;
    }());
    contents.Instantiate(m_pLevel, parent, &variant);
    // The type that makes no spaces and the override entry give nothing; the
    // room type makes a room.
    ASSERT_EQ(parent->GetChildCount(), 2);
    // Children keep the order of their entries, so the lamp comes first and the room after it.
    RMEntity* lamp = static_cast<RMEntity*>(parent->GetFirstChild());
    ASSERT_EQ(lamp->GetClassInfo(), RMEntity::StaticClassInfo());
    EXPECT_STREQ(lamp->GetUserName(), "lamp");
    // Type, then entry, then the variant's override: the last one wins.
    EXPECT_STREQ(lamp->GetUserData().GetString("Colour"), "red");
    EXPECT_STREQ(lamp->GetUserData().GetString("Power"), "3");
    EXPECT_STREQ(lamp->GetUserData().GetString("Extra"), "x");
    // The override's placement is not used.
    ExpectVector(lamp->GetLocalPos(), 1, 0, 2);
    EXPECT_EQ(parent->GetNextChild(lamp)->GetClassInfo(), RMRoom::StaticClassInfo());

    // The world transform and bounds are brought up to date only on request. The lamp then stands
    // at 10 + 1 = 11, and its extent of 0.5 puts the upper bound at 11.5.
    lamp->UpdateIfStale();
    ExpectVector(Translation(lamp->GetTransform().GetStartMatrix()), 11, 0, 2);
    ExpectVector(lamp->GetBounds().Max, 11.5f, 0.5f, 2.5f);

    // Without a variant the list's own override entries are not applied.
    RMSpace* other = m_pLevel->CreateSpace(RMSpace::StaticClassInfo(), nullptr, nullptr);
    contents.Instantiate(m_pLevel, other, nullptr);
    // The entry's own value is 1; a 9 would mean that the override inside the same list had been
    // applied.
    EXPECT_STREQ(other->GetFirstChild()->GetUserData().GetString("Power"), "1");

    // A list of overrides only creates nothing.
    RMSpace* empty = m_pLevel->CreateSpace(RMSpace::StaticClassInfo(), nullptr, nullptr);
    variant.Instantiate(m_pLevel, empty, nullptr);
    EXPECT_EQ(empty->GetChildCount(), 0);
}

TEST_F(ContentsTest, WrittenAndReadBackGivesTheSameEntries)
{
    RMContents contents(&m_ManagerAllocator);
    Read(&contents, R"(<Contents>
  <Content Type="Lamp" Name="a" Min="0 0 0" Max="2 2 2" Angles="0 0 45" Model="m.x"/>
  <Content Type="Crate"/>
  <Content Override="true" Name="o"><UserData Type="k" Value="v"/></Content>
</Contents>)");
    Gimbrel::TXmlWriter writer("Contents");
    ASSERT_TRUE(contents.WriteXml(writer.GetRoot()));
    const std::string text = writer.GetRoot().ToText();
    // Writing uses one form for each field: Min and Max come out as Pos and Extents, Angles as
    // Quat, and Model as a UserData element. The text therefore differs from the input although
    // the entries are equal.
    EXPECT_EQ(text.find("Min="), std::string::npos);
    EXPECT_EQ(text.find("Angles="), std::string::npos);
    EXPECT_EQ(text.find("Model="), std::string::npos);
    // The plain entry has only its type and (empty) name.
    EXPECT_NE(text.find("<Content Type=\"Crate\" Name=\"\" />"), std::string::npos) << text;

    RMContents back(&m_ManagerAllocator);
    Read(&back, text.c_str());
    ASSERT_EQ(back.GetEntryCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const RMContentEntry& x = *contents.GetEntry(i);
        const RMContentEntry& y = *back.GetEntry(i);
        EXPECT_EQ(x.Name, y.Name);
        EXPECT_EQ(x.pType, y.pType);
        EXPECT_EQ(x.Override, y.Override);
        ExpectVector(y.Pos, x.Pos.x, x.Pos.y, x.Pos.z);
        ExpectVector(y.Extents, x.Extents.x, x.Extents.y, x.Extents.z);
        EXPECT_NEAR(y.Quat.z, x.Quat.z, 1e-5f);
        EXPECT_NEAR(y.Quat.w, x.Quat.w, 1e-5f);
        // Equal counts show that nothing was lost or doubled when attributes turned into UserData
        // elements.
        EXPECT_EQ(y.UserData.GetEntryCount(), x.UserData.GetEntryCount());
    }
    EXPECT_STREQ(back.GetEntry(0)->UserData.GetString("Model"), "m.x");
    EXPECT_STREQ(back.GetEntry(2)->UserData.GetString("k"), "v");
}

} // namespace
