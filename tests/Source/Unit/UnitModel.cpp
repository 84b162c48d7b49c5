// Model units on the shipped level pieces: creation, the ghost stream and
// its faults, kinematic moves and what they pass on, special materials and
// the commands.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ActiveTestSupport.h"
#include "Gimbrel/BitStream.h"
#include "LogCapture.h"
#include "Network/NetworkBitStream.h"
#include "Physics/CollisionModelManager.h"
#include "Physics/PhysicsContact.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Render/DebugShader.h"
#include "Render/ModelManager.h"
#include "Render/RenderScene.h"
#include "Render/ShadowMapRenderer.h"
#include "Render/TextureEffect.h"
#include "Render/TextureEffectKinds.h"
#include "Render/WeldedShader.h"
#include "Root/FileManager.h"
#include "Rules/PowerUpTypes.h"
#include "Unit/RayTestSurface.h"
#include "Unit/UnitModel.h"

namespace
{

using UnitTest::AddPhysicsBlock;
using UnitTest::Box;

// Runs in the built game folder while it lives.
class InGameFolder
{
public:
    // m_Previous is filled in the initialiser list, before the body changes the process-wide
    // working directory, so the destructor can go back to the folder the test came from.
    InGameFolder() : m_Previous(std::filesystem::current_path()) { std::filesystem::current_path(QUILL_GAME_DIR); }
    ~InGameFolder() { std::filesystem::current_path(m_Previous); }

private:
    std::filesystem::path m_Previous;
};

// The shipped pieces in the game folder (the tests' working directory),
// physics over the area's sections, and the unit types by hand: a welded
// "piece", a moving "platform" and a dynamic "crate".
class ModelWorld : public ::testing::Test
{
protected:
    // The managers are built in dependency order by hand instead of in the member list, and the
    // destructor undoes them explicitly. Anything added here needs its place in both sequences.
    ModelWorld() : m_Area(AMapAreaCoord{}, true)
    {
        m_pFiles = std::make_unique<AFileManager>();
        m_pCollision = std::make_unique<ACollisionModelManager>();
        m_pModels = std::make_unique<AModelManager>();
        m_pPhysics = std::make_unique<APhysicsManager>();
        // Physics keeps a plain pointer to m_Area, so the area has to outlive m_pPhysics. The
        // destructor body resets m_pPhysics while the member m_Area still exists.
        m_pPhysics->SetGatherer(&GatherAreaSections, &m_Area);
        m_pManagers = std::make_unique<UnitTest::Managers>();
        m_pRoot = new AMapAreaSection(Box(-2000, -2000, -500, 2000, 2000, 500));
        m_pRoot->SetActive(true);
        m_Area.SetRootSection(m_pRoot);
        m_Area.SetHasContent(true);
        // The room encloses a piece at the origin: race_straight reaches 20 from the centre and 3
        // up, the room reaches 30 and 40. Moving a test piece more than 10 sideways would push it
        // through the room's side.
        m_pRoom = m_pRoot->CreateChild(Box(-30, -30, -10, 30, 30, 40));
        int counter = 0;
        // Indices are handed out after the room exists, because the ghost stream names a section
        // by its index and the tests compare against m_pRoom->GetIndex().
        m_pRoot->AssignIndices(counter);
        m_pPiece = m_pManagers->AddType("piece", ASVUnitModel::StaticClassInfo(), ACLUnitModel::StaticClassInfo());
        // This flag is what separates "piece" from "platform" in this fixture; both use the same
        // server and client classes.
        m_pPiece->m_bStationary = true;
        m_pLift = m_pManagers->AddType("platform", ASVUnitModel::StaticClassInfo(), ACLUnitModel::StaticClassInfo());
        m_pCrate = m_pManagers->AddType("crate", ASVUnitActive::StaticClassInfo(), ACLUnitActive::StaticClassInfo());
        // The extents are measured from the centre: a crate lying on a floor at height 0 has its
        // centre at 1, which the lift test relies on.
        AddPhysicsBlock(m_pCrate, AUnitPhysicsTypeData::SHAPE_BOX, D3DXVECTOR3(1, 1, 1));
    }
    // The unit managers go first, while sections, physics and models that units may refer to are
    // still there. The root section is deleted next and the area's pointer to it cleared, since
    // m_Area itself is destroyed only after this body.
    ~ModelWorld() override
    {
        m_pManagers.reset();
        delete m_pRoot;
        m_Area.SetRootSection(nullptr);
        m_pPhysics.reset();
        m_pModels.reset();
        m_pCollision.reset();
        m_pFiles.reset();
    }

    // Returns null when the type or the model is refused, so callers assert on the result before
    // using it. The start section is the root on purpose: tests can then see a unit settle into
    // the smaller room.
    ASVUnitModel* MakeModel(AUnitType* type, const char* model = "race_straight",
                            const D3DXVECTOR3& position = D3DXVECTOR3(0, 0, 0))
    {
        AUnitCreateData_Model data;
        data.SetModelName(model);
        data.m_Position = position;
        data.m_pStartSection = m_pRoot;
        return CreateModelUnit(type->GetName(), &data);
    }
    ASVUnitActive* MakeCrate(const D3DXVECTOR3& position)
    {
        AUnitCreateData data;
        data.m_Position = position;
        data.m_pStartSection = m_pRoot;
        // The cast is unchecked and holds because m_pCrate was registered with ASVUnitActive as
        // its server class.
        return static_cast<ASVUnitActive*>(g_pServerUnitManager->CreateUnit(m_pCrate, &data));
    }
    // Makes a bare client unit with neither model name nor position; a later Read supplies both
    // from the bytes of a server unit.
    ACLUnitModel* MakeGhost(AUnitType* type)
    {
        AUnitCreateData data;
        data.m_pStartSection = m_pRoot;
        return static_cast<ACLUnitModel*>(
            g_pClientUnitManager->CreateUnitOfClass(type, ACLUnitModel::StaticClassInfo(), &data));
    }
    // The ghost bytes the unit writes for player 0.
    std::vector<std::uint8_t> Write(ASVUnitModel* unit, bool full)
    {
        // The buffer is larger than a ghost needs and is cut to the written length at the end, so
        // that tests can compare sizes and a reader runs out exactly where the writer stopped.
        std::vector<std::uint8_t> bytes(512);
        ANetworkBitStream stream(ANetworkBitStream{}, bytes.data(), std::int32_t(bytes.size()), 1);
        unit->WriteGhost(stream, 0, full);
        EXPECT_FALSE(stream.HasOverflowed());
        bytes.resize(size_t(stream.GetWriteBytePosition()));
        return bytes;
    }
    // Takes the bytes by value, since the stream wants a writable buffer and callers reuse their
    // vector. Success is judged by the overflow state alone, which is also how a ghost's refusal
    // of bad content shows up here.
    bool Read(ACLUnitModel* ghost, std::vector<std::uint8_t> bytes, bool full)
    {
        ANetworkBitStream stream(ANetworkBitStream{}, bytes.data(), std::int32_t(bytes.size()), 0);
        ghost->ReadGhost(stream, full, 0);
        return !stream.HasOverflowed();
    }
    // Physics runs before the units' update, so a unit sees the result of the same step. A
    // kinematic move has to be ordered before Step to take part in it.
    void Step(float dt)
    {
        m_pPhysics->Run(dt);
        m_Area.UpdateUnits(dt);
    }

    // Declared first, so the working directory is switched before any other member is built and
    // restored after the last one is gone.
    InGameFolder m_Folder;
    QuillTest::LogCapture m_Log;
    std::unique_ptr<AFileManager> m_pFiles;
    std::unique_ptr<ACollisionModelManager> m_pCollision;
    std::unique_ptr<AModelManager> m_pModels;
    std::unique_ptr<APhysicsManager> m_pPhysics;
    AMapArea m_Area;
    std::unique_ptr<UnitTest::Managers> m_pManagers;
    // The fixture owns the root and deletes it in its destructor. m_pRoom was created through the
    // root and is not deleted separately.
    AMapAreaSection* m_pRoot = nullptr;
    AMapAreaSection* m_pRoom = nullptr;
    AUnitType* m_pPiece = nullptr;
    AUnitType* m_pLift = nullptr;
    AUnitType* m_pCrate = nullptr;
};

TEST_F(ModelWorld, APieceTakesItsBoxFromTheModelAndItsSectionFromTheBox)
{
    ASVUnitModel* unit = MakeModel(m_pPiece);
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(unit->IsStationary());
    EXPECT_TRUE(unit->IsQueryable());
    EXPECT_TRUE(unit->GetModelFlags() & ASVUnitModel::MODEL_REPLICATED);
    // race_straight: floor 40 x 40 at z 0, walls 3 high.
    const AOrientedBox& box = *unit->GetOrientedBox();
    // Extents are half sizes: a 40 wide floor gives 20, and walls from 0 to 3 give 1.5.
    EXPECT_FLOAT_EQ(box.Axes[0].Extent, 20.0f);
    EXPECT_FLOAT_EQ(box.Axes[2].Extent, 1.5f);
    // The unit was created with the root as its start section, so finding it in the room shows
    // that the section was worked out again from the model's box.
    EXPECT_EQ(unit->GetSection(), m_pRoom);
    // Straight down onto the floor: ground facing up.
    float distance = 0.0f;
    ARayTestSurface surface;
    // The ray starts 5 above the floor at z 0 with a unit direction, so the distance of the hit
    // equals the starting height.
    ASSERT_TRUE(unit->RayTest(D3DXVECTOR3(0, 0, 5), D3DXVECTOR3(0, 0, -1), 100.0f, &distance, &surface));
    EXPECT_NEAR(distance, 5.0f, 1e-4f);
    EXPECT_GT(surface.m_Normal.z, 0.99f);
}

TEST_F(ModelWorld, CreationNeedsAModelTypeAndModelsThatLoad)
{
    // A type that exists but has a server class other than a model class. It takes a different
    // path from an unknown name, with its own log line.
    AUnitType* other = m_pManagers->AddType("other", ASVUnitActive::StaticClassInfo());
    AUnitCreateData_Model data;
    data.SetModelName("race_straight");
    data.m_pStartSection = m_pRoot;
    EXPECT_EQ(CreateModelUnit("nothing", &data), nullptr);
    EXPECT_EQ(m_Log.Count(0, "Failed to find unit type 'nothing' for model class\n"), 1);
    EXPECT_EQ(CreateModelUnit(other->GetName(), &data), nullptr);
    EXPECT_EQ(m_Log.Count(0, "Invalid unit type 'other' for model class\n"), 1);
    AUnitCreateData_Meld meld;
    // The check also works the other way round: "piece" is a sound model type, yet the meld
    // creator refuses it.
    EXPECT_EQ(CreateMeldUnit("piece", &meld), nullptr);
    EXPECT_EQ(m_Log.Count(0, "Invalid unit type 'piece' for meld class\n"), 1);
    EXPECT_EQ(MakeModel(m_pPiece, "no_such_piece"), nullptr) << "the collision model does not load";
    // The unit list may contain null slots, so its size would not do; only the entries in use are
    // counted.
    int units = 0;
    for (AUnit* unit : g_pServerUnitManager->GetUnits())
        units += unit ? 1 : 0;
    EXPECT_EQ(units, 0) << "failed units are discarded";
}

TEST_F(ModelWorld, AStationaryGhostGetsItsModelOnceThenOnlySectionIds)
{
    ASVUnitModel* unit = MakeModel(m_pPiece, "race_straight", D3DXVECTOR3(1, 2, 0));
    ASSERT_NE(unit, nullptr);
    ACLUnitModel* ghost = MakeGhost(m_pPiece);
    ASSERT_NE(ghost, nullptr);
    const std::vector<std::uint8_t> first = Write(unit, true);
    // One bit per player: writing the model info for player 0 sets bit 0, giving 1. The bit is
    // what keeps later writes short.
    EXPECT_EQ(unit->GetInfoSentMask(), 1u);
    ASSERT_TRUE(Read(ghost, first, true));
    EXPECT_TRUE(ghost->GetClientFlags() & ACLUnitModel::CLIENT_MODEL_INFO);
    EXPECT_EQ(ghost->GetSection(), m_pRoom);
    EXPECT_NEAR(ghost->GetPosition()->Centre.x, 1.0f, 0.01f);
    EXPECT_NEAR(ghost->GetOrientedBox()->Axes[0].Extent, 20.0f, 1e-3f);
    ASSERT_NE(ghost->GetModelInstance().GetModel(), nullptr);
    // Afterwards: the section id and the special flag, two bytes.
    for (bool full : {true, false})
    {
        // Both kinds of update are tried, because even a full update of a standing piece must not
        // repeat the position or the model name.
        const std::vector<std::uint8_t> later = Write(unit, full);
        // The section id takes 15 bits and the special flag 1, so 16 bits or two bytes.
        EXPECT_EQ(later.size(), 2u) << full;
        EXPECT_TRUE(Read(ghost, later, full));
    }
    EXPECT_FALSE(ghost->IsMarkedRemoved());
    // Out of scope the model info goes with the ghost.
    unit->SetPlayerScope(0, false);
    // With the bit cleared the unit is back in the state it had before the first write to this
    // player.
    EXPECT_EQ(unit->GetInfoSentMask(), 0u);
}

TEST_F(ModelWorld, AGhostFillsTheWeldedCreationWordsByTheShadersIndices)
{
    ASVUnitModel* unit = MakeModel(m_pPiece, "race_straight", D3DXVECTOR3(1, 2, 0));
    ACLUnitModel* ghost = MakeGhost(m_pPiece);
    ASSERT_TRUE(unit && ghost && Read(ghost, Write(unit, true), true));
    AShaderModelInstanceCreateData data;
    // The second argument is a bit pattern that has to arrive unchanged in the TAG_MASK word, next
    // to the section index in GROUP.
    ghost->FillShaderCreateData(&data, 0x5u);
    // A section index in the deformer's word would be drawn as a deformer.
    EXPECT_EQ(data.m_Words[AWeldedInstanceWords::DEFORMER], nullptr);
    // The words are typed as pointers but carry plain integers here, hence the casts before
    // comparing.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data.m_Words[AWeldedInstanceWords::TAG_MASK]), 0x5u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data.m_Words[AWeldedInstanceWords::GROUP]),
              std::uintptr_t(m_pRoom->GetIndex()));
    // The opposite case: a meld has to fill the deformer word, even when it has not read any
    // stream.
    ACLUnitMeld meld;
    AShaderModelInstanceCreateData meldData;
    meld.FillShaderCreateData(&meldData, 0u);
    EXPECT_NE(meldData.m_Words[AWeldedInstanceWords::DEFORMER], nullptr);
}

TEST_F(ModelWorld, BadGhostStreamsFailAndLeaveNothingHalfMade)
{
    // Position, rotation, section id, then the given special fields and
    // model info.
    const auto stream = [this](bool flag, std::vector<std::uint8_t> special, std::vector<std::uint8_t> info) {
        std::vector<std::uint8_t> bytes(256);
        ANetworkBitStream out(ANetworkBitStream{}, bytes.data(), std::int32_t(bytes.size()), 1);
        Gimbrel::WriteNetVector(out, D3DXVECTOR3(0, 0, 0));
        Gimbrel::WriteNetQuaternion(out, D3DXQUATERNION(0, 0, 0, 1));
        // The flag bit tells the reader whether the special fields follow. With false the model
        // info comes directly after this word, so flag and special list have to agree in each
        // case.
        out.WriteUInt15WithFlag(std::uint32_t(m_pRoom->GetIndex()), flag);
        for (std::uint8_t b : special)
            out.WriteUInt8(b);
        for (std::uint8_t b : info)
            out.WriteUInt8(b);
        // This word follows the model info in every case. For "cut short" it gives the reader two
        // bytes more, so a name announced as 14 characters finds only four before the data ends.
        out.WriteUInt15WithFlag(0, true);
        bytes.resize(size_t(out.GetWriteBytePosition()));
        return bytes;
    };
    const auto name = [](const char* text, int length, bool terminated) {
        // The length byte comes first and counts the closing 0: "race_straight" has 13 letters, so
        // 14 is the sound length.
        std::vector<std::uint8_t> info{std::uint8_t(length)};
        // Beyond the end of the text the name is padded with 'x'. Length 31 gives the 13 letters,
        // 17 times 'x' and, being terminated, a final 0.
        for (int i = 0; i < length; ++i)
            info.push_back(std::uint8_t(i < int(std::strlen(text)) ? text[i] : 'x'));
        // With length 0 the vector holds only the length byte, and back() would then refer to that
        // byte and not to a character.
        if (terminated && length > 0)
            info.back() = 0;
        return info;
    };
    const struct
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        // One flag stands for three outcomes checked below: the stream reads without overflow, the
        // model info is taken, and the ghost is not marked for removal.
        bool good;
    } cases[] = {
        {"a sound stream", stream(false, {}, name("race_straight", 14, true)), true},
        {"length 0", stream(false, {}, name("", 0, false)), false},
        {"length 31", stream(false, {}, name("race_straight", 31, true)), false},
        {"name without its 0", stream(false, {}, name("race_straight", 13, false)), false},
        {"special type 13", stream(true, {13, 1, 0, 0}, name("race_straight", 14, true)), false},
        {"special type 12", stream(true, {12, 1, 0, 0}, name("race_straight", 14, true)), true},
        {"cut short", stream(false, {}, {14, 'r', 'a'}), false},
    };
    for (const auto& c : cases)
    {
        ACLUnitModel* ghost = MakeGhost(m_pPiece);
        ASSERT_NE(ghost, nullptr);
        EXPECT_EQ(Read(ghost, c.bytes, true), c.good) << c.what;
        EXPECT_EQ((ghost->GetClientFlags() & ACLUnitModel::CLIENT_MODEL_INFO) != 0, c.good) << c.what;
        EXPECT_EQ(ghost->IsMarkedRemoved(), !c.good) << c.what;
        // Refused ghosts are only marked during the read; this call takes them out before the next
        // case. The ghost of a sound stream is unmarked and stays.
        g_pClientUnitManager->RemoveMarkedUnits();
    }
}

TEST_F(ModelWorld, GhostUpdatesFollowMovesAndSpecialMaterial)
{
    using M = ASVUnitModel;
    // The rows spell out the priorities. Without MODEL_REPLICATED nothing is sent; a move in this
    // step or a special contact in this or the last one gives a partial update. A stop, a changed
    // special material or an explicit request gives a full one, and full wins over partial.
    const struct
    {
        std::uint32_t flags;
        int send;
    } cases[] = {
        {0, M::SEND_NONE},
        {M::MODEL_MOVED_THIS_STEP, M::SEND_NONE}, // not replicated
        {M::MODEL_REPLICATED, M::SEND_NONE},
        {M::MODEL_REPLICATED | M::MODEL_MOVED_THIS_STEP, M::SEND_PARTIAL},
        {M::MODEL_REPLICATED | M::MODEL_MOVED_THIS_STEP | M::MODEL_MOVED_LAST_STEP, M::SEND_PARTIAL},
        {M::MODEL_REPLICATED | M::MODEL_MOVED_LAST_STEP, M::SEND_FULL}, // the lift stopped
        {M::MODEL_REPLICATED | M::MODEL_MOVED_THIS_STEP | M::MODEL_SPCMAT_CHANGED, M::SEND_FULL},
        {M::MODEL_REPLICATED | M::MODEL_SPCMAT_CONTACT, M::SEND_PARTIAL},
        {M::MODEL_REPLICATED | M::MODEL_SPCMAT_CONTACT_LAST_STEP, M::SEND_PARTIAL},
        {M::MODEL_REPLICATED | M::MODEL_WANT_FULL_UPDATE, M::SEND_FULL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(M::GhostUpdateKind(c.flags), c.send) << c.flags;

    // A lift moving one step, then standing: moved last step once.
    ASVUnitModel* lift = MakeModel(m_pLift);
    ASSERT_NE(lift, nullptr);
    lift->MoveToPosition(D3DXVECTOR3(0, 0, 0.1f), 0.05f, true);
    // The update turns "moved this step" into "moved last step". With no new move that is the
    // stopped state from the table, so the final resting place goes out in full.
    lift->Update(0.05f);
    EXPECT_EQ(M::GhostUpdateKind(lift->GetModelFlags()), M::SEND_FULL);
    // The second update drops the remaining flag, after which a standing lift costs no more
    // traffic.
    lift->Update(0.05f);
    EXPECT_EQ(M::GhostUpdateKind(lift->GetModelFlags()), M::SEND_NONE);
}

TEST_F(ModelWorld, ALiftPassesItsMotionAlongTheNormalAndCarriesACrate)
{
    ASVUnitModel* lift = MakeModel(m_pLift);
    ASSERT_NE(lift, nullptr);
    EXPECT_FALSE(lift->IsStationary());
    const float dt = 1.0f / 60.0f;
    // Velocity is displacement over time: 2 * dt in dt seconds gives 2 per second. The same dt
    // must be used for the move and the step, or the passed-on speed would not match the real one.
    lift->MoveToPosition(D3DXVECTOR3(0, 0, 2 * dt), dt, true);
    EXPECT_NEAR(lift->GetLinearVelocity().z, 2.0f, 1e-3f);
    APhysicsContactExtension extension;
    AContactInfo contact{};
    contact.m_Position = D3DXVECTOR3(3, 4, 2 * dt);
    contact.m_Normal = D3DXVECTOR3(0, 0, 1);
    contact.m_pExtension = &extension;
    contact.m_iOwnTriangle = -1;
    // The other physics object is null here, so this path must work from the contact alone. The
    // motion is the velocity's share along the normal: (0, 0, 2) on (0, 0, 1) gives 2.
    EXPECT_TRUE(lift->OnCollide(lift->GetPhysicsObject(0), nullptr, &contact));
    EXPECT_TRUE(extension.m_uMode & PHYSICS_CONTACT_NORMAL_MOTION);
    EXPECT_NEAR(float(extension.m_MotionN), 2.0f, 1e-3f);
    // A step without a move clears the velocities.
    lift->Update(dt);
    // Two updates are needed: the first still belongs to the step with the move, and only the
    // second follows a step without one.
    lift->Update(dt);
    EXPECT_EQ(lift->GetLinearVelocity().z, 0.0f);

    // A crate resting on the lift rises with it.
    ASVUnitActive* crate = MakeCrate(D3DXVECTOR3(0, 0, 3));
    ASSERT_NE(crate, nullptr);
    // 120 steps are two seconds, enough for the crate to fall from 3 and come to rest before its
    // height is taken as the baseline.
    for (int i = 0; i < 120; ++i)
        Step(dt);
    const float rest = crate->GetPosition()->Centre.z;
    EXPECT_NEAR(rest, 1.0f + 2 * dt, 0.2f) << "the crate lies on the floor";
    // Targets are absolute positions, so the climb starts from where the lift's physics object
    // stands now; starting at 0 would make the first step a jump.
    float height = lift->GetPhysicsObject(0)->GetPosition().z;
    // 60 steps of 2 / 60 raise the lift by 2, which the crate has to follow within 0.3.
    for (int i = 0; i < 60; ++i)
    {
        height += 2 * dt;
        lift->MoveToPosition(D3DXVECTOR3(0, 0, height), dt, true);
        Step(dt);
    }
    EXPECT_NEAR(crate->GetPosition()->Centre.z - rest, 2.0f, 0.3f);
}

TEST_F(ModelWorld, ATurningModelPassesTheMotionOfItsSurfacePoint)
{
    ASVUnitModel* piece = MakeModel(m_pLift);
    ASSERT_NE(piece, nullptr);
    // A turn about +z at 1 rad/s: the point 3 out along +x moves along +y at 3.
    const float dt = 1.0f / 60.0f;
    const D3DXVECTOR3 z(0, 0, 1);
    D3DXQUATERNION turn;
    D3DXQuaternionRotationAxis(&turn, &z, dt);
    // The position stays as it is, so the linear velocity adds nothing and the motion found below
    // comes from the turn alone.
    piece->MoveTo(piece->GetPhysicsObject(0)->GetPosition(), turn, dt, true);
    APhysicsContactExtension extension;
    AContactInfo contact{};
    contact.m_Position = piece->GetPhysicsObject(0)->GetPosition() + D3DXVECTOR3(3, 0, 0);
    // The normal points along the expected motion. Turn rate (0, 0, 1) crossed with offset (3, 0,
    // 0) is (0, 3, 0), so the share along +y is the full 3; a normal along x or z would give 0.
    contact.m_Normal = D3DXVECTOR3(0, 1, 0);
    contact.m_pExtension = &extension;
    contact.m_iOwnTriangle = -1;
    EXPECT_TRUE(piece->OnCollide(piece->GetPhysicsObject(0), nullptr, &contact));
    EXPECT_NEAR(float(extension.m_MotionN), 3.0f, 1e-2f);
}

TEST_F(ModelWorld, SpecialMaterialsPushBounceAndHold)
{
    // The first argument is the pad's data, the second the speed along the pad's direction. For
    // data 2, moving against the pad gives 5 at once, standing still gives 3, 7 is left alone and
    // 20 is brought down to 18.
    EXPECT_FLOAT_EQ(ThrustPadSpeed(2, -1), 5.0f);
    EXPECT_FLOAT_EQ(ThrustPadSpeed(2, 0), 3.0f);
    EXPECT_FLOAT_EQ(ThrustPadSpeed(2, 7), 7.0f);
    EXPECT_FLOAT_EQ(ThrustPadSpeed(2, 20), 18.0f);

    ASVUnitModel* pad = MakeModel(m_pPiece);
    ASSERT_NE(pad, nullptr);
    // Speeds count along the pad's own direction: "thrusts" pushes along -y, so a y of 7 is -7 for
    // the pad and becomes 5 its way, which is -5. Bounce replaces only the part along the normal,
    // so x stays 1, and it leaves a crate alone that already rises at 6. Sticky takes off one
    // percent, and ice leaves the velocity as it is.
    const struct
    {
        const char* type;
        const char* data;
        D3DXVECTOR3 before;
        D3DXVECTOR3 after;
    } cases[] = {
        {"thrustn", "2", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 3, 0)},
        {"thruste", "2", D3DXVECTOR3(20, 0, 0), D3DXVECTOR3(18, 0, 0)},
        {"thrusts", "2", D3DXVECTOR3(0, 7, 0), D3DXVECTOR3(0, -5, 0)},
        // Bounce: data 2 aims at 10 along the normal.
        {"bounce", "2", D3DXVECTOR3(1, 0, -3), D3DXVECTOR3(1, 0, 10)},
        {"bounce", "2", D3DXVECTOR3(0, 0, 6), D3DXVECTOR3(0, 0, 6)},
        {"sticky", "1", D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(9.9f, 0, 0)},
        {"ice", "1", D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(10, 0, 0)},
    };
    for (const auto& c : cases)
    {
        ASVUnitActive* crate = MakeCrate(D3DXVECTOR3(0, 0, 1));
        ASSERT_NE(crate, nullptr);
        pad->HandleCommand("spcmattype", c.type);
        pad->HandleCommand("spcmatdata", c.data);
        // The velocity is set directly and read back right after OnCollide with no physics step
        // between, so gravity and friction have no part in the result.
        m_pPhysics->SetLinearVelocity(crate->GetPhysicsObject(0), c.before);
        APhysicsContactExtension extension;
        AContactInfo contact{};
        contact.m_Position = D3DXVECTOR3(0, 0, 0);
        contact.m_Normal = D3DXVECTOR3(0, 0, 1);
        contact.m_pExtension = &extension;
        contact.m_iOwnTriangle = -1;
        pad->OnCollide(pad->GetPhysicsObject(0), crate->GetPhysicsObject(0), &contact);
        const D3DXVECTOR3 v = m_pPhysics->GetLinearVelocity(crate->GetPhysicsObject(0));
        EXPECT_NEAR(v.x, c.after.x, 1e-3f) << c.type << " " << c.before.x;
        EXPECT_NEAR(v.y, c.after.y, 1e-3f) << c.type;
        EXPECT_NEAR(v.z, c.after.z, 1e-3f) << c.type << " " << c.before.z;
        // The contact is noted even where the velocity stays the same, as with ice or the crate
        // already rising.
        EXPECT_TRUE(pad->GetModelFlags() & ASVUnitModel::MODEL_SPCMAT_CONTACT);
        // The next crate is made at the same spot, so this one has to go first.
        g_pServerUnitManager->DestroyUnit(crate);
    }
    // Ice and rubber override the surface material of the whole model.
    pad->HandleCommand("spcmattype", "rubber");
    // Asked by surface index, the collision instance now answers with the override: 7 for rubber
    // and 9 for ice. Setting the type alone is enough; no data command is needed.
    EXPECT_EQ(pad->GetCollisionInstance().GetSurfaceMaterial(0), 7);
    pad->HandleCommand("spcmattype", "ice");
    EXPECT_EQ(pad->GetCollisionInstance().GetSurfaceMaterial(0), 9);
}

// The shipped porsche of a player on the pads: superstrength holds it
// against thrust, superspeed eases the sticky drag; other kinds change
// nothing.
TEST_F(ModelWorld, APlayersPowerUpChangesWhatThePadsDoToItsPorsche)
{
    AServerPlayerManager players;
    ASSERT_TRUE(players.AddAIPlayer(0));
    AUnitType* porscheType = g_pUnitTypeManager->FindType("porsche");
    ASSERT_NE(porscheType, nullptr);
    ASVUnitModel* pad = MakeModel(m_pPiece);
    ASSERT_NE(pad, nullptr);
    // Superstrength cancels both thrust kinds tried here but leaves sticky at its usual 9.9.
    // Superspeed does the reverse: thrust still gives 3, while the sticky loss shrinks from 0.1 to
    // 0.04.
    const struct
    {
        const char* type;
        int powerUp;
        D3DXVECTOR3 before;
        D3DXVECTOR3 after;
    } cases[] = {
        {"thrustn", -1, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 3, 0)},
        {"thrustn", POWERUP_SUPERSTRENGTH, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0)},
        {"vthrustn", POWERUP_SUPERSTRENGTH, D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(1, 0, 0)},
        {"thrustn", POWERUP_SUPERSPEED, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 3, 0)},
        {"sticky", -1, D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(9.9f, 0, 0)},
        {"sticky", POWERUP_SUPERSPEED, D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(9.96f, 0, 0)},
        {"sticky", POWERUP_SUPERSTRENGTH, D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(9.9f, 0, 0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.powerUp);
        AUnitCreateData data;
        data.m_Position = D3DXVECTOR3(0, 0, 1);
        data.m_pStartSection = m_pRoot;
        // The player index ties the unit to the player added above. Without that link the pad
        // could not get from the porsche to the race info holding the power-up, so the link is
        // asserted before the case goes on.
        data.m_PlayerIndex = 0;
        AUnit* porsche = g_pServerUnitManager->CreateUnit(porscheType, &data);
        ASSERT_NE(porsche, nullptr);
        ASSERT_EQ(players.GetPlayerUnit(0, 0), porsche);
        // Set anew for each case, because the player outlives the porsche and would otherwise
        // carry over the previous power-up. A kind of -1 stands for none.
        players.GetPlayer(0, 0)->GetRaceInfo()->SetPowerUp(c.powerUp, 0, c.powerUp < 0 ? 0.0f : 8.0f);
        pad->HandleCommand("spcmattype", c.type);
        pad->HandleCommand("spcmatdata", "2");
        m_pPhysics->SetLinearVelocity(porsche->GetPhysicsObject(0), c.before);
        APhysicsContactExtension extension;
        AContactInfo contact{};
        contact.m_Normal = D3DXVECTOR3(0, 0, 1);
        contact.m_pExtension = &extension;
        contact.m_iOwnTriangle = -1;
        pad->OnCollide(pad->GetPhysicsObject(0), porsche->GetPhysicsObject(0), &contact);
        const D3DXVECTOR3 v = m_pPhysics->GetLinearVelocity(porsche->GetPhysicsObject(0));
        EXPECT_NEAR(v.x, c.after.x, 1e-3f);
        EXPECT_NEAR(v.y, c.after.y, 1e-3f);
        EXPECT_NEAR(v.z, c.after.z, 1e-3f);
        g_pServerUnitManager->DestroyUnit(porsche);
    }
}

TEST_F(ModelWorld, CommandsSetTheSpecialMaterialAndStandaloneOnlyBeforeTheModelInfo)
{
    ASVUnitModel* unit = MakeModel(m_pPiece);
    ASSERT_NE(unit, nullptr);
    const struct
    {
        const char* text;
        // Numbers are limited to 0 to 12, so "15" gives 12 and "-3" gives 0. Names match
        // regardless of case, and an unknown name such as "mud" falls back to 0.
        int type;
    } types[] = {{"15", 12}, {"-3", 0}, {"bounce", 1}, {"VTHRUSTW", 9}, {"sticky", 10}, {"mud", 0}, {"4", 4}};
    for (const auto& t : types)
    {
        // The return value says that the command is known, not that its argument made sense: it is
        // true for "mud" as well.
        EXPECT_TRUE(unit->HandleCommand("spcmattype", t.text));
        EXPECT_EQ(unit->GetSpcMatType(), t.type) << t.text;
    }
    EXPECT_TRUE(unit->GetModelFlags() & ASVUnitModel::MODEL_SPCMAT_CHANGED);
    EXPECT_TRUE(unit->HandleCommand("spcmatsurface", "2"));
    EXPECT_EQ(unit->GetSpcMatSurface(), 2);
    EXPECT_TRUE(unit->HandleCommand("standalone", ""));
    EXPECT_TRUE(unit->GetModelFlags() & ASVUnitModel::MODEL_STANDALONE);
    EXPECT_TRUE(unit->HandleCommand("standalone", "false"));
    EXPECT_FALSE(unit->GetModelFlags() & ASVUnitModel::MODEL_STANDALONE);
    // Sending the model info to one player is enough to freeze the standalone flag from here on.
    // The later command is still accepted as known, but it only logs and leaves the flag cleared.
    Write(unit, true);
    EXPECT_TRUE(unit->HandleCommand("standalone", "true"));
    EXPECT_FALSE(unit->GetModelFlags() & ASVUnitModel::MODEL_STANDALONE);
    EXPECT_EQ(m_Log.Count(0, "Ignoring 'standalone' command, already send model info\n"), 1);
    EXPECT_FALSE(unit->HandleCommand("wobble", ""));
}

} // namespace

namespace
{

// Keeps the shadow kind of every unit it classifies and draws nothing.
class KindRecorder : public ABaseSceneRenderer
{
public:
    // Records -1 and a null owner when the info is not of the shadow type, so that a wrong kind of
    // event shows up as a failed comparison instead of a bad cast. Both lists grow together and
    // share their index.
    int ClassifyUnit(AUnit*, ARenderSceneEventUnitInfo* info) override
    {
        const auto* shadow = dynamic_cast<AShadowSceneEventUnitInfo*>(info);
        kinds.push_back(shadow ? shadow->m_Kind : -1);
        owners.push_back(shadow ? shadow->m_pOwner : nullptr);
        return 0;
    }
    std::vector<int> kinds;
    std::vector<AUnit*> owners;
};

} // namespace

TEST_F(ModelWorld, GhostsTellTheShadowsWhetherTheyStandOrMove)
{
    // Standing or moving decides first: a stationary type is a receiver at either size. Only for
    // the moving type does the size choose between the other two kinds.
    const struct
    {
        AUnitType* type;
        const char* model;
        int kind;
    } cases[] = {
        {m_pPiece, "race_straight", AShadowSceneEventUnitInfo::KIND_RECEIVER},
        {m_pLift, "race_straight", AShadowSceneEventUnitInfo::KIND_RECEIVER_OTHER}, // 40 across: not small
        {m_pLift, "lift", AShadowSceneEventUnitInfo::KIND_TEXTURE_CASTER},          // 8 x 8: small
        {m_pPiece, "lift", AShadowSceneEventUnitInfo::KIND_RECEIVER},               // small but standing
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.type->GetName()) + " " + c.model);
        ASVUnitModel* unit = MakeModel(c.type, c.model);
        ASSERT_NE(unit, nullptr);
        ACLUnitModel* ghost = MakeGhost(c.type);
        // The ghost has no model until it has read the model info, so this must come before
        // Render.
        ASSERT_TRUE(Read(ghost, Write(unit, true), true));
        KindRecorder recorder;
        ARenderSceneEvent event(nullptr, &m_Area, 0, &recorder);
        ghost->Render(&event);
        // One Render call must classify the ghost exactly once; a second entry would mean it was
        // offered twice in the same pass.
        ASSERT_EQ(recorder.kinds.size(), 1u);
        EXPECT_EQ(recorder.kinds[0], c.kind);
        EXPECT_EQ(recorder.owners[0], ghost);
        EXPECT_EQ(ghost->GetShadowKind(), c.kind);
    }
}

TEST_F(ModelWorld, TextureEffectsOnAGhostLastOneFrame)
{
    ASVUnitModel* unit = MakeModel(m_pPiece);
    ASSERT_NE(unit, nullptr);
    ACLUnitModel* ghost = MakeGhost(m_pPiece);
    ASSERT_TRUE(Read(ghost, Write(unit, true), true));
    AModelTextureEffectPool pool;
    AModelTextureEffect_FlatDecal decal;
    // The straight piece spans x and y -20..20 at the origin.
    EXPECT_FALSE(ghost->AddTextureEffectInBox(&decal, Box(25, 25, -5, 30, 30, 5)));
    EXPECT_EQ(ghost->GetRenderItem().GetTextureEffectCount(), 0);
    EXPECT_TRUE(ghost->AddTextureEffectInBox(&decal, Box(15, 15, -5, 30, 30, 5)));
    // Adding the same decal again still reports success, but the list keeps a single entry.
    EXPECT_TRUE(ghost->AddTextureEffect(&decal));
    EXPECT_EQ(ghost->GetRenderItem().GetTextureEffectCount(), 1) << "listed once";
    ghost->Update(0.05f);
    EXPECT_EQ(ghost->GetRenderItem().GetTextureEffectCount(), 0);
    // Drawing outside a shadow pass removes them too.
    ASSERT_TRUE(ghost->AddTextureEffect(&decal));
    // The null renderer makes this an ordinary drawing event; the shadow test passes a recorder in
    // its place.
    ARenderSceneEvent event(nullptr, &m_Area, 0, nullptr);
    ghost->Render(&event);
    EXPECT_EQ(ghost->GetRenderItem().GetTextureEffectCount(), 0);
}

TEST_F(ModelWorld, IceAndRubberPutTheirTextureOnTheSurfaceOfTheGhost)
{
    ASVUnitModel* unit = MakeModel(m_pPiece);
    ASSERT_NE(unit, nullptr);
    ACLUnitModel* ghost = MakeGhost(m_pPiece);
    ASSERT_TRUE(Read(ghost, Write(unit, true), true));
    // The expected subset is the surface number less one: "2" gives 1 and "0" gives -1. The same
    // ghost goes through all rows, so an earlier override must be replaced and must not linger.
    const struct
    {
        const char* type;
        const char* surface;
        int subset;
    } cases[] = {{"ice", "2", 1}, {"rubber", "0", -1}, {"none", "0", -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        unit->HandleCommand("spcmatsurface", c.surface);
        unit->HandleCommand("spcmattype", c.type);
        // The model info went out with the first write, so this shows that a changed special
        // material still reaches a ghost that already has its model.
        ASSERT_TRUE(Read(ghost, Write(unit, true), true));
        EXPECT_EQ(ghost->GetRenderItem().m_OverrideSubset, c.subset);
    }
}

TEST_F(ModelWorld, ThePhysicsDebugViewDrawsEachPieceOnItsStep)
{
    // The unit is never handed this shader, so Update has to find it by itself; it must exist
    // before the debug view is switched on.
    ADebugShader shader;
    ASVUnitModel* unit = MakeModel(m_pPiece);
    ASSERT_NE(unit, nullptr);
    unit->Update(0.05f);
    EXPECT_EQ(shader.GetLineCount(), 0);
    m_pPhysics->SetDebugView(true);
    unit->Update(0.05f);
    EXPECT_GT(shader.GetLineCount(), 0);
    // Switched off while the shader is still alive: as a local it is destroyed at the end of the
    // test, before the fixture takes down units and physics.
    m_pPhysics->SetDebugView(false);
}
