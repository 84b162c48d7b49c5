// Buttons, lifts and pendulums: the button's timeline and its ghost state,
// the lift's height and the pendulum's swing, on a shipped level piece.
#include "Unit/UnitMechanics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ActiveTestSupport.h"
#include "Gimbrel/Helpers.h"
#include "LogCapture.h"
#include "Network/NetworkBitStream.h"
#include "Physics/CollisionModelManager.h"
#include "Physics/PhysicsManager.h"
#include "Render/ModelManager.h"
#include "Root/FileManager.h"
#include "Unit/UnitTrigger.h"

namespace
{

using Lines = std::vector<std::string>;

// Each test gets a fresh world: the managers, one active root section, a type each for button,
// lift and pendulum, and two server units named pushed and popped that serve as trigger targets.
// What those two receive shows up in UnitTest::g_Commands, so a test clears that list just before
// the part whose commands it compares.
class Mechanics : public ::testing::Test
{
protected:
    Mechanics() : m_Previous(std::filesystem::current_path()), m_Area(AMapAreaCoord{}, true)
    {
        // m_Previous took the old directory in the initializer list, before this line moves it.
        // The move comes ahead of the managers so that relative paths to the shipped data start
        // from the game directory.
        std::filesystem::current_path(QUILL_GAME_DIR);
        m_pFiles = std::make_unique<AFileManager>();
        m_pCollision = std::make_unique<ACollisionModelManager>();
        m_pModels = std::make_unique<AModelManager>();
        m_pPhysics = std::make_unique<APhysicsManager>();
        m_pManagers = std::make_unique<UnitTest::Managers>();
        m_pRoot = new AMapAreaSection(UnitTest::Box(-2000, -2000, -500, 2000, 2000, 500));
        m_pRoot->SetActive(true);
        m_Area.SetRootSection(m_pRoot);
        m_pButtonType = m_pManagers->AddType("button", ASVUnitButton::StaticClassInfo(),
                                             ACLUnitButton::StaticClassInfo());
        m_pLiftType = m_pManagers->AddType("lift", ASVUnitLift::StaticClassInfo());
        m_pPendulumType = m_pManagers->AddType("pendulum", ASVUnitPendulum::StaticClassInfo());
        UnitTest::MakeServerUnit("pushed");
        UnitTest::MakeServerUnit("popped");
    }
    ~Mechanics() override
    {
        // Reset by hand, units first and files last, in the reverse of the order of construction.
        // Left to the member destructors, the managers would go only after this body, when the
        // working directory has already been put back.
        m_pManagers.reset();
        delete m_pRoot;
        m_Area.SetRootSection(nullptr);
        m_pPhysics.reset();
        m_pModels.reset();
        m_pCollision.reset();
        m_pFiles.reset();
        std::filesystem::current_path(m_Previous);
    }

    // T must be the server class the type was registered with, because the cast is unchecked; a
    // failed creation comes back as null. Every unit starts at (10, 20, 30), which is where the
    // expected positions in the tests come from.
    template <class T>
    T* Make(AUnitType* type, const D3DXQUATERNION& rotation = D3DXQUATERNION(0, 0, 0, 1), const char* name = "")
    {
        AUnitCreateData_Model data;
        data.SetName(name);
        data.SetModelName("wp_floor");
        data.m_Position = D3DXVECTOR3(10, 20, 30);
        data.m_Rotation = rotation;
        data.m_pStartSection = m_pRoot;
        return static_cast<T*>(CreateModelUnit(type->GetName(), &data));
    }
    ASVUnitButton* MakeButton()
    {
        ASVUnitButton* button = Make<ASVUnitButton>(m_pButtonType);
        EXPECT_NE(button, nullptr);
        // The part before # names the unit and the part after it the command, so a push is
        // recorded as "pushed:push:" with an empty argument at the end.
        button->HandleCommand("pushtrigger", "pushed#push");
        button->HandleCommand("poptrigger", "popped#pop");
        return button;
    }
    static D3DXVECTOR3 Position(ASVUnitModel* unit) { return unit->GetPhysicsObject(0)->GetPosition(); }
    // Steps of kStep, collecting the state after each.
    static constexpr float kStep = 0.0625f; // exact in binary: no drift at the ends
    // Entry i holds the state after i + 1 steps, so the last step before a change is at index n -
    // 2 and the change itself at n - 1.
    static std::vector<int> Run(ASVUnitButton* button, int steps)
    {
        std::vector<int> states;
        for (int i = 0; i < steps; ++i)
        {
            button->Update(kStep);
            states.push_back(button->GetState());
        }
        return states;
    }

    std::filesystem::path m_Previous;
    QuillTest::LogCapture m_Log;
    std::unique_ptr<AFileManager> m_pFiles;
    std::unique_ptr<ACollisionModelManager> m_pCollision;
    std::unique_ptr<AModelManager> m_pModels;
    std::unique_ptr<APhysicsManager> m_pPhysics;
    AMapArea m_Area;
    std::unique_ptr<UnitTest::Managers> m_pManagers;
    // Owned here as a raw pointer: the constructor allocates it and the destructor deletes it.
    // Units get it as their start section.
    AMapAreaSection* m_pRoot = nullptr;
    AUnitType* m_pButtonType = nullptr;
    AUnitType* m_pLiftType = nullptr;
    AUnitType* m_pPendulumType = nullptr;
};

TEST_F(Mechanics, AHitButtonGoesInWaitsAndComesBackFiringAtEachEnd)
{
    ASVUnitButton* button = MakeButton();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->CanCrush());
    AHitRecord hit;
    button->ApplyForce(hit);
    EXPECT_EQ(button->GetState(), BUTTON_PRESSED);
    // The press alone only sets the state. Clearing here proves that the push command is sent by
    // the update that starts the travel.
    UnitTest::g_Commands.clear();
    button->Update(kStep); // the push starts
    EXPECT_EQ(button->GetState(), BUTTON_GOING_IN);
    EXPECT_EQ(UnitTest::g_Commands, (Lines{"pushed:push:"}));
    // 0.5 s in: 2 units along +y.
    std::vector<int> states = Run(button, 8);
    // The default 2 units at 4 units a second take 0.5 s. Seven steps reach 0.4375 s and leave the
    // button moving; the eighth lands exactly on 0.5 s and it is in.
    EXPECT_EQ(states, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 2}));
    EXPECT_NEAR(Position(button).y, 22.0f, 1e-4f);
    EXPECT_NEAR(Position(button).x, 10.0f, 1e-4f);
    // Pressing a button that is in does nothing; it stays 2 s.
    button->HandleCommand("trigger", "");
    states = Run(button, 32);
    // Index 30 is 1.9375 s into the wait and index 31 is 2 s. The trigger sent above has not
    // lengthened the wait, or the last state would still be BUTTON_IN.
    EXPECT_EQ(states[30], BUTTON_IN);
    EXPECT_EQ(states[31], BUTTON_COMING_OUT);
    // The button is already coming out when the list is cleared, so the pop command must be sent
    // later on the way back and not when the wait ends.
    UnitTest::g_Commands.clear();
    states = Run(button, 8);
    EXPECT_EQ(states[6], BUTTON_COMING_OUT);
    EXPECT_EQ(states[7], BUTTON_OUT);
    EXPECT_EQ(UnitTest::g_Commands, (Lines{"popped:pop:"}));
    EXPECT_NEAR(Position(button).y, 20.0f, 1e-4f);
}

TEST_F(Mechanics, EveryStateChangeAndOnlyThatRequestsAFullUpdate)
{
    ASVUnitButton* button = MakeButton();
    button->Press();
    int changes = 0;
    // The whole timeline takes 1 + 8 + 32 + 8 = 49 steps. The 11 left over check that a button at
    // rest asks for nothing.
    for (int i = 0; i < 60; ++i)
    {
        const int before = button->GetState();
        button->Advance(kStep);
        // Read between Advance and Update, because the flag set by one is gone after the other.
        const bool full = (button->GetModelFlags() & ASVUnitModel::MODEL_WANT_FULL_UPDATE) != 0;
        EXPECT_EQ(full, button->GetState() != before) << "step " << i;
        changes += full;
        button->Update(0.0f); // sends and clears the request
    }
    EXPECT_EQ(changes, 4); // pressed->in->waiting->out->rest
}

TEST_F(Mechanics, PressedWhileComingOutGoesBackInFromWhereItWas)
{
    ASVUnitButton* button = MakeButton();
    button->HandleCommand("popdelay", "0");
    button->HandleCommand("trigger", "");
    // With no pop delay, the single step after arrival already turns the button round, and that
    // step does not move it yet. The return therefore starts from a travel fraction of 1.
    Run(button, 1 + 8 + 1); // pressed, in, out
    ASSERT_EQ(button->GetState(), BUTTON_COMING_OUT);
    button->Update(0.2f);
    // 0.2 s of the 0.5 s return is 0.4 of the way, which leaves 0.6.
    EXPECT_NEAR(button->GetTravelFraction(), 0.6f, 1e-5f);
    button->HandleCommand("trigger", "");
    EXPECT_EQ(button->GetState(), BUTTON_PRESSED_RETURNING);
    // A zero-length update takes up the pending press without moving the button, so the fraction
    // can be compared before and after.
    button->Update(0.0f);
    EXPECT_EQ(button->GetState(), BUTTON_GOING_IN);
    EXPECT_NEAR(button->GetTravelFraction(), 0.6f, 1e-5f);
    // The timer resumes to match the position: 0.6 of 0.5 s is 0.3 s already travelled, so the
    // button does not jump back to the start.
    EXPECT_NEAR(button->GetStateTimer(), 0.3f, 1e-5f);
}

TEST_F(Mechanics, ANegativePopDelayKeepsItInAndBadTravelIsRefused)
{
    ASVUnitButton* button = MakeButton();
    button->HandleCommand("popdelay", "-1");
    button->HandleCommand("trigger", "");
    // 200 steps are 12.5 s, far longer than the travel and the default 2 s wait together.
    Run(button, 200);
    EXPECT_EQ(button->GetState(), BUTTON_IN);
    for (const char* speed : {"0", "-3", "inf", "nan", "fast"})
    {
        // The result says that the command was recognised, not that its value was taken: it is
        // true for refused values too, and the old speed of 4 stays.
        EXPECT_TRUE(button->HandleCommand("pushspeed", speed));
        EXPECT_EQ(button->GetPushSpeed(), 4.0f) << speed;
    }
    EXPECT_TRUE(button->HandleCommand("pushdistance", "inf"));
    EXPECT_EQ(button->GetPushDistance(), 2.0f);
    // Six values have been refused by now, five speeds and one distance, yet only five warnings
    // are expected to mention Button.
    EXPECT_EQ(m_Log.CountContaining(LOG_LEVEL_WARNING, "Button"), 5);
    EXPECT_TRUE(button->HandleCommand("pushdistance", "3"));
    EXPECT_EQ(button->GetPushDistance(), 3.0f);
    EXPECT_TRUE(std::isfinite(Position(button).y));
}

TEST_F(Mechanics, TheClientReadsTheStateOnFullUpdatesAndTintsByIt)
{
    ASVUnitButton* button = MakeButton();
    AUnitCreateData data;
    data.m_pStartSection = m_pRoot;
    ACLUnitButton* ghost = static_cast<ACLUnitButton*>(
        g_pClientUnitManager->CreateUnitOfClass(m_pButtonType, ACLUnitButton::StaticClassInfo(), &data));
    ASSERT_NE(ghost, nullptr);
    EXPECT_FALSE(ghost->IsMover());
    button->HandleCommand("trigger", "");
    button->Update(0.05f);
    // The full update goes first so that the ghost has a state to keep. The partial one carries no
    // state, so its first byte must differ and the ghost must still hold the earlier value.
    for (bool full : {true, false})
    {
        std::vector<std::uint8_t> bytes(512);
        ANetworkBitStream out(ANetworkBitStream{}, bytes.data(), std::int32_t(bytes.size()), 1);
        button->WriteGhost(out, 0, full);
        EXPECT_EQ(bytes[0] == BUTTON_GOING_IN, full);
        // The reader gets only as many bytes as were written, so a ReadGhost that reads more than
        // WriteGhost wrote shows up as an overflow.
        ANetworkBitStream in(ANetworkBitStream{}, bytes.data(), out.GetWriteBytePosition(), 0);
        ghost->ReadGhost(in, full, 0);
        EXPECT_FALSE(in.HasOverflowed());
        EXPECT_EQ(ghost->GetState(), BUTTON_GOING_IN);
    }
    struct Case
    {
        int state;
        std::uint32_t colour;
    };
    // Both directions of travel share one colour, and both pressed states share the colour of
    // BUTTON_IN.
    const Case cases[] = {
        {BUTTON_OUT, PackColourBytes(255, 0, 255, 128)},
        {BUTTON_GOING_IN, PackColourBytes(255, 255, 255, 128)},
        {BUTTON_COMING_OUT, PackColourBytes(255, 255, 255, 128)},
        {BUTTON_IN, PackColourBytes(255, 255, 0, 64)},
        {BUTTON_PRESSED, PackColourBytes(255, 255, 0, 64)},
        {BUTTON_PRESSED_RETURNING, PackColourBytes(255, 255, 0, 64)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ACLUnitButton::GetStateColour(c.state), c.colour) << c.state;
}

TEST_F(Mechanics, LiftHeightAndAxis)
{
    D3DXQUATERNION turn;
    const D3DXVECTOR3 x(1, 0, 0);
    D3DXQuaternionRotationAxis(&turn, &x, D3DX_PI / 2);
    ASVUnitLift* lift = Make<ASVUnitLift>(m_pLiftType, turn);
    ASSERT_NE(lift, nullptr);
    EXPECT_TRUE(lift->CanCrush());
    EXPECT_EQ(lift->GetHeight(), 50.0f);
    EXPECT_EQ(lift->GetCycle().GetTravelDistance(), 50.0f);
    EXPECT_NEAR(lift->GetLiftAxis().y, -1.0f, 1e-6f); // (0, 0, 1) turned about x
    struct Case
    {
        const char* command;
        const char* argument;
        float height;
    };
    // The rows build on each other: "tall" keeps the 12 set before it, "-5" is clamped to 0, and
    // "inf" leaves that 0. The cycle's travel distance has to follow the height every time.
    const Case cases[] = {
        {"HEIGHT", "12", 12.0f}, {"height", "tall", 12.0f}, {"Height", "-5", 0.0f}, {"height", "inf", 0.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(lift->HandleCommand(c.command, c.argument));
        EXPECT_EQ(lift->GetHeight(), c.height) << c.command << " " << c.argument;
        EXPECT_EQ(lift->GetCycle().GetTravelDistance(), c.height);
    }
    EXPECT_TRUE(lift->HandleCommand("speed", "10")); // the cycle's
    EXPECT_FALSE(lift->HandleCommand("nosuch", ""));
    // Two seconds at speed 10 with a height of 0: the lift must stay at its base. A division by
    // the zero distance that gave NaN would fail the comparisons below.
    for (int i = 0; i < 40; ++i)
        lift->Update(0.05f);
    EXPECT_NEAR(Position(lift).y, 20.0f, 1e-4f);
    EXPECT_NEAR(Position(lift).z, 30.0f, 1e-4f);
}

TEST_F(Mechanics, PendulumSwingsBetweenItsArcs)
{
    ASVUnitPendulum* pendulum = Make<ASVUnitPendulum>(m_pPendulumType);
    ASSERT_NE(pendulum, nullptr);
    EXPECT_NEAR(pendulum->GetCycle().GetTravelDistance(), D3DX_PI, 1e-6f);
    struct Case
    {
        float t;
        float degrees;
    };
    // The angle runs linearly from -90 to 90 degrees, so t = 0.5 hangs at 0. The full arc of 180
    // degrees is the travel distance of pi.
    for (const Case& c : {Case{0.0f, -90.0f}, Case{0.5f, 0.0f}, Case{1.0f, 90.0f}})
    {
        EXPECT_NEAR(pendulum->AngleAt(c.t), c.degrees * ASVUnitPendulum::kDegreesToRadians, 1e-6f);
        // About the local y axis: +x tips toward -z at +90.
        const D3DXQUATERNION q = pendulum->RotationAt(c.t);
        D3DXMATRIX m;
        D3DXMatrixRotationQuaternion(&m, &q);
        // The first matrix row is where +x ends up, and _13 is its z part. An unchanged _22 shows
        // that y is the axis.
        EXPECT_NEAR(m._13, -std::sin(c.degrees * ASVUnitPendulum::kDegreesToRadians), 1e-5f) << c.t;
        EXPECT_NEAR(m._22, 1.0f, 1e-5f) << c.t;
    }
    EXPECT_TRUE(pendulum->HandleCommand("ArcStart", "-30"));
    EXPECT_TRUE(pendulum->HandleCommand("arcend", "60"));
    EXPECT_TRUE(pendulum->HandleCommand("arcend", "wide"));
    // From -30 to 60 is 90 degrees; "wide" was recognised but left the 60 alone.
    EXPECT_NEAR(pendulum->GetCycle().GetTravelDistance(), 90.0f * ASVUnitPendulum::kDegreesToRadians, 1e-6f);
    EXPECT_TRUE(pendulum->HandleCommand("axis", "0 0 0")); // kept
    EXPECT_TRUE(pendulum->HandleCommand("AXIS", "0 0 1"));
    const D3DXQUATERNION q = pendulum->RotationAt(1.0f);
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &q);
    // A turn of 60 degrees about y would give the same _11, so it is _33 staying at 1 that proves
    // the new axis is z.
    EXPECT_NEAR(m._11, std::cos(60.0f * ASVUnitPendulum::kDegreesToRadians), 1e-5f);
    EXPECT_NEAR(m._33, 1.0f, 1e-5f);
}

TEST_F(Mechanics, AButtonStartsALiftThroughAMultiTrigger)
{
    ASVUnitLift* lift = Make<ASVUnitLift>(m_pLiftType, D3DXQUATERNION(0, 0, 0, 1), "lift1");
    ASSERT_NE(lift, nullptr);
    lift->HandleCommand("height", "10");
    lift->HandleCommand("speed", "10");
    lift->HandleCommand("speedtype", "fixed");
    lift->HandleCommand("enabled", "0");
    AUnitCreateData data = UnitTest::MakeData("relay");
    data.m_pStartSection = m_pRoot;
    AUnit* relay = g_pServerUnitManager->CreateUnitOfClass(nullptr, ASVUnitMultiTrigger::StaticClassInfo(), &data);
    ASSERT_NE(relay, nullptr);
    // Unit, command and argument, split by #: when the relay is triggered it sends lift1 the
    // command enabled with 1.
    relay->HandleCommand("set1", "lift1#enabled#1");
    ASVUnitButton* button = MakeButton();
    button->HandleCommand("pushtrigger", "relay");
    // Run while disabled first, so that the later rise can only come from the button.
    for (int i = 0; i < 8; ++i)
        lift->Update(kStep);
    EXPECT_NEAR(Position(lift).z, 30.0f, 1e-5f); // disabled: at its base
    button->Press();
    button->Update(kStep);
    for (int i = 0; i < 8; ++i)
        lift->Update(kStep);
    // Half a second at 10 units a second is about half of the 10 unit climb, so the lift is still
    // on its way up and the limit of 31 leaves room.
    EXPECT_GT(Position(lift).z, 31.0f); // enabled through the relay: rising
}

} // namespace
