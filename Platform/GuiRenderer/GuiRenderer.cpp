/*
 * Sets up CEGUI renderers, either on OpenGL or on the null module, and lets the GUI be drawn into
 * a texture. GuiLayer::Begin attaches the texture to a framebuffer, clears it and notes how deep
 * the GL stacks are; the GUI then draws, and End returns to the default framebuffer. If drawing
 * failed midway, End first pops the stacks back to the noted depths. The GL calls need a current
 * context.
 */
#include "Platform/GuiRenderer/GuiRenderer.h"

// The renderer's headers bring in GLEW, which must precede every other GL
// header.
#include <CEGUI/RendererModules/OpenGL/GLRenderer.h>

#include <CEGUI/Exceptions.h>
#include <CEGUI/RendererModules/Null/Renderer.h>

#include "Gimbrel/Log.h"
#include "Platform/Graphics/Resources.h"

namespace Platform
{

CEGUI::Renderer* CreateGuiRenderer(float width, float height)
{
    // CEGUI reports failure by throwing; here that becomes a log line and a null result.
    try
    {
        CEGUI::OpenGLRenderer& renderer = CEGUI::OpenGLRenderer::create(CEGUI::Sizef(width, height));
        renderer.enableExtraStateSettings(true);
        SetGuiRendererSize(&renderer, width, height);
        // The renderer has loaded GLEW's entry points; the layer uses them.
        if (!glBindFramebuffer)
        {
            // Makes GLEW look up entry points even when the driver does not list their extension.
            glewExperimental = GL_TRUE;
            glewInit();
        }
        return &renderer;
    }
    catch (const CEGUI::Exception& e)
    {
        LogError("Gui renderer could not be created: %s\n", e.getMessage().c_str());
        return nullptr;
    }
}

void DestroyGuiRenderer(CEGUI::Renderer* renderer)
{
    // The cast is unchecked, so the pointer must come from CreateGuiRenderer; null renderers have
    // their own destroy function.
    if (renderer)
        CEGUI::OpenGLRenderer::destroy(static_cast<CEGUI::OpenGLRenderer&>(*renderer));
}

void SetGuiRendererSize(CEGUI::Renderer* renderer, float width, float height)
{
    if (!renderer)
        return;
    // The default target takes the window's viewport when made; the GUI
    // draws into the layer of the back-buffer size instead.
    renderer->setDisplaySize(CEGUI::Sizef(width, height));
    renderer->getDefaultRenderTarget().setArea(CEGUI::Rectf(0.0f, 0.0f, width, height));
}

CEGUI::Renderer* CreateNullGuiRenderer(float width, float height)
{
    // The null module draws nothing, so there is no target area to correct and the display size is
    // enough.
    CEGUI::NullRenderer& renderer = CEGUI::NullRenderer::create();
    renderer.setDisplaySize(CEGUI::Sizef(width, height));
    return &renderer;
}

void DestroyNullGuiRenderer(CEGUI::Renderer* renderer)
{
    if (renderer)
        CEGUI::NullRenderer::destroy(static_cast<CEGUI::NullRenderer&>(*renderer));
}

uint32_t CreatePlainGuiTexture(int width, int height, const void* rgba)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // With an unpack buffer bound, glTexImage2D would take rgba as an offset into that buffer and
    // not as a pointer.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // The default minifying filter reads mipmaps, and with level 0 alone the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

void DeletePlainGuiTexture(uint32_t texture)
{
    if (texture)
        glDeleteTextures(1, &texture);
}

GuiLayer::~GuiLayer()
{
    // The entry point is null if GLEW was never loaded.
    if (m_Framebuffer && glDeleteFramebuffers)
        glDeleteFramebuffers(1, &m_Framebuffer);
}

// Slots 0 to 3 hold the attribute, client attribute, modelview and projection stacks, and 4 + unit
// holds each texture matrix stack. The last kind is kept per texture unit, so the active unit is
// switched for reading and then put back.
void GuiLayer::ReadStackDepths(int depths[STACK_COUNT])
{
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depths[0]);
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depths[1]);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depths[2]);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depths[3]);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int unit = 0; unit < TEXTURE_UNITS; ++unit)
    {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depths[4 + unit]);
    }
    glActiveTexture(GLenum(active));
}

bool GuiLayer::Begin(Gfx::Texture* target)
{
    if (!target)
        return false;
    return Begin(target->backendName, int(target->GetWidth()), int(target->GetHeight()));
}

bool GuiLayer::Begin(uint32_t glTexture, int width, int height)
{
    if (!glTexture || !glBindFramebuffer)
        return false;
    // Made on first use and kept; later calls just attach another texture.
    if (!m_Framebuffer)
        glGenFramebuffers(1, &m_Framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, glTexture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    {
        // The default framebuffer is bound again before failing, so no End is needed after a false
        // result.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        LogError("Gui layer framebuffer is incomplete\n");
        return false;
    }
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glViewport(0, 0, GLsizei(width), GLsizei(height));
    // glClear obeys the scissor box and colour mask, so leftovers of either would keep old pixels
    // in the layer.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ReadStackDepths(m_Depths);
    return true;
}

void GuiLayer::End(bool failed)
{
    if (failed)
    {
        int now[STACK_COUNT];
        ReadStackDepths(now);
        for (int unit = 0; unit < TEXTURE_UNITS; ++unit)
        {
            glActiveTexture(GLenum(GL_TEXTURE0 + unit));
            glMatrixMode(GL_TEXTURE);
            // Pops what was pushed since Begin: depth 3 now against 1 then means two pops. Stacks
            // that are not deeper are left alone.
            for (int depth = now[4 + unit]; depth > m_Depths[4 + unit]; --depth)
                glPopMatrix();
        }
        glMatrixMode(GL_PROJECTION);
        for (int depth = now[3]; depth > m_Depths[3]; --depth)
            glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        for (int depth = now[2]; depth > m_Depths[2]; --depth)
            glPopMatrix();
        // Attributes go after the matrices because they may hold the saved matrix mode and active
        // unit, which the loops above have changed.
        for (int depth = now[0]; depth > m_Depths[0]; --depth)
            glPopAttrib();
        for (int depth = now[1]; depth > m_Depths[1]; --depth)
            glPopClientAttrib();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace Platform
