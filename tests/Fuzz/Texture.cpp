// Texture images: any bytes decode or are refused with a reason, and an
// image that decodes has its pixels and resamples.
#include <cstdint>

#include "FuzzSupport.h"
#include "Render/TextureImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ATextureImage image;
    const char* reason = nullptr;
    if (!DecodeTextureImage(data, int(size), &image, &reason))
    {
        if (!reason)
            Fuzz::Fail("a refused image gave no reason");
        return 0;
    }
    if (image.width <= 0 || image.height <= 0 || !image.Pixels())
        Fuzz::Fail("a decoded image has no pixels");
    // Touch the last pixel, so a short buffer shows.
    const std::size_t bytes = std::size_t(image.width) * std::size_t(image.height) * 4;
    volatile std::uint8_t last = image.Pixels()[bytes - 1];
    (void)last;
    if (!ResizeTextureImage(&image, image.width > 1 ? image.width / 2 : 2, image.height > 1 ? image.height / 2 : 2))
        Fuzz::Fail("a decoded image does not resample");
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    return 0;
}
