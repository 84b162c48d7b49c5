/*
 * Implements the device on OpenGL: it creates resources, keeps their GL objects in step with their
 * memory copies, and handles targets, clears, presents and resets. Initialise must succeed first,
 * since it loads the GL functions and makes the framebuffers the rest relies on. Wanted state sits
 * in m_state, and m_dirty tells which parts GL does not yet match, so code here that changes GL
 * directly sets the bits for what it disturbed. Drawing goes to m_backFbo for the device's own
 * back and depth buffers and to m_targetFbo for other pairs. Present shows the back colour texture
 * and swaps it with the front one.
 */
#include "Platform/Graphics/GlDevice.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

#include "Gimbrel/Log.h"
#include "Platform/Graphics/GlDeviceHelpers.h"
#include "Platform/Window/Window.h"

namespace Gfx
{

using namespace GlDetail;

namespace
{

// True for surfaces whose newest pixels live in GL: a lock has to read them back first and a
// writing unlock has to upload them. Levels of ordinary textures, image surfaces and depth
// surfaces give false, so the lock hooks leave them alone.
bool IsGlSideSurface(const Surface* s)
{
    switch (s->GetSurfaceKind())
    {
    case SurfaceKind::RenderTarget:
    case SurfaceKind::BackBuffer:
        return true;
    case SurfaceKind::TextureLevel:
        return s->GetContainer() && s->GetContainer()->IsRenderTarget();
    default:
        return false;
    }
}

// The texture that holds a surface's pixels on the graphics side.
uint32_t TextureNameOf(const Surface* s)
{
    // The texture's name is enough to find the level, because CreateTexture gives render-target
    // textures a single level. The result is 0 when there is no GL object.
    const Texture* container = s->GetContainer();
    return container ? container->backendName : s->backendName;
}

} // namespace

GlDevice::GlDevice(Platform::Window* window, const PresentParameters& params, uint32_t behaviour)
    : m_window(window), m_params(params), m_behaviour(behaviour)
{
}

GlDevice::~GlDevice()
{
    // The deletes below act on whichever context is current, so the window's own has to be made
    // current first.
    if (m_window)
        m_window->MakeCurrent();
    if (m_cursor)
    {
        // The default cursor is put in place first, so the one being freed is no longer on show.
        SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_FreeCursor(static_cast<SDL_Cursor*>(m_cursor));
    }
    // Resources that outlive the device keep their memory copies only.
    for (Resource* r : m_resources.Items())
    {
        if (r->GetKind() == ResourceKind::Texture)
        {
            Texture* t = static_cast<Texture*>(r);
            for (uint32_t i = 0; i < t->GetLevelCount(); ++i)
                t->GetLevelSurface(i)->Detach();
            if (r->backendName)
                glDeleteTextures(1, &r->backendName);
        }
        else if (r->GetKind() == ResourceKind::Surface)
            DeleteSurfaceName(static_cast<Surface*>(r));
        else if (r->backendName)
            gl::DeleteBuffers(1, &r->backendName);
        r->Detach();
    }
    DestroyBackBuffer();
    if (m_targetFbo)
        gl::DeleteFramebuffers(1, &m_targetFbo);
    if (m_readFbo)
        gl::DeleteFramebuffers(1, &m_readFbo);
    if (m_whiteTexture)
        glDeleteTextures(1, &m_whiteTexture);
}

bool GlDevice::Initialise()
{
    if (!m_window || !m_window->MakeCurrent())
    {
        LogError("Graphics: no usable GL context (%s)\n", Platform::GetLastError());
        return false;
    }
    const char* missing = "";
    // The context has to be current before the functions are loaded, and no gl:: function may be
    // called before this succeeds.
    if (!gl::Load(&missing))
    {
        LogError("Graphics: OpenGL lacks %s\n", missing);
        return false;
    }
    GLint units = 0;
    // This is the number of fixed-function units. DrawStretched, for one, walks all
    // MaxTextureStages of them, so a smaller number is refused here.
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    if (units < int(MaxTextureStages))
    {
        LogError("Graphics: OpenGL has %i texture units, %u needed\n", units, MaxTextureStages);
        return false;
    }
    gl::GenFramebuffers(1, &m_targetFbo);
    gl::GenFramebuffers(1, &m_readFbo);

    glGenTextures(1, &m_whiteTexture);
    glBindTexture(GL_TEXTURE_2D, m_whiteTexture);
    const uint8_t white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // With the highest level set to 0, the single level counts as a complete texture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // The defaults below come after this call, because making the back buffer changes bindings,
    // write masks and pixel store settings.
    if (!CreateBackBuffer())
        return false;
    ApplySwapInterval();
    SetGlDefaults();
    SetDefaultStates();
    return true;
}

void GlDevice::ApplySwapInterval()
{
    // Every presentation interval other than Immediate becomes a wait for one refresh.
    const int interval = m_params.presentationInterval == PresentInterval::Immediate ? 0 : 1;
    // Static, so a refusal is logged once per process and not again at each Reset.
    static bool s_RefusalLogged = false;
    if (!m_window->SetSwapInterval(interval) && !s_RefusalLogged)
    {
        s_RefusalLogged = true;
        LogInfo("Graphics: swap interval %i refused (%s)\n", interval, Platform::GetLastError());
    }
}

// ---------------------------------------------------------------------------
// Back buffer and targets

uint32_t GlDevice::CreateGlTexture(uint32_t width, uint32_t height, Format::Type format, bool renderTarget,
                                   uint32_t levels)
{
    GLuint name = 0;
    GL(glGenTextures(1, &name));
    GL(gl::ActiveTexture(GL_TEXTURE0));
    GL(glBindTexture(GL_TEXTURE_2D, name));
    // An ordinary texture is stored as RGBA8 whatever its format; just a target's storage follows
    // the format asked for.
    const GLint internal = renderTarget ? GlMapping::TargetInternalFormat(format) : GL_RGBA8;
    // The null pointer below means "no data" only while no unpack buffer is bound. With one bound
    // it would be offset 0 into that buffer.
    SetPixelStore(GL_PIXEL_UNPACK_BUFFER, GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
                  GL_UNPACK_SKIP_PIXELS);
    for (uint32_t level = 0; level < levels; ++level)
    {
        GL(glTexImage2D(GL_TEXTURE_2D, GLint(level), internal, GLsizei(width), GLsizei(height), 0, GL_RGBA,
                        GL_UNSIGNED_BYTE, nullptr));
        // Each size is halved, rounded down and held at 1 or more: 8 x 2 is followed by 4 x 1, 2 x
        // 1 and 1 x 1.
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    // Sampling stops at the last level made, so a chain that ends before 1 x 1 is still complete.
    // This needs levels to be at least 1.
    GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1)));
    GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST));
    GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST));
    // Unit 0's binding changed behind the stage state.
    m_dirty |= DirtyStageTextures;
    return name;
}

bool GlDevice::CreateBackBuffer()
{
    // One zero size replaces both: a request of 0 x 720 in a window of 1280 x 800 gives 1280 x
    // 800. The lower bound of 1 keeps the textures valid when the client area is empty.
    if (m_params.backBufferWidth == 0 || m_params.backBufferHeight == 0)
    {
        int w = 0, h = 0;
        m_window->GetClientSize(w, h);
        m_params.backBufferWidth = uint32_t(std::max(w, 1));
        m_params.backBufferHeight = uint32_t(std::max(h, 1));
    }
    if (m_params.backBufferFormat == Format::Unknown)
        m_params.backBufferFormat = Format::X8R8G8B8;
    uint32_t w = m_params.backBufferWidth, h = m_params.backBufferHeight;

    // Back and front are alike, each with the depth buffer attached: a
    // present swaps them.
    m_backColour = CreateGlTexture(w, h, m_params.backBufferFormat, true);
    m_frontColour = CreateGlTexture(w, h, m_params.backBufferFormat, true);
    // There is one depth buffer for both framebuffers, so its contents stay in place when a
    // present swaps the colour textures.
    if (m_params.enableAutoDepthStencil)
    {
        gl::GenRenderbuffers(1, &m_backDepth);
        gl::BindRenderbuffer(GL_RENDERBUFFER, m_backDepth);
        gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, GLsizei(w), GLsizei(h));
    }
    gl::GenFramebuffers(1, &m_backFbo);
    gl::GenFramebuffers(1, &m_frontFbo);
    GLenum status = 0, frontStatus = 0;
    // The order matters: the front framebuffer is still bound when the loop ends, and the first
    // glClear below acts on it.
    for (auto [fbo, colour, result] : {std::tuple{m_backFbo, m_backColour, &status},
                                       std::tuple{m_frontFbo, m_frontColour, &frontStatus}})
    {
        gl::BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        if (m_backDepth)
            gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_backDepth);
        *result = gl::CheckFramebufferStatus(GL_FRAMEBUFFER);
    }
    if (status != GL_FRAMEBUFFER_COMPLETE || frontStatus != GL_FRAMEBUFFER_COMPLETE)
    {
        // What was made so far stays in the members, where DestroyBackBuffer finds it at the next
        // Reset or in the destructor.
        LogError("Graphics: back buffer of %u x %u incomplete (0x%x, 0x%x)\n", w, h, status, frontStatus);
        return false;
    }
    // The front buffer starts black; the back buffer black with depth 1.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    gl::BindFramebuffer(GL_FRAMEBUFFER, m_backFbo);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m_frontValid = true;

    m_backBuffer = new Surface(this, SurfaceKind::BackBuffer, w, h, m_params.backBufferFormat, Pool::Default,
                               Usage::RenderTarget, true);
    // Locks and ApplyTarget find the pixels through this name, so it has to follow m_backColour
    // whenever Present swaps the textures.
    m_backBuffer->backendName = m_backColour;
    if (m_backDepth)
    {
        m_autoDepth = new Surface(this, SurfaceKind::DepthStencil, w, h,
                                  m_params.autoDepthStencilFormat ? m_params.autoDepthStencilFormat : Format::D16,
                                  Pool::Default, Usage::DepthStencil, false);
        m_autoDepth->backendName = m_backDepth;
    }
    m_state.colourTarget = m_backBuffer;
    m_state.depthTarget = m_autoDepth;
    // The viewport covers the whole new back buffer with the full depth range, so nothing of an
    // earlier size carries over.
    m_state.viewport = {0, 0, w, h, 0.0f, 1.0f};
    m_dirty = DirtyAll;
    return true;
}

void GlDevice::DestroyBackBuffer()
{
    for (Surface** owned : {&m_backBuffer, &m_autoDepth})
        if (Surface* s = std::exchange(*owned, nullptr))
        {
            // A caller may still hold a reference from GetBackBuffer, so the surface can outlive
            // this call. It is detached before the device gives up its own reference.
            s->Detach();
            s->Release();
        }
    if (m_backFbo)
        gl::DeleteFramebuffers(1, &m_backFbo);
    if (m_frontFbo)
        gl::DeleteFramebuffers(1, &m_frontFbo);
    if (m_backColour)
        glDeleteTextures(1, &m_backColour);
    if (m_frontColour)
        glDeleteTextures(1, &m_frontColour);
    if (m_backDepth)
        gl::DeleteRenderbuffers(1, &m_backDepth);
    // Zeroed so that a second call, such as the destructor's after a failed Reset, finds nothing
    // left to delete.
    m_backFbo = m_frontFbo = m_backColour = m_frontColour = m_backDepth = 0;
    m_state.colourTarget = nullptr;
    m_state.depthTarget = nullptr;
}

uint32_t GlDevice::TargetWidth() const
{
    return m_state.colourTarget ? m_state.colourTarget->GetWidth() : m_params.backBufferWidth;
}

uint32_t GlDevice::TargetHeight() const
{
    return m_state.colourTarget ? m_state.colourTarget->GetHeight() : m_params.backBufferHeight;
}

void GlDevice::ApplyTarget()
{
    if (!m_state.colourTarget || m_state.colourTarget == m_backBuffer)
    {
        // Without an automatic depth buffer m_autoDepth is null. A null depth target then matches
        // it, and m_backFbo, which has no depth attached either, is the right choice.
        if (m_state.depthTarget == m_autoDepth)
        {
            GL(gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_backFbo));
            return;
        }
    }
    // Any other pair is attached afresh, including the back buffer with a different depth surface
    // or with none. The back buffer then comes in through its backendName.
    GL(gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_targetFbo));
    // Attaching the name 0 detaches, so nothing of the previous target stays on m_targetFbo.
    uint32_t colour = m_state.colourTarget ? TextureNameOf(m_state.colourTarget) : 0;
    GL(gl::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0));
    GL(gl::FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                   m_state.depthTarget ? m_state.depthTarget->backendName : 0));
}

// Other GL users may leave a pixel buffer bound or rows padded: every
// transfer of the device sets its own.
void GlDevice::SetPixelStore(uint32_t buffer, uint32_t alignment, uint32_t rowLength, uint32_t skipRows,
                             uint32_t skipPixels)
{
    // The caller passes either the pack or the unpack names, so one function serves both
    // read-backs and uploads. Afterwards rows are tightly packed and pointers mean client memory.
    GL(gl::BindBuffer(buffer, 0));
    GL(glPixelStorei(alignment, 1));
    GL(glPixelStorei(rowLength, 0));
    GL(glPixelStorei(skipRows, 0));
    GL(glPixelStorei(skipPixels, 0));
}

void GlDevice::ReadTargetPixels(uint32_t glTexture, uint32_t width, uint32_t height, Surface* into)
{
    // Just the read binding changes, so the framebuffer being drawn to stays bound and no dirty
    // bit is needed.
    GL(gl::BindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo));
    GL(gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, glTexture, 0));
    GL(glReadBuffer(GL_COLOR_ATTACHMENT0));
    SetPixelStore(GL_PIXEL_PACK_BUFFER, GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
                  GL_PACK_SKIP_PIXELS);
    // The pixels arrive as tight RGBA rows and are converted to the surface's own format
    // afterwards. A 640 x 480 target takes 1,228,800 bytes here.
    m_scratchPixels.resize(size_t(width) * height * 4);
    GL(glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, m_scratchPixels.data()));
    // The smaller of both sizes is copied, so a smaller surface is not overrun. Source rows are
    // still width * 4 bytes apart, even when fewer columns are taken. Both sides hold the top row
    // first, so nothing is flipped.
    uint32_t rows = std::min(height, into->GetHeight());
    uint32_t columns = std::min(width, into->GetWidth());
    for (uint32_t y = 0; y < rows; ++y)
        ConvertRowFromRGBA8(into->GetFormat(), m_scratchPixels.data() + size_t(y) * width * 4,
                            into->GetBits() + size_t(y) * into->GetPitch(), columns);
}

// ---------------------------------------------------------------------------
// Life cycle

Result GlDevice::Reset(PresentParameters* params)
{
    // Asked before anything is touched: after a refusal the back buffer, the bindings and the
    // parameters are as they were, and Reset can be called again.
    Result refused = m_faults.ResetAnswer(params, m_resources.DefaultPoolCount());
    if (refused != Ok)
        return refused;
    m_window->MakeCurrent();
    // The bindings are dropped without a Release, just as OnResourceDestroyed drops them.
    for (uint32_t i = 0; i < MaxTextureStages; ++i)
        m_state.textures[i] = nullptr;
    m_state.stream = nullptr;
    m_state.indices = nullptr;
    // The old buffers go before the new ones are made, so both sets do not take up memory at once.
    DestroyBackBuffer();
    m_params = *params;
    // The two flags have opposite senses, so equal values mean a mismatch: windowed wanted while
    // the window is full screen, or the reverse. When the window is already in the wanted mode, no
    // switch is made here.
    if (m_params.windowed == m_window->IsFullscreen())
    {
        Platform::DisplayModeDesc mode;
        mode.width = int(m_params.backBufferWidth);
        mode.height = int(m_params.backBufferHeight);
        mode.refreshRate = int(m_params.fullScreenRefreshRateInHz);
        m_window->SetFullscreen(!m_params.windowed, &mode);
    }
    // This has to follow the switch, as it works from the window, and precede CreateBackBuffer,
    // which takes its sizes from m_params.
    if (!m_params.windowed)
        FitBackBufferToWindow(m_window, &m_params);
    // CreateBackBuffer replaces zero sizes and an unknown format in m_params. The copy back to
    // params below tells the caller what was really made.
    if (!CreateBackBuffer())
        return ErrOutOfVideoMemory;
    *params = m_params;
    ApplySwapInterval();
    SetGlDefaults();
    SetDefaultStates();
    m_inScene = false;
    // Reached only once the new back buffer exists. After a failure above, the loss is not ended
    // and the caller has to try Reset again.
    m_faults.EndLoss();
    return Ok;
}

Result GlDevice::BeginScene()
{
    Result refused = m_faults.BeginSceneAnswer();
    if (refused != Ok)
    {
        // A loss ends the scene, so an EndScene that was never reached does not make a later
        // BeginScene fail as nested.
        if (m_faults.IsLost())
            m_inScene = false;
        return refused;
    }
    // Scenes do not nest: a second BeginScene without an EndScene between them is refused.
    if (m_inScene)
        return ErrInvalidCall;
    m_inScene = true;
    return Ok;
}

Result GlDevice::EndScene()
{
    if (!m_inScene)
        return ErrInvalidCall;
    m_inScene = false;
    return Ok;
}

void GlDevice::DrawStretched(uint32_t texture, int width, int height)
{
    // Filtered sampling of a quad: many rasterisers stretch a filtered
    // framebuffer blit far more slowly. The device's own state comes back
    // from the attribute and matrix stacks.
    GL(glPushAttrib(GL_ALL_ATTRIB_BITS));
    // The viewport is that of the window, not of the back buffer, so the quad is stretched to the
    // client area.
    GL(glViewport(0, 0, width, height));
    for (GLenum cap : {GL_DEPTH_TEST, GL_BLEND, GL_ALPHA_TEST, GL_CULL_FACE, GL_FOG, GL_LIGHTING, GL_SCISSOR_TEST,
                       GL_STENCIL_TEST, GL_COLOR_SUM, GL_COLOR_MATERIAL})
        GL(glDisable(cap));
    for (uint32_t i = 0; i < MaxClipPlanes; ++i)
        GL(glDisable(GL_CLIP_PLANE0 + i));
    GL(glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE));
    GL(glPolygonMode(GL_FRONT_AND_BACK, GL_FILL));
    // Counting down leaves unit 0 active at the end, ready for the enable and bind that follow.
    // The test before the decrement lets the unsigned counter visit 0 and then stop.
    for (uint32_t unit = MaxTextureStages; unit-- > 0;)
    {
        GL(gl::ActiveTexture(GL_TEXTURE0 + unit));
        for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
            GL(glDisable(gen));
        if (unit > 0)
            GL(glDisable(GL_TEXTURE_2D));
    }
    GL(glEnable(GL_TEXTURE_2D));
    GL(glBindTexture(GL_TEXTURE_2D, texture));
    // Filters belong to the texture object, so they are not left to the attribute stack: nearest,
    // as CreateGlTexture set it, is put back after the quad.
    GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR));
    GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
    GL(glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE));
    // With all three matrices at identity the vertex positions are clip coordinates, and the quad
    // from -1 to 1 fills the viewport exactly.
    for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW})
    {
        GL(glMatrixMode(mode));
        GL(glPushMatrix());
        GL(glLoadIdentity());
    }
    // Texture rows are stored top first; the window's rows count from the
    // bottom.
    GL(glBegin(GL_TRIANGLE_STRIP));
    glTexCoord2f(0, 1);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, -1);
    glTexCoord2f(0, 0);
    glVertex2f(-1, 1);
    glTexCoord2f(1, 0);
    glVertex2f(1, 1);
    GL(glEnd());
    GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST));
    GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST));
    // Unit 0 is still active, which matters because each unit has a texture matrix stack of its
    // own. The matrix mode itself comes back with the attributes.
    for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW})
    {
        GL(glMatrixMode(mode));
        GL(glPopMatrix());
    }
    GL(glPopAttrib());
}

Result GlDevice::Present(const Rect*, const Rect*, void*, const void*)
{
    Result refused = m_faults.PresentAnswer();
    if (refused != Ok)
    {
        if (m_faults.IsLost())
            m_inScene = false;
        return refused;
    }
    uint32_t w = m_params.backBufferWidth, h = m_params.backBufferHeight;
    // A framebuffer blit is clipped by the scissor box, so a leftover one would cut the picture.
    GL(glDisable(GL_SCISSOR_TEST));

    // One copy, stretched into the window. Rows are stored top first; the
    // window's rows count from the bottom.
    int cw = 0, ch = 0;
    m_window->GetClientSize(cw, ch);
    // A window with no client area, for example a minimised one, shows nothing, but the buffers
    // are still swapped and the call succeeds.
    if (cw > 0 && ch > 0)
    {
        GL(gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0));
        if (uint32_t(cw) == w && uint32_t(ch) == h)
        {
            GL(gl::BindFramebuffer(GL_READ_FRAMEBUFFER, m_backFbo));
            GL(glReadBuffer(GL_COLOR_ATTACHMENT0));
            // The destination runs from ch down to 0, which turns the picture over: at a height of
            // 480, stored row 0 lands in window row 479. The sizes are equal, so nearest copies
            // each pixel unchanged.
            GL(gl::BlitFramebuffer(0, 0, GLint(w), GLint(h), 0, ch, cw, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST));
        }
        else
            DrawStretched(m_backColour, cw, ch);
        m_window->Swap();
    }
    // What was shown becomes the front buffer; the old front is the next
    // back buffer (its contents are discarded, as a present discards them).
    std::swap(m_backFbo, m_frontFbo);
    std::swap(m_backColour, m_frontColour);
    // Without this, locking the back buffer would read the picture just shown instead of the one
    // being drawn.
    m_backBuffer->backendName = m_backColour;
    m_frontValid = true;
    // The draw binding is now the window, or the old back framebuffer if nothing was shown. Either
    // way the next clear or draw has to bind the new one.
    m_dirty |= DirtyTarget | DirtyViewport;
    return Ok;
}

Result GlDevice::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z, uint32_t)
{
    if (count > 0 && !rects)
        return ErrInvalidCall;
    Result refused = CheckClearFlags(flags, m_state.depthTarget);
    if (refused != Ok)
        return refused;
    // A clear needs the right framebuffer and nothing else of the pending state, so just this part
    // is applied and the other bits stay set.
    if ((m_dirty & DirtyTarget) != 0)
    {
        ApplyTarget();
        m_dirty &= ~uint32_t(DirtyTarget);
    }
    GLbitfield bits = 0;
    if (flags & ClearFlag::Target)
    {
        float c[4];
        UnpackArgb(colour, c);
        GL(glClearColor(c[0], c[1], c[2], c[3]));
        // glClear obeys the write masks, so they are opened here and for depth below. DirtyRaster
        // at the end has the masks of the device state set again.
        GL(glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE));
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & ClearFlag::ZBuffer)
    {
        GL(glClearDepth(std::clamp(z, 0.0f, 1.0f)));
        GL(glDepthMask(GL_TRUE));
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (!bits)
        return Ok;
    // glClear ignores the viewport, so each rectangle is cleared through the scissor box. Targets
    // keep their top row first, so top serves as GL's y without a flip: top 10 and bottom 30 give
    // y 10 and height 20.
    GL(glEnable(GL_SCISSOR_TEST));
    for (const Rect& r : GlMapping::ClearRects(m_state.viewport, count, rects))
    {
        GL(glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top));
        GL(glClear(bits));
    }
    GL(glDisable(GL_SCISSOR_TEST));
    m_dirty |= DirtyRaster | DirtyViewport;
    return Ok;
}

// ---------------------------------------------------------------------------
// Resources

void GlDevice::OnResourceCreated(Resource* resource)
{
    m_resources.Add(resource);
}

void GlDevice::OnResourceDestroyed(Resource* resource)
{
    // The GL objects behind these two belong to the device and are freed by DestroyBackBuffer.
    if (resource == m_backBuffer || resource == m_autoDepth)
        return;
    // A resource that is not on the list has no GL object for the device to free here.
    if (!m_resources.Remove(resource))
        return;
    m_window->MakeCurrent();
    switch (resource->GetKind())
    {
    case ResourceKind::VertexBuffer:
        if (m_state.stream == resource)
            m_state.stream = nullptr;
        // GL may give the freed name to a new buffer, and a stale m_boundArray would claim that
        // one is already bound.
        if (resource->backendName == m_boundArray)
            m_boundArray = 0; // deleting a bound buffer unbinds it
        if (resource->backendName)
            GL(gl::DeleteBuffers(1, &resource->backendName));
        break;
    case ResourceKind::IndexBuffer:
        if (m_state.indices == resource)
            m_state.indices = nullptr;
        if (resource->backendName == m_boundElement)
            m_boundElement = 0;
        if (resource->backendName)
            GL(gl::DeleteBuffers(1, &resource->backendName));
        break;
    case ResourceKind::Texture:
        for (Texture*& t : m_state.textures)
            if (t == resource)
            {
                t = nullptr;
                m_dirty |= DirtyStages;
            }
        // The target is a level of the texture, not the texture itself, so the match goes through
        // the container. Drawing falls back to the back buffer.
        if (m_state.colourTarget && m_state.colourTarget->GetContainer() == resource)
        {
            m_state.colourTarget = m_backBuffer;
            m_dirty |= DirtyTarget;
        }
        if (resource->backendName)
            GL(glDeleteTextures(1, &resource->backendName));
        // Set even when no stage names the texture: an upload may have left it bound to a unit,
        // and deleting it unbinds it there.
        m_dirty |= DirtyStages;
        break;
    case ResourceKind::Surface:
    {
        Surface* s = static_cast<Surface*>(resource);
        if (m_state.colourTarget == s)
        {
            m_state.colourTarget = m_backBuffer;
            m_dirty |= DirtyTarget;
        }
        if (m_state.depthTarget == s)
        {
            // Unlike the colour target there is no fallback to m_autoDepth: drawing goes on
            // without depth until another target is set.
            m_state.depthTarget = nullptr;
            m_dirty |= DirtyTarget;
        }
        DeleteSurfaceName(s);
        break;
    }
    }
}

void GlDevice::OnBufferUnlock(Buffer* buffer, uint32_t offset, uint32_t size, uint32_t flags)
{
    // System-memory buffers are drawn from memory; the others keep their
    // memory copy (for locks and the draws' bounds checks) and a buffer
    // object that the draws read.
    if (buffer->GetPool() == Pool::SystemMem)
        return;
    const GLenum target = buffer->GetKind() == ResourceKind::IndexBuffer ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    const bool dynamic = (buffer->GetUsage() & Usage::Dynamic) != 0;
    const GLenum usage = dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW;
    const uint8_t* bytes = buffer->GetBytes();
    if (dynamic)
    {
        // Dynamic buffers are sent as draws read them: a discarding lock of
        // the whole buffer often fills only its start. A discard orphans
        // the old storage, so draws still reading it never hold up the new
        // contents; everything is out of date then.
        const bool discard = (flags & LockFlag::Discard) != 0;
        // Just storage is made here, with no data sent. The whole length is marked out of date, so
        // the bytes follow from the memory copy later.
        if (!buffer->backendName || discard)
        {
            if (!buffer->backendName)
                GL(gl::GenBuffers(1, &buffer->backendName));
            GL(gl::BindBuffer(target, buffer->backendName));
            GL(gl::BufferData(target, GLsizeiptr(buffer->GetLength()), nullptr, usage));
            buffer->dirtyBegin = 0;
            buffer->dirtyEnd = buffer->GetLength();
            GL(gl::BindBuffer(target, 0));
            (target == GL_ARRAY_BUFFER ? m_boundArray : m_boundElement) = 0;
        }
        else if (buffer->dirtyBegin < buffer->dirtyEnd)
        {
            // The pending range grows to cover both: 0 to 64 joined with 32 bytes at 128 becomes 0
            // to 160. The gap between them is sent too, which is harmless because the memory copy
            // holds its current bytes.
            buffer->dirtyBegin = std::min(buffer->dirtyBegin, offset);
            buffer->dirtyEnd = std::max(buffer->dirtyEnd, offset + size);
        }
        else
        {
            // Nothing was pending, so the range is replaced. Merging with the old empty range
            // could stretch it over bytes that are already up to date.
            buffer->dirtyBegin = offset;
            buffer->dirtyEnd = offset + size;
        }
        return;
    }
    // The first unlock sends the whole buffer, since a new object has no storage for a part to go
    // into. For 1000 bytes it counts 1000, and a later lock of 100 bytes adds 100.
    if (!buffer->backendName)
    {
        GL(gl::GenBuffers(1, &buffer->backendName));
        GL(gl::BindBuffer(target, buffer->backendName));
        GL(gl::BufferData(target, GLsizeiptr(buffer->GetLength()), bytes, usage));
        m_stats.bytesUploaded += buffer->GetLength();
    }
    else
    {
        GL(gl::BindBuffer(target, buffer->backendName));
        GL(gl::BufferSubData(target, GLintptr(offset), GLsizeiptr(size), bytes + offset));
        m_stats.bytesUploaded += size;
    }
    GL(gl::BindBuffer(target, 0));
    (target == GL_ARRAY_BUFFER ? m_boundArray : m_boundElement) = 0;
}

void GlDevice::OnSurfaceLock(Surface* surface, bool)
{
    if (!IsGlSideSurface(surface))
        return;
    // The read-back happens for writing locks too: a caller may change a few pixels, and the
    // upload at unlock takes the surface as a whole, so the others must be current.
    if (uint32_t name = TextureNameOf(surface))
        ReadTargetPixels(name, surface->GetWidth(), surface->GetHeight(), surface);
}

void GlDevice::OnSurfaceUnlock(Surface* surface, bool readOnly)
{
    if (!IsGlSideSurface(surface))
        return;
    Texture* container = surface->GetContainer();
    // Cleared even after a read-only lock: the newest pixels of a target are in GL, and an upload
    // still pending would put the memory copy over them.
    if (container)
        container->uploadPending = false;
    if (readOnly)
        return;
    uint32_t name = TextureNameOf(surface);
    if (!name)
        return;
    // The upload goes through unit 0, whose binding no longer matches the stage state afterwards,
    // hence the dirty bits.
    GL(gl::ActiveTexture(GL_TEXTURE0));
    UploadSurface(surface, name);
    m_dirty |= DirtyStages;
}

Result GlDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool::Type pool,
                                    VertexBuffer** buffer)
{
    if (Result r = CheckVertexBufferDesc(buffer, length, usage, pool); r != Ok)
        return r;
    // No GL object is made yet: OnBufferUnlock creates it at the first unlock, and none at all for
    // system memory.
    VertexBuffer* b = new VertexBuffer(this, length, usage, fvf, pool);
    return Adopt(b, buffer);
}

Result GlDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, Format::Type format, Pool::Type pool,
                                   IndexBuffer** buffer)
{
    if (Result r = CheckIndexBufferDesc(buffer, length, usage, format, pool); r != Ok)
        return r;
    IndexBuffer* b = new IndexBuffer(this, length, usage, pool);
    return Adopt(b, buffer);
}

Result GlDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               Format::Type format, Pool::Type pool, Texture** texture)
{
    if (Result r = CheckTextureDesc(texture, width, height, usage, format, pool); r != Ok)
        return r;
    bool renderTarget = (usage & Usage::RenderTarget) != 0;
    // The fault hook is asked for target textures alone, and before anything is created, so a
    // refusal leaves nothing to undo.
    if (renderTarget)
        if (Result r = m_faults.RenderTargetTextureAnswer(); r != Ok)
            return r;
    m_window->MakeCurrent();
    // A target has one level whatever the caller asked for. The GL storage below takes its count
    // from the texture, so the two agree.
    Texture* t = new Texture(this, width, height, renderTarget ? 1 : levels, usage, format, pool);
    t->backendName = CreateGlTexture(width, height, format, renderTarget, t->GetLevelCount());
    // The GL storage has no defined contents yet, so an ordinary texture starts with its upload
    // pending. A target is filled by drawing.
    t->uploadPending = !renderTarget;
    return Adopt(t, texture);
}

Result GlDevice::CreateImageSurface(uint32_t width, uint32_t height, Format::Type format, Surface** surface)
{
    if (Result r = CheckImageSurfaceDesc(surface, width, height, format); r != Ok)
        return r;
    // Image surfaces live in memory alone, so neither a GL object nor a current context is needed.
    Surface* s = new Surface(this, SurfaceKind::Image, width, height, format, Pool::SystemMem, 0, true);
    return Adopt(s, surface);
}

Result GlDevice::CreateRenderTarget(uint32_t width, uint32_t height, Format::Type format, uint32_t, bool lockable,
                                    Surface** surface)
{
    if (Result r = CheckRenderTargetDesc(surface, width, height, format); r != Ok)
        return r;
    m_window->MakeCurrent();
    Surface* s = new Surface(this, SurfaceKind::RenderTarget, width, height, format, Pool::Default,
                             Usage::RenderTarget, lockable);
    // The surface is backed by a one-level texture, so it is attached and read back the same way
    // as a target texture.
    s->backendName = CreateGlTexture(width, height, format, true);
    return Adopt(s, surface);
}

Result GlDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format::Type format, uint32_t,
                                           Surface** surface)
{
    if (Result r = CheckDepthStencilDesc(surface, width, height, format); r != Ok)
        return r;
    if (Result r = m_faults.DepthSurfaceAnswer(); r != Ok)
        return r;
    m_window->MakeCurrent();
    Surface* s = new Surface(this, SurfaceKind::DepthStencil, width, height, format, Pool::Default,
                             Usage::DepthStencil, false);
    GLuint name = 0;
    GL(gl::GenRenderbuffers(1, &name));
    GL(gl::BindRenderbuffer(GL_RENDERBUFFER, name));
    GL(gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, GLsizei(width), GLsizei(height)));
    // This name is a renderbuffer, not a texture: ApplyTarget attaches it as one.
    s->backendName = name;
    return Adopt(s, surface);
}

Result GlDevice::SetRenderTarget(Surface* colour, Surface* depth)
{
    Result r = m_state.SetRenderTarget(this, colour, depth);
    if (r != Ok)
        return r;
    // Nothing is bound yet. ApplyTarget runs when the target is next needed, as in Clear, so
    // several changes in a row cost one bind.
    m_dirty |= DirtyTarget | DirtyViewport | DirtyTransforms;
    return Ok;
}

Result GlDevice::GetBackBuffer(uint32_t index, Surface** surface)
{
    if (!surface)
        return ErrInvalidCall;
    *surface = nullptr;
    // There is a single back buffer, so 0 is the one valid index. None exists after a Reset that
    // failed to make one.
    if (index != 0 || !m_backBuffer)
        return ErrInvalidCall;
    // The caller owns this reference and has to release it.
    m_backBuffer->AddRef();
    *surface = m_backBuffer;
    return Ok;
}

Result GlDevice::GetFrontBuffer(Surface* destination)
{
    if (!destination || destination->GetFormat() != Format::A8R8G8B8 ||
        destination->GetSurfaceKind() != SurfaceKind::Image || destination->GetWidth() != m_params.backBufferWidth ||
        destination->GetHeight() != m_params.backBufferHeight)
        return ErrInvalidCall;
    // This is what the last present showed, at the size of the back buffer and before any
    // stretching to the window. Before the first present it is the black of CreateBackBuffer.
    ReadTargetPixels(m_frontColour, m_params.backBufferWidth, m_params.backBufferHeight, destination);
    return Ok;
}

Result GlDevice::SetCursorProperties(uint32_t hotSpotX, uint32_t hotSpotY, Surface* image)
{
    if (!image || image->GetOwner() != this ||
        (image->GetFormat() != Format::A8R8G8B8 && image->GetFormat() != Format::X8R8G8B8) ||
        image->GetSurfaceKind() == SurfaceKind::DepthStencil || hotSpotX >= image->GetWidth() ||
        hotSpotY >= image->GetHeight())
        return ErrInvalidCall;
    // The hook is called directly to bring the pixels into memory. Nothing is written, so no
    // matching unlock is needed.
    if (IsGlSideSurface(image))
        OnSurfaceLock(image, true);
    uint32_t w = image->GetWidth(), h = image->GetHeight();
    std::vector<uint32_t> pixels(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
    {
        // The surface's pitch may be larger than its row, while SDL is told below that rows are w
        // * 4 bytes apart.
        std::memcpy(&pixels[size_t(y) * w], image->GetBits() + size_t(y) * image->GetPitch(), size_t(w) * 4);
        if (image->GetFormat() == Format::X8R8G8B8)
            for (uint32_t x = 0; x < w; ++x)
                pixels[size_t(y) * w + x] |= 0xFF000000u;
    }
    // SDL uses the memory of pixels without copying it, so the vector has to outlive this surface,
    // which is freed right after the cursor is made.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), int(w), int(h), 32, int(w * 4),
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return ErrInvalidCall;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, int(hotSpotX), int(hotSpotY));
    SDL_FreeSurface(surface);
    if (!cursor)
    {
        LogWarning("Graphics: cursor image refused (%s)\n", SDL_GetError());
        return ErrInvalidCall;
    }
    // The new cursor is shown before the old one is freed, and a failure above leaves the old one
    // in use.
    SDL_SetCursor(cursor);
    if (m_cursor)
        SDL_FreeCursor(static_cast<SDL_Cursor*>(m_cursor));
    m_cursor = cursor;
    return Ok;
}

void GlDevice::SetCursorPosition(int, int, uint32_t)
{
}

bool GlDevice::ShowCursor(bool show)
{
    bool was = m_cursorShown;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    // The answer comes from this flag, so it is the last value requested here, not a query of SDL.
    m_cursorShown = show;
    return was;
}

Result GlDevice::GetDisplayMode(DisplayModeInfo* mode)
{
    if (!mode)
        return ErrInvalidCall;
    Platform::DisplayModeDesc desc;
    // The mode is that of the display the window is on, which need not be the first one.
    Platform::GetDesktopDisplayMode(m_window->GetDisplayIndex(), desc);
    mode->width = uint32_t(desc.width);
    mode->height = uint32_t(desc.height);
    mode->refreshRate = uint32_t(desc.refreshRate);
    mode->format = desc.format == Platform::DisplayPixelFormat::R5G6B5     ? Format::R5G6B5
                   : desc.format == Platform::DisplayPixelFormat::X1R5G5B5 ? Format::X1R5G5B5
                                                                          : Format::X8R8G8B8;
    // In full screen the size and format reported are those of the back buffer, while the refresh
    // rate stays the one read from the desktop.
    if (m_window->IsFullscreen())
    {
        mode->width = m_params.backBufferWidth;
        mode->height = m_params.backBufferHeight;
        mode->format = m_params.backBufferFormat;
    }
    return Ok;
}

} // namespace Gfx
