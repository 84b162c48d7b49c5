// The particle framework: reading types and sets, pools, the create chance,
// steals and handles, the update walk and the draw order of a pass.
#include "Source/Render/RenderTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Gimbrel/Random.h"
#include "Particle/ParticleSystem.h"
#include "Particle/ParticleSystemManager.h"
#include "Particle/ParticleSystemType.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderScene.h"

using namespace RenderTest;

// A kind whose answers the tests set.
class AParticleSystemProbe : public AParticleSystem
{
    GIMBREL_CLASS(AParticleSystemProbe)
public:
    // Counts every attempt, refused ones included, and takes over the position of the request, so
    // a stolen system that restarts moves to the new place. The returned m_bStartResult decides
    // whether the manager keeps the system active or puts it on the free list.
    bool Start(const AParticleSystemCreateData& data) override
    {
        ++m_Starts;
        m_Position = data.m_Position;
        return m_bStartResult;
    }
    void Stop() override
    {
        ++m_Stops;
        AParticleSystem::Stop();
    }
    void Update(float) override
    {
        ++m_Updates;
        // Releasing here takes the system out of the active list while the manager is still
        // walking that list, so nothing of the object is touched afterwards.
        if (m_bReleaseInUpdate)
            Release();
    }
    // Gives a cube of side 1 around the position. On false the box is left unwritten, so a caller
    // must not read it then.
    bool GetBounds(ABoundingBox& box) override
    {
        if (!m_bHasBounds)
            return false;
        box.SetCentreHalfExtents(m_Position, D3DXVECTOR3(0.5f, 0.5f, 0.5f));
        return true;
    }
    float GetReuseWeight() override { return m_Weight; }
    // All probes append to one static list, so the draw order can be checked across types as well
    // as within one. It has to be cleared before each pass that is to be measured.
    void Render(ARenderSceneEvent*) override { s_Rendered.push_back(this); }

    D3DXVECTOR3 m_Position{0.0f, 0.0f, 0.0f};
    float m_Weight = 0.0f;
    bool m_bStartResult = true;
    bool m_bHasBounds = true;
    bool m_bReleaseInUpdate = false;
    int m_Starts = 0;
    int m_Stops = 0;
    int m_Updates = 0;
    static inline std::vector<AParticleSystemProbe*> s_Rendered;
};

GIMBREL_REGISTER_CLASS_EX(AParticleSystemProbe, AParticleSystem, GIMBREL_FACTORY(AParticleSystemProbe), 1, 0, nullptr,
                          nullptr)

namespace
{

// "Probe" and "AParticleSystemProbe" both lead to the probe class, so the short and the full class
// name are covered. The "ghost" entry is dropped, which moves the later ones up: "second" is the
// third entry but gets index 1.
const char* const kTypes = R"(<?xml version="1.0"?>
<ParticleTypes>
  <Type Name="Probe" Class="Probe"/>
  <Type Name="ghost" Class="NoSuchKind"/>
  <Type Name="second" Class="AParticleSystemProbe"/>
  <Type Name="classless"/>
  <Type Name="beam" Class="Beam" SystemLifetime="0.1"/>
  <Type Name="stars" Class="FallingStars" ParticleCount="10"/>
  <Type Name="odd" Class="Probe" TextureSize="0 64" ParticleCount="-3" TextureSection="1 2 3 4"
        TextureSection2="8 8 16 16"/>
  <Type Name="sections" Class="Probe" TextureSize="64 32" TextureSection="1 2 3 4" TextureSection1="16 8 32 16"/>
  <Type Name="chance" Class="Probe" CreateChance="0.5"/>
  <Type Name="auto" Class="Probe"/>
  <Type Name="unread" Class="Probe" SystemLifetime="long" CreateChance="nan"/>
</ParticleTypes>
)";

// Set A gives "auto" 4 systems and set B gives it 6 more, which makes the pool of 10 the set test
// counts. The other entries cover an unknown type, a count of zero and a negative count.
const char* const kSetA = R"(<?xml version="1.0"?>
<ParticleSystems>
  <System Name="auto" Count="4" AutoRun="1"/>
  <System Name="nosuch" Count="3"/>
  <System Name="second" Count="0"/>
  <System Name="Probe" Count="2"/>
  <System Name="chance" Count="-2"/>
</ParticleSystems>
)";

// "AUTO" in capitals has to reach the type listed as "auto", and 5000 lies above the largest count
// a set may ask for.
const char* const kSetB = R"(<?xml version="1.0"?>
<ParticleSystems>
  <System Name="AUTO" Count="6" AutoRun="1"/>
  <System Name="second" Count="5000"/>
</ParticleSystems>
)";

void WriteFile(const std::filesystem::path& path, const char* text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

int CountList(AParticleSystemList& list)
{
    int n = 0;
    for (AParticleSystem* s : list)
    {
        (void)s;
        ++n;
    }
    return n;
}

class ParticleManagerTest : public ::testing::Test
{
protected:
    // The order matters. The three files must be on disk and the file manager must exist before
    // the particle manager is made, because its construction reads the type list. The log capture
    // also comes first, or the messages of that reading would be lost to the tests. The fixed seed
    // makes the create chance repeatable.
    void SetUp() override
    {
        m_folder = new ScratchGameFolder("Particle");
        WriteFile(m_folder->Path() / "game" / "particletypes.xml", kTypes);
        WriteFile(m_folder->Path() / "game" / "particle_a.xml", kSetA);
        WriteFile(m_folder->Path() / "game" / "particle_b.xml", kSetB);
        m_files = new AFileManager();
        m_log = new LogCapture();
        m_manager = new AParticleSystemManager();
        m_manager->SeedRandom(1234);
        AParticleSystemProbe::s_Rendered.clear();
    }

    // Goes in the reverse order of SetUp, so the particle manager ends while the log, the file
    // manager and the folder it was built on still exist.
    void TearDown() override
    {
        delete m_manager;
        delete m_log;
        delete m_files;
        delete m_folder;
    }

    AParticleSystemType* Type(const char* name) { return m_manager->GetType(m_manager->FindType(name)); }
    // The static cast holds only for types whose class is the probe, so "beam" and "stars" must
    // not be created through it. A null result passes through the cast as null.
    AParticleSystemProbe* Create(const char* name, const D3DXVECTOR3& at = D3DXVECTOR3(0.0f, 0.0f, 0.0f))
    {
        AParticleSystemCreateData data;
        data.SetPosition(at);
        return static_cast<AParticleSystemProbe*>(m_manager->CreateSystem(m_manager->FindType(name), &data));
    }
    // Looks for a part of a line in everything captured since SetUp, so a match may stem from
    // reading the type list and not from the latest call.
    bool Logged(const std::string& text) const
    {
        for (const std::string& line : m_log->Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    ScratchGameFolder* m_folder = nullptr;
    AFileManager* m_files = nullptr;
    LogCapture* m_log = nullptr;
    AParticleSystemManager* m_manager = nullptr;
};

TEST_F(ParticleManagerTest, TypesAreReadInFileOrderAndAnUnknownClassIsDropped)
{
    EXPECT_TRUE(Logged("Failed to find system 'NoSuchKind'"));
    EXPECT_TRUE(Logged("Missing field 'Class'"));
    const char* const order[] = {"Probe", "second",   "classless", "beam", "stars",
                                 "odd",   "sections", "chance",    "auto", "unread"};
    // Eleven entries are listed and "ghost" is dropped, which leaves ten. The count is asserted
    // because the loop below would otherwise ask for types past the end.
    ASSERT_EQ(m_manager->GetTypeCount(), 10);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_STREQ(m_manager->GetType(i)->GetName(), order[i]);
        EXPECT_EQ(m_manager->GetType(i)->GetIndex(), i);
    }
    EXPECT_EQ(m_manager->FindType("ghost"), AParticleSystemManager::NO_TYPE);
    EXPECT_EQ(m_manager->FindType("pRoBe"), 0);
    EXPECT_EQ(Type("Probe")->GetSystemClass(), AParticleSystemProbe::StaticClassInfo());
    EXPECT_EQ(Type("second")->GetSystemClass(), AParticleSystemProbe::StaticClassInfo());
    EXPECT_EQ(Type("classless")->GetSystemClass(), nullptr);
    EXPECT_TRUE(Type("beam")->IsKindOf<AParticleSystemTypeBeam>());
    EXPECT_FALSE(Type("stars")->IsKindOf<AParticleSystemTypeBeam>());
    EXPECT_FLOAT_EQ(Type("beam")->GetSystemLifetime(), 0.1f);
    EXPECT_FLOAT_EQ(Type("Probe")->GetCreateChance(), 1.0f);

    // A classless type has no pool: creation gives null.
    m_manager->LoadLevelParticles("a");
    Type("classless")->AddToPool(3);
    EXPECT_EQ(m_manager->CreateSystemDefault(m_manager->FindType("classless")), nullptr);
    // An index past the end and NO_TYPE are both answered with null, so a caller may pass on the
    // result of a failed FindType unchecked.
    EXPECT_EQ(m_manager->CreateSystemDefault(999), nullptr);
    EXPECT_EQ(m_manager->CreateSystemDefault(AParticleSystemManager::NO_TYPE), nullptr);
    EXPECT_EQ(m_manager->GetFirstActiveSystem(-1), nullptr);
}

// Without types nothing can be shown: a missing or empty list says so.
TEST(ParticleTypeList, MissingOrEmptyIsLogged)
{
    // The three cases are no file at all, an empty file and a well-formed list without entries.
    // Each must log the message exactly once.
    for (const char* text : {static_cast<const char*>(nullptr), "", "<ParticleTypes/>"})
    {
        SCOPED_TRACE(text ? text : "missing");
        ScratchGameFolder folder("Particle");
        if (text)
            WriteFile(folder.Path() / "game" / "particletypes.xml", text);
        // Locals are destroyed in reverse order, so the manager goes first and the folder last, as
        // in the fixture's TearDown.
        AFileManager files;
        LogCapture log;
        AParticleSystemManager manager;
        EXPECT_EQ(manager.GetTypeCount(), 0);
        EXPECT_EQ(std::count_if(log.Lines().begin(), log.Lines().end(),
                                [](const std::string& line) {
                                    return line.find("'particletypes.xml' names no particle types") !=
                                           std::string::npos;
                                }),
                  1);
    }
}

TEST_F(ParticleManagerTest, SizesAndSectionsWithTheirMends)
{
    float uvMin[2], uvMax[2];
    AParticleSystemType* odd = Type("odd");
    EXPECT_TRUE(Logged("Invalid field 'TextureSize'"));
    // The text is "0 64": the zero width discards the whole pair, so the height becomes the
    // default 128 as well and not 64.
    EXPECT_EQ(odd->GetTextureSize()[0], 128);
    EXPECT_EQ(odd->GetTextureSize()[1], 128);
    EXPECT_EQ(odd->GetParticleCount(), 0);
    // Values that are no numbers, not finite or negative keep the defaults, each with its line.
    EXPECT_TRUE(Logged("<Type> attribute 'ParticleCount' is '-3': below 0; keeping the default"));
    EXPECT_TRUE(Logged("<Type> attribute 'SystemLifetime' is 'long': not a number"));
    EXPECT_TRUE(Logged("<Type> attribute 'CreateChance' is 'nan': not a finite number"));
    EXPECT_FLOAT_EQ(Type("unread")->GetSystemLifetime(), 0.0f);
    EXPECT_FLOAT_EQ(Type("unread")->GetCreateChance(), 1.0f);
    odd->GetTextureSection(0, uvMin, uvMax);
    EXPECT_FLOAT_EQ(uvMin[0], 1.0f / 128.0f);
    EXPECT_FLOAT_EQ(uvMax[1], 4.0f / 128.0f);
    // Sections are given in texels and divided by the texture size, here the default 128. The
    // number in the attribute counts from 1 while the index counts from 0, so "TextureSection2"
    // fills section 1: 8/128 to 16/128.
    odd->GetTextureSection(1, uvMin, uvMax);
    EXPECT_FLOAT_EQ(uvMin[0], 8.0f / 128.0f);
    EXPECT_FLOAT_EQ(uvMax[0], 16.0f / 128.0f);
    // No attribute fills section 3, and its right edge is 1, the full width of the texture.
    odd->GetTextureSection(3, uvMin, uvMax);
    EXPECT_FLOAT_EQ(uvMax[0], 1.0f);

    // "TextureSection1" overwrites what "TextureSection" put into section 0.
    AParticleSystemType* sections = Type("sections");
    sections->GetTextureSection(0, uvMin, uvMax);
    EXPECT_FLOAT_EQ(uvMin[0], 16.0f / 64.0f);
    EXPECT_FLOAT_EQ(uvMin[1], 8.0f / 32.0f);
    EXPECT_FLOAT_EQ(uvMax[0], 32.0f / 64.0f);
    EXPECT_FLOAT_EQ(uvMax[1], 16.0f / 32.0f);
}

TEST_F(ParticleManagerTest, SetsGrowPoolsAndStartAnAutoRunTypeOnce)
{
    m_manager->LoadLevelParticles("a");
    m_manager->LoadLevelParticles("b");
    AParticleSystemType* autoType = Type("auto");
    EXPECT_TRUE(autoType->IsAutoRun());
    // Two sets ask for AutoRun, yet one system runs: loading the second set enlarges the pool to 4
    // + 6 = 10 without starting another.
    EXPECT_EQ(CountList(autoType->GetActiveList()), 1);
    EXPECT_EQ(CountList(autoType->GetActiveList()) + CountList(autoType->GetFreeList()), 10);
    EXPECT_EQ(CountList(Type("Probe")->GetFreeList()), 2);
    EXPECT_EQ(CountList(Type("second")->GetFreeList()), AParticleSystemManager::MAX_SET_COUNT);
    EXPECT_TRUE(Logged("cut to 1024"));
    EXPECT_TRUE(Logged("Count -2 of 'chance' is negative; no systems are made"));

    // Requests, StopType and StopAllNonAutoRun leave the auto-run type alone.
    const int index = m_manager->FindType("auto");
    AParticleSystem* running = m_manager->GetFirstActiveSystem(index);
    ASSERT_NE(running, nullptr);
    // Nine systems are free at this point, so the null comes from the type being auto-run and not
    // from an empty pool.
    EXPECT_EQ(m_manager->CreateSystemDefault(index), nullptr);
    m_manager->StopType(index);
    m_manager->StopAllNonAutoRun();
    EXPECT_EQ(m_manager->GetFirstActiveSystem(index), running);

    // The counterpart: an ordinary type, using one of the two systems set A made, is stopped by
    // the same call that spared "auto".
    AParticleSystem* probe = Create("Probe");
    ASSERT_NE(probe, nullptr);
    m_manager->StopAllNonAutoRun();
    EXPECT_EQ(m_manager->GetFirstActiveSystem(0), nullptr);

    m_manager->LoadLevelParticles("missing");
    EXPECT_TRUE(Logged("Failed to read 'particle_missing.xml'"));
}

TEST_F(ParticleManagerTest, CreateChanceTakesOneDrawPerRequest)
{
    AParticleSystemType* chance = Type("chance");
    chance->AddToPool(1);
    const int index = m_manager->FindType("chance");
    // A second generator with the same seed follows the manager's own. The two stay in step only
    // while each request takes exactly one number, whether or not it creates a system; one extra
    // or missing draw would shift all later answers.
    Gimbrel::TRandom mirror(77);
    m_manager->SeedRandom(77);
    int created = 0;
    for (int i = 0; i < 10000; ++i)
    {
        AParticleSystem* system = m_manager->CreateSystemDefault(index);
        // Only a draw strictly above the chance refuses, so a draw of exactly 0.5 still creates.
        const bool expected = !(mirror.GetFloat() > 0.5f);
        ASSERT_EQ(system != nullptr, expected) << "request " << i;
        if (system)
        {
            ++created;
            // Gives the pool's single system back. Without this the next request would find the
            // pool empty, and a refusal could no longer be put down to the chance.
            system->Release();
        }
    }
    // For 10000 draws at one half the standard deviation is 50, so 250 allows five of them.
    EXPECT_NEAR(created, 5000, 250);
}

TEST_F(ParticleManagerTest, AnEmptyPoolStealsTheStrictlyHighestWeightInPlace)
{
    // Two systems and two creations leave the free list empty, so each later request has to steal.
    Type("Probe")->AddToPool(2);
    AParticleSystemProbe* light = Create("Probe");
    AParticleSystemProbe* heavy = Create("Probe");
    ASSERT_NE(light, nullptr);
    ASSERT_NE(heavy, nullptr);
    AParticleSystemHandle handle;
    handle.Set(heavy);
    EXPECT_TRUE(handle.IsValid());

    // A weight must be above 0 to be stolen at all, so {0, 0} and {-1, 0} give null. With {3, 5}
    // the heavier one is taken. With {5, 5} the first in the active list stays the choice, because
    // a later one must be strictly greater to replace it.
    const struct
    {
        float light, heavy;
        AParticleSystemProbe* expected;
    } cases[] = {{0.0f, 0.0f, nullptr}, {3.0f, 5.0f, heavy}, {5.0f, 5.0f, light}, {-1.0f, 0.0f, nullptr}};
    // The cases share the same two systems. A steal restarts its system at once, so both are
    // active again and the pool is still empty for the next case.
    for (const auto& c : cases)
    {
        light->m_Weight = c.light;
        heavy->m_Weight = c.heavy;
        EXPECT_EQ(Create("Probe"), c.expected) << c.light << " " << c.heavy;
    }
    // The steal's Stop ended the run the handle knew.
    EXPECT_EQ(handle.Get(), nullptr);
    AParticleSystemList& active = Type("Probe")->GetActiveList();
    // Both systems have been stolen once by now and the list still has its original order, so a
    // steal does not move a system to the end.
    EXPECT_EQ(active.GetFirst(), light);
    EXPECT_EQ(active.GetNext(light), heavy);

    // A refused restart sends the stolen system to the free list.
    heavy->m_Weight = 9.0f;
    heavy->m_bStartResult = false;
    EXPECT_EQ(Create("Probe"), nullptr);
    // With weight 9 the heavy system was chosen and stopped, and its Start then answered false.
    // Only the light one is still active.
    EXPECT_EQ(CountList(active), 1);
    EXPECT_EQ(Type("Probe")->GetFreeList().GetFirst(), heavy);
    // From the free list: refused again, it stays there.
    EXPECT_EQ(Create("Probe"), nullptr);
    EXPECT_EQ(Type("Probe")->GetFreeList().GetFirst(), heavy);
}

TEST_F(ParticleManagerTest, HandlesKillAndOutliveTheirRun)
{
    Type("Probe")->AddToPool(1);
    AParticleSystemHandle empty;
    EXPECT_FALSE(empty.IsValid());
    // Killing through a handle that was never set does nothing.
    empty.Kill();
    AParticleSystemProbe* system = Create("Probe");
    AParticleSystemHandle handle;
    handle.Set(system);
    EXPECT_EQ(handle.Get(), system);
    handle.Kill();
    EXPECT_EQ(handle.Get(), nullptr);
    EXPECT_EQ(system->m_Stops, 1);
    EXPECT_EQ(Type("Probe")->GetFreeList().GetFirst(), system);
    // The handle no longer refers to a run, so a second Kill does not reach the system again and
    // the stop count stays at 1.
    handle.Kill();
    EXPECT_EQ(system->m_Stops, 1);
}

TEST_F(ParticleManagerTest, UpdatesWalkEveryActiveSystemAndASystemMayReleaseItself)
{
    Type("Probe")->AddToPool(3);
    AParticleSystemProbe* a = Create("Probe");
    AParticleSystemProbe* b = Create("Probe");
    AParticleSystemProbe* c = Create("Probe");
    // The middle one is chosen on purpose: if the walk lost its place when b leaves the list, c
    // would miss its update in the first Run.
    b->m_bReleaseInUpdate = true;
    m_manager->Run(0.02f);
    EXPECT_EQ(a->m_Updates, 1);
    EXPECT_EQ(b->m_Updates, 1);
    EXPECT_EQ(c->m_Updates, 1);
    m_manager->Run(0.02f);
    // Once released, b is on the free list and gets no further updates, while c goes on to its
    // second.
    EXPECT_EQ(b->m_Updates, 1);
    EXPECT_EQ(c->m_Updates, 2);
    EXPECT_EQ(CountList(Type("Probe")->GetActiveList()), 2);
}

class ParticleDrawOrderTest : public ParticleManagerTest
{
protected:
    void SetUp() override
    {
        ParticleManagerTest::SetUp();
        // The view starts at the origin and looks along +y to a depth of 1000, so a system's y is
        // its distance and a negative y lies behind the viewer.
        m_frustum.SetBox(D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(0.0f, 1.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 1.0f),
                         1000.0f, 1000.0f, 0.0f, 1000.0f);
    }

    void Pass(int flags)
    {
        AParticleSystemProbe::s_Rendered.clear();
        ARenderSceneEvent event(&m_frustum, nullptr, flags, nullptr);
        SendRenderSceneEvent(&event);
    }

    ARenderFrustum m_frustum;
};

TEST_F(ParticleDrawOrderTest, TypesByTheirNearestSystemFarthestFirstEachFarToNear)
{
    Type("Probe")->AddToPool(3);
    Type("second")->AddToPool(1);
    // The nearest "Probe" is at 10 and the nearest "second" at 20, so "second" is drawn first as a
    // whole. Then the probes follow, 30 before 10. Sorting all systems together would give 30, 20,
    // 10 instead. The one at -50 is behind the viewer and is left out.
    AParticleSystemProbe* near10 = Create("Probe", D3DXVECTOR3(0.0f, 10.0f, 0.0f));
    AParticleSystemProbe* far30 = Create("Probe", D3DXVECTOR3(3.0f, 30.0f, 0.0f));
    AParticleSystemProbe* hidden = Create("Probe", D3DXVECTOR3(0.0f, -50.0f, 0.0f));
    AParticleSystemProbe* other20 = Create("second", D3DXVECTOR3(0.0f, 20.0f, 5.0f));
    ASSERT_TRUE(near10 && far30 && hidden && other20);
    Pass(RENDER_PASS_MAIN | RENDER_PASS_SCENE_VISIBLE);
    const std::vector<AParticleSystemProbe*> expected = {other20, far30, near10};
    EXPECT_EQ(AParticleSystemProbe::s_Rendered, expected);

    // Without bounds: updated, never drawn.
    near10->m_bHasBounds = false;
    m_manager->Run(0.1f);
    Pass(RENDER_PASS_SCENE_VISIBLE);
    EXPECT_EQ(near10->m_Updates, 1);
    EXPECT_EQ(AParticleSystemProbe::s_Rendered.size(), 2u);

    // A pass needs the scene-visible flag to draw particles, so the main flag alone draws none,
    // and the shadow flag suppresses them even when the scene-visible one is set.
    const int skipped[] = {RENDER_PASS_MAIN, RENDER_PASS_SCENE_VISIBLE | RENDER_PASS_SHADOW};
    for (int flags : skipped)
    {
        Pass(flags);
        EXPECT_TRUE(AParticleSystemProbe::s_Rendered.empty()) << flags;
    }
}

TEST_F(ParticleDrawOrderTest, AFullScratchDrawsTheListedSystemsAndWarnsOncePerPass)
{
    const int count = 600;
    Type("Probe")->AddToPool(count);
    // The distances run from 10 to 609, all inside the view, so a system that is not drawn was
    // left out for lack of room and not by culling. They are created near to far, the opposite of
    // the order in which they must be drawn.
    for (int i = 0; i < count; ++i)
        ASSERT_NE(Create("Probe", D3DXVECTOR3(0.0f, 10.0f + float(i), 0.0f)), nullptr);
    const size_t before = m_log->Lines().size();
    Pass(RENDER_PASS_SCENE_VISIBLE);
    const int drawn = int(AParticleSystemProbe::s_Rendered.size());
    // The exact capacity is not fixed here, only that a good number fits and 600 do not.
    EXPECT_GT(drawn, 100);
    EXPECT_LT(drawn, count);
    // Each visible system is counted either as drawn or as skipped, so the two add up to 600.
    EXPECT_EQ(m_manager->GetLastDrawnCount() + m_manager->GetLastSkippedCount(), count);
    int warnings = 0;
    // Starts at the line count taken before the pass, so only messages of this pass are counted.
    // One warning has to stand for all the skipped systems.
    for (size_t i = before; i < m_log->Lines().size(); ++i)
        warnings += m_log->Lines()[i].find("Particle draw list full") != std::string::npos ? 1 : 0;
    EXPECT_EQ(warnings, 1);
    // Those listed are still drawn far to near.
    for (int i = 1; i < drawn; ++i)
        EXPECT_GT(AParticleSystemProbe::s_Rendered[size_t(i - 1)]->m_Position.y,
                  AParticleSystemProbe::s_Rendered[size_t(i)]->m_Position.y);
}

} // namespace
