/*
 * Loads image files into device textures on demand and keeps their flags, use count and list
 * attributes. Load runs the whole path: read the file, decode it, choose size and format from
 * flags and settings, resample, then convert the rows into a new texture with smaller levels.
 * AddUse and GetD3DTexture both lead to it, so a texture first used without a device is loaded
 * when later asked for. Attributes influence the size and format of a load, so they have to be
 * read before it.
 */
#include "Render/Texture.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Gimbrel/Xml.h"
#include "Render/RenderConVars.h"
#include "Render/RenderManager.h"
#include "Render/RenderState.h"
#include "Render/TextureImage.h"
#include "Root/FileManager.h"

GIMBREL_REGISTER_CLASS_EX(ATexture, Gimbrel::TObject, GIMBREL_FACTORY(Gimbrel::TObject), 1, 0, nullptr, nullptr)

namespace
{
const char* const kArtFolder = "art";
const int kSkySizes[3] = {256, 512, 1024};

// The display's format when it is 16-bit, else Unknown.
Gfx::Format::Type Display16BitFormat()
{
    // Without a manager or its modes the answer is Unknown, which ChooseLoadFormat treats like a
    // 32-bit display.
    if (!g_pRenderManager || !g_pRenderManager->GetModes() || !g_pRenderManager->IsDisplay16Bit())
        return Gfx::Format::Unknown;
    return g_pRenderManager->GetDisplayFormat();
}

// A managed texture holding the image in the format, with the full chain of
// box-filtered levels below it.
Gfx::Texture* CreateDeviceTexture(Gfx::Device* device, const ATextureImage& image, Gfx::Format::Type format)
{
    Gfx::Texture* texture = nullptr;
    // A level count of 0 asks for the full chain down to 1 x 1, which FilterTextureLevels fills
    // from the top level once that is unlocked.
    if (device->CreateTexture(uint32_t(image.width), uint32_t(image.height), 0, 0, format, Gfx::Pool::Managed,
                              &texture) != Gfx::Ok)
        return nullptr;
    Gfx::LockedRect locked;
    if (texture->LockRect(0, &locked, nullptr, 0) != Gfx::Ok)
    {
        texture->Release();
        return nullptr;
    }
    const size_t rowBytes = size_t(image.width) * 4;
    for (int y = 0; y < image.height; ++y)
        Gfx::ConvertRowFromRGBA8(format, image.Pixels() + size_t(y) * rowBytes,
                                 static_cast<uint8_t*>(locked.bits) + y * locked.pitch, uint32_t(image.width));
    texture->UnlockRect(0);
    Gfx::FilterTextureLevels(texture);
    return texture;
}

// An absent attribute leaves the flag alone, while an explicit false clears it, even one set by
// the constructor.
void ReadFlag(Gimbrel::TXmlReader& reader, const char* name, uint32_t* flags, uint32_t flag)
{
    bool value = false;
    if (reader.ReadOptionalBool(value, name))
        *flags = value ? (*flags | flag) : (*flags & ~flag);
}
} // namespace

// Tries floats first, then an integer. "1 0 0" gives three values and keeps alpha 1; "1 0 0 1 x"
// fills the trailing character too, counts five and is then refused as an integer. On failure the
// caller's colour is left unchanged.
bool ParseColourText(const char* text, uint32_t* colour)
{
    if (!text)
        return false;
    float c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    char rest = 0;
    const int count = std::sscanf(text, "%f %f %f %f %c", &c[0], &c[1], &c[2], &c[3], &rest);
    if (count == 3 || count == 4)
    {
        *colour = PackColour(c[3], c[0], c[1], c[2]);
        return true;
    }
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // The range takes in signed and unsigned spellings of the same word: -16777216 and 4278190080
    // both give 0xFF000000. errno catches numbers too large for strtoll.
    if (end == text || *end != '\0' || errno != 0 || value < INT32_MIN || value > int64_t(UINT32_MAX))
        return false;
    *colour = uint32_t(value);
    return true;
}

ATexture::ATexture(const char* name)
{
    m_Name[0] = '\0';
    m_Flags = FLAG_OPAQUE;
    if (name)
    {
        Gimbrel::CopyString(m_Name, sizeof(m_Name), name);
        // This is just the starting value; the SkyTexture attribute can set or clear the flag
        // afterwards.
        if (Gimbrel::CompareNoCase(m_Name, "sky", 3) == 0)
            m_Flags |= FLAG_SKY_TEXTURE;
    }
    else
        m_Flags |= FLAG_UNNAMED;
}

ATexture::~ATexture()
{
    ReleaseD3DTexture();
}

void ATexture::ChooseLoadSize(int fileWidth, int fileHeight, int* width, int* height) const
{
    *width = fileWidth;
    *height = fileHeight;
    if (HasFlag(FLAG_SKY_TEXTURE))
    {
        // Settings outside the table are pulled to its ends, so 5 counts as 2. An 800 x 400 sky
        // file then loads as 1024 x 1024, whatever its own shape.
        const int quality = int(Clamp(float(r_SkyQuality.GetInt()), 0.0f, 2.0f));
        *width = *height = kSkySizes[quality];
    }
}

Gfx::Format::Type ATexture::ChooseLoadFormat(bool fileHasAlpha, Gfx::Format::Type displayFormat16) const
{
    const Gfx::Format::Type own = fileHasAlpha ? Gfx::Format::A8R8G8B8 : Gfx::Format::X8R8G8B8;
    // HasFlag is true when any of the given bits is set, so either flag allows the reduction. It
    // then takes place on a 16-bit display or at texture quality 0, except for skies at quality 2
    // and above.
    bool reduce = HasFlag(FLAG_OPAQUE | FLAG_SOLID_ALPHA) && !HasFlag(FLAG_KEEP_32BIT);
    if (HasFlag(FLAG_SKY_TEXTURE) && r_SkyQuality.GetInt() >= 2)
        reduce = false;
    const bool display16 = displayFormat16 != Gfx::Format::Unknown;
    if (!reduce || !(display16 || r_TextureQuality.GetInt() == 0))
        return own;
    // Opaque is tested first and wins when both flags are set. On a 32-bit display at quality 0
    // such a texture becomes R5G6B5, which has no alpha.
    if (HasFlag(FLAG_OPAQUE))
        return display16 ? displayFormat16 : Gfx::Format::R5G6B5;
    return Gfx::Format::A1R5G5B5;
}

bool ATexture::Load(bool logFailure)
{
    if (m_pTexture)
        return true;
    if (HasFlag(FLAG_FAILED | FLAG_UNNAMED) || !m_Name[0])
        return false;
    // Returns without setting FLAG_FAILED, so a call made before the device or file manager exists
    // can be repeated later.
    Gfx::Device* device = RenderState::GetDevice();
    if (!device || !g_pFileManager)
        return false;

    char* buffer = nullptr;
    int32_t size = 0;
    // Holds the message for the step in progress and is replaced as loading advances.
    // DecodeTextureImage gets its address to put in a reason of its own.
    const char* reason = "no such file";
    if (g_pFileManager->ReadFile(kArtFolder, m_Name, &buffer, &size, true))
    {
        ATextureImage image;
        reason = "the device refused the texture";
        if (DecodeTextureImage(buffer, size, &image, &reason))
        {
            int width = 0, height = 0;
            ChooseLoadSize(image.width, image.height, &width, &height);
            if (!ResizeTextureImage(&image, width, height))
                reason = "resampling failed";
            else
                m_pTexture = CreateDeviceTexture(device, image, ChooseLoadFormat(image.hasAlpha, Display16BitFormat()));
        }
        g_pFileManager->ReleaseBuffer(buffer);
    }
    if (m_pTexture)
        return true;
    if (logFailure)
    {
        LogInfo("Texture '%s': %s\n", m_Name, reason);
        LogError("Failed to load texture '%s'\n", m_Name);
    }
    // Set even when logging was not asked for, so a quiet failure also blocks later attempts and
    // their messages.
    m_Flags |= FLAG_FAILED;
    return false;
}

void ATexture::ReleaseD3DTexture()
{
    if (m_pTexture)
        m_pTexture->Release();
    // With the pointer null, a named texture that has not failed is loaded again by the next
    // GetD3DTexture.
    m_pTexture = nullptr;
}

bool ATexture::ReadAttributes(Gimbrel::TXmlReader& reader)
{
    if (const char* specular = reader.GetAttribute("Specular"))
    {
        if (ParseColourText(specular, &m_SpecularColour))
            m_Flags |= FLAG_SPECULAR;
        else
            reader.ReportWarning("Bad colour '%s' in '%s'\n", specular, "Specular");
    }
    // The lowest finite float; min() would give the smallest positive one instead.
    const float anyNumber = -std::numeric_limits<float>::max();
    if (reader.ReadOptionalFloat(m_EnvSpecular, "EnvSpecular", anyNumber))
        ClampFloat(&m_EnvSpecular, 0.0f, 1.0f);
    reader.ReadOptionalFloat(m_Alpha, "Alpha", anyNumber);
    // The three alpha attributes apply in this order, whatever their order in the element. Opaque
    // and SolidAlpha both true leave just SolidAlpha, and FullAlpha true clears both, which keeps
    // the texture at 32 bits.
    ReadFlag(reader, "Opaque", &m_Flags, FLAG_OPAQUE);
    bool value = false;
    if (reader.ReadOptionalBool(value, "SolidAlpha"))
        m_Flags = value ? ((m_Flags | FLAG_SOLID_ALPHA) & ~FLAG_OPAQUE) : (m_Flags & ~FLAG_SOLID_ALPHA);
    if (reader.ReadOptionalBool(value, "FullAlpha"))
        m_Flags = value ? (m_Flags & ~(FLAG_SOLID_ALPHA | FLAG_OPAQUE)) : (m_Flags | FLAG_SOLID_ALPHA);
    ReadFlag(reader, "KeepUncompressed", &m_Flags, FLAG_KEEP_UNCOMPRESSED);
    ReadFlag(reader, "Keep32Bit", &m_Flags, FLAG_KEEP_32BIT);
    ReadFlag(reader, "SkyTexture", &m_Flags, FLAG_SKY_TEXTURE);
    return true;
}

bool ATexture::CreateRenderTarget(int width, int height, Gfx::Format::Type format)
{
    ReleaseD3DTexture();
    Gfx::Device* device = RenderState::GetDevice();
    // Starting from an error sends a missing device or an empty size down the same failure path as
    // a refusal by the device. The previous texture is already gone by then.
    Gfx::Result result = Gfx::ErrInvalidCall;
    if (device && width > 0 && height > 0)
        result = device->CreateTexture(uint32_t(width), uint32_t(height), 1, Gfx::Usage::RenderTarget, format,
                                       Gfx::Pool::Default, &m_pTexture);
    if (result == Gfx::Ok)
        return true;
    m_pTexture = nullptr;
    LogWarning("Failed to create render target texture (%i x %i @ %i), error %0x\n", width, height, int(format),
               unsigned(result));
    return false;
}

void ATexture::AddUse()
{
    ++m_UseCount;
    if (g_pRenderManager && g_pRenderManager->IsDeviceValid())
        Load(true);
}

void ATexture::ReleaseUse()
{
    // The count stops at 0, and reaching it does not free the device texture.
    if (m_UseCount > 0)
        --m_UseCount;
}

Gfx::Texture* ATexture::GetD3DTexture()
{
    if (!m_pTexture)
        Load(true);
    return m_pTexture;
}

void ATexture::SetD3DTexture(Gfx::Texture* texture)
{
    // The new reference is taken before the old one is released; setting the same texture again
    // could otherwise destroy it in between. Null simply clears the texture.
    if (texture)
        texture->AddRef();
    ReleaseD3DTexture();
    m_pTexture = texture;
}
