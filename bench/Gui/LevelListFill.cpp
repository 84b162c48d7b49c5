// One fill of the level list (Clear, then a tile per level with its
// picture) over the shipped levels and 40 generated ones with pictures of
// their own, on the real OpenGL GUI renderer, against decoding the same
// JPEG files with stb_image and uploading them with glTexImage2D alone.
//
// Run under Xvfb (1024 x 768 x 24) on the software rasteriser. The game
// folder is a folder of the benchmark's own: the shipped one linked in,
// with the 40 generated pictures (copies of the shipped ones) beside the
// levels. The list benchmark runs first; the bare one reports the ratio.
#include <benchmark/benchmark.h>

#include <CEGUI/CEGUI.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "RenderSession.h"
#include "Gui/GuiFrontEndLevelList.h"
#include "Gui/GuiManager.h"
#include "Platform/GuiRenderer/GuiRenderer.h"
#include "Render/GuiShader.h"

namespace
{

namespace fs = std::filesystem;

constexpr int kGenerated = 40;

double g_FillSeconds = 0.0;

// The level names of the fill; the game folder of the benchmark made once.
const std::vector<std::string>& LevelNames()
{
    static const std::vector<std::string> names = [] {
        const char* game = std::getenv("QUILL_GAME_DIR");
        const fs::path shipped = fs::absolute(game ? game : "game");
        const fs::path folder = fs::temp_directory_path() / "quill_bench_levellist";
        fs::remove_all(folder);
        fs::create_directories(folder / "levels");
        // What the run writes (logs, settings) stays in the folder itself.
        for (const auto& entry : fs::directory_iterator(shipped))
            if (entry.path().filename() != "levels" && entry.path().extension() != ".log" &&
                entry.path().filename() != "settings.xml")
                fs::create_symlink(entry.path(), folder / entry.path().filename());
        std::vector<std::string> list;
        std::vector<fs::path> pictures;
        for (const auto& entry : fs::directory_iterator(shipped / "levels"))
        {
            fs::create_symlink(entry.path(), folder / "levels" / entry.path().filename());
            const std::string stem = entry.path().stem().string();
            if (entry.path().extension() == ".rlvl" && fs::exists(shipped / "levels" / (stem + ".jpg")))
            {
                list.push_back(stem);
                pictures.push_back(shipped / "levels" / (stem + ".jpg"));
            }
        }
        for (int i = 0; i < kGenerated && !pictures.empty(); ++i)
        {
            const std::string name = "map_generated" + std::to_string(i);
            fs::copy_file(pictures[size_t(i) % pictures.size()], folder / "levels" / (name + ".jpg"));
            list.push_back(name);
        }
        setenv("QUILL_GAME_DIR", folder.string().c_str(), 1);
        return list;
    }();
    return names;
}

void BM_FillLevelList(benchmark::State& state)
{
    const std::vector<std::string>& names = LevelNames();
    auto session = RenderBench::StartGuiSession(state, 1024, 768);
    if (!session)
        return;
    AGuiManager gui;
    gui.Start(g_pGuiShader->GetRenderer(), &Platform::DestroyGuiRenderer);
    auto* pane = static_cast<CEGUI::ScrollablePane*>(gui.CreateWindow("TaharezLook/ScrollablePane", nullptr, nullptr));
    pane->setSize(CEGUI::USize(CEGUI::UDim(0, 740), CEGUI::UDim(0, 600)));
    {
        AGuiFrontEndLevelList list;
        list.SetPane(pane);
        list.SetCaptionsEnabled(true);
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
        {
            list.Clear();
            for (size_t i = 0; i < names.size(); ++i)
                list.AddLevel(int(i), names[i].c_str(), names[i].c_str() + 4, true);
            list.SelectFirst();
        }
        g_FillSeconds = RenderBench::SecondsPerFrame(start, state);
        if (list.GetDefinedPictureNames().size() != names.size())
            state.SkipWithError("a picture did not load");
        list.Detach();
    }
    state.counters["levels"] = double(names.size());
}
BENCHMARK(BM_FillLevelList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeAndUpload(benchmark::State& state)
{
    const std::vector<std::string>& names = LevelNames();
    if (RenderBench::Skip(state))
        return;
    RenderBench::MainWindow()->MakeCurrent();
    std::vector<std::string> files;
    for (const std::string& name : names)
    {
        std::ifstream in(fs::path("levels") / (name + ".jpg"), std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<uint32_t> textures;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (const std::string& file : files)
        {
            int width = 0, height = 0, channels = 0;
            unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(file.data()),
                                                          int(file.size()), &width, &height, &channels, 4);
            if (pixels)
                textures.push_back(Platform::CreatePlainGuiTexture(width, height, pixels));
            stbi_image_free(pixels);
        }
        for (uint32_t texture : textures)
            Platform::DeletePlainGuiTexture(texture);
        textures.clear();
    }
    const double seconds = RenderBench::SecondsPerFrame(start, state);
    if (seconds > 0.0 && g_FillSeconds > 0.0)
        state.counters["fill_over_bare"] = g_FillSeconds / seconds;
}
BENCHMARK(BM_DecodeAndUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
