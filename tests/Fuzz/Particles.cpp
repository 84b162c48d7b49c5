// Particle type lists and particle sets: any text is read as a type list by
// a manager of its own, and as a set against the shipped types, whose pools
// then start, update, draw and stop.
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "Gimbrel/Xml.h"
#include "Particle/ParticleSystemManager.h"
#include "Particle/ParticleSystemType.h"
#include "Render/RenderConVars.h"
#include "Render/RenderScene.h"
#include "Root/FileManager.h"

namespace
{

// A set may grow each named pool by 1024 systems per entry; longer inputs
// only repeat entries and would measure memory, not the readers.
const std::size_t kMaxInput = 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string text = Fuzz::Text(data, size);
    Gimbrel::TXmlReader reader;
    {
        // Types from the input never get pools: their counts are the input's.
        AParticleSystemManager types;
        const int shipped = types.GetTypeCount();
        if (reader.Parse(text.c_str(), std::int32_t(text.size()) + 1))
            types.ReadTypeList(reader);
        float uvMin[2], uvMax[2];
        for (int i = shipped; i < types.GetTypeCount(); ++i)
        {
            AParticleSystemType* type = types.GetType(i);
            for (int section = 0; section < AParticleSystemType::SECTION_COUNT; ++section)
                type->GetTextureSection(section, uvMin, uvMax);
            types.FindType(type->GetName());
        }
    }
    AParticleSystemManager sets;
    sets.SeedRandom(1);
    if (!reader.Parse(text.c_str(), std::int32_t(text.size()) + 1))
        return 0;
    sets.ReadParticleSet(reader);
    for (int i = 0; i < sets.GetTypeCount(); ++i)
        sets.CreateSystemDefault(i);
    ARenderSceneEvent event(nullptr, nullptr, RENDER_PASS_SCENE_VISIBLE, nullptr);
    for (int step = 0; step < 3; ++step)
    {
        sets.Run(0.05f);
        sets.RenderScene(&event);
    }
    sets.StopAllNonAutoRun();
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    std::filesystem::current_path(QUILL_GAME_DIR);
    new AFileManager();
    // The smallest pools the density allows.
    r_ParticleDensity.SetInt(25);
    return 0;
}
