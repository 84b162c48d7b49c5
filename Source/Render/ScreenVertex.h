// The pre-transformed vertex of screen-space drawing: position in
// back-buffer pixels (centres on whole numbers), z, 1/w, colour and one
// texture coordinate pair.
#pragma once

#include <cstdint>

#include "Platform/Graphics/GraphicsTypes.h"

struct AScreenVertex
{
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(AScreenVertex) == 28, "pre-transformed vertex is 28 bytes");

constexpr uint32_t SCREEN_VERTEX_FVF = Gfx::FVF::XYZRHW | Gfx::FVF::Diffuse | Gfx::FVF::Tex1;
