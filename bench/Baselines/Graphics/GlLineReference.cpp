/*
 * Uploads coloured vertices into one reused buffer each frame and draws them unlit, lines first
 * and then triangles. The buffer is made on the first Draw and lives until Release, which the
 * destructor also calls, so the GL context must be current at both.
 */
#include "bench/Baselines/Graphics/GlLineReference.h"

#include <GL/gl.h>

#include "Platform/Graphics/GlFunctions.h"
#include "bench/Baselines/Graphics/GlReferenceFrame.h"

namespace Platform
{

GlLineReference::~GlLineReference()
{
    Release();
}

void GlLineReference::Release()
{
    if (m_Buffer && Gfx::gl::DeleteBuffers)
        Gfx::gl::DeleteBuffers(1, &m_Buffer);
    // A zero name makes the next Draw create a new buffer.
    m_Buffer = 0;
}

bool GlLineReference::Draw(int width, int height, const float view[16], const float projection[16],
                           uint32_t clearColour, const Vertex* vertices, size_t lineVertices,
                           size_t triangleVertices)
{
    if (!Gfx::gl::GenBuffers || !Gfx::gl::BindBuffer || !Gfx::gl::BufferData)
        return false;
    BeginReferenceFrame(width, height, view, projection);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    // The top byte of the colour is ignored: 0xFF336699 clears to 0.2, 0.4, 0.6 with alpha 1.
    glClearColor(float((clearColour >> 16) & 0xFF) / 255.0f, float((clearColour >> 8) & 0xFF) / 255.0f,
                 float(clearColour & 0xFF) / 255.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (!m_Buffer)
        Gfx::gl::GenBuffers(1, &m_Buffer);
    Gfx::gl::BindBuffer(GL_ARRAY_BUFFER, m_Buffer);
    Gfx::gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr((lineVertices + triangleVertices) * sizeof(Vertex)), vertices,
                        GL_STREAM_DRAW);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(0));
    // Packed ARGB is B, G, R, A in memory.
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(Vertex), reinterpret_cast<const void*>(12));
    if (lineVertices > 0)
        glDrawArrays(GL_LINES, 0, GLsizei(lineVertices));
    // The triangles follow the lines in the buffer, so with 4 line vertices they start at vertex
    // 4.
    if (triangleVertices > 0)
        glDrawArrays(GL_TRIANGLES, GLint(lineVertices), GLsizei(triangleVertices));
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    Gfx::gl::BindBuffer(GL_ARRAY_BUFFER, 0);
    // An error flag still pending from before this call also gives false.
    return glGetError() == GL_NO_ERROR;
}

} // namespace Platform
