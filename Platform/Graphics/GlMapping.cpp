/*
 * Translates Direct3D-style state, matrices and vertices into what fixed-function OpenGL expects.
 * Most functions only compute: they take values or the raw state arrays and return GL constants,
 * matrices or small descriptions. ApplyCombiner, ApplyTexCoords and ApplyFog are the ones that
 * call OpenGL, and they return how many calls they made so that the device can count them.
 * Combiners and fog therefore work in two steps, first described by StageCombiner or FogSetup and
 * then sent. The vertex helpers rewrite data on the CPU where the state alone cannot express the
 * result.
 */
#include "Platform/Graphics/GlMapping.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Gfx::GlMapping
{

namespace
{

// Float states are stored as raw bits, so 0x3F000000 reads as 0.5. Copying the bytes avoids an
// aliasing violation.
float FloatBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// The two "both" blend modes are not handled here; BlendFuncs resolves them first, as they set
// both factors.
GLenum BlendFactor(uint32_t blend)
{
    switch (blend)
    {
    case Blend::Zero: return GL_ZERO;
    case Blend::One: return GL_ONE;
    case Blend::SrcColour: return GL_SRC_COLOR;
    case Blend::InvSrcColour: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha: return GL_DST_ALPHA;
    case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColour: return GL_DST_COLOR;
    case Blend::InvDestColour: return GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

struct CombinerSource
{
    GLint source;
    GLint operand;
};

// An argument is a selector plus modifier flags. The alpha combiner accepts only alpha operands,
// so alpha forces them; AlphaReplicate asks for the same in the colour combiner. Texture with
// Complement gives GL_ONE_MINUS_SRC_COLOR for colour and GL_ONE_MINUS_SRC_ALPHA for alpha.
CombinerSource Argument(uint32_t arg, bool alpha)
{
    CombinerSource c;
    switch (arg & TA::SelectMask)
    {
    case TA::Diffuse: c.source = GL_PRIMARY_COLOR; break;
    case TA::Texture: c.source = GL_TEXTURE; break;
    case TA::TFactor: c.source = GL_CONSTANT; break;
    case TA::Current:
    default: c.source = GL_PREVIOUS; break; // at unit 0 the diffuse colour
    }
    bool complement = (arg & TA::Complement) != 0;
    if (alpha || (arg & TA::AlphaReplicate))
        c.operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else
        c.operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
    return c;
}

} // namespace

GLint TargetInternalFormat(Format::Type format)
{
    switch (format)
    {
    case Format::X8R8G8B8: return GL_RGB8;
    case Format::R5G6B5: return GL_RGB565;
    // Shares the storage of A1R5G5B5, so the target has an alpha bit although the format defines
    // none.
    case Format::X1R5G5B5:
    case Format::A1R5G5B5: return GL_RGB5_A1;
    case Format::A4R4G4B4: return GL_RGBA4;
    default: return GL_RGBA8;
    }
}

GLenum CompareFunc(uint32_t cmp)
{
    switch (cmp)
    {
    case Cmp::Never: return GL_NEVER;
    case Cmp::Less: return GL_LESS;
    case Cmp::Equal: return GL_EQUAL;
    case Cmp::LessEqual: return GL_LEQUAL;
    case Cmp::Greater: return GL_GREATER;
    case Cmp::NotEqual: return GL_NOTEQUAL;
    case Cmp::GreaterEqual: return GL_GEQUAL;
    // Covers the always-pass comparison as well as unknown values.
    default: return GL_ALWAYS;
    }
}

void BlendFuncs(uint32_t src, uint32_t dst, GLenum* glSrc, GLenum* glDst)
{
    // The two combined modes fix both factors from src alone and ignore dst.
    if (src == Blend::BothSrcAlpha)
    {
        *glSrc = GL_SRC_ALPHA;
        *glDst = GL_ONE_MINUS_SRC_ALPHA;
    }
    else if (src == Blend::BothInvSrcAlpha)
    {
        *glSrc = GL_ONE_MINUS_SRC_ALPHA;
        *glDst = GL_SRC_ALPHA;
    }
    else
    {
        *glSrc = BlendFactor(src);
        *glDst = BlendFactor(dst);
    }
}

GLint AddressMode(uint32_t address)
{
    switch (address)
    {
    case Address::Mirror: return GL_MIRRORED_REPEAT;
    case Address::Clamp: return GL_CLAMP_TO_EDGE;
    case Address::Border: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

GLint FilterMode(uint32_t filter)
{
    // Relies on the order of the filter values: anything from Linear upwards is treated as linear.
    return filter >= Filter::Linear ? GL_LINEAR : GL_NEAREST;
}

// In the GL names the first word filters within a level and the last between levels. Linear
// minification with a point mip filter gives GL_LINEAR_MIPMAP_NEAREST.
GLint MinFilterMode(uint32_t minFilter, uint32_t mipFilter)
{
    const bool linear = minFilter >= Filter::Linear;
    if (mipFilter == Filter::None)
        return linear ? GL_LINEAR : GL_NEAREST;
    if (mipFilter >= Filter::Linear)
        return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
}

// Ten triangles take 30 vertices as a list but 12 as a strip or fan. A count of 0 still gives 2
// for strips and fans and 1 for a line strip.
uint32_t PrimitiveVertexCount(Prim::Type type, uint32_t count)
{
    switch (type)
    {
    case Prim::PointList: return count;
    case Prim::LineList: return count * 2;
    case Prim::LineStrip: return count + 1;
    case Prim::TriangleList: return count * 3;
    case Prim::TriangleStrip:
    case Prim::TriangleFan: return count + 2;
    }
    return 0;
}

GLenum PrimitiveMode(Prim::Type type)
{
    switch (type)
    {
    case Prim::PointList: return GL_POINTS;
    case Prim::LineList: return GL_LINES;
    case Prim::LineStrip: return GL_LINE_STRIP;
    case Prim::TriangleList: return GL_TRIANGLES;
    case Prim::TriangleStrip: return GL_TRIANGLE_STRIP;
    case Prim::TriangleFan: return GL_TRIANGLE_FAN;
    }
    return GL_TRIANGLES;
}

// Adds up offsets in the fixed order position, normal, diffuse, specular, texture sets. Position,
// normal, diffuse and one set give normal 12, diffuse 24, texture 28 and size 36. Without a
// supported position the layout is returned early, and SetVertexFormat recognises it by its size
// of 0.
VertexLayout GetLayout(uint32_t fvf)
{
    VertexLayout l;
    uint32_t offset = 0;
    if ((fvf & FVF::PositionMask) == FVF::XYZRHW)
    {
        l.pretransformed = true;
        offset = 16;
    }
    else if ((fvf & FVF::PositionMask) == FVF::XYZ)
        offset = 12;
    else
        return l;
    if (fvf & FVF::Normal)
    {
        l.normal = int(offset);
        offset += 12;
    }
    if (fvf & FVF::Diffuse)
    {
        l.diffuse = int(offset);
        offset += 4;
    }
    // The specular colour takes up space, but its offset is not recorded.
    if (fvf & FVF::Specular)
        offset += 4;
    l.sets = (fvf & FVF::TexCountMask) >> FVF::TexCountShift;
    if (l.sets)
        l.texture = int(offset);
    // Each set is counted as two floats.
    offset += l.sets * 8;
    l.size = offset;
    return l;
}

// Builds the colour half and then the alpha half from the stage's own operations and arguments.
// All three sources are filled in, but ApplyCombiner sends only the first h.sources of them.
Combiner StageCombiner(const uint32_t* stage, uint32_t textureFactor)
{
    Combiner out;
    for (int pass = 0; pass < 2; ++pass)
    {
        const bool alpha = pass == 1;
        const uint32_t op = stage[alpha ? TSS::AlphaOp : TSS::ColourOp];
        CombinerHalf& h = alpha ? out.alpha : out.colour;
        CombinerSource a = Argument(stage[alpha ? TSS::AlphaArg1 : TSS::ColourArg1], alpha);
        const CombinerSource b = Argument(stage[alpha ? TSS::AlphaArg2 : TSS::ColourArg2], alpha);
        // Used only by GL_INTERPOLATE, which computes a * t + b * (1 - t) with t the texture's
        // alpha.
        const CombinerSource c = {GL_TEXTURE, GL_SRC_ALPHA};
        switch (op)
        {
        // Keeps the initial mode and source count of CombinerHalf.
        case TOP::SelectArg1: break;
        case TOP::Modulate: h.mode = GL_MODULATE; h.sources = 2; break;
        // Inputs 0.5 and 0.6 multiply to 0.3 and are scaled to 0.6; results above 1 are clamped.
        case TOP::Modulate2X: h.mode = GL_MODULATE; h.sources = 2; h.scale = 2.0f; break;
        case TOP::Add: h.mode = GL_ADD; h.sources = 2; break;
        case TOP::AddSigned: h.mode = GL_ADD_SIGNED; h.sources = 2; break;
        case TOP::BlendTextureAlpha: h.mode = GL_INTERPOLATE; h.sources = 3; break;
        default:
            // Alpha disabled on an enabled stage passes the current alpha.
            a = Argument(TA::Current, alpha);
            break;
        }
        const CombinerSource all[3] = {a, b, c};
        for (int i = 0; i < 3; ++i)
        {
            h.source[i] = all[i].source;
            h.operand[i] = all[i].operand;
        }
    }
    UnpackArgb(textureFactor, out.factor);
    return out;
}

// Returns 0 when the coordinates come from the vertices, which ApplyTexCoords takes as "generation
// off".
GLint TexGenMode(uint32_t texCoordIndex)
{
    const uint32_t mode = texCoordIndex & TCI::ModeMask;
    if (mode == TCI::PassThru)
        return 0;
    return mode == TCI::CameraSpaceNormal       ? GL_NORMAL_MAP
           : mode == TCI::CameraSpaceReflection ? GL_REFLECTION_MAP
                                                : GL_EYE_LINEAR;
}

// Turns a stage's transform into a matrix for OpenGL's four-component coordinates. A disabled
// transform gives the identity, so an old matrix does not linger on the unit. Generated
// coordinates already have the OpenGL form and skip the row move.
D3DXMATRIX StageTextureMatrix(const uint32_t* stage, const D3DXMATRIX& transform)
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    const uint32_t flags = stage[TSS::TextureTransformFlags];
    if (flags == TTF::Disable)
        return m;
    m = transform;
    if ((stage[TSS::TexCoordIndex] & TCI::ModeMask) == TCI::PassThru)
    {
        // Two coordinates arrive as (u, v, 1, 0) here but as (s, t, 0, 1)
        // in OpenGL: the third row is the translation.
        m._41 = m._31;
        // A v scroll of 0.25 arrives in _32; moved to _42, it is multiplied by q = 1 and added to
        // t.
        m._42 = m._32;
        m._43 = m._33;
        m._44 = m._34;
        m._31 = m._32 = m._33 = m._34 = 0.0f;
    }
    // The low byte holds the coordinate count; the projection flag is separate.
    const uint32_t count = flags & 0xFF;
    if (!(flags & TTF::Projected))
    {
        // OpenGL always divides by q.
        m._14 = m._24 = m._34 = 0.0f;
        m._44 = 1.0f;
    }
    else if (count == 2 || count == 3)
    {
        // Divide by the last used coordinate.
        float* column = count == 2 ? &m._12 : &m._13;
        // Rows are four floats long, so steps of 4 walk down one column. With a count of 3, q
        // becomes a copy of the third output.
        m._14 = column[0];
        m._24 = column[4];
        m._34 = column[8];
        m._44 = column[12];
    }
    return m;
}

D3DXMATRIX PretransformedProjection(uint32_t targetWidth, uint32_t targetHeight)
{
    // Target pixels (centres at whole numbers) to clip space; z 0..1 to
    // -w..w. Positions arrive multiplied by w.
    const float w = float(targetWidth), h = float(targetHeight);
    // At width 640, x = 0 maps to 1/640 - 1, the centre of the first pixel, and x = 639 to 1 -
    // 1/640. There is no y flip, since the top row is stored first. The last row is scaled by the
    // incoming w, so the offsets survive the divide.
    return D3DXMATRIX(2.0f / w, 0, 0, 0,
                      0, 2.0f / h, 0, 0,
                      0, 0, 2.0f, 0,
                      1.0f / w - 1.0f, 1.0f / h - 1.0f, -1.0f, 1.0f);
}

D3DXMATRIX DrawProjection(const D3DXMATRIX& projection, const Viewport& viewport)
{
    // Depth 0..w becomes -w..w (z' = 2z - w), y is negated because rows are
    // stored top first, and everything moves half a pixel of the viewport
    // right and down: pixel centres sit at whole screen coordinates, as
    // for pre-transformed vertices.
    const float dx = 1.0f / float(std::max(viewport.width, 1u));
    // The lower bound of 1 prevents a division by zero. Clip space spans 2 units, so at a height
    // of 600 half a pixel is 1/600.
    const float dy = 1.0f / float(std::max(viewport.height, 1u));
    const D3DXMATRIX fix(1, 0, 0, 0,
                         0, -1, 0, 0,
                         0, 0, 2, 0,
                         dx, dy, -1, 1);
    D3DXMATRIX out;
    // The correction comes after the projection, in clip space, where its last row is multiplied
    // by w.
    D3DXMatrixMultiply(&out, &projection, &fix);
    return out;
}

GLenum ColourMaterialMode(const uint32_t* rs, uint32_t fvf)
{
    // Material colours taken from the vertex diffuse colour. A source that
    // names a colour the vertex lacks uses the material.
    const bool vertexColour = rs[RS::ColourVertex] != 0 && (fvf & FVF::Diffuse) != 0;
    const bool diffuse = vertexColour && rs[RS::DiffuseMaterialSource] == MCS::Colour1;
    const bool ambient = vertexColour && rs[RS::AmbientMaterialSource] == MCS::Colour1;
    const bool emissive = vertexColour && rs[RS::EmissiveMaterialSource] == MCS::Colour1;
    // Tracking specular while it is disabled would undo the zero colour that ApplyLighting sets.
    const bool specular =
        vertexColour && rs[RS::SpecularMaterialSource] == MCS::Colour1 && rs[RS::SpecularEnable] != 0;
    // OpenGL tracks one property, or ambient and diffuse together, so the first match wins:
    // diffuse with emissive yields GL_DIFFUSE. A result of 0 tells ApplyLighting to turn tracking
    // off.
    if (diffuse && ambient)
        return GL_AMBIENT_AND_DIFFUSE;
    if (diffuse)
        return GL_DIFFUSE;
    if (ambient)
        return GL_AMBIENT;
    if (emissive)
        return GL_EMISSION;
    if (specular)
        return GL_SPECULAR;
    return 0;
}

uint32_t VertexFogMode(const uint32_t* rs)
{
    // Table fog takes precedence, so the vertex mode counts only when the table mode is None.
    if (!rs[RS::FogEnable] || rs[RS::FogTableMode] != FogMode::None)
        return FogMode::None;
    return rs[RS::FogVertexMode];
}

// Returns 1 for no fog and 0 for full fog. Linear fog from 10 to 50 at depth 20 gives (50 - 20) /
// (50 - 10) = 0.75. Without vertex fog the result is 1.
float VertexFogFactor(const uint32_t* rs, float depth)
{
    const float density = FloatBits(rs[RS::FogDensity]);
    float f = 1.0f;
    switch (VertexFogMode(rs))
    {
    case FogMode::Exp: f = std::exp(-depth * density); break;
    case FogMode::Exp2: f = std::exp(-(depth * density) * (depth * density)); break;
    case FogMode::Linear:
    {
        const float start = FloatBits(rs[RS::FogStart]), end = FloatBits(rs[RS::FogEnd]);
        // Equal start and end would divide by zero, so they count as no fog.
        f = end != start ? (end - depth) / (end - start) : 1.0f;
        break;
    }
    default: break;
    }
    return std::clamp(f, 0.0f, 1.0f);
}

Fog FogSetup(const uint32_t* rs, bool pretransformed)
{
    Fog fog;
    const uint32_t mode = rs[RS::FogTableMode] != FogMode::None ? rs[RS::FogTableMode] : rs[RS::FogVertexMode];
    // Pre-transformed vertices get no fog here. When fog is off, the remaining fields keep their
    // initial values and ApplyFog does not read them.
    fog.on = !pretransformed && rs[RS::FogEnable] != 0 && mode != FogMode::None;
    if (!fog.on)
        return fog;
    fog.vertex = VertexFogMode(rs) != FogMode::None;
    if (fog.vertex)
    {
        // Vertex fog: each vertex's factor is its fog coordinate, which a
        // linear fog from 1 to 0 passes through, so the factor (not the
        // depth) is interpolated.
        fog.mode = GL_LINEAR;
        // OpenGL computes (end - c) / (end - start), so a coordinate of 0.75 gives (0 - 0.75) / (0
        // - 1) = 0.75.
        fog.start = 1.0f;
        fog.end = 0.0f;
    }
    else
    {
        // OpenGL evaluates table fog from the fragment depth, using the original parameters.
        fog.mode = mode == FogMode::Exp ? GL_EXP : mode == FogMode::Exp2 ? GL_EXP2 : GL_LINEAR;
        fog.density = FloatBits(rs[RS::FogDensity]);
        fog.start = FloatBits(rs[RS::FogStart]);
        fog.end = FloatBits(rs[RS::FogEnd]);
    }
    UnpackArgb(rs[RS::FogColour], fog.colour);
    return fog;
}

void ComputeVertexFog(const uint32_t* rs, const D3DXMATRIX& world, const D3DXMATRIX& view, const uint8_t* data,
                      uint32_t stride, uint32_t count, float* out)
{
    // The view depth (distance along the view axis, not the range).
    D3DXMATRIX worldView;
    D3DXMatrixMultiply(&worldView, &world, &view);
    for (uint32_t i = 0; i < count; ++i)
    {
        float p[3];
        // Expects the position at the start of each vertex. Copying it out places no alignment
        // demand on data or stride.
        std::memcpy(p, data + size_t(i) * stride, sizeof(p));
        // Only the third column of the product is needed for depth.
        const float z = p[0] * worldView._13 + p[1] * worldView._23 + p[2] * worldView._33 + worldView._43;
        out[i] = VertexFogFactor(rs, std::fabs(z));
    }
}

void ComputePretransformed(const uint8_t* data, uint32_t stride, uint32_t count, float* out)
{
    // (x, y, z, 1/w) becomes (x w, y w, z w, w) for perspective-correct
    // interpolation.
    for (uint32_t i = 0; i < count; ++i)
    {
        float p[4];
        std::memcpy(p, data + size_t(i) * stride, sizeof(p));
        // A stored 1/w of 0.5 gives w = 2, so x = 100 becomes 200 and the later divide restores
        // 100. Zero is taken as w = 1 to avoid a division by zero.
        const float w = p[3] != 0.0f ? 1.0f / p[3] : 1.0f;
        out[i * 4 + 0] = p[0] * w;
        out[i * 4 + 1] = p[1] * w;
        out[i * 4 + 2] = p[2] * w;
        out[i * 4 + 3] = w;
    }
}

// UnwrapU works on separate indexed triangles and needs a texture offset, so other primitives and
// layouts without texture sets are excluded.
bool WrapsU(const uint32_t* rs, Prim::Type type, bool indexed, const VertexLayout& layout)
{
    return indexed && type == Prim::TriangleList && (rs[RS::Wrap0] & WrapCoord::U) && layout.sets > 0;
}

// Gives each index its own vertex, because a shared vertex may need u in one triangle and u + 1 in
// its neighbour. The output is therefore drawn without indices. The indices are used as they
// stand, so any base vertex must already be included in data.
void UnwrapU(const uint8_t* data, const uint16_t* indices, uint32_t indexCount, uint32_t stride,
             const VertexLayout& layout, std::vector<uint8_t>& out)
{
    out.resize(size_t(indexCount) * stride);
    for (uint32_t i = 0; i < indexCount; ++i)
        std::memcpy(&out[size_t(i) * stride], data + size_t(indices[i]) * stride, stride);
    for (uint32_t t = 0; t + 2 < indexCount; t += 3)
    {
        float* u[3];
        for (int k = 0; k < 3; ++k)
            u[k] = reinterpret_cast<float*>(&out[size_t(t + k) * stride + size_t(layout.texture)]);
        const float lo = std::min({*u[0], *u[1], *u[2]}), hi = std::max({*u[0], *u[1], *u[2]});
        // Coordinates 0.9, 0.95 and 0.1 spread over 0.85, so 0.1 becomes 1.1 and the triangle
        // crosses the seam the short way. A spread of exactly 0.5 is left alone.
        if (hi - lo > 0.5f)
            for (float* v : u)
                if (*v < 0.5f)
                    *v += 1.0f;
    }
}

// A zero count or null list means the whole viewport. Given rectangles are clipped to it and
// dropped when nothing remains, so the result can be empty.
std::vector<Rect> ClearRects(const Viewport& v, uint32_t count, const Rect* rects)
{
    const Rect viewport = {int32_t(v.x), int32_t(v.y), int32_t(v.x + v.width), int32_t(v.y + v.height)};
    std::vector<Rect> out;
    const uint32_t n = count && rects ? count : 1;
    for (uint32_t i = 0; i < n; ++i)
    {
        Rect r = count && rects ? rects[i] : viewport;
        r.left = std::max(r.left, viewport.left);
        r.top = std::max(r.top, viewport.top);
        r.right = std::min(r.right, viewport.right);
        r.bottom = std::min(r.bottom, viewport.bottom);
        if (r.right > r.left && r.bottom > r.top)
            out.push_back(r);
    }
    return out;
}

// Sets up the active unit. Two sources in each half make 6 + 6 calls, plus one for the constant
// colour: 13.
int ApplyCombiner(const Combiner& combiner)
{
    int calls = 0;
    for (int pass = 0; pass < 2; ++pass)
    {
        const bool alpha = pass == 1;
        const CombinerHalf& h = alpha ? combiner.alpha : combiner.colour;
        const GLenum source0 = alpha ? GL_SOURCE0_ALPHA : GL_SOURCE0_RGB;
        const GLenum operand0 = alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB;
        glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB, h.mode);
        for (int i = 0; i < h.sources; ++i)
        {
            // The GL constants for sources 0 to 2 are consecutive, as are those for the operands,
            // so adding i selects the right one.
            glTexEnvi(GL_TEXTURE_ENV, source0 + GLenum(i), h.source[i]);
            glTexEnvi(GL_TEXTURE_ENV, operand0 + GLenum(i), h.operand[i]);
        }
        glTexEnvf(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, h.scale);
        calls += 2 + 2 * h.sources;
    }
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, combiner.factor);
    return calls + 1;
}

int ApplyTexCoords(GLint texGen, const float* matrix)
{
    int calls = 0;
    if (texGen)
    {
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, texGen);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, texGen);
        glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, texGen);
        // Normal and reflection maps are not valid modes for q. The eye plane (0, 0, 0, 1) set in
        // SetGlDefaults yields the eye-space w instead.
        glTexGeni(GL_Q, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR); // q = 1
        calls += 4;
    }
    for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
        texGen ? glEnable(gen) : glDisable(gen);
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(matrix);
    glMatrixMode(GL_MODELVIEW);
    // The seven are four enables or disables and three matrix calls; generation adds four more.
    return calls + 7;
}

int ApplyFog(const Fog& fog)
{
    if (!fog.on)
    {
        glDisable(GL_FOG);
        return 1;
    }
    glEnable(GL_FOG);
    glFogi(GL_FOG_COORD_SRC, fog.vertex ? GL_FOG_COORD : GL_FRAGMENT_DEPTH);
    glFogi(GL_FOG_MODE, fog.mode);
    if (!fog.vertex)
        glFogf(GL_FOG_DENSITY, fog.density);
    glFogf(GL_FOG_START, fog.start);
    glFogf(GL_FOG_END, fog.end);
    glFogfv(GL_FOG_COLOR, fog.colour);
    // Vertex fog sends no density, which linear fog does not use, hence one call fewer.
    return fog.vertex ? 6 : 7;
}

// Reorders to red, green, blue, alpha: 0x80FF0000 becomes (1, 0, 0, 0.502).
void UnpackArgb(uint32_t argb, float* out)
{
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float((argb >> 24) & 0xFF) / 255.0f;
}

} // namespace Gfx::GlMapping
