/*
 * Reads an editor helper definition and checks its user data, its pieces and its place among the
 * other space types. The helper is stored in the manager like a room type, but it has no space
 * class and stays out of collections of rooms.
 */
#include "Layout/RMEditorHelper.h"
#include "Layout/RMRoomType.h"
#include "Layout/RMSpaceTypeCollection.h"
#include "Layout/RMStringPattern.h"
#include "LayoutTestSupport.h"
#include "RoomTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using LayoutTest::ReadDefinitionText;

class EditorHelperTest : public LayoutTest::ManagerTest
{
};

TEST_F(EditorHelperTest, PiecesUserDataAndNoSpaces)
{
    ReadDefinitionText(R"(<Root>
  <RoomType Name="Hall"/>
  <EditorHelper Name="Rooms_1" UserType="palette">
    <UserData Type="ExtraModelList" Value="a;b"/>
    <Piece Type="Hall" Image="hall.png" Text="Hall"/>
    <Piece Image="none.png"/>
    <Piece Type="Hall"/>
  </EditorHelper>
</Root>)");
    RMEditorHelper* helper = static_cast<RMEditorHelper*>(
        g_pRMManager->FindSpaceType("Rooms_1", RMEditorHelper::StaticClassInfo(), false));
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->GetSpaceClass(), nullptr);
    EXPECT_STREQ(helper->GetUserType(), "palette");
    EXPECT_STREQ(helper->GetUserData().GetString("ExtraModelList"), "a;b");
    // Three pieces are written, but the one without a Type is dropped. The later piece moves up to
    // index 1.
    ASSERT_EQ(helper->GetPieceCount(), 2);
    EXPECT_EQ(helper->GetPiece(0).Image, "hall.png");
    EXPECT_EQ(helper->GetPiece(0).Text, "Hall");
    EXPECT_EQ(helper->GetPiece(1).Type, "Hall");
    EXPECT_TRUE(helper->GetPiece(1).Image.empty());
    EXPECT_TRUE(helper->GetPiece(1).Text.empty());

    RMSpaceTypeCollection rooms;
    g_pRMManager->CollectSpaceTypes(&rooms, RMStringPattern(&m_ManagerAllocator), RMRoomType::StaticClassInfo());
    EXPECT_EQ(rooms.GetCount(), 1);
    g_pRMManager->NumberSpaceTypes();
    // "Hall" sorts before "Rooms_1", so the helper is second: helpers are numbered along with the
    // other types.
    EXPECT_EQ(helper->GetNumber(), 2);
}

} // namespace
