// rendershot [--game DIR] SCENE OUT.bmp|OUT.jpg [WIDTHxHEIGHT] [NAME=VALUE ...]
//
// Photographs a scene with the render manager: SCENE is "attract" (the
// attract arena built from room types, seen from the attract camera),
// "piece:TYPE" (one room type alone, seen whole from above) or a shipped
// level ("map_arena01", ...), its pieces drawn welded, with jeeps of
// the player's type driving loops around the first piece, a power-up at its
// centre and the sky, smoke behind the jeeps and an explosion. NAME=VALUE
// pairs set console variables (r_Shadows=2, ...), except seconds (simulated
// before the shot, 1), jeeps (4), powerups (1), explosions (1), smoke (1 or
// 0), distance (of the camera from the centre, 40), height (of the
// camera, 30) and levelshot (1: the level's own level-shot camera in place
// of distance and height, and the level's disposal objects, 0). An OUT ending in ".jpg" is written as JPEG
// (quality 90).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "Gimbrel/Allocator.h"
#include "Layout/RMLevel.h"
#include "Layout/RMLevelFile.h"
#include "Layout/RMManager.h"
#include "Locale/LocaleManager.h"
#include "Platform/Window/Window.h"
#include "Render/Effect.h"
#include "Render/ModelManager.h"
#include "Render/RenderConVars.h"
#include "Render/JpegWriter.h"
#include "Render/RenderManager.h"
#include "Render/TextureManager.h"
#include "Root/ConVar.h"
#include "Root/ConsoleManager.h"
#include "Root/FileManager.h"
#include "Root/GameState.h"
#include "Root/Manager.h"
#include "State/CameraManager.h"
#include "tools/scene/SceneArena.h"
#include "tools/scene/SceneShot.h"

namespace
{

constexpr int kJpegQuality = 90;

class ShotState : public AGameState
{
public:
    bool IsSceneVisible() override { return true; }
};

// The bitmap as a JPEG of quality 90; the bitmap is removed either way.
bool BitmapToJpeg(const std::string& bitmap, const std::string& target)
{
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(bitmap.c_str(), &width, &height, &channels, 4);
    bool written = false;
    if (pixels)
    {
        // Into A8R8G8B8 memory order (blue, green, red, alpha).
        for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
            std::swap(pixels[i * 4], pixels[i * 4 + 2]);
        written = WriteJpegFile(target.c_str(), pixels, width, height, width * 4, kJpegQuality);
        stbi_image_free(pixels);
    }
    std::error_code error;
    std::filesystem::remove(bitmap, error);
    return written;
}

int Usage()
{
    std::fprintf(stderr, "usage: rendershot [--game DIR] SCENE OUT.bmp|OUT.jpg [WIDTHxHEIGHT] [NAME=VALUE ...]\n");
    return 2;
}

struct Options
{
    float seconds = 1.0f;
    int jeeps = 4;
    float distance = 40.0f;
    float height = 30.0f;
    int powerUps = 1;
    int explosions = 1;
    bool smoke = true;
    bool levelShot = false;
};

bool ReadNumber(const char* text, float low, float high, float* out)
{
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    if (end == text || *end || !(value >= low && value <= high))
        return false;
    *out = value;
    return true;
}

// The option or console variable NAME=VALUE names; false with a message.
bool Apply(const std::string& argument, Options* options, AConsoleManager& console)
{
    const std::size_t equals = argument.find('=');
    if (equals == std::string::npos || equals == 0)
    {
        std::fprintf(stderr, "rendershot: '%s' is not NAME=VALUE\n", argument.c_str());
        return false;
    }
    const std::string name = argument.substr(0, equals), value = argument.substr(equals + 1);
    float number = 0.0f;
    struct Number
    {
        const char* name;
        float high;
    };
    const Number numbers[] = {{"seconds", 1000.0f}, {"jeeps", 8.0f},      {"distance", 1000.0f}, {"height", 1000.0f},
                              {"powerups", 16.0f},  {"explosions", 8.0f}, {"smoke", 1.0f},
                              {"levelshot", 1.0f}};
    for (const Number& n : numbers)
    {
        if (name != n.name)
            continue;
        if (!ReadNumber(value.c_str(), 0.0f, n.high, &number))
        {
            std::fprintf(stderr, "rendershot: bad value '%s' for %s\n", value.c_str(), name.c_str());
            return false;
        }
        if (name == "seconds")
            options->seconds = number;
        else if (name == "jeeps")
            options->jeeps = int(number);
        else if (name == "distance")
            options->distance = number;
        else if (name == "height")
            options->height = number;
        else if (name == "powerups")
            options->powerUps = int(number);
        else if (name == "explosions")
            options->explosions = int(number);
        else if (name == "smoke")
            options->smoke = number != 0.0f;
        else
            options->levelShot = number != 0.0f;
        return true;
    }
    AConVar* variable = console.FindConVar(name.c_str());
    if (!variable)
    {
        std::fprintf(stderr, "rendershot: no console variable '%s'\n", name.c_str());
        return false;
    }
    variable->SetFromString(value.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    std::string game;
    if (argc > 2 && std::strcmp(argv[1], "--game") == 0)
    {
        game = argv[2];
        first = 3;
    }
    if (argc - first < 2)
        return Usage();
    const std::string scene = argv[first];
    std::string out = argv[first + 1];
    int width = 800, height = 600;
    int next = first + 2;
    if (next < argc && std::strchr(argv[next], 'x') && !std::strchr(argv[next], '='))
    {
        if (std::sscanf(argv[next], "%dx%d", &width, &height) != 2 || width < 64 || height < 64 || width > 4096 ||
            height > 4096)
            return Usage();
        ++next;
    }
    const bool jpeg = out.size() > 4 && out.compare(out.size() - 4, 4, ".jpg") == 0;
    if (out.size() > 4 && (out.compare(out.size() - 4, 4, ".bmp") == 0 || jpeg))
        out.resize(out.size() - 4);
    out = std::filesystem::absolute(out).string();
    if (!game.empty())
    {
        std::error_code error;
        std::filesystem::current_path(game, error);
        if (error)
        {
            std::fprintf(stderr, "rendershot: no game folder '%s'\n", game.c_str());
            return 1;
        }
    }

    AConsoleManager console;
    Options options;
    for (int i = next; i < argc; ++i)
        if (!Apply(argv[i], &options, console))
            return 2;
    r_WindowedMode.SetInt(1);
    r_AutoDetectSettings.SetInt(0);
    r_DisplayFps.SetInt(0);

    Platform::WindowDesc desc;
    desc.title = "rendershot";
    desc.width = width;
    desc.height = height;
    desc.hidden = true;
    std::unique_ptr<Platform::Window> window(Platform::Window::Create(desc));
    if (!window)
    {
        std::fprintf(stderr, "rendershot: no window: %s\n", Platform::GetLastError());
        return 1;
    }
    int status = 1;
    {
        AFileManager files;
        ATextureManager textures;
        ALocaleManager locale;
        ARenderManager render;
        if (!render.CreateDevice() || !render.IsDeviceValid())
        {
            std::fprintf(stderr, "rendershot: no graphics device\n");
            return 1;
        }
        g_NetworkedCreationMode = 2;
        auto states = std::make_unique<AGameStateManager>();
        g_NetworkedCreationMode = 0;
        states->PushState(new ShotState());
        auto cameras = std::make_unique<ACameraManager>();
        cameras->GetActiveCamera()->SetPlanes(1.0f, 2000.0f);
        render.CreateRenderObjects();
        auto effects = std::make_unique<AEffectManager>();
        auto models = std::make_unique<AModelManager>();
        Gimbrel::TDefaultAllocator allocator;
        auto shot = std::make_unique<ASceneShot>();
        ASceneShotOptions build;
        build.jeeps = options.jeeps;
        build.powerUps = options.powerUps;
        build.explosions = options.explosions;
        build.smoke = options.smoke;
        build.disposalObjects = options.levelShot;
        if (!CreateRMManager(&allocator) || !LoadRMDefinitionFiles("levels") ||
            !shot->Build(*models, scene, build))
            std::fprintf(stderr, "rendershot: %s\n", shot->GetError().empty() ? "no level definitions"
                                                                             : shot->GetError().c_str());
        else
        {
            shot->RunTo(options.seconds);
            D3DXVECTOR3 eye, target;
            if (!options.levelShot || !shot->GetLevelShotCamera(&eye, &target))
                shot->GetCamera(options.distance, options.height, &eye, &target);
            D3DXVECTOR3 direction = target - eye;
            D3DXVec3Normalize(&direction, &direction);
            cameras->GetActiveCamera()->SetLookDirection(eye, direction);
            // Two frames: the welded batches build at the first update.
            for (int frame = 0; frame < 2; ++frame)
            {
                render.UpdateShaders(0.02f);
                render.RenderFrame();
            }
            // The render manager writes bitmaps; a JPEG is made from one.
            const std::string base = jpeg ? out + ".shot" : out;
            if (!render.SaveScreenshot(base.c_str(), 0, width, height))
                std::fprintf(stderr, "rendershot: could not write %s.bmp\n", base.c_str());
            else if (jpeg && !BitmapToJpeg(base + ".bmp", out + ".jpg"))
                std::fprintf(stderr, "rendershot: could not write %s.jpg\n", out.c_str());
            else
                status = 0;
        }
        shot.reset();
        DestroyRMManager();
        models.reset();
        effects.reset();
        states.reset();
        cameras.reset();
        render.Shutdown();
    }
    return status;
}
