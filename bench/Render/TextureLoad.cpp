// Loading a 512 x 512 PNG and JPEG texture through the texture (file
// manager, checks, decoding, conversion, a recording device's texture), and
// the checks with decoding alone, against bare stbi_load_from_memory of the
// same bytes; and the mip chain a load builds against level 0 alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include <stb/stb_image.h>

#include "ArtFolder.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "Render/RenderState.h"
#include "Render/Texture.h"
#include "Render/TextureImage.h"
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
void FilterChain(benchmark::State& state, bool filter)
{
    Gfx::Texture* texture = nullptr;
    if (Folder().device.CreateTexture(512, 512, 0, 0, Gfx::Format::A8R8G8B8, Gfx::Pool::Managed, &texture) != Gfx::Ok)
    {
        state.SkipWithError("no texture");
        return;
    }
    std::string level0(512 * 512 * 4, '\x5a');
    for (auto _ : state)
    {
        Gfx::LockedRect locked;
        texture->LockRect(0, &locked, nullptr, 0);
        std::memcpy(locked.bits, level0.data(), level0.size());
        texture->UnlockRect(0);
        if (filter)
            Gfx::FilterTextureLevels(texture);
        benchmark::DoNotOptimize(texture->pendingLevels);
    }
    texture->Release();
}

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
