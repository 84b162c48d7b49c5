// Helpers shared by the OpenGL device's source files.
#pragma once

#include <cstdint>

#include "Platform/Graphics/GlDevice.h"
#include "Platform/Graphics/GlFunctions.h"

// Every OpenGL call goes through this so the device can count them.
#define GL(call) (++m_stats.glCalls, call)

namespace Gfx::GlDetail
{

inline void UnpackArgb(uint32_t argb, float* out)
{
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float((argb >> 24) & 0xFF) / 255.0f;
}

inline D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

inline bool IsUploadPending(const Texture* t)
{
    return t && t->uploadPending && !t->IsRenderTarget();
}

} // namespace Gfx::GlDetail
