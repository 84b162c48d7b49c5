// How device states become OpenGL states (internal to the graphics layer).
// The OpenGL device applies them at draw time; the frame replay works them
// out once per captured draw and plays them as they stand.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Graphics/GlFunctions.h"
#include "Platform/Graphics/GraphicsTypes.h"

namespace Gfx::GlMapping
{

// The internal format of a render target's texture: a target without alpha
// reads alpha 1 (when sampled or blended with the destination alpha).
GLint TargetInternalFormat(Format::Type format);
GLenum CompareFunc(uint32_t cmp);
// Source and destination factors of the SrcBlend / DestBlend pair.
void BlendFuncs(uint32_t src, uint32_t dst, GLenum* glSrc, GLenum* glDst);
GLint AddressMode(uint32_t address);
GLint FilterMode(uint32_t filter);
// Minification within a level by the min filter, between levels by the mip
// filter (none: the largest level drawn only).
GLint MinFilterMode(uint32_t minFilter, uint32_t mipFilter);
uint32_t PrimitiveVertexCount(Prim::Type type, uint32_t count);
GLenum PrimitiveMode(Prim::Type type);

// Byte offsets of a vertex format's parts.
struct VertexLayout
{
    uint32_t size = 0; // 0: no position
    bool pretransformed = false;
    int normal = -1; // -1 when absent
    int diffuse = -1;
    int texture = -1; // first set
    uint32_t sets = 0;
};
VertexLayout GetLayout(uint32_t fvf);

// One stage's texture combiner: colour and alpha halves.
struct CombinerHalf
{
    GLint mode = GL_REPLACE;
    GLint source[3] = {};
    GLint operand[3] = {};
    int sources = 1;
    float scale = 1.0f;
};
struct Combiner
{
    CombinerHalf colour, alpha;
    float factor[4] = {}; // the texture factor
};
Combiner StageCombiner(const uint32_t* stage, uint32_t textureFactor);

// The generation mode of a TexCoordIndex value; 0 passes coordinates through.
GLint TexGenMode(uint32_t texCoordIndex);
// The texture matrix OpenGL gets for a stage's transform and flags.
D3DXMATRIX StageTextureMatrix(const uint32_t* stage, const D3DXMATRIX& transform);

// Projections: pre-transformed target pixels to clip space; and the device
// projection with the depth range, row order and pixel centres fixed up.
D3DXMATRIX PretransformedProjection(uint32_t targetWidth, uint32_t targetHeight);
D3DXMATRIX DrawProjection(const D3DXMATRIX& projection, const Viewport& viewport);

// glColorMaterial's mode for the material sources, or 0 for none.
GLenum ColourMaterialMode(const uint32_t* rs, uint32_t fvf);

// Fog: the mode computed per vertex (None when off or per pixel), its
// factor at a view depth, and what OpenGL's fog is given.
uint32_t VertexFogMode(const uint32_t* rs);
float VertexFogFactor(const uint32_t* rs, float depth);
struct Fog
{
    bool on = false;
    bool vertex = false; // factors as fog coordinates
    GLint mode = GL_LINEAR;
    float density = 0, start = 0, end = 0;
    float colour[4] = {};
};
Fog FogSetup(const uint32_t* rs, bool pretransformed);

// Per-vertex work of a draw in memory: fog factors from view depth,
// pre-transformed positions as (x w, y w, z w, w).
void ComputeVertexFog(const uint32_t* rs, const D3DXMATRIX& world, const D3DXMATRIX& view, const uint8_t* data,
                      uint32_t stride, uint32_t count, float* out);
void ComputePretransformed(const uint8_t* data, uint32_t stride, uint32_t count, float* out);

// Cylindrical wrapping in u (the sky): indexed triangle lists under Wrap0
// are drawn from copies of their vertices in which triangles across the
// seam have their small u moved up by one.
bool WrapsU(const uint32_t* rs, Prim::Type type, bool indexed, const VertexLayout& layout);
void UnwrapU(const uint8_t* data, const uint16_t* indices, uint32_t indexCount, uint32_t stride,
             const VertexLayout& layout, std::vector<uint8_t>& out);

void UnpackArgb(uint32_t argb, float* out);

// The rectangles a clear covers: the given ones (none: the viewport) cut to
// the viewport, empty ones left out.
std::vector<Rect> ClearRects(const Viewport& viewport, uint32_t count, const Rect* rects);

// Giving OpenGL a part: each answers the GL calls it made.
// The active unit's combiner.
int ApplyCombiner(const Combiner& combiner);
// The active unit's coordinate generation (0: none) and texture matrix;
// the model-view matrix mode after.
int ApplyTexCoords(GLint texGen, const float* matrix);
// Fog, switched on or off.
int ApplyFog(const Fog& fog);

} // namespace Gfx::GlMapping
