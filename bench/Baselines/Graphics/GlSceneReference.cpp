/*
 * Draws a textured scene straight through OpenGL from static buffers, as a solid lit pass followed
 * by a blended unlit one. Textures are added first, since the index AddTexture returns is what the
 * triangle calls refer to. Triangles collect in CPU memory until Build moves them into buffers,
 * and Draw uses only what has been built. The GL context must be current for adding textures,
 * building, drawing and releasing.
 */
#include "bench/Baselines/Graphics/GlSceneReference.h"

#include <GL/gl.h>

#include <cstring>

#include "Platform/Graphics/GlFunctions.h"
#include "bench/Baselines/Graphics/GlReferenceFrame.h"

namespace Platform
{

GlSceneReference::~GlSceneReference()
{
    Release();
}

int GlSceneReference::AddTexture(const uint32_t* argb, int width, int height)
{
    Group group;
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
    {
        // The word is split by shifts, so the result does not depend on byte order: 0x80FF4020
        // becomes FF, 40, 20, 80.
        rgba[i * 4 + 0] = uint8_t(argb[i] >> 16);
        rgba[i * 4 + 1] = uint8_t(argb[i] >> 8);
        rgba[i * 4 + 2] = uint8_t(argb[i]);
        rgba[i * 4 + 3] = uint8_t(argb[i] >> 24);
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // GL's default minifying filter expects mipmaps. Only level 0 is uploaded here, so without
    // this line the texture would be incomplete and not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    group.m_Texture = texture;
    m_Groups.push_back(std::move(group));
    return int(m_Groups.size()) - 1;
}

// An index that AddTexture did not return is ignored without notice. The vertices are copied, so
// the caller's array may go away afterwards.
void GlSceneReference::AddTriangles(int texture, const Vertex* vertices, size_t count)
{
    if (texture < 0 || size_t(texture) >= m_Groups.size())
        return;
    std::vector<Vertex>& out = m_Groups[size_t(texture)].m_Vertices;
    out.insert(out.end(), vertices, vertices + count);
}

void GlSceneReference::AddBlendedTriangles(int texture, bool additive, const ColourVertex* vertices, size_t count)
{
    if (texture < 0 || size_t(texture) >= m_Groups.size())
        return;
    // There is one group per pair of texture and blend mode, drawn in order of first use. Adding
    // (0, false), (1, true), (0, false) makes two groups, and the third batch is drawn before the
    // second.
    BlendedGroup* group = nullptr;
    for (BlendedGroup& g : m_Blended)
        if (g.m_Texture == texture && g.m_Additive == additive)
            group = &g;
    if (!group)
    {
        m_Blended.emplace_back();
        group = &m_Blended.back();
        group->m_Texture = texture;
        group->m_Additive = additive;
    }
    for (size_t i = 0; i < count; ++i)
    {
        // Works on a copy, so the caller's vertices keep their colours. The argb field of the
        // stored vertex then holds the bytes R, G, B, A, the order in which Draw's four-byte
        // colour pointer reads them.
        ColourVertex v = vertices[i];
        const uint32_t c = v.argb;
        const uint8_t rgba[4] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)};
        std::memcpy(&v.argb, rgba, 4);
        group->m_Vertices.push_back(v);
    }
}

// Call it after all triangles are added: each call fills the buffers with only the vertices
// collected since the one before. False means missing buffer functions or a pending GL error.
bool GlSceneReference::Build()
{
    if (!Gfx::gl::GenBuffers || !Gfx::gl::BindBuffer || !Gfx::gl::BufferData)
        return false;
    for (Group& group : m_Groups)
    {
        if (!group.m_Buffer)
            Gfx::gl::GenBuffers(1, &group.m_Buffer);
        Gfx::gl::BindBuffer(GL_ARRAY_BUFFER, group.m_Buffer);
        Gfx::gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(group.m_Vertices.size() * sizeof(Vertex)),
                            group.m_Vertices.data(), GL_STATIC_DRAW);
        // The count has to be taken before the CPU copy is dropped, as Draw and GetTriangleCount
        // depend on it later.
        group.m_Count = group.m_Vertices.size();
        group.m_Vertices.clear();
        group.m_Vertices.shrink_to_fit();
    }
    for (BlendedGroup& group : m_Blended)
    {
        if (!group.m_Buffer)
            Gfx::gl::GenBuffers(1, &group.m_Buffer);
        Gfx::gl::BindBuffer(GL_ARRAY_BUFFER, group.m_Buffer);
        Gfx::gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(group.m_Vertices.size() * sizeof(ColourVertex)),
                            group.m_Vertices.data(), GL_STATIC_DRAW);
        group.m_Count = group.m_Vertices.size();
        group.m_Vertices.clear();
        group.m_Vertices.shrink_to_fit();
    }
    Gfx::gl::BindBuffer(GL_ARRAY_BUFFER, 0);
    return glGetError() == GL_NO_ERROR;
}

void GlSceneReference::Release()
{
    for (Group& group : m_Groups)
    {
        if (group.m_Buffer && Gfx::gl::DeleteBuffers)
            Gfx::gl::DeleteBuffers(1, &group.m_Buffer);
        if (group.m_Texture)
            glDeleteTextures(1, &group.m_Texture);
    }
    // Blended groups hold an index into m_Groups and not a GL texture, so they have only a buffer
    // to delete.
    for (BlendedGroup& group : m_Blended)
        if (group.m_Buffer && Gfx::gl::DeleteBuffers)
            Gfx::gl::DeleteBuffers(1, &group.m_Buffer);
    // Emptying the lists makes a second Release, such as the destructor's, find nothing to delete.
    // Texture indices handed out earlier are no longer valid.
    m_Groups.clear();
    m_Blended.clear();
}

size_t GlSceneReference::GetTriangleCount() const
{
    size_t count = 0;
    // Vertices are either collected or built, so the sum holds before and after Build: 300
    // vertices count as 100 triangles both as 0 + 300 and as 300 + 0.
    for (const Group& group : m_Groups)
        count += (group.m_Count + group.m_Vertices.size()) / 3;
    for (const BlendedGroup& group : m_Blended)
        count += (group.m_Count + group.m_Vertices.size()) / 3;
    return count;
}

void GlSceneReference::Draw(int width, int height, const float view[16], const float projection[16],
                            uint32_t clearColour)
{
    BeginReferenceFrame(width, height, view, projection);
    BeginReferenceLighting();
    // The solid pass has no colour array, and the current colour feeds the material, so white
    // leaves the texture's own colours to be shaded by the light.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glClearColor(float((clearColour >> 16) & 0xFF) / 255.0f, float((clearColour >> 8) & 0xFF) / 255.0f,
                 float(clearColour & 0xFF) / 255.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    for (const Group& group : m_Groups)
    {
        // A group that is empty or not yet built has nothing to draw.
        if (group.m_Count == 0)
            continue;
        glBindTexture(GL_TEXTURE_2D, group.m_Texture);
        Gfx::gl::BindBuffer(GL_ARRAY_BUFFER, group.m_Buffer);
        // Position, normal and texture coordinates start at bytes 0, 12 and 24 of a vertex, so
        // these offsets must follow any change to its layout.
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(0));
        glNormalPointer(GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(12));
        glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(24));
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(group.m_Count));
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    if (!m_Blended.empty())
    {
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        // Blended triangles are still tested against the solid depth but do not write their own,
        // so they cannot hide blended triangles drawn later.
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glEnableClientState(GL_COLOR_ARRAY);
        for (const BlendedGroup& group : m_Blended)
        {
            if (group.m_Count == 0)
                continue;
            // With source 0.8, alpha 0.5 and 0.4 already in the frame, additive gives 0.4 + 0.4 =
            // 0.8 and normal blending gives 0.4 + 0.2 = 0.6.
            glBlendFunc(GL_SRC_ALPHA, group.m_Additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
            glBindTexture(GL_TEXTURE_2D, m_Groups[size_t(group.m_Texture)].m_Texture);
            Gfx::gl::BindBuffer(GL_ARRAY_BUFFER, group.m_Buffer);
            glVertexPointer(3, GL_FLOAT, sizeof(ColourVertex), reinterpret_cast<const void*>(0));
            glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ColourVertex), reinterpret_cast<const void*>(12));
            glTexCoordPointer(2, GL_FLOAT, sizeof(ColourVertex), reinterpret_cast<const void*>(16));
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(group.m_Count));
        }
        glDisableClientState(GL_COLOR_ARRAY);
        glDisable(GL_BLEND);
        // A closed depth mask would also stop later depth clears by other code.
        glDepthMask(GL_TRUE);
    }
    Gfx::gl::BindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
}

} // namespace Platform
