// The bare-GL baseline of a whole drawn frame for render benchmarks: the
// sky dome, a shadow pass (the casters black into a target of the shadow
// texture's size, then read once by the lit scene through a second texture
// unit), the lit scene, the blended particles and the HUD's screen quads,
// each drawn once from static buffers with the fewest state changes. Draw
// can time each part with a finish at its end, under the names of the
// frame's own pass markers, so that both figures stand side by side. It
// draws into a back buffer of the frame's size and copies that into the
// window at the end, as the device does.
#pragma once

#include <GL/gl.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/Baselines/Graphics/GlFrameReplay.h"
#include "bench/Baselines/Graphics/GlReferenceFrame.h"
#include "Platform/Graphics/GlFunctions.h"
#include "bench/Baselines/Graphics/GlSceneReference.h"
#include "Render/RenderConVars.h"
#include "Render/RenderManager.h"
#include "Render/RenderState.h"
#include "Render/ShadowMapRenderer.h"
#include "Render/SkyShader.h"
#include "Render/Texture.h"
#include "State/CameraManager.h"

namespace RenderBench
{

// Seconds of each part of frames, keyed by pass name; a finish and a clock
// reading at each part's start.
struct PartClock
{
    using Clock = std::chrono::steady_clock;
    std::map<std::string, double> seconds;
    std::string part;
    Clock::time_point start = Clock::now();

    static void Mark(void* owner, const char* label) { static_cast<PartClock*>(owner)->Next(label); }
    void Next(const std::string& label)
    {
        Platform::FinishGl();
        const Clock::time_point now = Clock::now();
        seconds[part] += std::chrono::duration<double>(now - start).count();
        part = label;
        start = now;
    }
};

// The seconds of each part over frames calls of frame, each part timed
// from its pass marker to the next with a finish.
template <typename Frame>
std::map<std::string, double> TimeFrameParts(int frames, const Frame& frame)
{
    PartClock clock;
    RenderState::SetPassMarker(&PartClock::Mark, &clock);
    for (int i = 0; i < frames; ++i)
    {
        frame();
        clock.Next("");
    }
    RenderState::SetPassMarker(nullptr, nullptr);
    return clock.seconds;
}

// A counter name for a part of the frame: "shadow map" gives shadow_map.
inline std::string PartName(const std::string& label)
{
    std::string name = label.empty() ? "setup" : label;
    for (char& c : name)
        c = c == ' ' ? '_' : char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The pass names a frame's parts are reported by; "sky" is the reference's
// own part of the frame's scene pass.
inline const char* const kReferenceParts[] = {RenderState::PASS_SHADOW_MAP, "sky", RenderState::PASS_SCENE,
                                              RenderState::PASS_PARTICLES, RenderState::PASS_GUI,
                                              RenderState::PASS_PRESENT};

class GlRaceReference
{
public:
    using Vertex = Platform::GlSceneReference::Vertex;
    using ColourVertex = Platform::GlSceneReference::ColourVertex;

    GlRaceReference() = default;
    ~GlRaceReference() { Release(); }
    GlRaceReference(const GlRaceReference&) = delete;
    GlRaceReference& operator=(const GlRaceReference&) = delete;

    // A texture of RGBA bytes, rows top first; its number.
    int AddTexture(const uint8_t* rgba, int width, int height)
    {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glBindTexture(GL_TEXTURE_2D, 0);
        m_Textures.push_back(texture);
        return int(m_Textures.size()) - 1;
    }
    // An 8 x 8 texture of one ARGB colour.
    int AddColourTexture(uint32_t argb)
    {
        const uint8_t rgba[4] = {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)};
        std::vector<uint8_t> pixels(64 * 4);
        for (size_t i = 0; i < 64; ++i)
            std::memcpy(&pixels[i * 4], rgba, 4);
        return AddTexture(pixels.data(), 8, 8);
    }
    // ARGB pixels, as GlSceneReference takes them.
    int AddTexture(const uint32_t* argb, int width, int height)
    {
        std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
        for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
        {
            const uint8_t pixel[4] = {uint8_t(argb[i] >> 16), uint8_t(argb[i] >> 8), uint8_t(argb[i]),
                                      uint8_t(argb[i] >> 24)};
            std::memcpy(&rgba[i * 4], pixel, 4);
        }
        return AddTexture(rgba.data(), width, height);
    }
    // Lit world-space triangles that receive the shadow; casters too while
    // SetCasting(true).
    void AddTriangles(int texture, const Vertex* vertices, size_t count)
    {
        Append(m_Scene, texture, vertices, count);
        if (m_Casting)
            Append(m_Casters, -1, vertices, count);
    }
    void SetCasting(bool casting) { m_Casting = casting; }
    void AddBlendedTriangles(int texture, bool additive, const ColourVertex* vertices, size_t count)
    {
        AddParticles(texture, additive, vertices, count);
    }
    void AddParticles(int texture, bool additive, const ColourVertex* vertices, size_t count)
    {
        Append(additive ? m_Additive : m_Particles, texture, vertices, count);
    }
    // Screen-space triangles in back-buffer pixels, blended by source alpha.
    void AddHud(int texture, const ColourVertex* vertices, size_t count) { Append(m_Hud, texture, vertices, count); }
    // The dome as the sky shader builds it, at the camera's place.
    void SetSky(int texture, float cameraX, float cameraY, float cameraZ)
    {
        ASkyVertex dome[ASkyShader::VERTEX_COUNT];
        uint16_t indices[ASkyShader::INDEX_COUNT];
        ASkyShader::BuildDome(dome, indices);
        std::vector<Vertex> out;
        for (uint16_t i : indices)
        {
            const ASkyVertex& v = dome[i];
            out.push_back({v.x + cameraX, v.y + cameraY, v.z + cameraZ + ASkyShader::HEIGHT_ABOVE_CAMERA, 0.0f, 0.0f,
                           1.0f, v.u, v.v});
        }
        Append(m_Sky, texture, out.data(), out.size());
    }
    // The shadow target's size and the light's view times projection (a
    // row-vector matrix); no shadow pass without it.
    void SetShadow(int size, const float lightViewProjection[16])
    {
        m_ShadowSize = size;
        std::memcpy(m_Light, lightViewProjection, sizeof(m_Light));
    }
    // Uploads everything into the current context, with a back buffer of
    // width x height; false on a GL error.
    bool Build(int width, int height)
    {
        if (!Gfx::gl::GenFramebuffers || !Gfx::gl::GenRenderbuffers || !Gfx::gl::BlitFramebuffer)
            return false;
        m_Width = width;
        m_Height = height;
        Gfx::gl::GenRenderbuffers(2, m_BackBuffers);
        Gfx::gl::BindRenderbuffer(GL_RENDERBUFFER, m_BackBuffers[0]);
        Gfx::gl::RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        Gfx::gl::BindRenderbuffer(GL_RENDERBUFFER, m_BackBuffers[1]);
        Gfx::gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        Gfx::gl::BindRenderbuffer(GL_RENDERBUFFER, 0);
        Gfx::gl::GenFramebuffers(1, &m_BackTarget);
        Gfx::gl::BindFramebuffer(GL_FRAMEBUFFER, m_BackTarget);
        Gfx::gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_BackBuffers[0]);
        Gfx::gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_BackBuffers[1]);
        const bool backComplete = Gfx::gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        Gfx::gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!backComplete)
            return false;
        if (!Gfx::gl::GenBuffers || !Gfx::gl::BindBuffer || !Gfx::gl::BufferData || !Gfx::gl::ActiveTexture)
            return false;
        for (auto* batches : {&m_Sky, &m_Scene, &m_Casters})
            for (Batch<Vertex>& batch : *batches)
                batch.Upload();
        for (auto* batches : {&m_Particles, &m_Additive, &m_Hud})
            for (Batch<ColourVertex>& batch : *batches)
                batch.Upload();
        Gfx::gl::BindBuffer(GL_ARRAY_BUFFER, 0);
        if (m_ShadowSize > 0 && !m_Casters.empty())
        {
            if (!Gfx::gl::GenFramebuffers || !Gfx::gl::GenRenderbuffers)
                return false;
            glGenTextures(1, &m_ShadowTexture);
            glBindTexture(GL_TEXTURE_2D, m_ShadowTexture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_ShadowSize, m_ShadowSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glBindTexture(GL_TEXTURE_2D, 0);
            Gfx::gl::GenRenderbuffers(1, &m_ShadowDepth);
            Gfx::gl::BindRenderbuffer(GL_RENDERBUFFER, m_ShadowDepth);
            Gfx::gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, m_ShadowSize, m_ShadowSize);
            Gfx::gl::BindRenderbuffer(GL_RENDERBUFFER, 0);
            Gfx::gl::GenFramebuffers(1, &m_ShadowTarget);
            Gfx::gl::BindFramebuffer(GL_FRAMEBUFFER, m_ShadowTarget);
            Gfx::gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_ShadowTexture, 0);
            Gfx::gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_ShadowDepth);
            const bool complete = Gfx::gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
            Gfx::gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
            if (!complete)
                return false;
        }
        return glGetError() == GL_NO_ERROR;
    }

    void Release()
    {
        for (auto* batches : {&m_Sky, &m_Scene, &m_Casters})
            for (Batch<Vertex>& batch : *batches)
                batch.Release();
        for (auto* batches : {&m_Particles, &m_Additive, &m_Hud})
            for (Batch<ColourVertex>& batch : *batches)
                batch.Release();
        for (GLuint& texture : m_Textures)
            glDeleteTextures(1, &texture);
        m_Textures.clear();
        if (m_BackTarget && Gfx::gl::DeleteFramebuffers)
            Gfx::gl::DeleteFramebuffers(1, &m_BackTarget);
        if (m_BackBuffers[0] && Gfx::gl::DeleteRenderbuffers)
            Gfx::gl::DeleteRenderbuffers(2, m_BackBuffers);
        m_BackTarget = m_BackBuffers[0] = m_BackBuffers[1] = 0;
        if (m_ShadowTarget && Gfx::gl::DeleteFramebuffers)
            Gfx::gl::DeleteFramebuffers(1, &m_ShadowTarget);
        if (m_ShadowDepth && Gfx::gl::DeleteRenderbuffers)
            Gfx::gl::DeleteRenderbuffers(1, &m_ShadowDepth);
        if (m_ShadowTexture)
            glDeleteTextures(1, &m_ShadowTexture);
        m_ShadowTarget = m_ShadowDepth = m_ShadowTexture = 0;
    }

    // One frame into the back buffer, copied into the window framebuffer of
    // windowWidth x windowHeight (scaled when it differs), then swap. parts,
    // when given, gets each part's seconds added (a finish at each part's
    // end).
    template <typename Swap>
    void Draw(int windowWidth, int windowHeight, const float view[16], const float projection[16],
              uint32_t clearColour, const Swap& swap, std::map<std::string, double>* parts = nullptr)
    {
        const int width = m_Width, height = m_Height;
        using Clock = std::chrono::steady_clock;
        Clock::time_point start = Clock::now();
        auto mark = [&](const char* part) {
            if (!parts)
                return;
            Platform::FinishGl();
            const Clock::time_point now = Clock::now();
            (*parts)[part] += std::chrono::duration<double>(now - start).count();
            start = now;
        };
        if (Gfx::gl::UseProgram)
            Gfx::gl::UseProgram(0);
        if (Gfx::gl::BindVertexArray)
            Gfx::gl::BindVertexArray(0);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glEnableClientState(GL_VERTEX_ARRAY);
        const bool shadowed = DrawShadowPass();
        mark(RenderState::PASS_SHADOW_MAP);

        Gfx::gl::BindFramebuffer(GL_FRAMEBUFFER, m_BackTarget);
        glViewport(0, 0, width, height);
        // Row-vector matrices loaded as they are act on column vectors alike.
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(view);
        glClearColor(float((clearColour >> 16) & 0xFF) / 255.0f, float((clearColour >> 8) & 0xFF) / 255.0f,
                     float(clearColour & 0xFF) / 255.0f, 1.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        // The sky behind everything: no depth test or write.
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        DrawLit(m_Sky, false);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        mark("sky");

        Platform::BeginReferenceLighting();
        if (shadowed)
            BeginShadowRead();
        glEnableClientState(GL_NORMAL_ARRAY);
        DrawLit(m_Scene, true);
        glDisableClientState(GL_NORMAL_ARRAY);
        if (shadowed)
            EndShadowRead();
        glDisable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL);
        mark(RenderState::PASS_SCENE);

        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glEnableClientState(GL_COLOR_ARRAY);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        DrawBlended(m_Particles);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        DrawBlended(m_Additive);
        mark(RenderState::PASS_PARTICLES);

        if (!m_Hud.empty())
        {
            glDisable(GL_DEPTH_TEST);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0.0, double(width), double(height), 0.0, -1.0, 1.0);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            DrawBlended(m_Hud);
            glEnable(GL_DEPTH_TEST);
        }
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        Gfx::gl::BindBuffer(GL_ARRAY_BUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        mark(RenderState::PASS_GUI);

        Gfx::gl::BindFramebuffer(GL_READ_FRAMEBUFFER, m_BackTarget);
        Gfx::gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        Gfx::gl::BlitFramebuffer(0, 0, width, height, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT,
                                 windowWidth == width && windowHeight == height ? GL_NEAREST : GL_LINEAR);
        Gfx::gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
        swap();
        mark(RenderState::PASS_PRESENT);
    }

    int GetDrawCalls() const
    {
        return int(m_Sky.size() + m_Scene.size() + m_Casters.size() + m_Particles.size() + m_Additive.size() +
                   m_Hud.size());
    }
    size_t GetTriangleCount() const
    {
        size_t count = 0;
        for (const auto* batches : {&m_Sky, &m_Scene, &m_Casters})
            for (const Batch<Vertex>& batch : *batches)
                count += batch.Count() / 3;
        for (const auto* batches : {&m_Particles, &m_Additive, &m_Hud})
            for (const Batch<ColourVertex>& batch : *batches)
                count += batch.Count() / 3;
        return count;
    }

private:
    template <typename V>
    struct Batch
    {
        int texture = -1;
        GLuint buffer = 0;
        std::vector<V> vertices;
        size_t count = 0;

        size_t Count() const { return count + vertices.size(); }
        void Upload()
        {
            if (!buffer)
                Gfx::gl::GenBuffers(1, &buffer);
            Gfx::gl::BindBuffer(GL_ARRAY_BUFFER, buffer);
            Gfx::gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(V)), vertices.data(),
                                GL_STATIC_DRAW);
            count = vertices.size();
            vertices.clear();
            vertices.shrink_to_fit();
        }
        void Release()
        {
            if (buffer && Gfx::gl::DeleteBuffers)
                Gfx::gl::DeleteBuffers(1, &buffer);
            buffer = 0;
        }
    };

    // Into the batch of that texture; colours of blended vertices as RGBA
    // bytes.
    template <typename V>
    void Append(std::vector<Batch<V>>& batches, int texture, const V* vertices, size_t count)
    {
        Batch<V>* batch = nullptr;
        for (Batch<V>& b : batches)
            if (b.texture == texture)
                batch = &b;
        if (!batch)
        {
            batches.emplace_back();
            batch = &batches.back();
            batch->texture = texture;
        }
        for (size_t i = 0; i < count; ++i)
        {
            V v = vertices[i];
            if constexpr (std::is_same_v<V, ColourVertex>)
            {
                const uint32_t c = v.argb;
                const uint8_t rgba[4] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)};
                std::memcpy(&v.argb, rgba, 4);
            }
            batch->vertices.push_back(v);
        }
    }

    void BindTexture(int texture) const
    {
        glBindTexture(GL_TEXTURE_2D,
                      texture >= 0 && size_t(texture) < m_Textures.size() ? m_Textures[size_t(texture)] : 0);
    }

    void DrawLit(const std::vector<Batch<Vertex>>& batches, bool normals) const
    {
        for (const Batch<Vertex>& batch : batches)
        {
            if (batch.count == 0)
                continue;
            BindTexture(batch.texture);
            Gfx::gl::BindBuffer(GL_ARRAY_BUFFER, batch.buffer);
            glVertexPointer(3, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(0));
            if (normals)
                glNormalPointer(GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(12));
            glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(24));
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(batch.count));
        }
    }

    void DrawBlended(const std::vector<Batch<ColourVertex>>& batches) const
    {
        for (const Batch<ColourVertex>& batch : batches)
        {
            if (batch.count == 0)
                continue;
            BindTexture(batch.texture);
            Gfx::gl::BindBuffer(GL_ARRAY_BUFFER, batch.buffer);
            glVertexPointer(3, GL_FLOAT, sizeof(ColourVertex), reinterpret_cast<const void*>(0));
            glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ColourVertex), reinterpret_cast<const void*>(12));
            glTexCoordPointer(2, GL_FLOAT, sizeof(ColourVertex), reinterpret_cast<const void*>(16));
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(batch.count));
        }
    }

    // The casters black on white into the shadow target; false without one.
    bool DrawShadowPass()
    {
        if (!m_ShadowTarget)
            return false;
        Gfx::gl::BindFramebuffer(GL_FRAMEBUFFER, m_ShadowTarget);
        glViewport(0, 0, m_ShadowSize, m_ShadowSize);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(m_Light);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
        for (const Batch<Vertex>& batch : m_Casters)
        {
            if (batch.count == 0)
                continue;
            Gfx::gl::BindBuffer(GL_ARRAY_BUFFER, batch.buffer);
            glVertexPointer(3, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(0));
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(batch.count));
        }
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        return true;
    }

    // Unit 1 samples the shadow target at each world position projected by
    // the light (object-linear planes: world-space vertices).
    void BeginShadowRead()
    {
        Gfx::gl::ActiveTexture(GL_TEXTURE1);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m_ShadowTexture);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // Column j of the row-vector matrix is the plane of clip coordinate
        // j; s and t are biased into 0..1 by w.
        GLfloat planes[4][4];
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                planes[j][i] = m_Light[i * 4 + j];
        GLfloat s[4], t[4];
        for (int i = 0; i < 4; ++i)
        {
            s[i] = 0.5f * planes[0][i] + 0.5f * planes[3][i];
            t[i] = 0.5f * planes[1][i] + 0.5f * planes[3][i];
        }
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glTexGeni(GL_Q, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glTexGenfv(GL_S, GL_OBJECT_PLANE, s);
        glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
        glTexGenfv(GL_Q, GL_OBJECT_PLANE, planes[3]);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        glEnable(GL_TEXTURE_GEN_Q);
        Gfx::gl::ActiveTexture(GL_TEXTURE0);
    }
    void EndShadowRead()
    {
        Gfx::gl::ActiveTexture(GL_TEXTURE1);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_Q);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        Gfx::gl::ActiveTexture(GL_TEXTURE0);
    }

    std::vector<GLuint> m_Textures;
    std::vector<Batch<Vertex>> m_Sky, m_Scene, m_Casters;
    std::vector<Batch<ColourVertex>> m_Particles, m_Additive, m_Hud;
    int m_ShadowSize = 0;
    float m_Light[16] = {};
    GLuint m_ShadowTarget = 0, m_ShadowDepth = 0, m_ShadowTexture = 0;
    int m_Width = 0, m_Height = 0;
    GLuint m_BackTarget = 0, m_BackBuffers[2] = {0, 0};
    bool m_Casting = false;
};

// The current camera's view and the render manager's projection, as
// row-vector matrices.
inline void FrameMatrices(ARenderManager& render, float view[16], float projection[16])
{
    D3DXMATRIX v, p;
    D3DXMatrixInverseRigid(&v, &GetCurrentCamera()->GetMatrix());
    render.GetProjectionMatrix(&p);
    std::memcpy(view, &v, sizeof(v));
    std::memcpy(projection, &p, sizeof(p));
}

// What the frame shows besides its triangles: the sky at the camera (a
// stand-in texture), and the shadow pass at the shadow map's tile size and
// light when the frame draws one.
inline void AddFrameSkyAndShadow(GlRaceReference& reference)
{
    if (g_pSkyShader && g_pSkyShader->HasDeviceResources())
    {
        D3DXVECTOR3 camera;
        GetCurrentCamera()->GetPosition(&camera);
        reference.SetSky(reference.AddColourTexture(0xFF8090C0u), camera.x, camera.y, camera.z);
    }
    AShadowMapRenderer* shadows = g_pShadowMapRenderer;
    if (shadows && r_Shadows.GetInt() >= AShadowMapRenderer::LEVEL_TEXTURE && shadows->IsActive() &&
        shadows->GetTileSize() > 0)
    {
        D3DXMATRIX view, projection, light;
        shadows->GetShadowMap().GetViewMatrix(&view);
        shadows->GetShadowMap().GetProjectionMatrix(&projection);
        D3DXMatrixMultiply(&light, &view, &projection);
        float m[16];
        std::memcpy(m, &light, sizeof(m));
        reference.SetShadow(shadows->GetTileSize(), m);
    }
}

} // namespace RenderBench
