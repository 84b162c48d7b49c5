/*
 * Replays a captured frame by walking a list of prepared steps and sending each one to
 * fixed-function OpenGL. Both public entry points go through Run, which first puts GL into a known
 * starting state and then carries out the markers, presents, clears and draws in order. A draw
 * sends only the state parts its step flags as changed, so a step relies on the steps before it
 * having been played. GL calls are counted on the way and the total is kept in m_glCalls.
 */
#include "bench/Baselines/Graphics/GlFrameReplayParts.h"

#include <chrono>

namespace Platform
{

using namespace Gfx;
using namespace GlReplay;
namespace gl = Gfx::gl;

// Counts a GL call, then makes it. The comma expression keeps the type of the call, so the macro
// also fits the arms of a conditional expression. It needs a variable named calls in scope.
#define R(call) (++calls, call)

// With no list to fill, markers do nothing and Run adds no glFinish, so CPU and GPU work can
// overlap.
void GlFrameReplay::Play(int windowWidth, int windowHeight, const Swap& swap)
{
    Run(windowWidth, windowHeight, swap, nullptr);
}

// Gives seconds per part in playing order, each under the label of the marker that opened it; the
// first part has an empty label. The glFinish at each boundary keeps CPU and GPU from overlapping,
// so the sum can exceed the time Play takes.
std::vector<std::pair<std::string, double>> GlFrameReplay::PlayTimed(int windowWidth, int windowHeight,
                                                                     const Swap& swap)
{
    std::vector<std::pair<std::string, double>> parts;
    Run(windowWidth, windowHeight, swap, &parts);
    return parts;
}

// Needs a current GL context. Without m_objects it returns at once and m_glCalls keeps its old
// value. A null timed means that nothing is measured.
void GlFrameReplay::Run(int windowWidth, int windowHeight, const Swap& swap,
                        std::vector<std::pair<std::string, double>>* timed)
{
    if (!m_objects)
        return;
    const Objects& o = *m_objects;
    uint64_t calls = 0;
    using Clock = std::chrono::steady_clock;
    Clock::time_point partStart = Clock::now();
    std::string partLabel;
    // Closes the running part and opens the next. glFinish comes before the clock is read, so the
    // GPU work of a part is charged to that part and not to the one after it. It writes through
    // timed, so it may be called only when that is not null.
    auto endPart = [&](const std::string& next) {
        glFinish();
        const Clock::time_point now = Clock::now();
        timed->emplace_back(partLabel, std::chrono::duration<double>(now - partStart).count());
        partLabel = next;
        partStart = now;
    };
    // Work queued before the replay is finished first, or the first part would be charged for it.
    if (timed)
        glFinish(), partStart = Clock::now();

    // What every frame starts from: no other GL user's objects, combiners
    // on every unit, eye planes under the identity (camera-space positions).
    if (gl::UseProgram)
        R(gl::UseProgram(0));
    if (gl::BindVertexArray)
        R(gl::BindVertexArray(0));
    R(glDisable(GL_DITHER));
    R(glDisable(GL_SCISSOR_TEST));
    R(glFrontFace(GL_CCW));
    R(glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR));
    R(glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE));
    // GL multiplies an eye plane by the inverse of the modelview that is current when the plane is
    // set, so the identity has to be in place before the loop below.
    R(glMatrixMode(GL_MODELVIEW));
    R(glLoadIdentity());
    const float planeS[4] = {1, 0, 0, 0}, planeT[4] = {0, 1, 0, 0}, planeR[4] = {0, 0, 1, 0},
                planeQ[4] = {0, 0, 0, 1};
    for (uint32_t unit = 0; unit < MaxTextureStages; ++unit)
    {
        // A bound sampler object would override the wrap and filter values that the draws set on
        // the textures themselves.
        if (gl::BindSampler)
            R(gl::BindSampler(unit, 0));
        R(gl::ActiveTexture(GL_TEXTURE0 + unit));
        R(glTexGenfv(GL_S, GL_EYE_PLANE, planeS));
        R(glTexGenfv(GL_T, GL_EYE_PLANE, planeT));
        R(glTexGenfv(GL_R, GL_EYE_PLANE, planeR));
        R(glTexGenfv(GL_Q, GL_EYE_PLANE, planeQ));
        R(glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE));
        R(gl::ClientActiveTexture(GL_TEXTURE0 + unit));
        R(glDisableClientState(GL_TEXTURE_COORD_ARRAY));
    }
    // Draws switch a client array only where arrayChange has its bit, so the frame has to start
    // from a fixed base, all off, and not from what the last replay ended with.
    R(glDisableClientState(GL_VERTEX_ARRAY));
    R(glDisableClientState(GL_NORMAL_ARRAY));
    R(glDisableClientState(GL_COLOR_ARRAY));
    R(glDisableClientState(GL_FOG_COORD_ARRAY));

    // No unit has the number ~0u, so the first use of active or client issues its call whichever
    // unit the loop above left selected. After that only a change of unit costs a call.
    uint32_t activeUnit = ~0u, clientUnit = ~0u;
    auto active = [&](uint32_t unit) {
        if (unit != activeUnit)
        {
            R(gl::ActiveTexture(GL_TEXTURE0 + unit));
            activeUnit = unit;
        }
    };
    auto client = [&](uint32_t unit) {
        if (unit != clientUnit)
        {
            R(gl::ClientActiveTexture(GL_TEXTURE0 + unit));
            clientUnit = unit;
        }
    };
    auto enable = [&](GLenum cap, bool on) { on ? R(glEnable(cap)) : R(glDisable(cap)); };

    for (const Step& step : m_steps)
    {
        // bindFbo decides, not the value of fbo. Only the draw target changes; the read binding
        // stays as it is.
        if (step.bindFbo)
            R(gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, step.fbo));
        switch (step.kind)
        {
        case CapturedOp::Marker:
            // The time since the last boundary goes to the earlier label; this step's label names
            // the part that begins here.
            if (timed)
                endPart(step.label >= 0 ? o.labels[size_t(step.label)] : "");
            break;
        case CapturedOp::Present:
            // The scissor test also cuts blits, so one left on by a draw would crop the picture in
            // the window.
            R(glDisable(GL_SCISSOR_TEST));
            if (windowWidth > 0 && windowHeight > 0)
            {
                // The back buffer (rows top first) into the window (rows
                // from the bottom), as the device shows it.
                R(gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0));
                R(gl::BindFramebuffer(GL_READ_FRAMEBUFFER, o.backFbo));
                R(glReadBuffer(GL_COLOR_ATTACHMENT0));
                // The destination runs from windowHeight down to 0, which turns the image over:
                // source row 0 lands at the top of the window. Equal sizes are copied texel for
                // texel, while 800x600 into 1600x1200 is filtered.
                R(gl::BlitFramebuffer(0, 0, GLint(o.width), GLint(o.height), 0, windowHeight, windowWidth, 0,
                                      GL_COLOR_BUFFER_BIT,
                                      uint32_t(windowWidth) == o.width && uint32_t(windowHeight) == o.height
                                          ? GL_NEAREST
                                          : GL_LINEAR));
                if (swap)
                    swap();
            }
            break;
        case CapturedOp::Clear:
        {
            // glClear obeys the colour and depth masks, so they are opened for the buffers being
            // cleared. They stay open afterwards: a later draw that wants them closed must carry
            // PartRaster.
            if (step.bits & GL_COLOR_BUFFER_BIT)
            {
                R(glClearColor(step.colour[0], step.colour[1], step.colour[2], step.colour[3]));
                R(glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE));
            }
            if (step.bits & GL_DEPTH_BUFFER_BIT)
            {
                R(glClearDepth(step.depth));
                R(glDepthMask(GL_TRUE));
            }
            // Each rectangle is cleared through the scissor: eight values give two clears, at i =
            // 0 and i = 4, and an empty list clears nothing. The test ends up off, so a later draw
            // that needs a scissor must carry PartViewport.
            R(glEnable(GL_SCISSOR_TEST));
            for (size_t i = 0; i + 3 < step.rects.size(); i += 4)
            {
                R(glScissor(step.rects[i], step.rects[i + 1], step.rects[i + 2], step.rects[i + 3]));
                R(glClear(step.bits));
            }
            R(glDisable(GL_SCISSOR_TEST));
            break;
        }
        case CapturedOp::Draw:
        {
            // A draw step must have a real state index, not the default -1. g holds the whole
            // state of the draw, while changed tells which parts of it still have to be sent.
            const GlDrawState& g = o.states[size_t(step.state)];
            const uint64_t changed = step.changed;
            if (changed & PartViewport)
            {
                const GlViewport& v = g.viewport;
                R(glViewport(v.x, v.y, v.width, v.height));
                R(glDepthRange(v.nearZ, v.farZ));
                if (v.scissor)
                {
                    R(glEnable(GL_SCISSOR_TEST));
                    R(glScissor(v.sx, v.sy, v.sw, v.sh));
                }
                else
                    R(glDisable(GL_SCISSOR_TEST));
            }
            if (changed & PartRaster)
            {
                const GlRaster& r = g.raster;
                enable(GL_DEPTH_TEST, r.depthTest);
                R(glDepthMask(r.depthMask));
                R(glDepthFunc(r.depthFunc));
                enable(GL_CULL_FACE, r.cull);
                if (r.cull)
                    R(glCullFace(r.cullFace));
                R(glPolygonMode(GL_FRONT_AND_BACK, r.polygon));
                R(glShadeModel(r.shade));
                enable(GL_ALPHA_TEST, r.alphaTest);
                R(glAlphaFunc(r.alphaFunc, r.alphaRef));
                enable(GL_BLEND, r.blend);
                R(glBlendFunc(r.src, r.dst));
                R(glColorMask(r.mask[0], r.mask[1], r.mask[2], r.mask[3]));
            }
            if (changed & (PartLights | PartClip))
                R(glMatrixMode(GL_MODELVIEW));
            // GL transforms a light position by the modelview current at the call, so the view
            // matrix has to be loaded before the positions. A light that is off is only disabled,
            // as its values are not used.
            if (changed & PartLights)
            {
                const GlLights& l = g.lights;
                R(glLoadMatrixf(l.view));
                for (uint32_t i = 0; i < MaxLights; ++i)
                {
                    const GLenum id = GL_LIGHT0 + i;
                    if (!l.on[i])
                    {
                        R(glDisable(id));
                        continue;
                    }
                    R(glLightfv(id, GL_POSITION, l.position[i]));
                    R(glLightfv(id, GL_DIFFUSE, l.diffuse[i]));
                    R(glLightfv(id, GL_SPECULAR, l.specular[i]));
                    R(glLightfv(id, GL_AMBIENT, l.ambient[i]));
                    R(glEnable(id));
                }
            }
            // Clip planes are also transformed when they are set, by the inverse of the current
            // modelview, so world planes need the view matrix loaded first.
            if (changed & PartClip)
            {
                const GlClip& c = g.clip;
                if (c.world)
                    R(glLoadMatrixf(c.view));
                for (uint32_t i = 0; i < MaxClipPlanes; ++i)
                {
                    if (c.on[i])
                        R(glClipPlane(GL_CLIP_PLANE0 + i, c.planes[i]));
                    enable(GL_CLIP_PLANE0 + i, c.on[i]);
                }
            }
            if (changed & PartLighting)
            {
                const GlLighting& l = g.lighting;
                enable(GL_LIGHTING, l.lit);
                enable(GL_NORMALIZE, l.normalize);
                // Material and light model values count only while lighting is on, so an unlit
                // draw leaves them unsent.
                if (!l.lit)
                    R(glDisable(GL_COLOR_MATERIAL));
                else
                {
                    R(glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, l.diffuse));
                    R(glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, l.ambient));
                    R(glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, l.specular));
                    R(glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, l.emission));
                    R(glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, l.shininess));
                    R(glLightModelfv(GL_LIGHT_MODEL_AMBIENT, l.modelAmbient));
                    R(glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, l.localViewer));
                    if (l.colourMaterial)
                    {
                        // The tracked material value is chosen before tracking is enabled, because
                        // enabling copies the current colour into whichever value is selected at
                        // that moment.
                        R(glColorMaterial(GL_FRONT_AND_BACK, l.colourMaterial));
                        R(glEnable(GL_COLOR_MATERIAL));
                    }
                    else
                        R(glDisable(GL_COLOR_MATERIAL));
                }
            }
            // The helper makes its GL calls itself, so its return value is added to the count in
            // place of R.
            if (changed & PartFog)
                calls += uint64_t(map::ApplyFog(g.fog));
            // This has to follow the lights and clip planes, which load a view matrix into the
            // modelview. A step that replaced the modelview there must carry PartTransforms too,
            // or its vertices go through that view matrix.
            if (changed & PartTransforms)
            {
                R(glMatrixMode(GL_PROJECTION));
                R(glLoadMatrixf(g.transforms.projection));
                R(glMatrixMode(GL_MODELVIEW));
                R(glLoadMatrixf(g.transforms.modelView));
            }
            for (uint32_t unit = 0; unit < MaxTextureStages; ++unit)
            {
                // Each unit owns four bits from bit 8 up, as UnitBit lays them out. Unit 2 has
                // bits 16 to 19, so a changed combiner there is bit 18 and gives bits = 4. Unit 7
                // reaches bit 39, which is why the mask is 64 bits wide.
                const uint64_t bits = (changed >> (8 + unit * 4)) & 0xF;
                if (!bits)
                    continue;
                active(unit);
                const GlUnit& u = g.units[unit];
                // A disabled unit takes no binding, combiner or coordinates, even when their bits
                // are set. The step that turns it on again must carry the UnitEnable bit, since
                // only that bit enables texturing.
                if (!u.enabled)
                {
                    R(glDisable(GL_TEXTURE_2D));
                    for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
                        R(glDisable(gen));
                    continue;
                }
                if (bits & (1u << UnitEnable))
                    R(glEnable(GL_TEXTURE_2D));
                if (bits & (1u << UnitBind))
                {
                    R(glBindTexture(GL_TEXTURE_2D, u.bind.texture));
                    // These values belong to the texture object, so they are sent only after it is
                    // bound, and a sampler change without the UnitBind bit has no effect. A mask
                    // of 5 sends wrap S and the minifying filter.
                    const uint8_t s = step.samplerChanges[unit];
                    const GlSampler& p = g.samplers[unit];
                    if (s & 1)
                        R(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, p.wrapS));
                    if (s & 2)
                        R(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, p.wrapT));
                    if (s & 4)
                        R(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, p.minFilter));
                    if (s & 16)
                        R(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, p.baseLevel));
                    if (s & 32)
                        R(glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, p.lodBias));
                    if (s & 8)
                        R(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, p.magFilter));
                }
                if (bits & (1u << UnitCombiner))
                    calls += uint64_t(map::ApplyCombiner(u.combiner));
                if (bits & (1u << UnitCoords))
                    calls += uint64_t(map::ApplyTexCoords(u.coords.texGen, u.coords.matrix));
            }

            // Arrays.
            const uintptr_t base = step.vertexOffset;
            // With a buffer bound, GL reads a pointer argument as a byte offset into it. A
            // vertexOffset of 256 and a normal at 12 give 268.
            auto at = [base](int offset) { return reinterpret_cast<const void*>(base + uintptr_t(offset)); };
            // Each pointer call remembers the array buffer bound at that moment. Fog and
            // pre-transformed positions come from other buffers, so they are set first and the
            // vertex buffer is bound last for the remaining arrays.
            if (step.arrays & ArrayFog)
            {
                R(gl::BindBuffer(GL_ARRAY_BUFFER, o.derived));
                R(gl::FogCoordPointer(GL_FLOAT, 0, reinterpret_cast<const void*>(step.fogOffset)));
            }
            if (step.positionBuffer)
            {
                R(gl::BindBuffer(GL_ARRAY_BUFFER, step.positionBuffer));
                R(glVertexPointer(4, GL_FLOAT, 16, reinterpret_cast<const void*>(step.positionOffset)));
            }
            R(gl::BindBuffer(GL_ARRAY_BUFFER, step.vertexBuffer));
            if (!step.positionBuffer)
                R(glVertexPointer(3, GL_FLOAT, step.stride, at(0)));
            // Without a normal array GL uses the current normal, which would otherwise be whatever
            // was left from before.
            if (step.normal >= 0)
                R(glNormalPointer(GL_FLOAT, step.stride, at(step.normal)));
            else
                R(glNormal3f(0.0f, 0.0f, 0.0f));
            // GL_BGRA reads the bytes as blue, green, red, alpha, which is how a packed ARGB word
            // lies in little-endian memory.
            if (step.diffuse >= 0)
                R(glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, step.stride, at(step.diffuse)));
            for (uint32_t unit = 0; unit < MaxTextureStages; ++unit)
                if (step.texcoord[unit] >= 0)
                {
                    client(unit);
                    R(glTexCoordPointer(2, GL_FLOAT, step.stride, at(step.texcoord[unit])));
                }
            // Only arrays whose bit is in change are switched, and want gives the direction. With
            // change = 6 and want = 3 the normal array goes on, the colour array goes off and the
            // vertex array is left alone.
            const uint32_t change = step.arrayChange, want = step.arrays;
            auto toggle = [&](uint32_t bit, GLenum array) {
                if (change & bit)
                    (want & bit) ? R(glEnableClientState(array)) : R(glDisableClientState(array));
            };
            toggle(ArrayVertex, GL_VERTEX_ARRAY);
            toggle(ArrayFog, GL_FOG_COORD_ARRAY);
            toggle(ArrayNormal, GL_NORMAL_ARRAY);
            toggle(ArrayColour, GL_COLOR_ARRAY);
            for (uint32_t unit = 0; unit < MaxTextureStages; ++unit)
                if (change & (ArrayTexture0 << unit))
                {
                    // The texture coordinate switch acts on the selected client unit, so the unit
                    // is chosen first. Unit 3 has the bit 256 << 3 = 2048.
                    client(unit);
                    toggle(ArrayTexture0 << unit, GL_TEXTURE_COORD_ARRAY);
                }
            // The current colour is undefined after a draw that used a colour array, so white is
            // set again for each draw without one.
            if (!(want & ArrayColour))
                R(glColor4f(1.0f, 1.0f, 1.0f, 1.0f));
            if (step.indexed)
            {
                R(gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, step.indexBuffer));
                // Indices are 16 bits and indexOffset is in bytes, so starting at index 100 means
                // an offset of 200. The other branch starts at vertex 0, so a later first vertex
                // has to be part of vertexOffset.
                R(glDrawElements(step.mode, step.count, GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(step.indexOffset)));
            }
            else
                R(glDrawArrays(step.mode, 0, step.count));
            break;
        }
        }
    }
    // A buffer left bound would make later pointer calls by other code read their addresses as
    // offsets into it.
    R(gl::BindBuffer(GL_ARRAY_BUFFER, 0));
    R(gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0));
    // The work after the last marker still needs closing, so three markers give four parts.
    if (timed)
        endPart("");
    // The total leaves out the glFinish calls and the swap.
    m_glCalls = calls;
}

} // namespace Platform
