// What the frame replay's source files share (internal to the replay):
// the parts of a draw's GL state, the objects made from a capture
// and the steps played.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Graphics/GlFunctions.h"
#include "Platform/Graphics/GlMapping.h"
#include "bench/Baselines/Graphics/GlFrameReplay.h"

namespace Platform
{

namespace GlReplay
{

using namespace Gfx;
namespace map = Gfx::GlMapping;

// Parts of a draw's GL state; the replay sets a part again only when it
// differs from what the previous draws left.
struct GlViewport
{
    GLint x, y;
    GLsizei width, height;
    double nearZ, farZ;
    GLboolean scissor;
    GLint sx, sy;
    GLsizei sw, sh;
};

struct GlRaster
{
    GLboolean depthTest, depthMask, cull, alphaTest, blend;
    GLboolean mask[4];
    GLenum depthFunc, cullFace, polygon, shade, alphaFunc, src, dst;
    float alphaRef;
};

struct GlLights
{
    float view[16];
    GLboolean on[MaxLights];
    float position[MaxLights][4], diffuse[MaxLights][4], specular[MaxLights][4], ambient[MaxLights][4];
};

struct GlClip
{
    GLboolean world;
    float view[16];
    GLboolean on[MaxClipPlanes];
    double planes[MaxClipPlanes][4];
};

struct GlLighting
{
    GLboolean lit, normalize, localViewer;
    float diffuse[4], ambient[4], specular[4], emission[4], shininess;
    float modelAmbient[4];
    GLenum colourMaterial; // 0: off
};

struct GlTransforms
{
    float projection[16];
    float modelView[16];
};

struct GlUnitBind
{
    GLuint texture;
};

struct GlUnitCoords
{
    GLint texGen; // 0: pass-through
    float matrix[16];
};

struct GlUnit
{
    GLboolean enabled;
    GlUnitBind bind;
    map::Combiner combiner;
    GlUnitCoords coords;
};

// Sampler values of a texture object.
struct GlSampler
{
    GLint wrapS, wrapT, minFilter, magFilter, baseLevel;
    float lodBias;
    GLboolean mipmapped;
};

struct GlDrawState
{
    GlViewport viewport;
    GlRaster raster;
    GlLights lights;
    GlClip clip;
    GlLighting lighting;
    map::Fog fog;
    GlTransforms transforms;
    GlUnit units[MaxTextureStages];
    GlSampler samplers[MaxTextureStages];
};

enum Part : uint64_t
{
    PartViewport = 1u << 0,
    PartRaster = 1u << 1,
    PartLights = 1u << 2,
    PartClip = 1u << 3,
    PartLighting = 1u << 4,
    PartFog = 1u << 5,
    PartTransforms = 1u << 6,
    PartAll = 0x7Fu,
};
// Per unit: the texture 2D switch, the binding (and its sampler values),
// the combiner, the coordinates.
constexpr uint64_t UnitBit(uint32_t unit, int part)
{
    return uint64_t(1) << (8 + unit * 4 + uint32_t(part));
}
enum UnitPart
{
    UnitEnable,
    UnitBind,
    UnitCombiner,
    UnitCoords,
};

// Client arrays: vertex, normal, colour, fog coordinate, then one per unit.
enum ArrayBits : uint32_t
{
    ArrayVertex = 1u,
    ArrayNormal = 2u,
    ArrayColour = 4u,
    ArrayFog = 8u,
    ArrayTexture0 = 256u,
};

template <class T>
bool Same(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
void Zero(T& value)
{
    std::memset(static_cast<void*>(&value), 0, sizeof(T));
}

inline void CopyMatrix(float* out, const D3DXMATRIX& m)
{
    std::memcpy(out, &m._11, 16 * sizeof(float));
}

inline void CopyColour(float* out, const ColourValue& c)
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

} // namespace GlReplay

struct GlFrameReplay::Objects
{
    std::vector<GLuint> textures;    // by captured texture
    std::vector<GLuint> buffers;     // by captured buffer
    std::vector<GLuint> depths;      // renderbuffers by captured depth
    std::vector<GLuint> framebuffers;
    GLuint backColour = 0;
    GLuint backFbo = 0; // the back buffer with no depth
    GLuint white = 0;
    GLuint derived = 0;      // vertex data worked out per draw
    GLuint derivedIndex = 0; // indices rebased per draw
    uint32_t width = 0, height = 0;
    std::vector<GlReplay::GlDrawState> states;
    std::vector<std::string> labels;
};

struct GlFrameReplay::Step
{
    Gfx::CapturedOp::Kind kind = Gfx::CapturedOp::Draw;
    GLuint fbo = 0; // bound before the step, when not 0
    bool bindFbo = false;
    // Clear.
    GLbitfield bits = 0;
    float colour[4] = {};
    double depth = 1.0;
    std::vector<GLint> rects; // x, y, width, height
    // Draw.
    uint64_t changed = 0;
    int state = -1;
    uint8_t samplerChanges[Gfx::MaxTextureStages] = {}; // bits: wrap s, wrap t, min, mag, base, bias
    GLenum mode = GL_TRIANGLES;
    GLsizei count = 0;
    bool indexed = false;
    GLuint indexBuffer = 0;
    uintptr_t indexOffset = 0;
    GLuint vertexBuffer = 0;
    uintptr_t vertexOffset = 0;
    GLsizei stride = 0;
    GLuint positionBuffer = 0; // pre-transformed positions (4 floats)
    uintptr_t positionOffset = 0;
    uintptr_t fogOffset = 0; // in the derived buffer
    int normal = -1, diffuse = -1;
    int texcoord[Gfx::MaxTextureStages] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint32_t arrays = 0;
    uint32_t arrayChange = 0;
    // Marker.
    int label = -1;
};

} // namespace Platform
