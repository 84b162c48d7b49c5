// The sound manager: owns the sound device, the 3D listener and every named
// sound, and converts linear volumes to decibels.
#pragma once

#include <cstring>
#include <memory>
#include <set>

#include "Gimbrel/Allocator.h"
#include "Platform/Audio/Audio.h"
#include "Platform/Math/D3DXMath.h"
#include "Root/Manager.h"
#include "Sound/SoundType.h"

class ASoundManager : public AClientManagerTask
{
    GIMBREL_CLASS(ASoundManager)
public:
    // Opens the device the manager uses (the default playback device unless
    // replaced, as tests do with a loopback device).
    using DeviceFactory = std::unique_ptr<Platform::AudioDevice> (*)();
    static void SetDeviceFactory(DeviceFactory factory);

    // The type every missing sound attribute of a unit refers to.
    static constexpr const char* kDummySoundName = "__dummy__";
    // The listener's velocity is cut to this length (units per second).
    static constexpr float kMaxListenerSpeed = 100.0f;

    ASoundManager();
    ~ASoundManager() override;

    void Run(float dt) override;
    // Reads "sounds_%s.xml" from folder "game".
    void LoadSoundSet(const char* name);
    void StopAllSounds();
    // The sound of that name (its first 31 characters), created empty when
    // there is none. Never null.
    ASoundType* GetSoundType(const char* name);
    ASoundType* GetDummySoundType() const { return m_pDummySoundType; }
    // Commits the deferred 3D settings of the listener and of every buffer.
    void CommitListener();
    int GetMasterVolumeDecibels() const;

    Platform::AudioDevice* GetDevice() const { return m_pDevice.get(); }
    Platform::AudioListener* GetListener() const { return m_pListener; }
    std::size_t GetSoundCount() const { return m_Sounds.size(); }

private:
    struct TNameLess;

public:
    using SoundTable = std::set<ASoundType*, TNameLess, Gimbrel::TStdAllocator<ASoundType*>>;
    // Every sound, by name.
    const SoundTable& GetSounds() const { return m_Sounds; }

private:
    struct TNameLess
    {
        using is_transparent = void;
        bool operator()(const ASoundType* a, const ASoundType* b) const
        {
            return std::strcmp(a->GetName(), b->GetName()) < 0;
        }
        bool operator()(const char* a, const ASoundType* b) const
        {
            return std::strcmp(a, b->GetName()) < 0;
        }
        bool operator()(const ASoundType* a, const char* b) const
        {
            return std::strcmp(a->GetName(), b) < 0;
        }
    };

    void StartDirectSound();

    D3DXVECTOR3 m_PreviousListenerPosition{0.0f, 0.0f, 0.0f};
    std::unique_ptr<Platform::AudioDevice> m_pDevice;
    Platform::AudioListener* m_pListener = nullptr;
    SoundTable m_Sounds;
    ASoundType* m_pDummySoundType = nullptr;
};

extern ASoundManager* g_pSoundManager;
