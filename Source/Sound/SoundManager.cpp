/*
 * Owns the audio device and every sound type, and keeps the 3D listener at the camera. Sound types
 * are created on first request by name and live until the manager is destroyed, so lookups and
 * sound sets share the same objects. LoadSoundSet fills them from an XML file and links variants
 * to their parents. Without a device, names can still be looked up, but loading, stopping and the
 * listener update do nothing.
 */
#include "Sound/SoundManager.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Root/SystemManager.h"
#include "Root/XmlFileReader.h"
#include "State/CameraManager.h"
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
    // Has to be set before the manager is constructed, as the constructor creates the device; null
    // brings back the default.
    s_DeviceFactory = factory ? factory : &Platform::AudioDevice::Create;
}

ASoundManager::ASoundManager()
    : AClientManagerTask(5500, true),
      m_Sounds(TNameLess(),
               Gimbrel::TStdAllocator<ASoundType*>(Gimbrel::GetAllocator(kSoundMemoryGroup)))
{
    g_pSoundManager = this;
    StartDirectSound();
    // The dummy goes into the same set as the other sounds, so the destructor's loop deletes it
    // too.
    m_pDummySoundType = GetSoundType(kDummySoundName);
}

ASoundManager::~ASoundManager()
{
    // The sounds are deleted while the device and the global pointer are still there.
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
    // With sound disabled the device stays null, which the other methods test for.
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
    // The shortened key is used for both search and creation, so two names that agree in their
    // first 31 characters get the same sound. A null name counts as an empty one.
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
    // The setting is a percentage: 50 becomes 0.5 before the conversion.
    return VolumeToDecibels(std::clamp(float(g_SoundVolume.GetInt()) * 0.01f, 0.0f, 1.0f));
}

void ASoundManager::StopAllSounds()
{
    if (!m_pDevice)
        return;
    for (ASoundType* sound : m_Sounds)
        sound->StopAll();
}

void ASoundManager::Run(float dt)
{
    if (!m_pDevice)
        return;
    // The world's sounds stand still with the world.
    m_pDevice->SetHold3D(g_pSystemManager && g_pSystemManager->IsPaused());
    const ACamera* camera = GetCurrentCamera();
    D3DXVECTOR3 position, forward, up;
    camera->GetPosition(&position);
    camera->GetForward(&forward);
    camera->GetUp(&up);
    D3DXVECTOR3 velocity(0.0f, 0.0f, 0.0f);
    // The velocity comes from the camera's movement since the last run, and stays zero when no
    // time has passed, which avoids a division by zero.
    if (dt > 0.0f)
    {
        velocity = (position - m_PreviousListenerPosition) / dt;
        const float speed = D3DXVec3Length(&velocity);
        // A camera cut looks like an enormous speed. Scaling the vector limits its length and
        // keeps its direction, so the Doppler effect stays bounded.
        if (speed > kMaxListenerSpeed)
            velocity *= kMaxListenerSpeed / speed;
    }
    m_PreviousListenerPosition = position;
    if (!m_pListener)
        return;
    Platform::AudioListenerParams params;
    params.position = {position.x, position.y, position.z};
    params.velocity = {velocity.x, velocity.y, velocity.z};
    params.front = {forward.x, forward.y, forward.z};
    params.top = {-up.x, -up.y, -up.z};
    params.distanceFactor = 1.0f;
    params.rolloffFactor = 1.0f;
    params.dopplerFactor = 1.0f;
    m_pListener->SetAllParameters(params);
    m_pListener->CommitDeferredSettings();
}

namespace
{

// Whether target is among the variants of sound, or theirs, at any depth.
bool HasVariantBelow(ASoundType* sound, const ASoundType* target)
{
    std::vector<ASoundType*> pending{sound};
    std::vector<const ASoundType*> seen{sound};
    while (!pending.empty())
    {
        ASoundType* at = pending.back();
        pending.pop_back();
        for (int i = 0; i < at->GetVariantCount(); ++i)
        {
            ASoundType* variant = at->GetVariant(i);
            if (variant == target)
                return true;
            if (std::find(seen.begin(), seen.end(), variant) != seen.end())
                continue;
            seen.push_back(variant);
            pending.push_back(variant);
        }
    }
    return false;
}

std::uint32_t ReadCapabilities(Gimbrel::TXmlReader& reader)
{
    static const struct
    {
        const char* spellings[4];
        std::uint32_t capability;
    } kFlags[] = {
        {{"World", "world"}, Platform::kAudioCap3D},
        {{"Pan", "pan"}, Platform::kAudioCapPan},
        {{"Frequency", "frequency", "Freq", "freq"}, Platform::kAudioCapFrequency},
        {{"Volume", "volume"}, Platform::kAudioCapVolume},
        {{"Fx", "fx", "FX"}, Platform::kAudioCapEffects},
    };
    // Volume control is granted even when the entry does not ask for it, and a flag set to false
    // takes nothing away.
    std::uint32_t capabilities = Platform::kAudioCapVolume;
    for (const auto& flag : kFlags)
        for (const char* spelling : flag.spellings)
        {
            bool on = false;
            // Rows with fewer than four spellings end in nulls, which are skipped here.
            if (spelling && reader.ReadBool(on, spelling, false) && on)
                capabilities |= flag.capability;
        }
    return capabilities;
}

} // namespace

void ASoundManager::LoadSoundSet(const char* setName)
{
    if (!m_pDevice)
        return;
    if (!setName)
        setName = "";
    char fileName[256];
    std::snprintf(fileName, sizeof fileName, "sounds_%s.xml", setName);
    AXmlFileReader reader(Gimbrel::GetAllocator(kSoundMemoryGroup));
    if (!reader.Open("game", fileName, nullptr))
    {
        LogError("Failed to read '%s'\n", fileName);
        return;
    }
    while (reader.NextNode())
    {
        if (!reader.IsElementNamed("Sound"))
            continue;
        char name[100] = "";
        std::int32_t count = 0;
        reader.ReadString(name, sizeof name, "Name", false);
        if (!name[0] || !reader.ReadInt(count, "Count", false) || count <= 0)
        {
            LogError("Invalid sound entry '%s' in set '%s'\n", name, setName);
            continue;
        }
        ASoundType* sound = GetSoundType(name);
        // The first entry to load a sound wins; a later one is skipped whole, including its
        // VariantOf.
        if (sound->GetBufferCount() > 0)
        {
            LogError("Sound '%s' in set '%s' already loaded\n", sound->GetName(), setName);
            continue;
        }
        char file[256];
        // The sound's name is the default file name, kept when the entry has no FileName.
        Gimbrel::CopyString(file, sizeof file, name);
        reader.ReadString(file, sizeof file, "FileName", false);
        float baseVolume = 1.0f;
        reader.ReadFloat(baseVolume, "BaseVolume", false);
        sound->LoadFromFile(file, count, ReadCapabilities(reader), VolumeToDecibels(baseVolume));
        if (const char* parentName = reader.GetAttribute("VariantOf"))
        {
            // This creates the parent if it is not known yet, so a variant may stand before its
            // parent in the file. The parent has no buffers then, and its own entry can still load
            // it.
            ASoundType* parent = GetSoundType(parentName);
            if (parent == sound)
                continue;
            // Plays follow variants: a loop would never end.
            if (HasVariantBelow(sound, parent))
                LogError("Sound '%s' in set '%s': VariantOf '%s' would make a cycle\n", sound->GetName(),
                         setName, parent->GetName());
            else
                parent->AddVariant(sound);
        }
    }
}
