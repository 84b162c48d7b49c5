/*
 * Draws text as textured quads with fixed-function OpenGL, one quad per character found in a font
 * atlas. Create turns the atlas coverage into a texture and keeps a copy of the atlas for glyph
 * metrics; BeginFrame then sets up a pixel projection, and DrawText relies on that projection to
 * place its quads. The calls need the same current GL context, including the destructor while a
 * texture exists.
 */
#include "bench/Baselines/Graphics/GlTextReference.h"

#include <vector>

#include <SDL.h>
#include <GL/gl.h>

namespace Platform
{

namespace
{
using BindFramebufferProc = void (*)(GLenum target, GLuint framebuffer);
const GLenum kFramebuffer = 0x8D40;

void BindWindowFramebuffer()
{
    // Looked up once, on the first call, so a context must be current by then; a null result skips
    // the bind.
    static BindFramebufferProc bind =
        reinterpret_cast<BindFramebufferProc>(SDL_GL_GetProcAddress("glBindFramebuffer"));
    if (bind)
        bind(kFramebuffer, 0);
}
} // namespace

GlTextReference::~GlTextReference()
{
    Release();
}

bool GlTextReference::Create(const FontAtlas& atlas)
{
    Release();
    m_Atlas = atlas;
    std::vector<uint8_t> rgba(m_Atlas.coverage.size() * 4);
    for (size_t i = 0; i < m_Atlas.coverage.size(); ++i)
    {
        // White texels with coverage as alpha let one texture serve every text colour: coverage
        // 128 becomes 255, 255, 255, 128.
        rgba[i * 4 + 0] = 255;
        rgba[i * 4 + 1] = 255;
        rgba[i * 4 + 2] = 255;
        rgba[i * 4 + 3] = m_Atlas.coverage[i];
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter expects mipmaps; with only level 0 uploaded, the texture would
    // be incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_Atlas.width, m_Atlas.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    m_Texture = texture;
    return glGetError() == GL_NO_ERROR;
}

void GlTextReference::Release()
{
    if (m_Texture)
    {
        GLuint texture = m_Texture;
        glDeleteTextures(1, &texture);
    }
    m_Texture = 0;
}

void GlTextReference::BeginFrame(int width, int height, uint32_t clearColour)
{
    BindWindowFramebuffer();
    glViewport(0, 0, width, height);
    // The scissor test would also limit glClear below, so it goes off first.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Top and bottom are swapped so that y grows downwards from the window's top-left corner, one
    // unit per pixel.
    glOrtho(0.0, width, height, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(float((clearColour >> 16) & 0xFF) / 255.0f, float((clearColour >> 8) & 0xFF) / 255.0f,
                 float(clearColour & 0xFF) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GlTextReference::DrawText(int x, int y, const char* text, uint32_t colour)
{
    if (!m_Texture || !text)
        return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_Texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The casts keep the low byte of each shift: 0x80FF4020 gives red 255, green 64, blue 32 and
    // alpha 128.
    glColor4ub(GLubyte(colour >> 16), GLubyte(colour >> 8), GLubyte(colour), GLubyte(colour >> 24));
    const float invW = 1.0f / float(m_Atlas.width), invH = 1.0f / float(m_Atlas.height);
    int pen = x;
    const int baseline = y + m_Atlas.ascent;
    glBegin(GL_QUADS);
    for (const char* p = text; *p; ++p)
    {
        const FontAtlasEntry* g = m_Atlas.Find(uint8_t(*p));
        if (!g)
            continue;
        // With y 10, ascent 12 and bearingY 9, the baseline is 22 and the quad's top is 13.
        const float x0 = float(pen + g->bearingX), y0 = float(baseline - g->bearingY);
        const float x1 = x0 + float(g->width), y1 = y0 + float(g->height);
        const float u0 = float(g->x) * invW, v0 = float(g->y) * invH;
        const float u1 = float(g->x + g->width) * invW, v1 = float(g->y + g->height) * invH;
        glTexCoord2f(u0, v0);
        glVertex2f(x0, y0);
        glTexCoord2f(u1, v0);
        glVertex2f(x1, y0);
        glTexCoord2f(u1, v1);
        glVertex2f(x1, y1);
        glTexCoord2f(u0, v1);
        glVertex2f(x0, y1);
        pen += g->advance;
    }
    glEnd();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

} // namespace Platform
