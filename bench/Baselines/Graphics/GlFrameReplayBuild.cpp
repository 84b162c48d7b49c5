/*
 * Turns a captured frame into GL objects and a list of steps that can be played with little work.
 * Build makes the textures, buffers and depth buffers first, then hands the captured ops in order
 * to the compiler, which appends steps and tracks what GL will hold after each. A draw's full
 * state is derived from the captured device state and compared with that tracking, so a step names
 * just the parts to set. Steps therefore depend on the ones before them and must be played from
 * the start, in order. Vertex data worked out on the CPU gathers in two vectors, which become
 * buffers at the end.
 */
#include "bench/Baselines/Graphics/GlFrameReplayParts.h"

#include <algorithm>
#include <map>

#include "Gimbrel/Log.h"

namespace Platform
{

using namespace Gfx;
using namespace GlReplay;
namespace gl = Gfx::gl;

// Works a capture out into steps.
struct GlFrameReplay::Compiler
{
    const FrameCapture& capture;
    Objects& objects;
    std::vector<Step>& steps;
    // Unwrapped vertices, pretransformed positions and fog factors of the draws, one after
    // another. Steps keep offsets into it, so it may grow and move freely.
    std::vector<uint8_t> derived;
    std::vector<uint16_t> derivedIndices;
    // What GL holds after the steps so far.
    GlDrawState applied;
    uint64_t valid = 0; // parts of applied that GL holds
    // The framebuffer bound after the steps so far; it means something only while fboValid is
    // true.
    GLuint fbo = 0;
    bool fboValid = false;
    // Vertex arrays switched on after the last draw. It starts at none, so the first draw's change
    // lists all the arrays it needs.
    uint32_t arrays = 0;
    // Values last given to each texture, by GL name. No entry means that no step has set them yet.
    std::map<GLuint, GlSampler> samplers;

    Compiler(const FrameCapture& c, Objects& o, std::vector<Step>& s) : capture(c), objects(o), steps(s)
    {
        Zero(applied);
    }

    // A colour of -1 stands for the back buffer and a depth of -1 for no depth buffer, so both are
    // moved up by one in the key: colour 2 with depth 0 gives 3 * 4096 + 1 = 12289. Pairs stay
    // distinct while depth + 1 is below 4096.
    GLuint Framebuffer(const CapturedState& s)
    {
        // One framebuffer per colour and depth pair, made on first use.
        const int key = (s.colour + 1) * 4096 + (s.depth + 1);
        auto found = fbos.find(key);
        if (found != fbos.end())
            return found->second;
        GLuint name = 0;
        gl::GenFramebuffers(1, &name);
        // This bind happens while building. The tracked fbo describes playing, so it is left
        // alone.
        gl::BindFramebuffer(GL_FRAMEBUFFER, name);
        const GLuint colour = s.colour < 0 ? objects.backColour : objects.textures[size_t(s.colour)];
        gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        if (s.depth >= 0)
            gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                        objects.depths[size_t(s.depth)]);
        // Handed to the objects so that Release deletes it; the map goes away with the compiler.
        objects.framebuffers.push_back(name);
        fbos[key] = name;
        return name;
    }
    std::map<int, GLuint> fbos;

    uint32_t TargetWidth(const CapturedState& s) const
    {
        return s.colour < 0 ? capture.width : capture.textures[size_t(s.colour)].width;
    }
    uint32_t TargetHeight(const CapturedState& s) const
    {
        return s.colour < 0 ? capture.height : capture.textures[size_t(s.colour)].height;
    }

    // Adds a bind to the step only when the target differs from the last step's, or when a present
    // has made the binding unknown.
    void Target(Step& step, const CapturedState& s)
    {
        const GLuint wanted = Framebuffer(s);
        if (!fboValid || wanted != fbo)
        {
            step.fbo = wanted;
            step.bindFbo = true;
            fbo = wanted;
            fboValid = true;
        }
    }

    void Clear(const CapturedOp& op)
    {
        const CapturedState& s = capture.states[size_t(op.state)];
        Step step;
        step.kind = CapturedOp::Clear;
        Target(step, s);
        if (op.flags & ClearFlag::Target)
        {
            map::UnpackArgb(op.colour, step.colour);
            step.bits |= GL_COLOR_BUFFER_BIT;
        }
        if (op.flags & ClearFlag::ZBuffer)
        {
            step.depth = std::clamp(op.z, 0.0f, 1.0f);
            step.bits |= GL_DEPTH_BUFFER_BIT;
        }
        // GL's scissor takes a corner and a size, so each rectangle is stored as four numbers:
        // left 10, top 20, right 50, bottom 60 becomes 10, 20, 40, 40.
        for (const Rect& r : map::ClearRects(s.device.viewport, uint32_t(op.rects.size()), op.rects.data()))
            step.rects.insert(step.rects.end(), {r.left, r.top, r.right - r.left, r.bottom - r.top});
        if (step.bits)
        {
            // The clear leaves masks and the scissor changed.
            valid &= ~uint64_t(PartViewport | PartRaster);
            steps.push_back(std::move(step));
        }
    }

    // Works out the whole fixed-function state of one draw, starting from zero. Settings that have
    // no effect, such as those of disabled lights, fog or units, are left at zero so that their
    // stale device values do not count as changes later. It does not alter the tracking; Changes
    // does that with the result.
    GlDrawState Derive(const CapturedState& cs, bool pretransformed)
    {
        const DeviceState& d = cs.device;
        const uint32_t* rs = d.rs;
        GlDrawState g;
        Zero(g);
        const uint32_t tw = TargetWidth(cs), th = TargetHeight(cs);
        const Viewport& v = d.viewport;
        // Parts are compared byte for byte: fields are set one by one into
        // the zeroed state, so padding stays zero.
        GlViewport& vp = g.viewport;
        // Pretransformed positions are in target pixels, so the GL viewport spans the whole target
        // and the device viewport becomes a scissor. On a 640x480 target, a viewport of 0, 0, 320,
        // 480 gives a scissor of the same numbers; a viewport covering the target needs none. The
        // near depth stays at the zeroed 0.
        if (pretransformed)
        {
            vp.width = GLsizei(tw);
            vp.height = GLsizei(th);
            vp.farZ = 1.0;
            if (!(v.x == 0 && v.y == 0 && v.width == tw && v.height == th))
            {
                vp.scissor = GL_TRUE;
                vp.sx = GLint(v.x);
                vp.sy = GLint(v.y);
                vp.sw = GLsizei(v.width);
                vp.sh = GLsizei(v.height);
            }
        }
        else
        {
            // Y goes in unflipped: GL's row 0 holds the top row of the picture, which is the order
            // ReadBackBuffer returns.
            vp.x = GLint(v.x);
            vp.y = GLint(v.y);
            vp.width = GLsizei(v.width);
            vp.height = GLsizei(v.height);
            vp.nearZ = v.minZ;
            vp.farZ = v.maxZ;
        }

        GlRaster& r = g.raster;
        r.depthTest = rs[RS::ZEnable] != 0;
        r.depthMask = rs[RS::ZWriteEnable] ? GL_TRUE : GL_FALSE;
        r.depthFunc = map::CompareFunc(rs[RS::ZFunc]);
        const uint32_t cull = rs[RS::CullMode];
        r.cull = cull == Cull::CW || cull == Cull::CCW;
        // With culling off the face is fixed at GL_BACK, so that two states without culling
        // compare equal.
        r.cullFace = r.cull ? (cull == Cull::CCW ? GL_BACK : GL_FRONT) : GL_BACK;
        const uint32_t fill = rs[RS::FillMode];
        r.polygon = fill == Fill::Point ? GL_POINT : fill == Fill::Wireframe ? GL_LINE : GL_FILL;
        r.shade = rs[RS::ShadeMode] == 1 ? GL_FLAT : GL_SMOOTH;
        r.alphaTest = rs[RS::AlphaTestEnable] != 0;
        r.alphaFunc = map::CompareFunc(rs[RS::AlphaFunc]);
        // Only the low byte counts, scaled to GL's 0 to 1 range: 128 becomes about 0.502.
        r.alphaRef = float(rs[RS::AlphaRef] & 0xFF) / 255.0f;
        r.blend = rs[RS::AlphaBlendEnable] != 0;
        map::BlendFuncs(rs[RS::SrcBlend], rs[RS::DestBlend], &r.src, &r.dst);
        const uint32_t mask = rs[RS::ColourWriteEnable];
        // Bits 0 to 3 are red, green, blue and alpha, the order of glColorMask. A mask of 7 writes
        // colour and leaves alpha alone.
        for (int i = 0; i < 4; ++i)
            r.mask[i] = (mask & (1u << i)) ? GL_TRUE : GL_FALSE;

        if (pretransformed)
            g.lights = applied.lights; // lights wait for the next transformed draw
        else
        {
            // GL transforms a light's position by the model-view matrix current when it is set.
            // The view is kept with the lights so that a moved camera alone makes them count as
            // changed.
            CopyMatrix(g.lights.view, d.view);
            for (uint32_t i = 0; i < MaxLights; ++i)
            {
                g.lights.on[i] = d.lightEnabled[i];
                if (!d.lightEnabled[i])
                    continue;
                const Light& l = d.lights[i];
                // The device gives the direction in which light travels, GL wants the vector
                // towards the light, hence the signs; w of 0 makes it directional. Light shining
                // straight down, (0, -1, 0), becomes (0, 1, 0, 0).
                const float position[4] = {-l.direction.x, -l.direction.y, -l.direction.z, 0.0f};
                std::memcpy(g.lights.position[i], position, sizeof(position));
                CopyColour(g.lights.diffuse[i], l.diffuse);
                CopyColour(g.lights.specular[i], l.specular);
                CopyColour(g.lights.ambient[i], l.ambient);
            }
        }

        g.clip.world = !pretransformed;
        if (!pretransformed)
        {
            // Planes are fixed in eye space when they are set, so like the lights they must be
            // given again when the view changes.
            CopyMatrix(g.clip.view, d.view);
            for (uint32_t i = 0; i < MaxClipPlanes; ++i)
            {
                g.clip.on[i] = (rs[RS::ClipPlaneEnable] & (1u << i)) != 0;
                if (g.clip.on[i])
                    for (int k = 0; k < 4; ++k)
                        g.clip.planes[i][k] = d.clipPlanes[i][k];
            }
        }

        GlLighting& lit = g.lighting;
        lit.lit = !pretransformed && rs[RS::Lighting] != 0;
        lit.normalize = rs[RS::NormalizeNormals] != 0;
        // An unlit draw leaves the material at zero, so materials changed between unlit draws cost
        // nothing.
        if (lit.lit)
        {
            const ColourValue zero = {0, 0, 0, 0};
            CopyColour(lit.diffuse, d.material.diffuse);
            CopyColour(lit.ambient, d.material.ambient);
            CopyColour(lit.specular, rs[RS::SpecularEnable] ? d.material.specular : zero);
            CopyColour(lit.emission, d.material.emissive);
            // GL refuses a shininess outside 0 to 128 with an error.
            lit.shininess = std::clamp(d.material.power, 0.0f, 128.0f);
            map::UnpackArgb(rs[RS::Ambient], lit.modelAmbient);
            lit.localViewer = rs[RS::LocalViewer] ? GL_TRUE : GL_FALSE;
            lit.colourMaterial = map::ColourMaterialMode(rs, d.fvf);
        }

        const map::Fog fog = map::FogSetup(rs, pretransformed);
        if (fog.on)
        {
            g.fog.on = true;
            g.fog.vertex = fog.vertex;
            g.fog.mode = fog.mode;
            g.fog.density = fog.density;
            g.fog.start = fog.start;
            g.fog.end = fog.end;
            std::memcpy(g.fog.colour, fog.colour, sizeof(fog.colour));
        }

        if (pretransformed)
        {
            CopyMatrix(g.transforms.projection, map::PretransformedProjection(tw, th));
            D3DXMATRIX identity;
            D3DXMatrixIdentity(&identity);
            CopyMatrix(g.transforms.modelView, identity);
        }
        else
        {
            CopyMatrix(g.transforms.projection, map::DrawProjection(d.projection, d.viewport));
            D3DXMATRIX modelView;
            // D3DX matrices act on row vectors, so world comes first and view second.
            D3DXMatrixMultiply(&modelView, &d.world, &d.view);
            CopyMatrix(g.transforms.modelView, modelView);
        }

        // The first disabled stage ends the chain, whatever follows it. With stages 0 and 1 in use
        // and 2 disabled, two units are enabled even if stage 3 has an operation set.
        uint32_t enabled = 0;
        while (enabled < MaxTextureStages && d.tss[enabled][TSS::ColourOp] != TOP::Disable)
            ++enabled;
        for (uint32_t unit = 0; unit < enabled; ++unit)
        {
            GlUnit& u = g.units[unit];
            const uint32_t* stage = d.tss[unit];
            u.enabled = GL_TRUE;
            const int texture = cs.textures[unit];
            // A stage without a texture still has to run its combiner, and a GL unit needs a
            // texture for that. The 1x1 white one supplies 1 in every channel.
            u.bind.texture = texture < 0 ? objects.white : objects.textures[size_t(texture)];
            if (texture >= 0)
            {
                const uint32_t levels = uint32_t(capture.textures[size_t(texture)].levels.size());
                GlSampler& s = g.samplers[unit];
                s.wrapS = map::AddressMode(stage[TSS::AddressU]);
                s.wrapT = map::AddressMode(stage[TSS::AddressV]);
                // A texture of one level gets no mip filter, whatever the stage asks for.
                s.minFilter = map::MinFilterMode(stage[TSS::MinFilter], levels > 1 ? stage[TSS::MipFilter] : Filter::None);
                s.magFilter = map::FilterMode(stage[TSS::MagFilter]);
                s.baseLevel = GLint(std::min(stage[TSS::MaxMipLevel], levels - 1));
                // The device keeps this float in an integer slot, so its bits are copied.
                // 0xBF800000 is -1.0; a numeric conversion would give a huge value.
                std::memcpy(&s.lodBias, &stage[TSS::MipMapLodBias], sizeof(float));
                s.mipmapped = levels > 1;
            }
            u.combiner = map::StageCombiner(stage, rs[RS::TextureFactor]);
            u.coords.texGen = map::TexGenMode(stage[TSS::TexCoordIndex]);
            CopyMatrix(u.coords.matrix, map::StageTextureMatrix(stage, d.textureMatrices[unit]));
        }
        return g;
    }

    // Bits of the parts that differ from what GL holds; GL then holds them.
    uint64_t Changes(const GlDrawState& g, Step& step)
    {
        uint64_t changed = 0;
        // Compares one part and takes over the wanted value. A part whose valid bit is clear
        // counts as changed even when its bytes match, which is how clears and presents force the
        // viewport to be set again.
        auto part = [&](uint64_t bit, const auto& want, auto& have) {
            if (!(valid & bit) || !Same(want, have))
            {
                changed |= bit;
                have = want;
                valid |= bit;
            }
        };
        part(PartViewport, g.viewport, applied.viewport);
        part(PartRaster, g.raster, applied.raster);
        // True for transformed draws only. Without the test, a pretransformed draw that comes
        // before any transformed one would set zeroed lights, as their valid bit is still clear.
        if (g.clip.world)
            part(PartLights, g.lights, applied.lights);
        part(PartClip, g.clip, applied.clip);
        part(PartLighting, g.lighting, applied.lighting);
        part(PartFog, g.fog, applied.fog);
        part(PartTransforms, g.transforms, applied.transforms);
        // Lights and clip planes are given under the view: the model-view
        // comes back after them.
        if (changed & (PartLights | PartClip))
            changed |= PartTransforms;
        for (uint32_t unit = 0; unit < MaxTextureStages; ++unit)
        {
            const GlUnit& want = g.units[unit];
            GlUnit& have = applied.units[unit];
            // For units, the UnitEnable bit of valid vouches for the whole unit; the bits of the
            // other parts are used only in the result.
            const bool known = (valid & UnitBit(unit, UnitEnable)) != 0;
            if (!want.enabled)
            {
                // A unit that is already off needs nothing. Zeroing the record afterwards makes
                // the next draw that uses the unit set all of it again.
                if (!known || have.enabled)
                    changed |= UnitBit(unit, UnitEnable);
                Zero(have);
                valid |= UnitBit(unit, UnitEnable);
                continue;
            }
            if (!known || !have.enabled)
            {
                // Switched on: everything of the unit.
                changed |= UnitBit(unit, UnitEnable) | UnitBit(unit, UnitBind) | UnitBit(unit, UnitCombiner) |
                           UnitBit(unit, UnitCoords);
                have = want;
                valid |= UnitBit(unit, UnitEnable);
            }
            else
            {
                if (!Same(want.bind, have.bind))
                    changed |= UnitBit(unit, UnitBind);
                if (!Same(want.combiner, have.combiner))
                    changed |= UnitBit(unit, UnitCombiner);
                if (!Same(want.coords, have.coords))
                    changed |= UnitBit(unit, UnitCoords);
                have = want;
            }
            // Sampler values live with the texture object.
            if (want.bind.texture == objects.white)
                continue;
            const GlSampler& s = g.samplers[unit];
            auto found = samplers.find(want.bind.texture);
            uint8_t bits = 0;
            // On a texture's first use all six values are set, or five (0x1F) when it has no
            // mipmaps and the level-of-detail bias has no use. Later only differences are: a new
            // wrapS and magFilter give 1 | 8 = 9.
            if (found == samplers.end())
                bits = s.mipmapped ? 0x3F : 0x1F;
            else
            {
                const GlSampler& t = found->second;
                bits |= s.wrapS != t.wrapS ? 1 : 0;
                bits |= s.wrapT != t.wrapT ? 2 : 0;
                bits |= s.minFilter != t.minFilter ? 4 : 0;
                bits |= s.magFilter != t.magFilter ? 8 : 0;
                bits |= s.baseLevel != t.baseLevel ? 16 : 0;
                bits |= s.mipmapped && s.lodBias != t.lodBias ? 32 : 0;
            }
            samplers[want.bind.texture] = s;
            if (bits)
            {
                // glTexParameter acts on the texture bound to the active unit, so a sampler change
                // is reported as a bind change even when the same texture stays bound.
                step.samplerChanges[unit] = bits;
                changed |= UnitBit(unit, UnitBind);
            }
        }
        return changed;
    }

    // Appends data at the next multiple of 16 and returns its offset: with 20 bytes stored, the
    // new data starts at (20 + 15) & ~15 = 32. A pointer would not do, since the vector may move
    // and the GL buffer is made only after the last draw.
    uintptr_t Derived(const void* data, size_t bytes)
    {
        const size_t at = (derived.size() + 15) & ~size_t(15);
        derived.resize(at + bytes);
        std::memcpy(derived.data() + at, data, bytes);
        return at;
    }

    // Finds the vertices the draw reads, works out on the CPU the arrays that cannot come straight
    // from the captured buffer, then records the state changes. The buffer is used as it is for
    // everything else.
    void Draw(const CapturedOp& op)
    {
        const CapturedState& cs = capture.states[size_t(op.state)];
        const DeviceState& d = cs.device;
        const map::VertexLayout l = map::GetLayout(d.fvf);
        // Leaves before the target or any tracked state is touched, so the tracking still matches
        // the steps pushed.
        if (cs.stream < 0 || l.size == 0 || (op.indexed && cs.indices < 0))
            return;
        const std::vector<uint8_t>& vertexBytes = capture.buffers[size_t(cs.stream)].bytes;
        const uint32_t count = map::PrimitiveVertexCount(op.type, op.primitives);
        const uint32_t stride = d.stride;
        Step step;
        step.kind = CapturedOp::Draw;
        step.mode = map::PrimitiveMode(op.type);
        step.stride = GLsizei(stride);
        Target(step, cs);

        // The vertices the draw reads: first .. first + vertexCount - 1, of
        // which lowest on are worked out per vertex.
        uint32_t first = op.indexed ? d.baseVertex : op.start;
        uint32_t lowest = 0, vertexCount = count;
        const uint16_t* indices = nullptr;
        if (op.indexed)
        {
            const std::vector<uint8_t>& indexBytes = capture.buffers[size_t(cs.indices)].bytes;
            indices = reinterpret_cast<const uint16_t*>(indexBytes.data()) + op.start;
            uint32_t highest = 0;
            lowest = 0xFFFFu;
            // Indices 12, 10, 11 give lowest 10 and highest 12, so vertexCount is 13 and three
            // vertices are worked out.
            for (uint32_t i = 0; i < count; ++i)
            {
                highest = std::max<uint32_t>(highest, indices[i]);
                lowest = std::min<uint32_t>(lowest, indices[i]);
            }
            vertexCount = highest + 1;
            // With no indices lowest would stay at 0xFFFF above a highest of 0, and vertexCount -
            // lowest would wrap round.
            lowest = std::min(lowest, highest);
        }
        const uint8_t* data = vertexBytes.data() + size_t(first) * stride;
        const bool wrapU = map::WrapsU(d.rs, op.type, op.indexed, l);
        std::vector<uint8_t> unwrapped;
        GLuint vertexBuffer = objects.buffers[size_t(cs.stream)];
        uintptr_t vertexOffset = uintptr_t(first) * stride;
        bool indexed = op.indexed;
        if (wrapU)
        {
            // The result holds one vertex per index, or per vertex of an unindexed draw, in
            // drawing order. The draw is therefore no longer indexed, and the range restarts at 0
            // with count vertices.
            map::UnwrapU(data, indices, count, stride, l, unwrapped);
            data = unwrapped.data();
            vertexBuffer = 0; // the derived buffer
            vertexOffset = Derived(unwrapped.data(), unwrapped.size());
            indexed = false;
            lowest = 0;
            vertexCount = count;
        }
        const uint8_t* from = data + size_t(lowest) * stride;
        const uint32_t computed = vertexCount - lowest;
        const bool fog = !l.pretransformed && map::VertexFogMode(d.rs) != FogMode::None;
        // GL uses one index for all arrays, but the worked-out ones begin at the lowest vertex.
        // With lowest 10, indices 12, 10, 11 become 2, 0, 1. At a base vertex of 100 and a stride
        // of 32, the buffer's own arrays move from byte 3200 to 3520. When lowest is 0 the arrays
        // already line up.
        const bool rebase = indexed && (fog || l.pretransformed) && lowest > 0;
        if (l.pretransformed)
        {
            std::vector<float> positions(size_t(computed) * 4);
            map::ComputePretransformed(from, stride, computed, positions.data());
            step.positionOffset = Derived(positions.data(), positions.size() * sizeof(float));
        }
        if (fog)
        {
            std::vector<float> factors(computed);
            map::ComputeVertexFog(d.rs, d.world, d.view, from, stride, computed, factors.data());
            step.fogOffset = Derived(factors.data(), factors.size() * sizeof(float));
        }
        if (indexed)
        {
            if (rebase)
            {
                // Arrays worked out from the lowest vertex on: the indices
                // and the buffer's arrays move with them.
                step.indexOffset = derivedIndices.size() * sizeof(uint16_t);
                for (uint32_t i = 0; i < count; ++i)
                    derivedIndices.push_back(uint16_t(indices[i] - lowest));
                step.indexBuffer = 0; // the derived indices
                vertexOffset += uintptr_t(lowest) * stride;
            }
            else
            {
                step.indexBuffer = objects.buffers[size_t(cs.indices)];
                step.indexOffset = uintptr_t(op.start) * sizeof(uint16_t);
            }
        }
        step.indexed = indexed;
        step.count = GLsizei(count);
        step.vertexBuffer = vertexBuffer;
        step.vertexOffset = vertexOffset;
        // Only a flag for now: Build replaces 1 with the name of the derived buffer.
        step.positionBuffer = l.pretransformed ? 1 : 0;
        step.normal = l.normal;
        step.diffuse = l.diffuse;

        // Derive must come before Changes, since it reads the lights applied so far and Changes
        // then overwrites the tracking.
        const GlDrawState g = Derive(cs, l.pretransformed);
        uint32_t want = ArrayVertex;
        if (fog)
            want |= ArrayFog;
        if (l.normal >= 0)
            want |= ArrayNormal;
        if (l.diffuse >= 0)
            want |= ArrayColour;
        for (uint32_t unit = 0; unit < MaxTextureStages && g.units[unit].enabled; ++unit)
        {
            const uint32_t index = d.tss[unit][TSS::TexCoordIndex];
            const uint32_t set = index & TCI::IndexMask;
            // Generated coordinates need no array, and neither does a set the vertices lack.
            if ((index & TCI::ModeMask) != TCI::PassThru || set >= l.sets)
                continue;
            // Each set is two floats, 8 bytes: with the first at byte 24, set 1 starts at 32.
            step.texcoord[unit] = l.texture + int(set) * 8;
            want |= ArrayTexture0 << unit;
        }
        step.arrays = want;
        // The exclusive or marks arrays to switch either way. From 0011 to 0101 it is 0110: one
        // goes off and one comes on.
        step.arrayChange = want ^ arrays;
        arrays = want;
        step.changed = Changes(g, step);
        objects.states.push_back(g);
        // An index rather than a pointer, because the list moves as it grows.
        step.state = int(objects.states.size()) - 1;
        steps.push_back(std::move(step));
    }
};

namespace
{

// Makes a texture with at least one level and leaves it bound to the active unit. Levels without
// pixels are allocated with undefined contents, which is how render targets and the back buffer
// are made.
GLuint MakeTexture(const CapturedTexture& t)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    const GLint internal = t.renderTarget ? map::TargetInternalFormat(t.format) : GL_RGBA8;
    uint32_t w = t.width, h = t.height;
    const size_t levels = std::max<size_t>(t.levels.size(), 1);
    for (size_t level = 0; level < levels; ++level)
    {
        const void* pixels = level < t.levels.size() && !t.levels[level].empty() ? t.levels[level].data() : nullptr;
        glTexImage2D(GL_TEXTURE_2D, GLint(level), internal, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels);
        // Each side halves but stops at 1: 8x2 is followed by 4x1, 2x1 and 1x1.
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    // GL's default would expect a full chain down to 1x1 and treat a shorter one as incomplete
    // once a mip filter is used.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    // GL's default minifying filter needs mipmaps. Draws set their own values later, except on the
    // white texture, which keeps these.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return name;
}

GLuint MakeBuffer(GLenum target, const void* data, size_t bytes)
{
    GLuint name = 0;
    gl::GenBuffers(1, &name);
    gl::BindBuffer(target, name);
    gl::BufferData(target, GLsizeiptr(std::max<size_t>(bytes, 4)), bytes ? data : nullptr, GL_STATIC_DRAW);
    gl::BindBuffer(target, 0);
    return name;
}

} // namespace

// Releases any earlier build first, so it may be called again. It needs a current context, and
// sets the GL state it relies on itself, as the caller may have left anything bound.
bool GlFrameReplay::Build(const FrameCapture& capture)
{
    Release();
    const char* missing = "";
    if (!capture.presented || capture.width == 0 || !gl::Load(&missing))
        return false;
    // Old errors are read away so that the check at the end speaks for this build alone.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    m_objects = std::make_unique<Objects>();
    Objects& o = *m_objects;
    o.width = capture.width;
    o.height = capture.height;
    o.labels = capture.labels;
    // Fixed-function drawing needs no program bound. The entry point may be absent, in which case
    // there is nothing to unbind.
    if (gl::UseProgram)
        gl::UseProgram(0);
    if (gl::BindVertexArray)
        gl::BindVertexArray(0);
    // With an unpack buffer bound, the pixel pointers given to glTexImage2D would be read as
    // offsets into it.
    for (GLenum target : {GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER})
        gl::BindBuffer(target, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    gl::ActiveTexture(GL_TEXTURE0);
    // The compiler looks up textures, buffers and depths by their index in the capture, so each
    // list is filled completely and in capture order before it runs.
    for (const CapturedTexture& t : capture.textures)
        o.textures.push_back(MakeTexture(t));
    CapturedTexture back;
    back.width = capture.width;
    back.height = capture.height;
    back.format = capture.format;
    back.renderTarget = true;
    o.backColour = MakeTexture(back);
    gl::GenFramebuffers(1, &o.backFbo);
    gl::BindFramebuffer(GL_FRAMEBUFFER, o.backFbo);
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, o.backColour, 0);
    // Listed with the others for Release. It has no depth buffer: draws to the back buffer go
    // through the compiler's framebuffers, which share its colour texture.
    o.framebuffers.push_back(o.backFbo);
    CapturedTexture white;
    white.width = white.height = 1;
    white.levels.push_back({255, 255, 255, 255});
    o.white = MakeTexture(white);
    for (const CapturedBuffer& b : capture.buffers)
        o.buffers.push_back(MakeBuffer(b.index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, b.bytes.data(),
                                       b.bytes.size()));
    for (const CapturedDepth& d : capture.depths)
    {
        GLuint name = 0;
        gl::GenRenderbuffers(1, &name);
        gl::BindRenderbuffer(GL_RENDERBUFFER, name);
        gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, GLsizei(d.width), GLsizei(d.height));
        o.depths.push_back(name);
    }

    Compiler compiler(capture, o, m_steps);
    for (const CapturedOp& op : capture.ops)
    {
        switch (op.kind)
        {
        case CapturedOp::Clear: compiler.Clear(op); break;
        case CapturedOp::Draw: compiler.Draw(op); break;
        case CapturedOp::Present:
        case CapturedOp::Marker:
        {
            Step step;
            step.kind = op.kind;
            step.label = op.label;
            if (op.kind == CapturedOp::Present)
            {
                // The present binds the window framebuffer and drops the
                // scissor.
                compiler.fboValid = false;
                compiler.valid &= ~uint64_t(PartViewport);
            }
            m_steps.push_back(std::move(step));
            break;
        }
        }
    }
    o.derived = MakeBuffer(GL_ARRAY_BUFFER, compiler.derived.data(), compiler.derived.size());
    o.derivedIndex = MakeBuffer(GL_ELEMENT_ARRAY_BUFFER, compiler.derivedIndices.data(),
                                compiler.derivedIndices.size() * sizeof(uint16_t));
    // Steps name the derived buffers as 0 (their objects exist only now).
    for (Step& step : m_steps)
        if (step.kind == CapturedOp::Draw)
        {
            // GL never hands out 0 as a buffer name, so it is free to serve as the mark.
            if (!step.vertexBuffer)
                step.vertexBuffer = o.derived;
            if (step.indexed && !step.indexBuffer)
                step.indexBuffer = o.derivedIndex;
            step.positionBuffer = step.positionBuffer ? o.derived : 0;
        }
    m_drawCount = capture.CountOps(CapturedOp::Draw);
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL keeps an error until it is read, so this one check covers all the calls since the errors
    // were cleared.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
    {
        LogWarning("Graphics: frame replay objects refused (GL error 0x%x)\n", error);
        Release();
        return false;
    }
    return true;
}

} // namespace Platform
