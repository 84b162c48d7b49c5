/*
 * Turns PNG, TGA and JPEG bytes into 8-bit RGBA pixels and resamples them, with stb doing the
 * decoding and filtering. The bytes are first identified and their structure walked, then the size
 * in the header is held against the texture limit, and only then are the pixels decoded. After a
 * successful decode or an actual change of size, exactly one of decoded and resized holds the
 * image.
 */
#include "Render/TextureImage.h"

#include <cstring>

// The decoder and resampler come from the system's stb library.
#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>

#include "Platform/Graphics/GraphicsTypes.h"

namespace
{
const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
const int kTgaHeaderSize = 18;

uint32_t ReadBigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

int ReadLittleEndian16(const uint8_t* p)
{
    return int(p[0]) | (int(p[1]) << 8);
}

// Every chunk up to IEND lies inside the data.
bool PngChunksFit(const uint8_t* data, int size)
{
    int64_t at = sizeof(kPngSignature);
    while (at + 12 <= size)
    {
        const int64_t length = ReadBigEndian32(data + at);
        // Twelve bytes frame each chunk's data: length, type and checksum. The 64-bit length and
        // the subtraction keep a stored length of 0xFFFFFFFF from wrapping round.
        if (length > size - at - 12)
            return false;
        const bool end = std::memcmp(data + at + 4, "IEND", 4) == 0;
        at += 12 + length;
        if (end)
            return true;
    }
    return false;
}

// Whether the run-length packets from `at` hold `pixels` pixels of `bytes`
// bytes each inside the data.
bool TgaRunsFit(const uint8_t* data, int64_t size, int64_t at, int64_t pixels, int bytes)
{
    while (pixels > 0)
    {
        if (at >= size)
            return false;
        const int header = data[at++];
        // The low seven bits hold the count less one: 0x83 is four copies of one pixel, 0x03 four
        // separate pixels, so at 3 bytes a pixel they take 3 and 12 bytes.
        const int64_t count = (header & 0x7F) + 1;
        at += (header & 0x80) ? bytes : count * bytes;
        if (at > size)
            return false;
        pixels -= count;
    }
    // The last packet may hold more pixels than were still wanted; only its bytes have to be
    // present.
    return true;
}

enum class ETgaCheck
{
    NotTga,
    CutShort, // a header the reader takes, its pixels not all there
    Whole,
};

// TGA has no signature at its start, so plausible header fields are the test. Implausible ones
// mean another format, while good ones with too few bytes are told apart as CutShort for a better
// message.
ETgaCheck CheckTga(const uint8_t* data, int size)
{
    if (size < kTgaHeaderSize)
        return ETgaCheck::NotTga;
    const int idLength = data[0];
    const int mapType = data[1];
    const int imageType = data[2];
    const int mapLength = ReadLittleEndian16(data + 5);
    const int mapEntryBits = data[7];
    const int width = ReadLittleEndian16(data + 12);
    const int height = ReadLittleEndian16(data + 14);
    const int bits = data[16];
    const bool mapped = imageType == 1 || imageType == 9;
    const bool known = mapped || imageType == 2 || imageType == 3 || imageType == 10 || imageType == 11;
    if (!known || mapType > 1 || (mapped && mapType != 1) || width == 0 || height == 0)
        return ETgaCheck::NotTga;
    if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32)
        return ETgaCheck::NotTga;
    const int64_t mapBytes = mapType ? int64_t(mapLength) * ((mapEntryBits + 7) / 8) : 0;
    const int64_t pixelsAt = kTgaHeaderSize + idLength + mapBytes;
    const int64_t pixels = int64_t(width) * height;
    const int bytes = (bits + 7) / 8;
    // Types below 9 are uncompressed: a 4 x 2 image at 24 bits with no id or map needs 18 + 4 * 2
    // * 3 = 42 bytes. Types 9 to 11 have to be walked packet by packet.
    const bool fits = imageType < 9 ? pixelsAt + pixels * bytes <= size : TgaRunsFit(data, size, pixelsAt, pixels, bytes);
    return fits ? ETgaCheck::Whole : ETgaCheck::CutShort;
}
// A JPEG's Huffman table segment (starting after its length) holds at most
// 256 codes a table. Bytes past the end read as zeros, as the decoder has them.
bool HuffmanTablesFit(const uint8_t* data, int size, int64_t at, int64_t left)
{
    while (left > 0 && at < size)
    {
        // One byte names the table and sixteen count the codes of each length, hence the 17. Their
        // sum could reach 16 * 255 = 4080.
        int64_t codes = 0;
        for (int64_t i = at + 1; i < at + 17 && i < size; ++i)
            codes += data[i];
        if (codes > 256)
            return false;
        at += 17 + codes;
        left -= 17 + codes;
    }
    return true;
}

// Every Huffman table the decoder could meet fits its 256 codes. The markers
// are walked as the decoder walks them: bytes between markers (scan data and
// junk) are passed over, fill bytes and stand-alone markers skipped.
bool JpegTablesFit(const uint8_t* data, int size)
{
    int64_t at = 2;
    while (at < size)
    {
        if (data[at] != 0xFF)
        {
            ++at;
            continue;
        }
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at >= size)
            break;
        const int marker = data[at++];
        if (marker == 0xD9)
            break;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;
        const int64_t length = at + 1 < size ? (int64_t(data[at]) << 8) | data[at + 1] : 0;
        if (marker == 0xC4 && !HuffmanTablesFit(data, size, at + 2, length - 2))
            return false;
        // The length counts its own two bytes. A smaller value still moves on by two, so the walk
        // always advances.
        at += length >= 2 ? length : 2;
    }
    return true;
}

} // namespace

void ATextureImage::FreeDecoded::operator()(uint8_t* pixels) const
{
    stbi_image_free(pixels);
}

ETextureFileKind DetectTextureFileKind(const uint8_t* data, int size)
{
    if (!data || size <= 0)
        return ETextureFileKind::Unknown;
    if (size >= int(sizeof(kPngSignature)) && std::memcmp(data, kPngSignature, sizeof(kPngSignature)) == 0)
        return PngChunksFit(data, size) ? ETextureFileKind::Png : ETextureFileKind::Unknown;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return ETextureFileKind::Jpeg;
    // TGA comes last because it is recognised by plausible fields alone, while the other two have
    // leading bytes of their own.
    if (CheckTga(data, size) == ETgaCheck::Whole)
        return ETextureFileKind::Tga;
    return ETextureFileKind::Unknown;
}

bool DecodeTextureImage(const void* data, int size, ATextureImage* out, const char** reason)
{
    const char* unused = nullptr;
    // Binds to the caller's pointer or to a throwaway, so each failure can set it without a test.
    // Success leaves it alone.
    const char*& why = reason ? *reason : unused;
    const stbi_uc* bytes = static_cast<const stbi_uc*>(data);
    if (DetectTextureFileKind(bytes, size) == ETextureFileKind::Unknown)
    {
        why = CheckTga(bytes, size) == ETgaCheck::CutShort ? "TGA pixels cut short" : "not a PNG, TGA or JPEG image";
        return false;
    }
    if (DetectTextureFileKind(bytes, size) == ETextureFileKind::Jpeg && !JpegTablesFit(bytes, size))
    {
        why = "JPEG Huffman table with more than 256 codes";
        return false;
    }
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes, size, &width, &height, &channels))
    {
        why = "unreadable image header";
        return false;
    }
    // The size comes from the header alone, so an oversized image is refused before memory for its
    // pixels is allocated.
    const int limit = int(Gfx::MaxTextureSize);
    if (width <= 0 || height <= 0 || width > limit || height > limit)
    {
        why = "image too large";
        return false;
    }
    int decodedWidth = 0, decodedHeight = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes, size, &decodedWidth, &decodedHeight, &channels, 4);
    if (!pixels || decodedWidth != width || decodedHeight != height)
    {
        stbi_image_free(pixels);
        why = "corrupt image data";
        return false;
    }
    out->width = width;
    out->height = height;
    // stb reports the file's own channel count although four were requested: 2 is grey with alpha,
    // 4 is colour with alpha.
    out->hasAlpha = channels == 2 || channels == 4;
    out->decoded.reset(pixels);
    out->resized.clear();
    return true;
}

bool ResizeTextureImage(ATextureImage* image, int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    if (width == image->width && height == image->height)
        return true;
    if (!image->Pixels())
        return false;
    // A separate buffer, because the source may be the vector from an earlier resize; a failed
    // resample also leaves the image as it was.
    std::vector<uint8_t> resized(size_t(width) * size_t(height) * 4);
    if (!stbir_resize_uint8(image->Pixels(), image->width, image->height, 0, resized.data(), width, height, 0, 4))
        return false;
    image->width = width;
    image->height = height;
    image->resized.swap(resized);
    image->decoded.reset();
    return true;
}
