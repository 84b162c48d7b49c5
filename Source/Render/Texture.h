// A named image file of the "art" folder and its device texture, loaded on
// first use at a size and format chosen from the texture's flags and the
// quality settings; or an unnamed texture (render targets) that its creator
// owns.
#pragma once

#include <cstdint>

#include "Gimbrel/Object.h"
#include "Platform/Graphics/Resources.h"

namespace Gimbrel
{
class TXmlReader;
}

class ATexture : public Gimbrel::TObject
{
    GIMBREL_CLASS(ATexture)
public:
    enum : uint32_t
    {
        FLAG_FAILED = 0x1,             // loading failed once; never tried again
        FLAG_UNNAMED = 0x2,            // never loaded from a file
        FLAG_SPECULAR = 0x4,           // the list gave a specular colour
        FLAG_OPAQUE = 0x10,            // may be reduced to a 16-bit opaque format
        FLAG_SOLID_ALPHA = 0x20,       // may be reduced to a 16-bit format with one alpha bit
        FLAG_KEEP_32BIT = 0x40,        // never reduced
        FLAG_KEEP_UNCOMPRESSED = 0x80, // kept from the list only
        FLAG_SKY_TEXTURE = 0x200,      // square, sized by r_SkyQuality
    };

    // With a name (31 characters kept): Opaque, and SkyTexture when the name
    // begins with "sky" in any case. Without one: unnamed and Opaque.
    explicit ATexture(const char* name = nullptr);
    ~ATexture() override;

    ATexture(const ATexture&) = delete;
    ATexture& operator=(const ATexture&) = delete;

    // Loads the file once there is a device. True when the device texture
    // exists; a failed load is logged (when asked), remembered and never
    // tried again.
    bool Load(bool logFailure);
    void ReleaseD3DTexture();
    // The attributes of a "Texture" element of the texture list.
    bool ReadAttributes(Gimbrel::TXmlReader& reader);
    // A one-level render-target texture in the default pool.
    bool CreateRenderTarget(int width, int height, Gfx::Format::Type format);
    // Use count + 1, and the texture loads when the device is ready.
    void AddUse();
    void ReleaseUse();

    // The device texture, loaded first when needed; null when there is none.
    Gfx::Texture* GetD3DTexture();
    // Takes a reference to the texture (tests).
    void SetD3DTexture(Gfx::Texture* texture);

    const char* GetName() const { return m_Name; }
    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }

    // The size and format a file of that size and alpha loads with, by the
    // flags and the settings. displayFormat is the current display's format
    // when it is 16-bit, else Unknown.
    void ChooseLoadSize(int fileWidth, int fileHeight, int* width, int* height) const;
    Gfx::Format::Type ChooseLoadFormat(bool fileHasAlpha, Gfx::Format::Type displayFormat16) const;

    char m_Name[32];
    Gfx::Texture* m_pTexture = nullptr;
    uint32_t m_Flags = 0;
    float m_EnvSpecular = 0.0f;
    float m_Alpha = 1.0f;
    int m_UseCount = 0;
    uint32_t m_SpecularColour = 0;
};

// Reads a colour attribute text: "r g b a" or "r g b" (alpha 1) as floats
// 0..1, or a decimal integer holding the packed ARGB word.
bool ParseColourText(const char* text, uint32_t* colour);
