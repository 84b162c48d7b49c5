// Helpers shared by the OpenGL device's source files.
#pragma once

#include <cstdint>

#include "Platform/Graphics/GlDevice.h"
#include "Platform/Graphics/GlFunctions.h"
#include "Platform/Graphics/GlMapping.h"

// Every OpenGL call goes through this so the device can count them.
#define GL(call) (++m_stats.glCalls, call)

namespace Gfx::GlDetail
{

using GlMapping::UnpackArgb;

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
