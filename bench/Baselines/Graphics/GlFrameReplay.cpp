/*
 * Frees what Build made and reads the replay's back buffer into memory. Without built objects both
 * do nothing, so the destructor may call Release after a failed Build or an earlier Release. Both
 * need the GL context the objects belong to.
 */
#include "bench/Baselines/Graphics/GlFrameReplayParts.h"

namespace Platform
{

using namespace Gfx;
using namespace GlReplay;
namespace gl = Gfx::gl;

void FinishGl()
{
    glFinish();
}

// Defined here because Objects and Step are incomplete in the header, and unique_ptr and vector
// cannot destroy incomplete types.
GlFrameReplay::GlFrameReplay() = default;

GlFrameReplay::~GlFrameReplay()
{
    Release();
}

void GlFrameReplay::Release()
{
    if (!m_objects)
        return;
    Objects& o = *m_objects;
    for (GLuint t : o.textures)
        if (t)
            glDeleteTextures(1, &t);
    for (GLuint t : {o.backColour, o.white})
        if (t)
            glDeleteTextures(1, &t);
    for (GLuint b : o.buffers)
        if (b)
            gl::DeleteBuffers(1, &b);
    for (GLuint b : {o.derived, o.derivedIndex})
        if (b)
            gl::DeleteBuffers(1, &b);
    for (GLuint r : o.depths)
        gl::DeleteRenderbuffers(1, &r);
    // The list holds backFbo too, so it is not deleted on its own.
    for (GLuint f : o.framebuffers)
        gl::DeleteFramebuffers(1, &f);
    m_objects.reset();
    m_steps.clear();
    m_drawCount = 0;
}

std::vector<uint32_t> GlFrameReplay::ReadBackBuffer()
{
    std::vector<uint32_t> pixels;
    if (!m_objects)
        return pixels;
    const Objects& o = *m_objects;
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, o.backFbo);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // With a pack buffer bound, glReadPixels would take the pointer as an offset into it.
    gl::BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    std::vector<uint8_t> rgba(size_t(o.width) * o.height * 4);
    glReadPixels(0, 0, GLsizei(o.width), GLsizei(o.height), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    pixels.resize(size_t(o.width) * o.height);
    // R, G, B bytes 0x12, 0x34, 0x56 become 0xFF123456; the alpha read is dropped.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | (uint32_t(rgba[i * 4]) << 16) | (uint32_t(rgba[i * 4 + 1]) << 8) |
                    uint32_t(rgba[i * 4 + 2]);
    return pixels;
}

} // namespace Platform
