// Sound sets: any text is read as "sounds_fuzz.xml" by a sound manager of its
// own on a loopback device, over the shipped sound files; then every sound of
// its table is played (through its variants) in 2D and 3D and mixed.
#include <filesystem>
#include <memory>
#include <vector>

#include "FuzzFiles.h"
#include "Sound/SoundManager.h"

namespace
{

// Each entry may load a shipped file into up to 0xFFFF buffers; longer
// inputs only repeat entries.
const std::size_t kMaxInput = 4096;

std::unique_ptr<Platform::AudioDevice> MakeLoopback()
{
    return Platform::AudioDevice::CreateLoopback(22050);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput || !Fuzz::WriteFile("game/sounds_fuzz.xml", data, size))
        return 0;
    ASoundManager sounds;
    Platform::AudioDevice* device = sounds.GetDevice();
    if (!device)
        return 0;
    sounds.LoadSoundSet("fuzz");
    sounds.Run(1.0f / 30);
    const std::vector<ASoundType*> table(sounds.GetSounds().begin(), sounds.GetSounds().end());
    for (ASoundType* sound : table)
    {
        ASoundHandle handle;
        sound->PlayDefault(handle);
        ASound3DPlayParams params;
        params.m_Position = D3DXVECTOR3(0, 2, 0);
        sound->Play3D(handle, params);
    }
    float frames[2 * 256];
    device->RenderSamples(frames, 256);
    sounds.StopAllSounds();
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::StartFileManager("game");
    // The shipped sound files, for the entries to load.
    std::filesystem::create_directories("sound");
    for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(QUILL_GAME_DIR) / "sound"))
        if (file.path().extension() == ".wav")
            std::filesystem::copy_file(file.path(), std::filesystem::path("sound") / file.path().filename());
    ASoundManager::SetDeviceFactory(&MakeLoopback);
    return 0;
}
