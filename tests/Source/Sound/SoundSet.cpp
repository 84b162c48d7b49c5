// Sound sets ("sounds_*.xml" in "game") and the listener that follows the
// camera.
#include <gtest/gtest.h>

#include <cmath>

#include "Source/Sound/SoundTestSupport.h"
#include "State/CameraManager.h"

using namespace SoundTest;

namespace
{

// Loads sound sets from XML files and checks the types they produce, then checks that the listener
// follows the camera. The SoundSets tests write their set files first, call Start and then
// LoadSoundSet, and look at the types by name and at the captured log. A bad entry costs one error
// line and the loading goes on. The Listener tests move a camera, call Run with a time step and
// read the listener's parameters back. Both fixtures build on SoundGame, which supplies the
// folder, the managers and the loopback device.
class SoundSets : public SoundGame
{
protected:
    // Start is left to the tests, since each writes its set files before it. The stereo file is
    // there to be refused as a world sound.
    void SetUp() override
    {
        SoundGame::SetUp();
        WriteSound("tone.wav", MakeWave(1, 16, kRate, Sine16(441.0, kRate, 2000)));
        WriteSound("stereo.wav", MakeWave(2, 16, kRate, Sine16(441.0, kRate, 2000, 2)));
    }

    // Adds the XML header and the root element, so a test gives only the entries. The set name
    // "game" becomes "game/sounds_game.xml".
    void WriteSet(const char* name, const std::string& entries)
    {
        fixture::WriteLoose(m_Folder / "game" / (std::string("sounds_") + name + ".xml"),
                            "<?xml version=\"1.0\"?>\n<Sounds>\n" + entries + "</Sounds>\n");
    }

    int ErrorLines() const
    {
        int count = 0;
        // Level 3 and up are errors; warnings, at level 2, are not counted. The lines are those
        // captured since the list was last cleared.
        for (const fixture::LogLine& line : fixture::g_Lines)
            count += line.level >= 3;
        return count;
    }

    ASoundType* Sound(const char* name) { return m_pSounds->GetSoundType(name); }
    // The sound that a play of name reaches (itself or one of its variants).
    ASoundType* Played(const char* name)
    {
        ASoundHandle handle;
        Sound(name)->PlayDefault(handle);
        ASoundType* played = handle.m_pType;
        // Most types here have a single buffer. Stopping the play frees it, so one call doesn't
        // leave a variant busy for the next.
        handle.Stop();
        return played;
    }
};

TEST_F(SoundSets, EntriesLoadWithTheirFlagsFilesAndVolumes)
{
    // Each spelling of each flag, "1" and "T" for true, "f" and "0" for false.
    const struct
    {
        const char* attribute;
        const char* value;
        std::uint32_t capability;
        // Whether the loaded type should have the capability. The Volume row expects true although
        // its value is "false", because volume control is given to each loaded sound.
        bool on;
    } flags[] = {{"World", "true", Platform::kAudioCap3D, true},
                 {"world", "1", Platform::kAudioCap3D, true},
                 {"Pan", "T", Platform::kAudioCapPan, true},
                 {"pan", "true", Platform::kAudioCapPan, true},
                 {"Frequency", "true", Platform::kAudioCapFrequency, true},
                 {"frequency", "true", Platform::kAudioCapFrequency, true},
                 {"Freq", "true", Platform::kAudioCapFrequency, true},
                 {"freq", "true", Platform::kAudioCapFrequency, true},
                 {"Fx", "true", Platform::kAudioCapEffects, true},
                 {"fx", "true", Platform::kAudioCapEffects, true},
                 {"FX", "true", Platform::kAudioCapEffects, true},
                 {"Volume", "false", Platform::kAudioCapVolume, true},
                 {"World", "f", Platform::kAudioCap3D, false},
                 {"Pan", "0", Platform::kAudioCapPan, false}};
    std::string entries;
    for (std::size_t i = 0; i < std::size(flags); ++i)
        entries += "<Sound Name=\"flag" + std::to_string(i) + "\" FileName=\"tone\" Count=\"2\" " +
                   flags[i].attribute + "=\"" + flags[i].value + "\"/>\n";
    // Deeper elements count too; case makes two names.
    entries += "<Group><Sound Name=\"tone\" Count=\"3\" BaseVolume=\"0.5\"/></Group>\n"
               "<Sound Name=\"Tone\" FileName=\"tone\" Count=\"1\"/>\n";
    WriteSet("test", entries);
    Start();
    m_pSounds->LoadSoundSet("test");
    // Any attribute spelling or value that raised an error would show up here.
    EXPECT_EQ(ErrorLines(), 0);
    for (std::size_t i = 0; i < std::size(flags); ++i)
    {
        ASoundType* sound = Sound(("flag" + std::to_string(i)).c_str());
        SCOPED_TRACE(flags[i].attribute);
        EXPECT_EQ(sound->GetBufferCount(), 2);
        EXPECT_STREQ(sound->GetFileName(), "tone");
        EXPECT_EQ((sound->GetFlags() & flags[i].capability) != 0, flags[i].on);
        EXPECT_NE(sound->GetFlags() & Platform::kAudioCapVolume, 0u);
        // Only the two World rows with a true value make a 3D sound; "f" leaves the type flat.
        EXPECT_EQ(sound->Is3D(), flags[i].capability == Platform::kAudioCap3D && flags[i].on);
    }
    ASoundType* tone = Sound("tone");
    // This entry has no FileName, so its own name picks the file.
    EXPECT_EQ(tone->GetBufferCount(), 3);
    // BaseVolume is a linear factor in the XML and whole decibels in the type: 0.5 becomes -6. An
    // entry without it gets 0, as "Tone" shows below.
    EXPECT_EQ(tone->GetBaseVolume(), -6);
    // The play cursor flag is added by the load and not by the entry, so it is masked out. What
    // remains must be volume alone.
    EXPECT_EQ(tone->GetFlags() & ~(Platform::kAudioCapPlayCursor), Platform::kAudioCapVolume);
    EXPECT_NE(Sound("Tone"), tone);
    EXPECT_EQ(Sound("Tone")->GetBufferCount(), 1);
    EXPECT_EQ(Sound("Tone")->GetBaseVolume(), 0);
}

TEST_F(SoundSets, EachBadEntryIsOneLineAndTheRestLoads)
{
    // Loaded before "game", so that the "tone" entry there with four buffers meets a name already
    // in use.
    WriteSet("frontend", "<Sound Name=\"tone\" Count=\"1\"/>\n");
    WriteSet("game", "<Sound Name=\"\" Count=\"1\"/>\n"
                     "<Sound FileName=\"tone\" Count=\"1\"/>\n"
                     "<Sound Name=\"zero\" FileName=\"tone\" Count=\"0\"/>\n"
                     "<Sound Name=\"nocount\" FileName=\"tone\"/>\n"
                     "<Sound Name=\"negative\" FileName=\"tone\" Count=\"-2\"/>\n"
                     "<Sound Name=\"tone\" Count=\"4\"/>\n"
                     "<Sound Name=\"missing\" Count=\"1\"/>\n"
                     "<Sound Name=\"stereo\" Count=\"1\" World=\"true\"/>\n"
                     "<Sound Name=\"good\" FileName=\"tone\" Count=\"1\"/>\n");
    Start();
    m_pSounds->LoadSoundSet("frontend");
    m_pSounds->LoadSoundSet("game");
    // An entry with an empty name and one with no name give the same text. This check can't tell
    // them apart, but the count of lines below includes both.
    for (const char* name : {"", "zero", "nocount", "negative"})
        EXPECT_TRUE(fixture::Logged(std::string("Invalid sound entry '") + name + "' in set 'game'\n", 3)) << name;
    EXPECT_TRUE(fixture::Logged("Sound 'tone' in set 'game' already loaded\n", 3));
    EXPECT_EQ(Sound("tone")->GetBufferCount(), 1) << "the first set wins";
    // Five lines for the two nameless entries and the three bad counts, one for the repeated
    // "tone", one for the missing file and one for the stereo file asked for as a world sound.
    EXPECT_EQ(ErrorLines(), 8) << "one line for each bad entry";
    for (const char* name : {"zero", "nocount", "negative", "missing", "stereo"})
        EXPECT_EQ(Sound(name)->GetBufferCount(), 0) << name;
    // This entry comes last in the set, after the bad ones, so its buffer shows that loading went
    // on.
    EXPECT_EQ(Sound("good")->GetBufferCount(), 1);
    ASoundHandle handle;
    Sound("good")->PlayDefault(handle);
    EXPECT_TRUE(handle.IsPlaying());
}

TEST_F(SoundSets, VariantsGroupInAnyOrderAndNeverInACycle)
{
    // The variant comes before its parent's own entry, so the parent must be created on first
    // mention and keep its variant when its entry is read.
    WriteSet("game", "<Sound Name=\"late_a\" FileName=\"tone\" Count=\"1\" VariantOf=\"late\"/>\n"
                     "<Sound Name=\"late\" FileName=\"tone\" Count=\"1\"/>\n"
                     "<Sound Name=\"group_a\" FileName=\"tone\" Count=\"1\" VariantOf=\"group\"/>\n"
                     "<Sound Name=\"group_b\" FileName=\"tone\" Count=\"1\" VariantOf=\"group\"/>\n"
                     "<Sound Name=\"self\" FileName=\"tone\" Count=\"1\" VariantOf=\"self\"/>\n"
                     "<Sound Name=\"a\" FileName=\"tone\" Count=\"1\" VariantOf=\"b\"/>\n"
                     "<Sound Name=\"b\" FileName=\"tone\" Count=\"1\" VariantOf=\"a\"/>\n"
                     "<Sound Name=\"x\" FileName=\"tone\" Count=\"1\" VariantOf=\"y\"/>\n"
                     "<Sound Name=\"y\" FileName=\"tone\" Count=\"1\" VariantOf=\"z\"/>\n"
                     "<Sound Name=\"z\" FileName=\"tone\" Count=\"1\" VariantOf=\"x\"/>\n"
                     "<Sound Name=\"after\" FileName=\"tone\" Count=\"1\"/>\n");
    Start();
    m_pSounds->LoadSoundSet("game");
    // The entry for "a" already made it a variant of "b", so the reverse link is refused. With
    // three names, "z" holds "y" and "y" holds "x" by the time "z" asks to go under "x".
    EXPECT_TRUE(fixture::Logged("Sound 'b' in set 'game': VariantOf 'a' would make a cycle\n", 3));
    EXPECT_TRUE(fixture::Logged("Sound 'z' in set 'game': VariantOf 'x' would make a cycle\n", 3));
    // The entry that names itself as parent is ignored without an error line.
    EXPECT_EQ(ErrorLines(), 2);
    EXPECT_EQ(Played("late"), Sound("late_a"));
    // The choice between the two may differ from play to play, so either is accepted each time.
    for (int i = 0; i < 20; ++i)
    {
        ASoundType* played = Played("group");
        EXPECT_TRUE(played == Sound("group_a") || played == Sound("group_b"));
    }
    EXPECT_EQ(Sound("group")->GetBufferCount(), 0) << "a parent only groups";
    EXPECT_EQ(Sound("self")->GetVariantCount(), 0);
    EXPECT_EQ(Played("self"), Sound("self"));
    EXPECT_EQ(Played("a"), Sound("a"));
    // Only the link that closes the loop is dropped. The earlier one stands, so "b" still plays
    // its variant "a".
    EXPECT_EQ(Played("b"), Sound("a"));
    EXPECT_EQ(Played("x"), Sound("x"));
    EXPECT_EQ(Played("y"), Sound("x"));
    EXPECT_EQ(Played("z"), Sound("x")) << "through y";
    EXPECT_EQ(Sound("after")->GetBufferCount(), 1);
}

TEST_F(SoundSets, UnreadableSetsAndNoDeviceLoadNothing)
{
    fixture::WriteLoose(m_Folder / "game" / "sounds_broken.xml", "<Sounds><Sound Name=\"tone\" Count=\"1\">");
    Start();
    m_pSounds->LoadSoundSet("absent");
    m_pSounds->LoadSoundSet("broken");
    EXPECT_TRUE(fixture::Logged("Failed to read 'sounds_absent.xml'\n", 3));
    EXPECT_TRUE(fixture::Logged("Failed to read 'sounds_broken.xml'\n", 3));
    // The broken file names a valid entry before its text breaks off, yet nothing of it is loaded.
    EXPECT_EQ(Sound("tone")->GetBufferCount(), 0);

    // Without a device: nothing loads and nothing is said.
    WriteSet("game", "<Sound Name=\"tone\" Count=\"1\"/>\n<Sound Name=\"missing\" Count=\"1\"/>\n");
    // Start builds the new sound manager before its assignment destroys the old one, so without
    // this reset two would be alive at once.
    m_pSounds.reset();
    g_SoundEnabled.SetBool(false);
    Start();
    // Cleared after Start, so that the check for an empty log covers only the calls below. With a
    // device, the missing file and the absent set would each log an error.
    fixture::g_Lines.clear();
    m_pSounds->LoadSoundSet("game");
    m_pSounds->LoadSoundSet("absent");
    EXPECT_FALSE(Sound("tone")->LoadFromFile("tone", 1, Platform::kAudioCapVolume, 0));
    m_pSounds->Run(1.0f / 30);
    EXPECT_EQ(Sound("tone")->GetBufferCount(), 0);
    EXPECT_TRUE(fixture::g_Lines.empty());
}

// Adds a camera manager to the running sound manager. It is made after Start and destroyed before
// the base fixture takes the managers down.
class Listener : public SoundGame
{
protected:
    void SetUp() override
    {
        SoundGame::SetUp();
        Start();
        m_pCameras = std::make_unique<ACameraManager>();
    }
    void TearDown() override
    {
        m_pCameras.reset();
        SoundGame::TearDown();
    }

    // Reads the values back from the device's listener, so the tests see what Run passed on.
    Platform::AudioListenerParams Params()
    {
        Platform::AudioListenerParams params;
        m_pSounds->GetListener()->GetAllParameters(&params);
        return params;
    }

    std::unique_ptr<ACameraManager> m_pCameras;
};

TEST_F(Listener, FollowsTheCameraWithItsVelocityCutTo100)
{
    constexpr float kStep = 1.0f / 30;
    ACamera* camera = g_pCameraManager->GetActiveCamera();
    camera->LookAt(D3DXVECTOR3(3, 4, 5), D3DXVECTOR3(3, 14, 5));
    m_pSounds->Run(kStep);
    // The second Run finds the camera where the first left it, so the velocity is zero whatever
    // the first step gave.
    m_pSounds->Run(kStep);
    Platform::AudioListenerParams params = Params();
    EXPECT_FLOAT_EQ(params.position.x, 3);
    EXPECT_FLOAT_EQ(params.position.y, 4);
    EXPECT_FLOAT_EQ(params.position.z, 5);
    EXPECT_EQ(params.velocity.x, 0.0f);
    EXPECT_EQ(params.velocity.y, 0.0f);
    EXPECT_EQ(params.velocity.z, 0.0f);
    EXPECT_NEAR(params.front.y, 1.0f, 1e-6f);
    EXPECT_NEAR(params.top.z, -1.0f, 1e-6f) << "top is the camera's up negated";
    EXPECT_EQ(params.distanceFactor, 1.0f);
    EXPECT_EQ(params.rolloffFactor, 1.0f);
    EXPECT_EQ(params.dopplerFactor, 1.0f);

    // 1000 units along (0.6, 0, 0.8) in one step.
    camera->LookAt(D3DXVECTOR3(603, 4, 805), D3DXVECTOR3(603, 14, 805));
    // The move is (600, 0, 800) in 1/30 second, or 30000 units a second. The velocity is cut to a
    // length of 100 with its direction kept, which gives (60, 0, 80).
    m_pSounds->Run(kStep);
    params = Params();
    EXPECT_NEAR(params.velocity.x, 60.0f, 1e-4f);
    EXPECT_NEAR(params.velocity.y, 0.0f, 1e-4f);
    EXPECT_NEAR(params.velocity.z, 80.0f, 1e-4f);
    EXPECT_FLOAT_EQ(params.position.x, 603);

    // A step of no time has no velocity, yet the listener moves.
    camera->LookAt(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 10, 0));
    // Speed is distance over time, so a zero step has to be handled apart from the division.
    m_pSounds->Run(0.0f);
    params = Params();
    EXPECT_EQ(params.velocity.x, 0.0f);
    EXPECT_EQ(params.velocity.z, 0.0f);
    EXPECT_EQ(params.position.x, 0.0f);
    // A slow move keeps its velocity as it is.
    camera->LookAt(D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(1, 10, 0));
    // One unit in half a second is 2 units a second, well under the limit. This also shows that
    // the zero step stored its position: measured from the place before it, the move would be cut
    // to 100.
    m_pSounds->Run(0.5f);
    EXPECT_NEAR(Params().velocity.x, 2.0f, 1e-5f);
}

TEST_F(Listener, WithoutACameraManagerTheDefaultCameraHears)
{
    m_pCameras.reset();
    // With no manager, GetCurrentCamera still returns a camera, and Run must take the listener
    // from that same one. The front is compared exactly.
    m_pSounds->Run(1.0f / 30);
    const Platform::AudioListenerParams params = Params();
    D3DXVECTOR3 forward;
    GetCurrentCamera()->GetForward(&forward);
    EXPECT_EQ(params.front.x, forward.x);
    EXPECT_EQ(params.front.y, forward.y);
    EXPECT_EQ(params.front.z, forward.z);
    EXPECT_EQ(params.position.x, 0.0f);
}

} // namespace
