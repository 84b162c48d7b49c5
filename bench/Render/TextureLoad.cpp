// Loading a 512 x 512 PNG and JPEG texture through the texture (file
// manager, checks, decoding, conversion, a recording device's texture), and
// the checks with decoding alone, against bare stbi_load_from_memory of the
// same bytes; and the mip chain a load builds against level 0 alone, and
// the upload of a 512 x 512 texture to the GL device (on the software
// rasteriser under Xvfb) with its chain against level 0 alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include <stb/stb_image.h>

#include "ArtFolder.h"
#include "Platform/Graphics/Device.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "Platform/Window/Window.h"
#include "Render/RenderState.h"
#include "Render/Texture.h"
#include "Render/TextureImage.h"
#include "bench/Baselines/Graphics/GlFrameReplay.h"
#include "tests/Source/Render/ImageBytes.h"

namespace
{

struct TextureFolder
{
    TextureFolder() { RenderState::Init(&device); }
    ~TextureFolder() { RenderState::Init(nullptr); }

    std::string png = ImageBytes::Make(ImageBytes::Kind::Png, 512, 512, 4);
    std::string jpeg = ImageBytes::Make(ImageBytes::Kind::Jpeg, 512, 512, 3);
    BenchArtFolder art{"texture", {{"bench.png", png}, {"bench.jpg", jpeg}}};
    Gfx::RecordingDevice device;
};

TextureFolder& Folder()
{
    static TextureFolder folder;
    return folder;
}

void LoadTexture(benchmark::State& state, const char* name)
{
    Folder();
    ATexture texture(name);
    for (auto _ : state)
    {
        texture.ReleaseD3DTexture();
        if (!texture.Load(true))
            state.SkipWithError("texture did not load");
    }
}

void Decode(benchmark::State& state, const std::string& bytes)
{
    for (auto _ : state)
    {
        int w = 0, h = 0, channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()),
                                                &w, &h, &channels, 4);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
}

// The checks and decoding alone, without the device texture.
void CheckedDecode(benchmark::State& state, const std::string& bytes)
{
    for (auto _ : state)
    {
        ATextureImage image;
        if (!DecodeTextureImage(bytes.data(), int(bytes.size()), &image, nullptr))
            state.SkipWithError("image refused");
        benchmark::DoNotOptimize(image.Pixels());
    }
}

// The box-filtered chain below a 512 x 512 level (what a load adds for it),
// against copying level 0 alone.
// Level 0 of a 512 x 512 texture written as a load writes it, and its
// chain filtered when asked.
void FillLevels(Gfx::Texture* texture, bool filter)
{
    static const std::string level0(512 * 512 * 4, '\x5a');
    Gfx::LockedRect locked;
    texture->LockRect(0, &locked, nullptr, 0);
    std::memcpy(locked.bits, level0.data(), level0.size());
    texture->UnlockRect(0);
    if (filter)
        Gfx::FilterTextureLevels(texture);
}

void FilterChain(benchmark::State& state, bool filter)
{
    Gfx::Texture* texture = nullptr;
    if (Folder().device.CreateTexture(512, 512, 0, 0, Gfx::Format::A8R8G8B8, Gfx::Pool::Managed, &texture) != Gfx::Ok)
    {
        state.SkipWithError("no texture");
        return;
    }
    for (auto _ : state)
    {
        FillLevels(texture, filter);
        benchmark::DoNotOptimize(texture->pendingLevels);
    }
    texture->Release();
}

// A hidden window with a GL device, made once.
struct GlDeviceWindow
{
    GlDeviceWindow()
    {
        api = Gfx::CreateApi(Gfx::ApiVersion);
        Platform::WindowDesc desc;
        desc.title = "texture upload benchmark";
        desc.width = 64;
        desc.height = 64;
        desc.hidden = true;
        window = api ? Platform::Window::Create(desc) : nullptr;
        if (!window)
            return;
        Gfx::PresentParameters p = {};
        p.backBufferWidth = p.backBufferHeight = 64;
        p.backBufferFormat = Gfx::Format::X8R8G8B8;
        p.backBufferCount = 1;
        p.swapEffect = Gfx::SwapEffect::Discard;
        p.deviceWindow = window;
        p.windowed = true;
        p.enableAutoDepthStencil = true;
        p.autoDepthStencilFormat = Gfx::Format::D16;
        if (api->CreateDevice(0, Gfx::DeviceType::Hal, window, Gfx::CreateFlag::HardwareVertexProcessing, &p,
                              &device) != Gfx::Ok)
            device = nullptr;
    }
    ~GlDeviceWindow()
    {
        if (device)
            device->Release();
        delete window;
        if (api)
            api->Release();
    }
    Gfx::Api* api = nullptr;
    Platform::Window* window = nullptr;
    Gfx::Device* device = nullptr;
};

// Filling level 0, the chain when asked, and the upload a draw makes.
void Upload(benchmark::State& state, bool chain)
{
    static GlDeviceWindow gl;
    Gfx::Device* device = gl.device;
    Gfx::Texture* texture = nullptr;
    if (!device ||
        device->CreateTexture(512, 512, chain ? 0 : 1, 0, Gfx::Format::A8R8G8B8, Gfx::Pool::Managed, &texture) !=
            Gfx::Ok)
    {
        state.SkipWithError("no GL device");
        return;
    }
    for (auto _ : state)
    {
        FillLevels(texture, chain);
        device->SetTexture(0, texture);
        device->FlushState();
        Platform::FinishGl();
        device->SetTexture(0, nullptr);
    }
    state.counters["levels"] = double(texture->GetLevelCount());
    texture->Release();
}

void BM_UploadMipChain512(benchmark::State& state) { Upload(state, true); }
void BM_UploadLevelZero512(benchmark::State& state) { Upload(state, false); }
BENCHMARK(BM_UploadMipChain512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadLevelZero512)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TexturePng(benchmark::State& state) { LoadTexture(state, "bench.png"); }
void BM_MipChain512(benchmark::State& state) { FilterChain(state, true); }
void BM_LevelZeroOnly512(benchmark::State& state) { FilterChain(state, false); }
void BM_CheckedDecodePng(benchmark::State& state) { CheckedDecode(state, Folder().png); }
void BM_BareDecodePng(benchmark::State& state) { Decode(state, Folder().png); }
void BM_TextureJpeg(benchmark::State& state) { LoadTexture(state, "bench.jpg"); }
void BM_CheckedDecodeJpeg(benchmark::State& state) { CheckedDecode(state, Folder().jpeg); }
void BM_BareDecodeJpeg(benchmark::State& state) { Decode(state, Folder().jpeg); }
BENCHMARK(BM_TexturePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MipChain512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelZeroOnly512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckedDecodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDecodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckedDecodeJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDecodeJpeg)->Unit(benchmark::kMillisecond);

} // namespace
