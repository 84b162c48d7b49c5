#include "Sound/SoundManager.h"

#include <algorithm>

#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Sound/SoundConVars.h"
#include "Sound/SoundFile.h"

ASoundManager* g_pSoundManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(ASoundManager, AClientManagerTask, GIMBREL_FACTORY(ASoundManager), 1, 10,
                          &g_pSoundManager, nullptr)

namespace
{

ASoundManager::DeviceFactory s_DeviceFactory = &Platform::AudioDevice::Create;

} // namespace

void ASoundManager::SetDeviceFactory(DeviceFactory factory)
{
    s_DeviceFactory = factory ? factory : &Platform::AudioDevice::Create;
}

ASoundManager::ASoundManager()
    : AClientManagerTask(5500, true),
      m_Sounds(TNameLess(),
               Gimbrel::TStdAllocator<ASoundType*>(Gimbrel::GetAllocator(kSoundMemoryGroup)))
{
    g_pSoundManager = this;
    StartDirectSound();
    m_pDummySoundType = GetSoundType(kDummySoundName);
}

ASoundManager::~ASoundManager()
{
    for (ASoundType* sound : m_Sounds)
        delete sound;
    m_Sounds.clear();
    m_pDummySoundType = nullptr;
    m_pListener = nullptr;
    m_pDevice.reset();
    g_pSoundManager = nullptr;
}

void ASoundManager::StartDirectSound()
{
    if (!g_SoundEnabled.GetBool())
        return;
    m_pDevice = s_DeviceFactory();
    if (!m_pDevice)
    {
        LogError("Failed to create DirectSound\n");
        return;
    }
    LogInfo("Created DirectSound\n");
    m_pListener = m_pDevice->GetListener();
}

ASoundType* ASoundManager::GetSoundType(const char* name)
{
    // Names are kept in 32 characters: only the first 31 count.
    char key[ASoundType::kNameSize];
    Gimbrel::CopyString(key, sizeof key, name ? name : "");
    auto found = m_Sounds.find(key);
    if (found != m_Sounds.end())
        return *found;
    auto* sound = new ASoundType(key);
    m_Sounds.insert(sound);
    return sound;
}

void ASoundManager::CommitListener()
{
    if (m_pListener)
        m_pListener->CommitDeferredSettings();
}

int ASoundManager::GetMasterVolumeDecibels() const
{
    return VolumeToDecibels(std::clamp(float(g_SoundVolume.GetInt()) * 0.01f, 0.0f, 1.0f));
}

void ASoundManager::StopAllSounds()
{
    if (!m_pDevice)
        return;
    for (ASoundType* sound : m_Sounds)
        sound->StopAll();
}

void ASoundManager::Run(float) {}
void ASoundManager::LoadSoundSet(const char*) {}
