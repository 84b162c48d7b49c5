// A named texture and its device texture (this slice: the device texture
// is given from outside; loading from files comes with the texture manager).
#pragma once

#include <cstdint>

#include "Platform/Graphics/Resources.h"

class ATexture
{
public:
    explicit ATexture(const char* name = nullptr);
    ~ATexture();

    ATexture(const ATexture&) = delete;
    ATexture& operator=(const ATexture&) = delete;

    // True when the device texture exists.
    bool Load(bool logFailure);
    void ReleaseD3DTexture();
    // The device texture, loaded first when needed; null when there is none.
    Gfx::Texture* GetD3DTexture();
    // Takes a reference to the texture (render targets, tests).
    void SetD3DTexture(Gfx::Texture* texture);

    const char* GetName() const { return m_Name; }

    char m_Name[32];
    Gfx::Texture* m_pTexture = nullptr;
    uint32_t m_Flags = 0;
};
