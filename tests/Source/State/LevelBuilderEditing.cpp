// The level builder's editing operations and context menus over the
// headless game with the shipped data and fake views: adding, inserting,
// deleting and growing sections, re-hanging them, joining, linking,
// entities and their copies, camera nodes, and one whole track built
// through the state and checked by the level tool.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Layout/RMLevelFile.h"
#include "LevelBuilderEditSupport.h"
#include "State/CameraManager.h"
#include "Render/ModelManager.h"
#include "Unit/Unit.h"
#include "Unit/UnitMechanics.h"

namespace
{

using TestSupport::LevelBuilderEdit;
namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so the tests share no sections. Edits show in the
// level as soon as the call returns, whereas the built world follows only once Settle has waited
// for the rebuild.
class LevelBuilderEditing : public LevelBuilderEdit
{
protected:
    // race02's pieces after its start, each hung at the selected portal.
    void BuildRace02()
    {
        // The chain needs no selecting between the pieces, because adding one leaves it selected
        // along with its free exit. The start is section 0 and the pieces below become sections 1
        // to 9 in this order, which the tests use as fixed numbers.
        AddPiece("race_start");
        for (const char* piece : {"race_rampup", "race_left", "race_check", "race_left", "race_rampdown", "race_check",
                                  "race_left", "race_straight", "race_left"})
            AddPiece(piece);
        // One start and nine pieces. A failed ASSERT leaves just this helper, so the calling test
        // would still go on with a shorter track.
        ASSERT_EQ(builder->CountSections(), 10);
    }
    // Looks at this room's own portals alone. For race02 that is enough to judge the whole ring
    // when asked of section 0, whose portal 0 is met last, by the exit of section 9. A room
    // without portals counts as closed.
    static bool Closed(const RMRoom* room)
    {
        for (int i = 0; i < room->GetPortalCount(); ++i)
            if (room->GetPortalLink(i).IsFree())
                return false;
        return true;
    }
    // Gives the lowest portal number that leads to a child, or -1 when there is none. With several
    // children the others are not reported.
    static int PortalToChild(const RMRoom* room)
    {
        for (int i = 0; i < room->GetPortalCount(); ++i)
            if (room->IsPortalToChild(i))
                return i;
        return -1;
    }
    // The result is the value of std::system, a newline, then what the command printed, so a
    // successful run starts with "0\n". The output folder has to exist beforehand, or the shell
    // cannot open the file and the command does not run.
    static std::string Run(const std::string& command)
    {
        const fs::path out = fs::path(QUILL_TEST_TMP) / "State_LevelBuilderEditing" / "rmtool.out";
        // The error stream is redirected after the file is named, so both streams land in it. The
        // call returns when the command has ended, so the file is complete when it is read below;
        // the next run overwrites it.
        const int status = std::system((command + " > '" + out.string() + "' 2>&1").c_str());
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        return std::to_string(status) + "\n" + text.str();
    }
};

// A new level's camera stands outside the first piece, which stands at the
// origin, and looks at it.
TEST_F(LevelBuilderEditing, TheStartCameraSeesTheFirstPieceFromOutside)
{
    builder->AddSection(Type("race_start"), true, true, false);
    Settle();
    const ABoundingBox& bounds = builder->GetSection(0)->GetBounds();
    D3DXVECTOR3 position, forward, centre;
    const ACamera* camera = g_pCameraManager->GetActiveCamera();
    camera->GetPosition(&position);
    camera->GetForward(&forward);
    bounds.GetCentre(&centre);
    // The faces belong to the box, so a camera exactly on one counts as inside and fails the test.
    const bool inside = position.x >= bounds.Min.x && position.x <= bounds.Max.x && position.y >= bounds.Min.y &&
                        position.y <= bounds.Max.y && position.z >= bounds.Min.z && position.z <= bounds.Max.z;
    EXPECT_FALSE(inside) << "camera at " << position.x << " " << position.y << " " << position.z;
    D3DXVECTOR3 toPiece = centre - position;
    // With both vectors of unit length the dot product is the cosine of the angle between them.
    // The limit of 0.95 lets the camera look about 18 degrees past the centre.
    D3DXVec3Normalize(&toPiece, &toPiece);
    EXPECT_GT(D3DXVec3Dot(&forward, &toPiece), 0.95f) << "the piece is ahead";
}

// The blocks build on one another: the level grows from 1 section to 2, then 3, then 5, and a
// refused request must leave the count where it was. Section numbers follow the order of adding,
// not the place in the track.
TEST_F(LevelBuilderEditing, AddSectionCases)
{
    RMRoomType* straight = Type("race_straight");
    // The first section stands at the origin, also when attaching was asked.
    builder->AddSection(Type("race_start"), true, true, false);
    ASSERT_EQ(builder->CountSections(), 1);
    EXPECT_EQ(builder->GetSingleSelection(), 0);
    EXPECT_TRUE(builder->IsChanged());
    const D3DXMATRIX& origin = builder->GetSection(0)->GetTransform().GetStartMatrix();
    // The translation sits in the fourth row of the matrix. The sum of squares is zero only if all
    // three parts are, so one check covers them.
    EXPECT_FLOAT_EQ(origin._41 * origin._41 + origin._42 * origin._42 + origin._43 * origin._43, 0.0f);
    EXPECT_EQ(builder->GetSection(0)->GetAttachedPortal(), -1);
    Settle();

    // Sections but none selected, or no valid portal: nothing.
    builder->ClearSelection();
    builder->AddSection(straight, true, true, false);
    EXPECT_EQ(builder->CountSections(), 1);
    builder->SelectSection(0, 2);
    builder->AddSection(straight, true, true, false);
    EXPECT_EQ(builder->CountSections(), 1) << "portal 2 of a two-portal piece";

    // A free portal: hung by the first portal of the same type.
    builder->SelectSection(0, 1);
    builder->AddSection(straight, true, true, false);
    ASSERT_EQ(builder->CountSections(), 2);
    RMRoom* start = builder->GetSection(0);
    RMRoom* second = builder->GetSection(1);
    // The joint is recorded from both ends: the child holds its own portal, 0, and the parent's
    // id, while the parent finds the child through its portal 1.
    EXPECT_EQ(second->GetAttachedPortal(), 0);
    EXPECT_EQ(second->GetAttachedRoomId(), start->GetSpaceId());
    EXPECT_EQ(start->GetLinkedRoom(1), second);
    EXPECT_EQ(builder->GetSingleSelection(), 1);
    // This moved selection is what lets AddPiece be called repeatedly to build a chain.
    EXPECT_EQ(builder->GetSelectedPortal(), 1) << "the new section's free exit";
    Settle();

    // No portal selected: nothing.
    Select({0, 1});
    // Toggling section 1 off again leaves section 0 as the single selection without a portal, a
    // state that selecting by portal number would not give.
    builder->ToggleSectionSelection(1);
    ASSERT_EQ(builder->GetSingleSelection(), 0);
    ASSERT_EQ(builder->GetSelectedPortal(), -1);
    builder->AddSection(straight, true, true, false);
    EXPECT_EQ(builder->CountSections(), 2) << "portal -1";
    // The portal to the parent: nothing.
    builder->SelectSection(1, 0);
    // Section 1 hangs by its portal 0, so that portal is already taken by the parent and has no
    // room for another piece.
    builder->AddSection(straight, true, true, false);
    EXPECT_EQ(builder->CountSections(), 2);
    // To a child: a one-portal piece is refused, a two-portal one inserted.
    builder->SelectSection(0, 1);
    // The child at this portal has to be hung on the new piece's far side, and a piece with one
    // portal has none.
    builder->AddSection(Type("race_end"), true, true, false);
    EXPECT_EQ(builder->CountSections(), 2);
    builder->AddSection(Type("race_left"), true, true, false);
    ASSERT_EQ(builder->CountSections(), 3);
    // It is section 2 although it stands between 0 and 1. The chain now runs from the start's
    // portal 1 to the new piece's portal 0, and from its portal 1 to the old child's portal 0.
    RMRoom* inserted = builder->GetSection(2);
    EXPECT_EQ(inserted->GetAttachedRoomId(), start->GetSpaceId());
    EXPECT_EQ(inserted->GetAttachedPortal(), 0);
    EXPECT_EQ(second->GetAttachedRoomId(), inserted->GetSpaceId());
    EXPECT_EQ(second->GetAttachedPortal(), 0);
    EXPECT_EQ(second->GetAttachedParentPortal(), 1);
    Settle();

    // At the parent's centre, turned with it or upright.
    for (const bool absolute : {false, true})
    {
        builder->SelectSection(0, -1);
        // With the third argument false the piece hangs from the selected section without a
        // portal, so its attached portal reads -1. The fourth argument comes back as
        // GetAbsOrientation.
        builder->AddSection(straight, true, false, absolute);
        RMRoom* room = builder->GetSection(builder->CountSections() - 1);
        EXPECT_EQ(room->GetAttachedRoomId(), start->GetSpaceId());
        EXPECT_EQ(room->GetAttachedPortal(), -1);
        EXPECT_EQ(room->GetAbsOrientation(), absolute);
        Settle();
    }
    EXPECT_EQ(builder->CountSections(), 5);
}

TEST_F(LevelBuilderEditing, DeletingReattachesOneChildAndStopsAtTwo)
{
    AddPiece("basick_intc");
    for (int portal : {1, 2, 3})
    {
        // Adding moves the selection to the new piece, so the cross has to be selected again for
        // its next portal. The result is sections 1, 2 and 3 on the cross's portals of the same
        // numbers.
        builder->SelectSection(0, portal);
        builder->AddSection(Type("basick_s"), true, true, false);
        Settle();
    }
    builder->SelectSection(1, 1);
    builder->AddSection(Type("basick_s"), true, true, false);
    Settle();
    ASSERT_EQ(builder->CountSections(), 5);
    RMRoom* cross = builder->GetSection(0);
    // Held as a pointer because deleting section 1 shifts the numbers: this leaf turns from
    // section 4 into section 3.
    RMRoom* leaf = builder->GetSection(4);
    const std::uint32_t crossId = cross->GetSpaceId();

    // One child: it hangs where the deleted section hung, by its own portal.
    Select({1});
    // The button is a flag that the state reads during the next step, so nothing is deleted until
    // game.Step runs.
    Panel().buttons[LEVELBUILDER_BUTTON_DELSECTION] = true;
    game.Step();
    ASSERT_EQ(builder->CountSections(), 4);
    EXPECT_TRUE(builder->GetSelection().empty());
    EXPECT_EQ(leaf->GetAttachedRoomId(), crossId);
    EXPECT_EQ(leaf->GetAttachedParentPortal(), 1);
    EXPECT_EQ(leaf->GetAttachedPortal(), 0);
    EXPECT_EQ(cross->GetLinkedRoom(1), leaf);
    Settle();

    // A section without children goes; one with two stops the deletion,
    // the sections before it stay deleted and the level is marked.
    Select({2, 0});
    // Section 2 is now the piece on the cross's portal 3. Once it is gone the cross still holds
    // two children, the leaf on portal 1 and the piece on portal 2, so the deletion stops there
    // and the count falls from 4 to 3.
    ASSERT_EQ(builder->GetSelection().size(), 2u);
    builder->DeleteSelectedSections();
    EXPECT_EQ(builder->CountSections(), 3);
    EXPECT_EQ(builder->GetSection(0), cross);
    EXPECT_TRUE(builder->IsChanged());
    EXPECT_TRUE(builder->IsRebuildPending());
    EXPECT_TRUE(builder->GetSelection().empty());

    // Two children at once: nothing deleted, nothing marked.
    Settle();
    const std::uint32_t before = builder->GetLevel()->GetSpaceIdCount();
    Select({0});
    builder->DeleteSelectedSections();
    EXPECT_EQ(builder->CountSections(), 3);
    EXPECT_EQ(std::uint32_t(builder->GetLevel()->GetSpaceIdCount()), before);
    // This says something only because of the Settle before the call; the earlier partial deletion
    // had left a rebuild pending.
    EXPECT_FALSE(builder->IsRebuildPending());
}

// Four growths run in one test: from a lone start piece, in a line from two sections, as a tree
// from an empty selection, and on a closed ring where nothing can be added.
TEST_F(LevelBuilderEditing, GrowthSkipsCheckpointsAndChainsOrBranches)
{
    AddPiece("race_start");
    // A checkpoint with a weight still never grows.
    RMRoomType* check = Type("race_check");
    const float chance = check->GetChance();
    check->SetChance(100.0f);
    // The checkpoint is thus the selected piece as well as a heavily weighted one, and neither may
    // get it grown.
    ChoosePiece("race_check");
    builder->GenerateRandomSections(true, true, true);
    // The type belongs to the manager and not to the level, so a raised weight would outlast
    // NewLevel and still be in force for the growths further down.
    check->SetChance(chance);
    // The start piece is taken off the count. Growth may add fewer than kGrowthSections, so that
    // number is checked as an upper limit and a single new section is enough.
    const int grown = builder->CountSections() - 1;
    EXPECT_GT(grown, 0);
    EXPECT_LE(grown, ALevelBuilderGameState::kGrowthSections);
    for (int i = 1; i <= grown; ++i)
    {
        int checkpoint = 0;
        // The value starts at 0, so a type without the key passes just as one that sets it to 0
        // does.
        EXPECT_FALSE(builder->GetSection(i)->GetSpaceType()->GetUserData().GetInt(&checkpoint, "CheckPoint", false) &&
                     checkpoint > 0)
            << builder->GetSection(i)->GetSpaceType()->GetName();
    }
    Settle();

    // Linear from two sections: both only for the first new one.
    RMLevel* level = builder->GetLevel();
    builder->NewLevel();
    // Read again after NewLevel so that the pointer belongs to the level now being edited;
    // FindSpace goes through it below.
    level = builder->GetLevel();
    AddPiece("basick_intc");
    builder->SelectSection(0, 1);
    builder->AddSection(Type("basick_s"), true, true, false);
    Settle();
    // A fixed seed set right before the growth makes the random choices the same in each run.
    g_pRMManager->m_Random.Seed(7);
    Select({0, 1});
    builder->GenerateRandomSections(true, true, true);
    // Two sections were there before, so more than three means at least two new ones, and the loop
    // below has at least one link of the chain to check.
    ASSERT_GT(builder->CountSections(), 3);
    const std::uint32_t seeds[2] = {builder->GetSection(0)->GetSpaceId(), builder->GetSection(1)->GetSpaceId()};
    const RMRoom* first = builder->GetSection(2);
    EXPECT_TRUE(first->GetAttachedRoomId() == seeds[0] || first->GetAttachedRoomId() == seeds[1]);
    for (int i = 3; i < builder->CountSections(); ++i)
        EXPECT_EQ(builder->GetSection(i)->GetAttachedRoomId(), builder->GetSection(i - 1)->GetSpaceId()) << i;
    Settle();

    // A tree from an empty selection grows from every section.
    builder->ClearSelection();
    const int before = builder->CountSections();
    builder->GenerateRandomSections(true, false, false);
    EXPECT_GT(builder->CountSections(), before);
    for (int i = before; i < builder->CountSections(); ++i)
        EXPECT_NE(level->FindSpace(builder->GetSection(i)->GetAttachedRoomId()), nullptr);
    Settle();

    // A closed loop has no free portal: nothing grows, the level is marked.
    builder->NewLevel();
    Settle();
    BuildRace02();
    Settle();
    ASSERT_TRUE(Closed(builder->GetSection(0)));
    builder->ClearSelection();
    builder->GenerateRandomSections(false, false, true);
    EXPECT_EQ(builder->CountSections(), 10);
    // The Settle after building cleared the earlier edits, so this pending rebuild comes from the
    // growth itself, even though it added nothing.
    EXPECT_TRUE(builder->IsRebuildPending());
}

TEST_F(LevelBuilderEditing, PuzzleGrowthPutsSpheresOverRegionsUnderASeededGenerator)
{
    const auto spheres = [&] {
        int count = 0;
        // GetSection returns null past the last section, which ends the loop.
        for (int i = 0; RMRoom* room = builder->GetSection(i); ++i)
            for (RMSpace* child = room->GetFirstChild(); child; child = room->GetNextChild(child))
                for (const char* name : {"spheremed", "spherebig", "sphereheavy"})
                    count += child->GetSpaceType() == EntityType(name);
        return count;
    };
    // Without this check a misspelt name could leave the race count at 0 and let that half of the
    // test pass for the wrong reason.
    for (const char* name : {"spheremed", "spherebig", "sphereheavy"})
        ASSERT_NE(EntityType(name), nullptr) << name;
    int counts[2] = {0, 0};
    for (const bool puzzle : {false, true})
    {
        builder->NewLevel();
        builder->GetLevel()->SetGameTypes(puzzle ? "puzzle*" : "race*");
        EXPECT_EQ(builder->IsPuzzleLevel(), puzzle);
        AddPiece("basick_intc");
        // Both passes start from the same piece and the same seed, so the game type set above is
        // the difference between them.
        g_pRMManager->m_Random.Seed(11);
        for (int round = 0; round < 6; ++round)
            builder->GenerateRandomSections(false, true, false);
        counts[puzzle] = spheres();
        Settle();
    }
    EXPECT_EQ(counts[0], 0);
    EXPECT_GT(counts[1], 0);
    // The level is not rebuilt or replaced here: changing the game types is enough to change both
    // answers.
    builder->GetLevel()->SetGameTypes("arena*");
    EXPECT_TRUE(builder->IsArenaLevel());
    EXPECT_FALSE(builder->IsPuzzleLevel());
}

// The child starts with its portal 0 on the parent's portal 1. Each operation moves one end of
// that joint and leaves the other, and with four portals on each piece the fourth step returns to
// the starting number.
TEST_F(LevelBuilderEditing, PortalCyclingWrapsAndNeedsAParentAndAJoinPortal)
{
    AddPiece("basick_intc");
    builder->SelectSection(0, 1);
    builder->AddSection(Type("basick_intc"), true, true, false);
    Settle();
    RMRoom* parent = builder->GetSection(0);
    RMRoom* child = builder->GetSection(1);
    ASSERT_EQ(child->GetAttachedPortal(), 0);

    // Own portals 1, 2, 3, then back to 0.
    for (int expected : {1, 2, 3, 0})
    {
        builder->SelectSection(1, -1);
        builder->CycleAttachPortal();
        EXPECT_EQ(child->GetAttachedPortal(), expected);
        EXPECT_EQ(child->GetAttachedParentPortal(), 1);
        Settle();
    }
    // The parent's portals 2, 3, 0, then back to 1.
    for (int expected : {2, 3, 0, 1})
    {
        builder->SelectSection(1, -1);
        builder->CycleParentPortal();
        EXPECT_EQ(child->GetAttachedParentPortal(), expected);
        // The parent is the root of the level, so its portal 0 is not used up by a parent of its
        // own and takes its turn in the cycle.
        EXPECT_EQ(parent->GetLinkedRoom(expected), child);
        Settle();
    }
    // No parent: nothing.
    builder->SelectSection(0, -1);
    builder->CycleAttachPortal();
    builder->CycleParentPortal();
    // One check serves both calls, since the loop above ended with Settle and either call would
    // have left a rebuild pending.
    EXPECT_FALSE(builder->IsRebuildPending());

    // A one-portal piece has no other portal to hang from.
    builder->SelectSection(0, 2);
    // Portal 2 is free because the cycle above brought the other child back to portal 1.
    builder->AddSection(Type("basick_endc"), true, true, false);
    Settle();
    builder->SelectSection(2, -1);
    builder->CycleAttachPortal();
    EXPECT_FALSE(builder->IsRebuildPending());
    EXPECT_EQ(builder->GetSection(2)->GetAttachedPortal(), 0);
}

TEST_F(LevelBuilderEditing, JoiningLinkingAndCopyingProperties)
{
    BuildRace02();
    // Section 9 moved away from the start, then brought back by joining.
    RMRoom* last = builder->GetSection(9);
    // The offset pulls the exit of section 9 away from the start's portal 0, opening a gap for the
    // join to close.
    last->SetOffsetPos(D3DXVECTOR3(3.0f, -2.0f, 1.5f));
    builder->GetLevel()->Update();
    Settle();
    Select({9, 0});
    builder->OffsetJoinSections();
    EXPECT_TRUE(last->GetIsMeld());
    // The layout has to be updated before the portal positions are read, so that they reflect the
    // joined placement.
    builder->GetLevel()->Update();
    D3DXVECTOR3 a, b;
    last->GetPortalPosition(&a, 1);
    builder->GetSection(0)->GetPortalPosition(&b, 0);
    const D3DXVECTOR3 gap = a - b;
    EXPECT_LT(D3DXVec3Length(&gap), 0.01f);
    Settle();

    // Linking twice restores the level's links.
    Select({0, 5});
    builder->ToggleSectionLink();
    EXPECT_TRUE(builder->GetSection(0)->IsLinkedTo(builder->GetSection(5)));
    builder->ToggleSectionLink();
    EXPECT_FALSE(builder->GetSection(0)->IsLinkedTo(builder->GetSection(5)));
    Select({0});
    // With one section selected there is no partner, so no link may appear.
    builder->ToggleSectionLink();
    EXPECT_EQ(builder->GetSection(0)->GetLinkCount(), 0);
    Settle();

    // UnitName numbered over every target in selection and child order; the
    // source's own section is left alone; missing keys become empty.
    RMSpace* source = builder->GetSection(2)->GetFirstChild();
    ASSERT_NE(source, nullptr);
    source->GetUserData().SetString("UnitName", "door");
    source->GetUserData().SetString("SpcMatType", "bounce");
    // Section 2 comes first and supplies the source. Sections 4 and 3 are picked against their
    // numerical order, so names numbered by section index would fail the check below.
    Select({2, 4, 3});
    builder->CopyEntityProperties();
    std::vector<std::string> names;
    for (int section : {4, 3})
        for (RMSpace* child = builder->GetSection(section)->GetFirstChild(); child;
             child = builder->GetSection(section)->GetNextChild(child))
        {
            names.push_back(child->GetUserData().GetStringOrEmpty("UnitName"));
            EXPECT_STREQ(child->GetUserData().GetStringOrEmpty("SpcMatType"), "bounce");
            // GetString tells a missing key from an empty one, which GetStringOrEmpty cannot. The
            // key has to be present and empty here.
            ASSERT_NE(child->GetUserData().GetString("SpcMatData"), nullptr);
            EXPECT_STREQ(child->GetUserData().GetString("SpcMatData"), "");
        }
    ASSERT_GE(names.size(), 2u);
    // The numbering runs on across both sections: if section 4 had two children, they would be
    // door_0 and door_1, and the first in section 3 would be door_2.
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], "door_" + std::to_string(i));
    for (RMSpace* child = builder->GetSection(2)->GetFirstChild(); child;
         child = builder->GetSection(2)->GetNextChild(child))
        EXPECT_EQ(std::string(child->GetUserData().GetStringOrEmpty("UnitName")).find("door_"), std::string::npos);
    EXPECT_TRUE(builder->IsChanged());
}

TEST_F(LevelBuilderEditing, EntitiesCameraNodesAndTriggers)
{
    AddPiece("race_start");
    AddPiece("race_straight");
    RMRoom* room = builder->GetSection(1);
    // The piece may come with entities of its own, so later counts are compared with this one.
    const int own = ChildEntities(1);
    // A model entity at the room's centre, a plain one raised by 8, a track
    // one not.
    for (const auto& [name, model, raise] : {std::tuple{"model", "bouncepad", 0.0f}, std::tuple{"crate", "", 8.0f},
                                             std::tuple{"trackai", "", 0.0f}})
    {
        builder->SelectSection(1, -1);
        builder->AddEntity(EntityType(name), model);
        RMSpace* entity = nullptr;
        // Runs to the end so that the last child remains, which is the one just added.
        for (RMSpace* child = room->GetFirstChild(); child; child = room->GetNextChild(child))
            entity = child;
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->GetSpaceType(), EntityType(name));
        const auto* placed = static_cast<const RMEntity*>(entity);
        ABoundingBox bounds;
        // The bounds are taken with a default transform, not the room's placement in the level, so
        // they can be compared with the entity's local position.
        room->GetRoomType()->GetObstruction().GetWorldBounds(&bounds, RMTransform());
        D3DXVECTOR3 centre;
        bounds.GetCentre(&centre);
        EXPECT_FLOAT_EQ(placed->GetLocalPos().z, centre.z + raise) << name;
        EXPECT_FLOAT_EQ(placed->GetLocalPos().x, centre.x) << name;
        if (*model)
        {
            EXPECT_STREQ(entity->GetUserData().GetString("Model"), model);
        }
        Settle();
    }
    EXPECT_EQ(ChildEntities(1), own + 3);
    builder->ClearSelection();
    builder->AddEntity(EntityType("crate"), "");
    EXPECT_EQ(ChildEntities(1), own + 3) << "nothing without a single selection";

    // Camera nodes: at the camera, the last one removed.
    const auto cameraNodes = [&] {
        // Camera nodes hang directly from the level's root and not from a section. The list keeps
        // the child order, so its last entry is the newest node.
        std::vector<RMEntity*> nodes;
        RMSpace* root = builder->GetLevel()->GetRoot();
        for (RMSpace* child = root->GetFirstChild(); child; child = root->GetNextChild(child))
            if (child->GetSpaceType() == EntityType("cameranode"))
                nodes.push_back(static_cast<RMEntity*>(child));
        return nodes;
    };
    ACamera* camera = g_pCameraManager->GetActiveCamera();
    camera->SetLookDirection(D3DXVECTOR3(10.0f, -40.0f, 25.0f), D3DXVECTOR3(0.0f, 1.0f, 0.0f));
    // The first node is added through the panel and the second by a direct call, so both ways are
    // covered. The camera is moved in between to tell the nodes apart.
    Panel().menu[LEVELBUILDER_MENU_ADDCAMERANODE] = true;
    game.Step();
    camera->SetLookDirection(D3DXVECTOR3(-5.0f, 0.0f, 30.0f), D3DXVECTOR3(1.0f, 0.0f, 0.0f));
    builder->AddCameraNode();
    ASSERT_EQ(cameraNodes().size(), 2u);
    Settle();
    // The server's graph shows the nodes only after the rebuild that Settle waits for. It is asked
    // for anew at each use and not kept across edits.
    ASSERT_NE(ServerGraph(), nullptr);
    ASSERT_EQ(ServerGraph()->GetCameraNodeCount(), 2);
    D3DXVECTOR4 position, direction;
    ServerGraph()->GetCameraNode(0, &position, &direction);
    EXPECT_NEAR(position.x, 10.0f, 1e-4f);
    EXPECT_NEAR(position.y, -40.0f, 1e-4f);
    EXPECT_NEAR(position.z, 25.0f, 1e-4f);
    EXPECT_NEAR(direction.y, 1.0f, 1e-4f);
    ServerGraph()->GetCameraNode(1, &position, &direction);
    EXPECT_NEAR(direction.x, 1.0f, 1e-4f);
    Panel().menu[LEVELBUILDER_MENU_REMOVECAMERANODE] = true;
    game.Step();
    ASSERT_EQ(cameraNodes().size(), 1u);
    // The nodes were placed at x = 10 and x = -5, so the 10 left over shows that the newer one was
    // removed.
    EXPECT_NEAR(cameraNodes()[0]->GetLocalPos().x, 10.0f, 1e-4f) << "the last one went";
    builder->RemoveCameraNode();
    EXPECT_TRUE(cameraNodes().empty());
    Settle();
    builder->RemoveCameraNode();
    EXPECT_FALSE(builder->IsRebuildPending());
}

TEST_F(LevelBuilderEditing, TheSectionMenuTriggersTheSelectedSectionsButton)
{
    AddPiece("basick_s");
    builder->SelectSection(0, -1);
    builder->AddEntity(EntityType("button"), "button");
    Settle();
    // The entity becomes a unit in the server's room only when the world is rebuilt, hence the
    // Settle after adding it. The pointer found below is then held across steps that do not edit
    // the level.
    const AMapRoomNode* node = ServerGraph()->GetRoom(0);
    ASSERT_NE(node, nullptr);
    ASVUnitButton* button = nullptr;
    for (int i = 0; i < node->GetUnitCount(); ++i)
        if (node->GetUnit(i)->IsKindOf(ASVUnitButton::StaticClassInfo()))
            button = static_cast<ASVUnitButton*>(node->GetUnit(i));
    ASSERT_NE(button, nullptr);
    const int idle = button->GetState();
    builder->SelectSection(0, -1);
    Settle();
    builder->ShowSectionMenu();
    ChooseItem(0);
    EXPECT_NE(button->GetState(), idle) << "pressed";
    EXPECT_EQ(builder->GetContextMenuKind(), ALevelBuilderGameState::MENU_NONE);
    EXPECT_FALSE(Menu().open);
    EXPECT_FALSE(builder->IsRebuildPending()) << "triggering is no edit";
}

TEST_F(LevelBuilderEditing, ModelListsAreCutLowerCasedAndKeepOnlyModelsThatLoad)
{
    TestSupport::FakeLevelBuilderContextMenu menu;
    const std::string longWord(120, 'q');
    // Four words go in and two items come out. Leading and doubled blanks and the tab make no
    // empty items, the unknown name is dropped, and so is the long word after it has been cut.
    AddModelListToContextMenu(&menu, ("  BouncePad\tno_such_model " + longWord + "  Crate").c_str());
    ASSERT_EQ(menu.items.size(), 2u);
    EXPECT_EQ(menu.items[0].first, "bouncepad");
    EXPECT_EQ(menu.items[1].first, "crate");
    EXPECT_STREQ(static_cast<AModel*>(menu.items[0].second)->GetName(), "bouncepad");
    // The manager has an entry under the cut name although the menu left the word out, so finding
    // a name there does not mean that its model loaded.
    EXPECT_NE(g_pModelManager->Find(std::string(99, 'q').c_str()), nullptr) << "the word cut to 99 characters";
    EXPECT_EQ(g_pModelManager->Find(longWord.c_str()), nullptr);
}

TEST_F(LevelBuilderEditing, MenusRouteTheirChoices)
{
    // The section menu's items in order; item 1 turns into the entity menu.
    AddPiece("race_start");
    builder->SelectSection(0, 1);
    Settle();
    Scene().mouseOverGui = false;
    // Button 1 is held for one step and then released, which makes a single right click. The
    // pointer has to be off the GUI for the scene to take it.
    game.Input().SetButton(1, true);
    game.Step();
    game.Input().SetButton(1, false);
    ASSERT_EQ(builder->GetContextMenuKind(), ALevelBuilderGameState::MENU_SECTION);
    ASSERT_EQ(Menu().items.size(), 10u);
    EXPECT_EQ(Menu().items[6].first, "Add at the selected portal");
    // Kept so that a menu hidden and shown again would be noticed; checking that it is open at the
    // end would miss that.
    const int hides = Menu().hides;
    ChooseItem(1);
    EXPECT_EQ(builder->GetContextMenuKind(), ALevelBuilderGameState::MENU_ENTITY);
    EXPECT_EQ(Menu().hides, hides) << "the menu stays open";
    EXPECT_TRUE(Menu().open);

    // Entity menu: types taking a model ("..."), then types in the level,
    // then the rest, each part in name order.
    std::vector<std::string> texts;
    for (const auto& item : Menu().items)
        texts.push_back(item.first);
    const auto at = [&](const std::string& text) { return Menu().Find(text); };
    // Find gives a negative number for a missing text, which would slip through the order checks
    // below, so both entries are required first.
    ASSERT_GE(at("model..."), 0);
    ASSERT_GE(at("button..."), 0);
    EXPECT_LT(at("button..."), at("model..."));
    EXPECT_LT(at("model..."), at("trackai")) << "types in the level follow";
    EXPECT_LT(at("trackai"), at("crate")) << "race_start holds a trackai";
    EXPECT_EQ(at("model"), -1);

    // A model type opens the model menu at the menu's own position.
    Menu().position[0] = 321.0f;
    Menu().position[1] = 123.0f;
    // The cursor is set apart from the menu's position, so a model menu opened at the cursor would
    // show 5 and not 321.
    Menu().cursor[0] = 5.0f;
    Choose("model...");
    ASSERT_EQ(builder->GetContextMenuKind(), ALevelBuilderGameState::MENU_MODEL);
    EXPECT_FLOAT_EQ(Menu().position[0], 321.0f);
    EXPECT_FLOAT_EQ(Menu().position[1], 123.0f);
    const int separator = Menu().Find("-----------");
    ASSERT_GT(separator, 0);
    EXPECT_EQ(Menu().items[0].first, "basicg_ball1") << "the palette's extra models first";
    EXPECT_GE(Menu().Find("bouncepad"), 0);
    EXPECT_LT(Menu().Find("bouncepad"), separator);
    for (const auto& item : Menu().items)
        EXPECT_EQ(item.first.find('#'), std::string::npos);
    // The separator does nothing and leaves the menu open.
    ChooseItem(separator);
    EXPECT_EQ(builder->GetContextMenuKind(), ALevelBuilderGameState::MENU_MODEL);
    EXPECT_FALSE(builder->IsRebuildPending());
    Choose("bouncepad");
    EXPECT_EQ(builder->GetContextMenuKind(), ALevelBuilderGameState::MENU_NONE);
    EXPECT_FALSE(Menu().open);
    EXPECT_EQ(CountEntities(builder->GetSection(0), "bouncepad"), 1);
    Settle();

    // Escape closes a menu; Shift with a right click opens the entity menu.
    builder->SelectSection(0, 1);
    Settle();
    // Shift has to stay down through the step that sees the click; without it the same click opens
    // the section menu, as above.
    game.Input().SetKey(KEY_LSHIFT, true);
    game.Input().SetButton(1, true);
    game.Step();
    game.Input().SetButton(1, false);
    game.Input().SetKey(KEY_LSHIFT, false);
    EXPECT_EQ(builder->GetContextMenuKind(), ALevelBuilderGameState::MENU_ENTITY);
    game.Input().SetKey(KEY_ESCAPE, true);
    game.Step();
    game.Input().SetKey(KEY_ESCAPE, false);
    EXPECT_EQ(builder->GetContextMenuKind(), ALevelBuilderGameState::MENU_NONE);
    game.Step();

    // Nothing selected: the multi-section menu. Copying, linking and joining
    // do nothing; growth starts from all sections; "add at the origin" adds
    // a free section.
    builder->ClearSelection();
    for (int item : {0, 1, 2, 3})
    {
        // Choosing an item closes the menu, so it is opened again for each one.
        builder->ShowMultiSectionMenu();
        EXPECT_EQ(builder->GetContextMenuKind(), ALevelBuilderGameState::MENU_MULTI_SECTION);
        ChooseItem(item);
        EXPECT_EQ(builder->GetContextMenuKind(), ALevelBuilderGameState::MENU_NONE);
        EXPECT_EQ(builder->CountSections(), 1);
        Settle();
    }
    ChoosePiece("race_straight");
    builder->ShowMultiSectionMenu();
    // This item adds the piece chosen in the panel although the level has a section and none is
    // selected, a case in which AddSection alone adds nothing. An attached room id of 0 stands for
    // no parent.
    ChooseItem(8);
    ASSERT_EQ(builder->CountSections(), 2);
    EXPECT_EQ(builder->GetSection(1)->GetAttachedRoomId(), 0u);
    Settle();
    builder->ClearSelection();
    builder->ShowMultiSectionMenu();
    ChooseItem(4);
    EXPECT_GT(builder->CountSections(), 2);
}

TEST_F(LevelBuilderEditing, ARaceBuiltInsertedIntoAndCheckedByTheLevelTool)
{
    BuildRace02();
    Settle();
    ASSERT_TRUE(Closed(builder->GetSection(0))) << "the last piece joins the start by itself";

    // A straight between sections 1 and 2, and away again.
    RMRoom* one = builder->GetSection(1);
    RMRoom* two = builder->GetSection(2);
    // The number is remembered because the insertion and the deletion must both leave section 2 on
    // this same portal of section 1.
    const int portal = PortalToChild(one);
    ASSERT_GE(portal, 0);
    builder->SelectSection(1, portal);
    ChoosePiece("race_straight");
    builder->ShowSectionMenu();
    ChooseItem(6);
    ASSERT_EQ(builder->CountSections(), 11);
    RMRoom* inserted = builder->GetSection(10);
    EXPECT_EQ(two->GetAttachedRoomId(), inserted->GetSpaceId());
    Settle();
    // The extra straight shifts the sections behind it, so the exit of section 9 no longer meets
    // the start and the ring opens.
    EXPECT_FALSE(Closed(builder->GetSection(0)));
    Select({10});
    Panel().buttons[LEVELBUILDER_BUTTON_DELSECTION] = true;
    game.Step();
    Settle();
    ASSERT_EQ(builder->CountSections(), 10);
    EXPECT_EQ(two->GetAttachedRoomId(), one->GetSpaceId());
    EXPECT_EQ(two->GetAttachedParentPortal(), portal);
    EXPECT_TRUE(Closed(builder->GetSection(0))) << "the loop closes again";

    // A bouncepad on section 3 through the menus, copied to 4 and 5.
    builder->SelectSection(3, -1);
    builder->ShowAddEntityMenu();
    Choose("model...");
    Choose("bouncepad");
    Settle();
    Select({3, 4, 5});
    builder->ShowMultiSectionMenu();
    // Item 1 copies from the first section picked, 3, to the other two. A count of exactly one in
    // each also shows that the source did not receive a second pad.
    ChooseItem(1);
    Settle();
    for (int section : {3, 4, 5})
        EXPECT_EQ(CountEntities(builder->GetSection(section), "bouncepad"), 1) << section;
    // A link from 0 to 5 and a camera node.
    Select({0, 5});
    builder->ShowMultiSectionMenu();
    ChooseItem(2);
    builder->AddCameraNode();
    Settle();

    const fs::path folder = fs::path(QUILL_TEST_TMP) / "State_LevelBuilderEditing";
    // Needed before the save and before Run, which both write into this folder.
    fs::create_directories(folder);
    const fs::path file = folder / "map_editcheck.rlvl";
    ASSERT_TRUE(SaveRMLevel(builder->GetLevel(), file.string().c_str()));
    const std::string tool = std::string("'") + QUILL_RMTOOL + "' --game '" + TestSupport::kGameFolder + "' ";
    const std::string check = Run(tool + "check '" + file.string() + "'");
    EXPECT_EQ(check.substr(0, 2), "0\n") << check;
    // The newline in front keeps a text such as "10 problems" from matching.
    EXPECT_NE(check.find("\n0 problems"), std::string::npos) << check;
    const std::string dump = Run(tool + "dump '" + file.string() + "'");
    ASSERT_EQ(dump.substr(0, 2), "0\n") << dump;
    std::istringstream lines(dump);
    std::string line;
    int rooms = 0, pads = 0, nodes = 0;
    std::string firstRoom;
    while (std::getline(lines, line))
    {
        // The counter goes up only when the text is found, because the right side of && is skipped
        // otherwise. The first hit, with the counter still at 0, is kept as the line of section 0.
        if (line.find("RMRoom #") != std::string::npos && rooms++ == 0)
            firstRoom = line;
        pads += line.find("Model=\"bouncepad\"") != std::string::npos;
        nodes += line.find("type=cameranode") != std::string::npos;
    }
    EXPECT_EQ(rooms, 10) << dump;
    // Both portals of the start are joined, to section 1 and section 9, and the one link is the
    // one made to section 5.
    EXPECT_NE(firstRoom.find("portals=2 joined=2 links=1"), std::string::npos) << firstRoom;
    EXPECT_EQ(pads, 3) << dump;
    EXPECT_EQ(nodes, 1) << dump;
}

} // namespace
