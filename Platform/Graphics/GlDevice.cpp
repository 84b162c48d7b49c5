#include "Platform/Graphics/GlDevice.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "Gimbrel/Log.h"
#include "Platform/Graphics/GlFunctions.h"
#include "Platform/Window/Window.h"

// Every OpenGL call goes through this so the device can count them.
#define GL(call) (++m_stats.glCalls, call)

namespace Gfx
{

namespace
{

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

bool IsValidPrimitive(uint32_t type)
{
    return type >= Prim::PointList && type <= Prim::TriangleFan;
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
    default: return GL_ALWAYS;
    }
}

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
    return filter >= Filter::Linear ? GL_LINEAR : GL_NEAREST;
}

void UnpackArgb(uint32_t argb, float* out)
{
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float((argb >> 24) & 0xFF) / 255.0f;
}

float FloatBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

uint32_t BitsOf(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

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
    const Texture* container = s->GetContainer();
    return container ? container->backendName : s->backendName;
}

bool IsUploadPending(const Texture* t)
{
    return t && t->uploadPending && !t->IsRenderTarget();
}

bool IsTextureSize(uint32_t width, uint32_t height)
{
    return width > 0 && height > 0 && width <= MaxTextureSize && height <= MaxTextureSize;
}

// Ops the combiners implement (the caps report exactly these).
bool IsSupportedOp(uint32_t op)
{
    switch (op)
    {
    case TOP::Disable:
    case TOP::SelectArg1:
    case TOP::Modulate:
    case TOP::Modulate2X:
    case TOP::Add:
    case TOP::AddSigned:
    case TOP::BlendTextureAlpha:
        return true;
    default:
        return false;
    }
}

} // namespace

GlDevice::GlDevice(Platform::Window* window, const PresentParameters& params, uint32_t behaviour)
    : m_window(window), m_params(params), m_behaviour(behaviour)
{
}

GlDevice::~GlDevice()
{
    if (m_window)
        m_window->MakeCurrent();
    if (m_cursor)
    {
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
    if (!gl::Load(&missing))
    {
        LogError("Graphics: OpenGL lacks %s\n", missing);
        return false;
    }
    GLint units = 0;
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
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    if (!CreateBackBuffer())
        return false;
    SetGlDefaults();
    SetDefaultStates();
    return true;
}

// ---------------------------------------------------------------------------
// Back buffer and targets

uint32_t GlDevice::CreateGlTexture(uint32_t width, uint32_t height, Format::Type format, bool renderTarget)
{
    GLuint name = 0;
    GL(glGenTextures(1, &name));
    GL(gl::ActiveTexture(GL_TEXTURE0));
    GL(glBindTexture(GL_TEXTURE_2D, name));
    GLint internal = GL_RGBA8;
    if (renderTarget)
    {
        // A target without alpha reads alpha 1 (when sampled or blended
        // with the destination alpha).
        if (format == Format::X8R8G8B8)
            internal = GL_RGB8;
        else if (format == Format::R5G6B5)
            internal = GL_RGB565;
        else if (format == Format::X1R5G5B5 || format == Format::A1R5G5B5)
            internal = GL_RGB5_A1;
        else if (format == Format::A4R4G4B4)
            internal = GL_RGBA4;
    }
    SetPixelStore(GL_PIXEL_UNPACK_BUFFER, GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
                  GL_UNPACK_SKIP_PIXELS);
    GL(glTexImage2D(GL_TEXTURE_2D, 0, internal, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    nullptr));
    GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0));
    GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST));
    GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST));
    // Unit 0's binding changed behind the stage state.
    m_dirty |= DirtyStageTextures;
    return name;
}

bool GlDevice::CreateBackBuffer()
{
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

    m_backColour = CreateGlTexture(w, h, m_params.backBufferFormat, true);
    m_frontColour = CreateGlTexture(w, h, Format::X8R8G8B8, true);
    gl::GenFramebuffers(1, &m_backFbo);
    gl::GenFramebuffers(1, &m_frontFbo);
    gl::BindFramebuffer(GL_FRAMEBUFFER, m_backFbo);
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_backColour, 0);
    if (m_params.enableAutoDepthStencil)
    {
        gl::GenRenderbuffers(1, &m_backDepth);
        gl::BindRenderbuffer(GL_RENDERBUFFER, m_backDepth);
        gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, GLsizei(w), GLsizei(h));
        gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_backDepth);
    }
    GLenum status = gl::CheckFramebufferStatus(GL_FRAMEBUFFER);
    gl::BindFramebuffer(GL_FRAMEBUFFER, m_frontFbo);
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_frontColour, 0);
    GLenum frontStatus = gl::CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE || frontStatus != GL_FRAMEBUFFER_COMPLETE)
    {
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
    m_backBuffer->backendName = m_backColour;
    if (m_backDepth)
    {
        m_autoDepth = new Surface(this, SurfaceKind::DepthStencil, w, h,
                                  m_params.autoDepthStencilFormat ? m_params.autoDepthStencilFormat : Format::D16,
                                  Pool::Default, Usage::DepthStencil, false);
        m_autoDepth->backendName = m_backDepth;
    }
    m_colourTarget = m_backBuffer;
    m_depthTarget = m_autoDepth;
    m_viewport = {0, 0, w, h, 0.0f, 1.0f};
    m_dirty = DirtyAll;
    return true;
}

void GlDevice::DestroyBackBuffer()
{
    for (Surface** owned : {&m_backBuffer, &m_autoDepth})
        if (Surface* s = std::exchange(*owned, nullptr))
        {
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
    m_backFbo = m_frontFbo = m_backColour = m_frontColour = m_backDepth = 0;
    m_colourTarget = nullptr;
    m_depthTarget = nullptr;
}

uint32_t GlDevice::TargetWidth() const
{
    return m_colourTarget ? m_colourTarget->GetWidth() : m_params.backBufferWidth;
}

uint32_t GlDevice::TargetHeight() const
{
    return m_colourTarget ? m_colourTarget->GetHeight() : m_params.backBufferHeight;
}

void GlDevice::ApplyTarget()
{
    if (!m_colourTarget || m_colourTarget == m_backBuffer)
    {
        if (m_depthTarget == m_autoDepth)
        {
            GL(gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_backFbo));
            return;
        }
    }
    GL(gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_targetFbo));
    uint32_t colour = m_colourTarget ? TextureNameOf(m_colourTarget) : 0;
    GL(gl::FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0));
    GL(gl::FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                   m_depthTarget ? m_depthTarget->backendName : 0));
}

// Other GL users may leave a pixel buffer bound or rows padded: every
// transfer of the device sets its own.
void GlDevice::SetPixelStore(uint32_t buffer, uint32_t alignment, uint32_t rowLength, uint32_t skipRows,
                             uint32_t skipPixels)
{
    GL(gl::BindBuffer(buffer, 0));
    GL(glPixelStorei(alignment, 1));
    GL(glPixelStorei(rowLength, 0));
    GL(glPixelStorei(skipRows, 0));
    GL(glPixelStorei(skipPixels, 0));
}

void GlDevice::ReadTargetPixels(uint32_t glTexture, uint32_t width, uint32_t height, Surface* into)
{
    GL(gl::BindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo));
    GL(gl::FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, glTexture, 0));
    GL(glReadBuffer(GL_COLOR_ATTACHMENT0));
    SetPixelStore(GL_PIXEL_PACK_BUFFER, GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
                  GL_PACK_SKIP_PIXELS);
    m_scratchPixels.resize(size_t(width) * height * 4);
    GL(glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, m_scratchPixels.data()));
    uint32_t rows = std::min(height, into->GetHeight());
    uint32_t columns = std::min(width, into->GetWidth());
    for (uint32_t y = 0; y < rows; ++y)
        ConvertRowFromRGBA8(into->GetFormat(), m_scratchPixels.data() + size_t(y) * width * 4,
                            into->GetBits() + size_t(y) * into->GetPitch(), columns);
}

// ---------------------------------------------------------------------------
// Life cycle

void GlDevice::Release()
{
    delete this;
}

Result GlDevice::TestCooperativeLevel()
{
    return m_faults.TestCooperativeLevel();
}

Result GlDevice::Reset(PresentParameters* params)
{
    Result failure = m_faults.TakeResetFailure();
    if (failure != Ok)
        return failure;
    if (!params)
        return ErrInvalidCall;
    if (m_faults.IsStillLost())
        return ErrDeviceLost;
    if (m_resources.DefaultPoolCount() > 0)
    {
        LogWarning("Graphics: Reset refused, %i default-pool resources are alive\n", m_resources.DefaultPoolCount());
        return ErrInvalidCall;
    }
    m_window->MakeCurrent();
    for (uint32_t i = 0; i < MaxTextureStages; ++i)
        m_textures[i] = nullptr;
    m_stream = nullptr;
    m_indices = nullptr;
    DestroyBackBuffer();
    m_params = *params;
    if (m_params.windowed == m_window->IsFullscreen())
    {
        Platform::DisplayModeDesc mode;
        mode.width = int(m_params.backBufferWidth);
        mode.height = int(m_params.backBufferHeight);
        mode.refreshRate = int(m_params.fullScreenRefreshRateInHz);
        m_window->SetFullscreen(!m_params.windowed, &mode);
    }
    if (!CreateBackBuffer())
        return ErrOutOfVideoMemory;
    *params = m_params;
    SetGlDefaults();
    SetDefaultStates();
    m_inScene = false;
    m_faults.EndLoss();
    return Ok;
}

void GlDevice::InjectLoss(int lostAnswers)
{
    m_faults.StartLoss(lostAnswers);
    m_inScene = false;
}

void GlDevice::FailNextBeginScene(Result code)
{
    m_faults.failBeginScene = code;
}

void GlDevice::FailNextPresent(Result code)
{
    m_faults.failPresent = code;
}

void GlDevice::FailNextReset(Result code)
{
    m_faults.failReset = code;
}

Result GlDevice::BeginScene()
{
    Result refused = m_faults.BeginSceneAnswer();
    if (refused != Ok)
    {
        if (m_faults.IsLost())
            m_inScene = false;
        return refused;
    }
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
    GL(glDisable(GL_SCISSOR_TEST));
    GL(gl::BindFramebuffer(GL_READ_FRAMEBUFFER, m_backFbo));
    GL(glReadBuffer(GL_COLOR_ATTACHMENT0));
    GL(gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_frontFbo));
    GL(gl::BlitFramebuffer(0, 0, GLint(w), GLint(h), 0, 0, GLint(w), GLint(h), GL_COLOR_BUFFER_BIT, GL_NEAREST));
    m_frontValid = true;

    // Rows are stored top first; the window's rows count from the bottom.
    int cw = 0, ch = 0;
    m_window->GetClientSize(cw, ch);
    if (cw > 0 && ch > 0)
    {
        GL(gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0));
        GLenum filter = (uint32_t(cw) == w && uint32_t(ch) == h) ? GL_NEAREST : GL_LINEAR;
        GL(gl::BlitFramebuffer(0, 0, GLint(w), GLint(h), 0, ch, cw, 0, GL_COLOR_BUFFER_BIT, filter));
        m_window->Swap();
    }
    m_dirty |= DirtyTarget | DirtyViewport;
    return Ok;
}

Result GlDevice::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z, uint32_t)
{
    if (count > 0 && !rects)
        return ErrInvalidCall;
    Result refused = CheckClearFlags(flags, m_depthTarget);
    if (refused != Ok)
        return refused;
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
    GL(glEnable(GL_SCISSOR_TEST));
    const Rect viewport = {int32_t(m_viewport.x), int32_t(m_viewport.y), int32_t(m_viewport.x + m_viewport.width),
                           int32_t(m_viewport.y + m_viewport.height)};
    uint32_t n = count ? count : 1;
    for (uint32_t i = 0; i < n; ++i)
    {
        Rect r = count ? rects[i] : viewport;
        r.left = std::max(r.left, viewport.left);
        r.top = std::max(r.top, viewport.top);
        r.right = std::min(r.right, viewport.right);
        r.bottom = std::min(r.bottom, viewport.bottom);
        if (r.right <= r.left || r.bottom <= r.top)
            continue;
        GL(glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top));
        GL(glClear(bits));
    }
    GL(glDisable(GL_SCISSOR_TEST));
    m_dirty |= DirtyRaster | DirtyViewport;
    return Ok;
}

// ---------------------------------------------------------------------------
// State setters

Result GlDevice::SetViewport(const Viewport* viewport)
{
    if (!viewport)
        return ErrInvalidCall;
    if (viewport->width == 0 || viewport->height == 0 || viewport->x + viewport->width > TargetWidth() ||
        viewport->y + viewport->height > TargetHeight() || viewport->minZ < 0.0f || viewport->maxZ > 1.0f ||
        viewport->minZ > viewport->maxZ)
    {
        LogWarning("Graphics: viewport (%u, %u, %u x %u) outside the %u x %u target\n", viewport->x, viewport->y,
                   viewport->width, viewport->height, TargetWidth(), TargetHeight());
        return ErrInvalidCall;
    }
    m_viewport = *viewport;
    m_dirty |= DirtyViewport | DirtyTransforms;
    return Ok;
}

Result GlDevice::GetViewport(Viewport* viewport)
{
    if (!viewport)
        return ErrInvalidCall;
    *viewport = m_viewport;
    return Ok;
}

Result GlDevice::SetTransform(Transform::Type type, const D3DXMATRIX* matrix)
{
    if (!matrix)
        return ErrInvalidCall;
    switch (type)
    {
    case Transform::View:
        m_view = *matrix;
        m_dirty |= DirtyTransforms | DirtyLights | DirtyClipPlanes;
        return Ok;
    case Transform::Projection:
        m_projection = *matrix;
        m_dirty |= DirtyTransforms;
        return Ok;
    case Transform::World:
        m_world = *matrix;
        m_dirty |= DirtyTransforms;
        return Ok;
    default:
        if (type >= Transform::Texture0 && type <= Transform::Texture7)
        {
            m_textureMatrices[type - Transform::Texture0] = *matrix;
            m_dirty |= DirtyTexCoords;
            return Ok;
        }
        LogWarning("Graphics: unknown transform %u\n", uint32_t(type));
        return ErrInvalidCall;
    }
}

Result GlDevice::GetTransform(Transform::Type type, D3DXMATRIX* matrix)
{
    if (!matrix)
        return ErrInvalidCall;
    switch (type)
    {
    case Transform::View: *matrix = m_view; return Ok;
    case Transform::Projection: *matrix = m_projection; return Ok;
    case Transform::World: *matrix = m_world; return Ok;
    default:
        if (type >= Transform::Texture0 && type <= Transform::Texture7)
        {
            *matrix = m_textureMatrices[type - Transform::Texture0];
            return Ok;
        }
        return ErrInvalidCall;
    }
}

Result GlDevice::SetRenderState(RS::Type state, uint32_t value)
{
    if (state >= RS::Count)
    {
        LogWarning("Graphics: render state %u out of range\n", uint32_t(state));
        return ErrInvalidCall;
    }
    ++m_stats.stateCalls;
    if (m_rs[state] == value)
        return Ok;
    m_rs[state] = value;
    switch (state)
    {
    case RS::ZEnable:
    case RS::FillMode:
    case RS::ShadeMode:
    case RS::ZWriteEnable:
    case RS::AlphaTestEnable:
    case RS::SrcBlend:
    case RS::DestBlend:
    case RS::CullMode:
    case RS::ZFunc:
    case RS::AlphaRef:
    case RS::AlphaFunc:
    case RS::AlphaBlendEnable:
    case RS::ColourWriteEnable:
        m_dirty |= DirtyRaster;
        break;
    case RS::FogEnable:
    case RS::FogColour:
    case RS::FogTableMode:
    case RS::FogStart:
    case RS::FogEnd:
    case RS::FogDensity:
    case RS::FogVertexMode:
        m_dirty |= DirtyFog;
        break;
    case RS::Lighting:
    case RS::SpecularEnable:
    case RS::Ambient:
    case RS::ColourVertex:
    case RS::LocalViewer:
    case RS::NormalizeNormals:
    case RS::DiffuseMaterialSource:
    case RS::SpecularMaterialSource:
    case RS::AmbientMaterialSource:
    case RS::EmissiveMaterialSource:
        m_dirty |= DirtyLighting;
        break;
    case RS::TextureFactor:
        m_dirty |= DirtyCombiners;
        break;
    case RS::ClipPlaneEnable:
        m_dirty |= DirtyClipPlanes;
        break;
    default:
        break; // mirrored only (Wrap0 is read by the draws)
    }
    return Ok;
}

Result GlDevice::GetRenderState(RS::Type state, uint32_t* value)
{
    if (state >= RS::Count || !value)
        return ErrInvalidCall;
    *value = m_rs[state];
    return Ok;
}

Result GlDevice::SetTextureStageState(uint32_t stage, TSS::Type type, uint32_t value)
{
    if (stage >= MaxTextureStages || type >= TSS::Count)
    {
        LogWarning("Graphics: texture stage state %u of stage %u out of range\n", uint32_t(type), stage);
        return ErrInvalidCall;
    }
    ++m_stats.stateCalls;
    if ((type == TSS::ColourOp || type == TSS::AlphaOp) && !IsSupportedOp(value))
    {
        LogWarning("Graphics: texture operation %u is not supported\n", value);
        return ErrInvalidCall;
    }
    if (m_tss[stage][type] == value)
        return Ok;
    m_tss[stage][type] = value;
    switch (type)
    {
    case TSS::TexCoordIndex:
    case TSS::TextureTransformFlags:
        m_dirty |= DirtyTexCoords;
        break;
    case TSS::AddressU:
    case TSS::AddressV:
    case TSS::MagFilter:
    case TSS::MinFilter:
        m_dirty |= DirtyStageTextures;
        break;
    default:
        m_dirty |= DirtyCombiners;
        break;
    }
    return Ok;
}

Result GlDevice::GetTextureStageState(uint32_t stage, TSS::Type type, uint32_t* value)
{
    if (stage >= MaxTextureStages || type >= TSS::Count || !value)
        return ErrInvalidCall;
    *value = m_tss[stage][type];
    return Ok;
}

Result GlDevice::SetTexture(uint32_t stage, Texture* texture)
{
    if (stage >= MaxTextureStages)
    {
        LogWarning("Graphics: texture stage %u out of range\n", stage);
        return ErrInvalidCall;
    }
    if (texture && texture->GetOwner() != this)
        return ErrInvalidCall;
    if (m_textures[stage] != texture)
    {
        m_textures[stage] = texture;
        m_dirty |= DirtyStageTextures;
    }
    return Ok;
}

Result GlDevice::GetTexture(uint32_t stage, Texture** texture)
{
    if (stage >= MaxTextureStages || !texture)
        return ErrInvalidCall;
    *texture = m_textures[stage];
    if (*texture)
        (*texture)->AddRef();
    return Ok;
}

Result GlDevice::SetMaterial(const Material* material)
{
    if (!material)
        return ErrInvalidCall;
    m_material = *material;
    m_dirty |= DirtyLighting;
    return Ok;
}

Result GlDevice::GetMaterial(Material* material)
{
    if (!material)
        return ErrInvalidCall;
    *material = m_material;
    return Ok;
}

Result GlDevice::SetLight(uint32_t index, const Light* light)
{
    if (index >= MaxLights || !light)
        return ErrInvalidCall;
    if (light->type != LightType::Directional)
    {
        LogWarning("Graphics: only directional lights are supported (light %u)\n", index);
        return ErrInvalidCall;
    }
    m_lights[index] = *light;
    m_lightSet[index] = true;
    m_dirty |= DirtyLights;
    return Ok;
}

Result GlDevice::GetLight(uint32_t index, Light* light)
{
    if (index >= MaxLights || !light || !m_lightSet[index])
        return ErrInvalidCall;
    *light = m_lights[index];
    return Ok;
}

Result GlDevice::LightEnable(uint32_t index, bool enable)
{
    if (index >= MaxLights)
        return ErrInvalidCall;
    if (enable && !m_lightSet[index])
    {
        // A light enabled before it is set is the default white light
        // shining along +z.
        m_lights[index] = Light();
        m_lights[index].type = LightType::Directional;
        m_lights[index].diffuse = {1, 1, 1, 0};
        m_lights[index].direction = D3DXVECTOR3(0, 0, 1);
        m_lightSet[index] = true;
    }
    m_lightEnabled[index] = enable;
    m_dirty |= DirtyLights;
    return Ok;
}

Result GlDevice::SetClipPlane(uint32_t index, const float* plane)
{
    if (index >= MaxClipPlanes || !plane)
        return ErrInvalidCall;
    std::memcpy(m_clipPlanes[index], plane, sizeof(m_clipPlanes[index]));
    m_dirty |= DirtyClipPlanes;
    return Ok;
}

Result GlDevice::SetVertexFormat(uint32_t fvf)
{
    VertexLayout layout = GetLayout(fvf);
    if (layout.size == 0)
    {
        LogWarning("Graphics: vertex format 0x%x has no position\n", fvf);
        return ErrInvalidCall;
    }
    m_fvf = fvf;
    m_layout = layout;
    return Ok;
}

Result GlDevice::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride)
{
    if (stream != 0 || (buffer && buffer->GetOwner() != this))
        return ErrInvalidCall;
    m_stream = buffer;
    m_stride = stride;
    return Ok;
}

Result GlDevice::SetIndices(IndexBuffer* buffer, uint32_t baseVertex)
{
    if (buffer && buffer->GetOwner() != this)
        return ErrInvalidCall;
    m_indices = buffer;
    m_baseVertex = baseVertex;
    return Ok;
}

// ---------------------------------------------------------------------------
// Defaults

void GlDevice::SetDefaultStates()
{
    std::memset(m_rs, 0, sizeof(m_rs));
    m_rs[RS::ZEnable] = m_params.enableAutoDepthStencil ? 1 : 0;
    m_rs[RS::FillMode] = Fill::Solid;
    m_rs[RS::ShadeMode] = 2; // Gouraud
    m_rs[RS::ZWriteEnable] = 1;
    m_rs[RS::LastPixel] = 1;
    m_rs[RS::SrcBlend] = Blend::One;
    m_rs[RS::DestBlend] = Blend::Zero;
    m_rs[RS::CullMode] = Cull::CCW;
    m_rs[RS::ZFunc] = Cmp::LessEqual;
    m_rs[RS::AlphaFunc] = Cmp::Always;
    m_rs[RS::FogEnd] = BitsOf(1.0f);
    m_rs[RS::FogDensity] = BitsOf(1.0f);
    m_rs[RS::TextureFactor] = 0xFFFFFFFFu;
    m_rs[RS::Clipping] = 1;
    m_rs[RS::Lighting] = 1;
    m_rs[RS::ColourVertex] = 1;
    m_rs[RS::LocalViewer] = 1;
    m_rs[RS::DiffuseMaterialSource] = MCS::Colour1;
    m_rs[RS::SpecularMaterialSource] = MCS::Colour2;
    m_rs[RS::ColourWriteEnable] = 0xF;
    m_rs[RS::BlendOp] = 1;

    std::memset(m_tss, 0, sizeof(m_tss));
    for (uint32_t s = 0; s < MaxTextureStages; ++s)
    {
        m_tss[s][TSS::ColourOp] = s == 0 ? TOP::Modulate : TOP::Disable;
        m_tss[s][TSS::ColourArg1] = TA::Texture;
        m_tss[s][TSS::ColourArg2] = TA::Current;
        m_tss[s][TSS::AlphaOp] = s == 0 ? TOP::SelectArg1 : TOP::Disable;
        m_tss[s][TSS::AlphaArg1] = TA::Texture;
        m_tss[s][TSS::AlphaArg2] = TA::Current;
        m_tss[s][TSS::TexCoordIndex] = s;
        m_tss[s][TSS::AddressU] = Address::Wrap;
        m_tss[s][TSS::AddressV] = Address::Wrap;
        m_tss[s][TSS::AddressW] = Address::Wrap;
        m_tss[s][TSS::MagFilter] = Filter::Point;
        m_tss[s][TSS::MinFilter] = Filter::Point;
        m_tss[s][TSS::MipFilter] = Filter::None;
        m_tss[s][TSS::TextureTransformFlags] = TTF::Disable;
        m_textures[s] = nullptr;
        m_textureMatrices[s] = Identity();
    }
    m_world = m_view = m_projection = Identity();
    m_material = Material();
    for (uint32_t i = 0; i < MaxLights; ++i)
    {
        m_lightSet[i] = false;
        m_lightEnabled[i] = false;
    }
    std::memset(m_clipPlanes, 0, sizeof(m_clipPlanes));
    m_fvf = 0;
    m_layout = VertexLayout();
    m_stream = nullptr;
    m_stride = 0;
    m_indices = nullptr;
    m_baseVertex = 0;
    m_dirty = DirtyAll;
    m_appliedFvf = 0xFFFFFFFFu;
}

void GlDevice::SetGlDefaults()
{
    GL(glPixelStorei(GL_UNPACK_ALIGNMENT, 1));
    GL(glPixelStorei(GL_PACK_ALIGNMENT, 1));
    GL(glDisable(GL_DITHER));
    GL(glFrontFace(GL_CCW));
    GL(glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR));
    GL(glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE));
    GL(glMatrixMode(GL_MODELVIEW));
    GL(glLoadIdentity());
    // Eye planes given under the identity model-view generate camera-space
    // positions.
    const float planeS[4] = {1, 0, 0, 0}, planeT[4] = {0, 1, 0, 0}, planeR[4] = {0, 0, 1, 0},
                planeQ[4] = {0, 0, 0, 1};
    for (uint32_t unit = 0; unit < MaxTextureStages; ++unit)
    {
        GL(gl::ActiveTexture(GL_TEXTURE0 + unit));
        GL(glTexGenfv(GL_S, GL_EYE_PLANE, planeS));
        GL(glTexGenfv(GL_T, GL_EYE_PLANE, planeT));
        GL(glTexGenfv(GL_R, GL_EYE_PLANE, planeR));
        GL(glTexGenfv(GL_Q, GL_EYE_PLANE, planeQ));
        GL(glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE));
        GL(glDisable(GL_TEXTURE_2D));
        GL(gl::ClientActiveTexture(GL_TEXTURE0 + unit));
        GL(glDisableClientState(GL_TEXTURE_COORD_ARRAY));
    }
    GL(glDisableClientState(GL_VERTEX_ARRAY));
    GL(glDisableClientState(GL_NORMAL_ARRAY));
    GL(glDisableClientState(GL_COLOR_ARRAY));
    GL(gl::ActiveTexture(GL_TEXTURE0));
    GL(gl::ClientActiveTexture(GL_TEXTURE0));
    m_clientArrays = 0;
    m_enabledUnits = 0;
    m_appliedPretransformed = false;
    m_dirty = DirtyAll;
}

void GlDevice::InvalidateState()
{
    if (m_window)
        m_window->MakeCurrent();
    UnbindForeignObjects();
    SetGlDefaults();
    m_appliedFvf = 0xFFFFFFFFu;
}

void GlDevice::UnbindForeignObjects()
{
    if (gl::UseProgram)
        GL(gl::UseProgram(0));
    if (gl::BindVertexArray)
        GL(gl::BindVertexArray(0));
    for (GLenum target : {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER})
        GL(gl::BindBuffer(target, 0));
    GL(gl::BindFramebuffer(GL_FRAMEBUFFER, m_backFbo));
    for (uint32_t unit = 0; unit < MaxTextureStages; ++unit)
    {
        if (gl::BindSampler)
            GL(gl::BindSampler(unit, 0));
        GL(gl::ActiveTexture(GL_TEXTURE0 + unit));
        GL(glMatrixMode(GL_TEXTURE));
        GL(glLoadIdentity());
    }
    GL(glDisable(GL_SCISSOR_TEST));
}

void GlDevice::FlushState()
{
    ApplyState((m_fvf & FVF::PositionMask) == FVF::XYZRHW);
}

// ---------------------------------------------------------------------------
// Applying state

void GlDevice::EnableCap(uint32_t cap, bool on)
{
    if (on)
        GL(glEnable(cap));
    else
        GL(glDisable(cap));
}

void GlDevice::ApplyState(bool pretransformed)
{
    if (pretransformed != m_appliedPretransformed)
    {
        m_dirty |= DirtyViewport | DirtyTransforms | DirtyLighting | DirtyFog | DirtyClipPlanes;
        m_appliedPretransformed = pretransformed;
    }
    if (m_fvf != m_appliedFvf)
    {
        m_dirty |= DirtyLighting;
        m_appliedFvf = m_fvf;
    }
    if (m_dirty & DirtyTarget)
    {
        ApplyTarget();
        m_dirty |= DirtyViewport | DirtyTransforms;
    }
    if (m_dirty & DirtyViewport)
        ApplyViewport(pretransformed);
    if (m_dirty & DirtyRaster)
        ApplyRaster();
    bool modelViewChanged = false;
    if (!pretransformed && (m_dirty & DirtyLights))
    {
        ApplyLights();
        modelViewChanged = true;
    }
    if (m_dirty & DirtyClipPlanes)
    {
        ApplyClipPlanes();
        modelViewChanged = true;
    }
    if (m_dirty & DirtyLighting)
        ApplyLighting(pretransformed);
    if (m_dirty & DirtyFog)
        ApplyFog(pretransformed);
    if ((m_dirty & DirtyTransforms) || modelViewChanged)
        ApplyTransforms(pretransformed);
    if (m_dirty & DirtyStages)
        ApplyStages(m_dirty & DirtyStages);
    else
    {
        for (uint32_t unit = 0; unit < m_enabledUnits; ++unit)
        {
            Texture* t = m_textures[unit];
            if (IsUploadPending(t))
            {
                GL(gl::ActiveTexture(GL_TEXTURE0 + unit));
                UploadTexture(t);
            }
        }
    }
    // Lights wait for the next transformed draw.
    m_dirty &= pretransformed ? uint32_t(DirtyLights) : 0u;
}

void GlDevice::ApplyViewport(bool pretransformed)
{
    if (pretransformed)
    {
        // Pre-transformed vertices are target pixels; the viewport only
        // clips them.
        GL(glViewport(0, 0, GLsizei(TargetWidth()), GLsizei(TargetHeight())));
        GL(glDepthRange(0.0, 1.0));
        bool full = m_viewport.x == 0 && m_viewport.y == 0 && m_viewport.width == TargetWidth() &&
                    m_viewport.height == TargetHeight();
        if (full)
            GL(glDisable(GL_SCISSOR_TEST));
        else
        {
            GL(glEnable(GL_SCISSOR_TEST));
            GL(glScissor(GLint(m_viewport.x), GLint(m_viewport.y), GLsizei(m_viewport.width),
                         GLsizei(m_viewport.height)));
        }
        return;
    }
    // Rows are stored top first, so the viewport's top is its GL y.
    GL(glDisable(GL_SCISSOR_TEST));
    GL(glViewport(GLint(m_viewport.x), GLint(m_viewport.y), GLsizei(m_viewport.width), GLsizei(m_viewport.height)));
    GL(glDepthRange(m_viewport.minZ, m_viewport.maxZ));
}

void GlDevice::ApplyRaster()
{
    EnableCap(GL_DEPTH_TEST, m_rs[RS::ZEnable] != 0);
    GL(glDepthMask(m_rs[RS::ZWriteEnable] ? GL_TRUE : GL_FALSE));
    GL(glDepthFunc(CompareFunc(m_rs[RS::ZFunc])));

    // Stored rows run top to bottom, so a triangle clockwise on screen is
    // counter-clockwise to OpenGL.
    uint32_t cull = m_rs[RS::CullMode];
    if (cull == Cull::CW || cull == Cull::CCW)
    {
        GL(glEnable(GL_CULL_FACE));
        GL(glCullFace(cull == Cull::CCW ? GL_BACK : GL_FRONT));
    }
    else
        GL(glDisable(GL_CULL_FACE));

    uint32_t fill = m_rs[RS::FillMode];
    GL(glPolygonMode(GL_FRONT_AND_BACK, fill == Fill::Point ? GL_POINT : fill == Fill::Wireframe ? GL_LINE : GL_FILL));
    GL(glShadeModel(m_rs[RS::ShadeMode] == 1 ? GL_FLAT : GL_SMOOTH));

    EnableCap(GL_ALPHA_TEST, m_rs[RS::AlphaTestEnable] != 0);
    GL(glAlphaFunc(CompareFunc(m_rs[RS::AlphaFunc]), float(m_rs[RS::AlphaRef] & 0xFF) / 255.0f));

    EnableCap(GL_BLEND, m_rs[RS::AlphaBlendEnable] != 0);
    uint32_t src = m_rs[RS::SrcBlend], dst = m_rs[RS::DestBlend];
    if (src == Blend::BothSrcAlpha)
        GL(glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
    else if (src == Blend::BothInvSrcAlpha)
        GL(glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA));
    else
        GL(glBlendFunc(BlendFactor(src), BlendFactor(dst)));

    uint32_t mask = m_rs[RS::ColourWriteEnable];
    GL(glColorMask((mask & 1) ? GL_TRUE : GL_FALSE, (mask & 2) ? GL_TRUE : GL_FALSE, (mask & 4) ? GL_TRUE : GL_FALSE,
                   (mask & 8) ? GL_TRUE : GL_FALSE));
}

void GlDevice::ApplyLights()
{
    // Directions are world space: give them under the view matrix.
    GL(glMatrixMode(GL_MODELVIEW));
    GL(glLoadMatrixf(&m_view._11));
    for (uint32_t i = 0; i < MaxLights; ++i)
    {
        GLenum id = GL_LIGHT0 + i;
        if (!m_lightEnabled[i])
        {
            GL(glDisable(id));
            continue;
        }
        const Light& l = m_lights[i];
        // OpenGL wants the direction towards the light.
        const float position[4] = {-l.direction.x, -l.direction.y, -l.direction.z, 0.0f};
        GL(glLightfv(id, GL_POSITION, position));
        GL(glLightfv(id, GL_DIFFUSE, &l.diffuse.r));
        GL(glLightfv(id, GL_SPECULAR, &l.specular.r));
        GL(glLightfv(id, GL_AMBIENT, &l.ambient.r));
        GL(glEnable(id));
    }
}

void GlDevice::ApplyClipPlanes()
{
    bool world = !m_appliedPretransformed;
    if (world)
    {
        GL(glMatrixMode(GL_MODELVIEW));
        GL(glLoadMatrixf(&m_view._11));
    }
    for (uint32_t i = 0; i < MaxClipPlanes; ++i)
    {
        bool on = world && (m_rs[RS::ClipPlaneEnable] & (1u << i)) != 0;
        if (on)
        {
            const double plane[4] = {m_clipPlanes[i][0], m_clipPlanes[i][1], m_clipPlanes[i][2], m_clipPlanes[i][3]};
            GL(glClipPlane(GL_CLIP_PLANE0 + i, plane));
        }
        EnableCap(GL_CLIP_PLANE0 + i, on);
    }
}

void GlDevice::ApplyLighting(bool pretransformed)
{
    bool lit = !pretransformed && m_rs[RS::Lighting] != 0;
    EnableCap(GL_LIGHTING, lit);
    EnableCap(GL_NORMALIZE, m_rs[RS::NormalizeNormals] != 0);
    if (!lit)
    {
        GL(glDisable(GL_COLOR_MATERIAL));
        return;
    }
    const ColourValue zero = {0, 0, 0, 0};
    const ColourValue& specular = m_rs[RS::SpecularEnable] ? m_material.specular : zero;
    GL(glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m_material.diffuse.r));
    GL(glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m_material.ambient.r));
    GL(glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, &specular.r));
    GL(glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m_material.emissive.r));
    GL(glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m_material.power, 0.0f, 128.0f)));

    float ambient[4];
    UnpackArgb(m_rs[RS::Ambient], ambient);
    GL(glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient));
    GL(glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, m_rs[RS::LocalViewer] ? GL_TRUE : GL_FALSE));

    // Material colours taken from the vertex diffuse colour. A source that
    // names a colour the vertex lacks uses the material.
    bool vertexColour = m_rs[RS::ColourVertex] != 0 && (m_fvf & FVF::Diffuse) != 0;
    bool diffuse = vertexColour && m_rs[RS::DiffuseMaterialSource] == MCS::Colour1;
    bool ambientSource = vertexColour && m_rs[RS::AmbientMaterialSource] == MCS::Colour1;
    bool emissive = vertexColour && m_rs[RS::EmissiveMaterialSource] == MCS::Colour1;
    bool specularSource = vertexColour && m_rs[RS::SpecularMaterialSource] == MCS::Colour1 &&
                          m_rs[RS::SpecularEnable] != 0;
    GLenum mode = 0;
    if (diffuse && ambientSource)
        mode = GL_AMBIENT_AND_DIFFUSE;
    else if (diffuse)
        mode = GL_DIFFUSE;
    else if (ambientSource)
        mode = GL_AMBIENT;
    else if (emissive)
        mode = GL_EMISSION;
    else if (specularSource)
        mode = GL_SPECULAR;
    if (mode)
    {
        GL(glColorMaterial(GL_FRONT_AND_BACK, mode));
        GL(glEnable(GL_COLOR_MATERIAL));
    }
    else
        GL(glDisable(GL_COLOR_MATERIAL));
}

void GlDevice::ApplyFog(bool pretransformed)
{
    uint32_t mode = m_rs[RS::FogTableMode] != FogMode::None ? m_rs[RS::FogTableMode] : m_rs[RS::FogVertexMode];
    bool on = !pretransformed && m_rs[RS::FogEnable] != 0 && mode != FogMode::None;
    EnableCap(GL_FOG, on);
    if (!on)
        return;
    GL(glFogi(GL_FOG_MODE, mode == FogMode::Exp ? GL_EXP : mode == FogMode::Exp2 ? GL_EXP2 : GL_LINEAR));
    GL(glFogf(GL_FOG_DENSITY, FloatBits(m_rs[RS::FogDensity])));
    GL(glFogf(GL_FOG_START, FloatBits(m_rs[RS::FogStart])));
    GL(glFogf(GL_FOG_END, FloatBits(m_rs[RS::FogEnd])));
    float colour[4];
    UnpackArgb(m_rs[RS::FogColour], colour);
    GL(glFogfv(GL_FOG_COLOR, colour));
}

void GlDevice::ApplyTransforms(bool pretransformed)
{
    GL(glMatrixMode(GL_PROJECTION));
    if (pretransformed)
    {
        // Target pixels (centres at whole numbers) to clip space; z 0..1
        // to -w..w. Positions arrive multiplied by w.
        float w = float(TargetWidth()), h = float(TargetHeight());
        D3DXMATRIX m(2.0f / w, 0, 0, 0,
                     0, 2.0f / h, 0, 0,
                     0, 0, 2.0f, 0,
                     1.0f / w - 1.0f, 1.0f / h - 1.0f, -1.0f, 1.0f);
        GL(glLoadMatrixf(&m._11));
        GL(glMatrixMode(GL_MODELVIEW));
        GL(glLoadIdentity());
        return;
    }
    // Depth 0..w becomes -w..w (z' = 2z - w), and y is negated because
    // rows are stored top first.
    const D3DXMATRIX fix(1, 0, 0, 0,
                         0, -1, 0, 0,
                         0, 0, 2, 0,
                         0, 0, -1, 1);
    D3DXMATRIX projection;
    D3DXMatrixMultiply(&projection, &m_projection, &fix);
    GL(glLoadMatrixf(&projection._11));
    D3DXMATRIX modelView;
    D3DXMatrixMultiply(&modelView, &m_world, &m_view);
    GL(glMatrixMode(GL_MODELVIEW));
    GL(glLoadMatrixf(&modelView._11));
}

void GlDevice::UploadTexture(Texture* texture)
{
    // Level 0 only: no mip filter is ever set, so no other level is read.
    UploadSurface(texture->GetLevelSurface(0), texture->backendName);
    texture->uploadPending = false;
}

void GlDevice::UploadSurface(const Surface* surface, uint32_t glTexture)
{
    uint32_t w = surface->GetWidth(), h = surface->GetHeight();
    m_scratchPixels.resize(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        ConvertRowToRGBA8(surface->GetFormat(), surface->GetBits() + size_t(y) * surface->GetPitch(),
                          m_scratchPixels.data() + size_t(y) * w * 4, w);
    SetPixelStore(GL_PIXEL_UNPACK_BUFFER, GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
                  GL_UNPACK_SKIP_PIXELS);
    GL(glBindTexture(GL_TEXTURE_2D, glTexture));
    GL(glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE,
                       m_scratchPixels.data()));
}

void GlDevice::DeleteSurfaceName(Surface* surface)
{
    if (!surface->backendName)
        return;
    if (surface->GetSurfaceKind() == SurfaceKind::DepthStencil)
        GL(gl::DeleteRenderbuffers(1, &surface->backendName));
    else
        GL(glDeleteTextures(1, &surface->backendName));
}

void GlDevice::BindStageTexture(uint32_t unit, Texture* texture)
{
    if (!texture || !texture->backendName)
    {
        GL(glBindTexture(GL_TEXTURE_2D, m_whiteTexture));
        return;
    }
    if (IsUploadPending(texture))
        UploadTexture(texture);
    GL(glBindTexture(GL_TEXTURE_2D, texture->backendName));
    const uint32_t* s = m_tss[unit];
    if (texture->appliedAddressU != s[TSS::AddressU])
    {
        GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, AddressMode(s[TSS::AddressU])));
        texture->appliedAddressU = s[TSS::AddressU];
    }
    if (texture->appliedAddressV != s[TSS::AddressV])
    {
        GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, AddressMode(s[TSS::AddressV])));
        texture->appliedAddressV = s[TSS::AddressV];
    }
    if (texture->appliedMinFilter != s[TSS::MinFilter] + 1)
    {
        GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, FilterMode(s[TSS::MinFilter])));
        texture->appliedMinFilter = s[TSS::MinFilter] + 1;
    }
    if (texture->appliedMagFilter != s[TSS::MagFilter] + 1)
    {
        GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, FilterMode(s[TSS::MagFilter])));
        texture->appliedMagFilter = s[TSS::MagFilter] + 1;
    }
}

namespace
{
struct CombinerSource
{
    GLint source;
    GLint operand;
};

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

void GlDevice::SetupUnitCombiner(uint32_t unit)
{
    for (int pass = 0; pass < 2; ++pass)
    {
        bool alpha = pass == 1;
        uint32_t op = m_tss[unit][alpha ? TSS::AlphaOp : TSS::ColourOp];
        uint32_t arg1 = m_tss[unit][alpha ? TSS::AlphaArg1 : TSS::ColourArg1];
        uint32_t arg2 = m_tss[unit][alpha ? TSS::AlphaArg2 : TSS::ColourArg2];
        GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
        GLenum source0 = alpha ? GL_SOURCE0_ALPHA : GL_SOURCE0_RGB;
        GLenum operand0 = alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB;
        GLenum scale = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
        GLint mode = GL_REPLACE;
        CombinerSource a = Argument(arg1, alpha), b = Argument(arg2, alpha);
        CombinerSource c = {GL_TEXTURE, GL_SRC_ALPHA};
        float factor = 1.0f;
        int sources = 1;
        switch (op)
        {
        case TOP::SelectArg1: break;
        case TOP::Modulate: mode = GL_MODULATE; sources = 2; break;
        case TOP::Modulate2X: mode = GL_MODULATE; sources = 2; factor = 2.0f; break;
        case TOP::Add: mode = GL_ADD; sources = 2; break;
        case TOP::AddSigned: mode = GL_ADD_SIGNED; sources = 2; break;
        case TOP::BlendTextureAlpha: mode = GL_INTERPOLATE; sources = 3; break;
        default:
            // Alpha disabled on an enabled stage passes the current alpha.
            a = Argument(TA::Current, alpha);
            break;
        }
        GL(glTexEnvi(GL_TEXTURE_ENV, combine, mode));
        GL(glTexEnvi(GL_TEXTURE_ENV, source0, a.source));
        GL(glTexEnvi(GL_TEXTURE_ENV, operand0, a.operand));
        if (sources >= 2)
        {
            GL(glTexEnvi(GL_TEXTURE_ENV, source0 + 1, b.source));
            GL(glTexEnvi(GL_TEXTURE_ENV, operand0 + 1, b.operand));
        }
        if (sources >= 3)
        {
            GL(glTexEnvi(GL_TEXTURE_ENV, source0 + 2, c.source));
            GL(glTexEnvi(GL_TEXTURE_ENV, operand0 + 2, c.operand));
        }
        GL(glTexEnvf(GL_TEXTURE_ENV, scale, factor));
    }
    float factor[4];
    UnpackArgb(m_rs[RS::TextureFactor], factor);
    GL(glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor));
}

void GlDevice::SetupUnitTexCoords(uint32_t unit)
{
    uint32_t index = m_tss[unit][TSS::TexCoordIndex];
    uint32_t mode = index & TCI::ModeMask;
    if (mode == TCI::PassThru)
    {
        GL(glDisable(GL_TEXTURE_GEN_S));
        GL(glDisable(GL_TEXTURE_GEN_T));
        GL(glDisable(GL_TEXTURE_GEN_R));
        GL(glDisable(GL_TEXTURE_GEN_Q));
    }
    else
    {
        GLint gen = mode == TCI::CameraSpaceNormal       ? GL_NORMAL_MAP
                    : mode == TCI::CameraSpaceReflection ? GL_REFLECTION_MAP
                                                         : GL_EYE_LINEAR;
        GL(glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, gen));
        GL(glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, gen));
        GL(glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, gen));
        GL(glTexGeni(GL_Q, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR)); // q = 1
        GL(glEnable(GL_TEXTURE_GEN_S));
        GL(glEnable(GL_TEXTURE_GEN_T));
        GL(glEnable(GL_TEXTURE_GEN_R));
        GL(glEnable(GL_TEXTURE_GEN_Q));
    }

    uint32_t flags = m_tss[unit][TSS::TextureTransformFlags];
    D3DXMATRIX m = Identity();
    if (flags != TTF::Disable)
    {
        m = m_textureMatrices[unit];
        if (mode == TCI::PassThru)
        {
            // Two coordinates arrive as (u, v, 1, 0) here but as (s, t, 0, 1)
            // in OpenGL: the third row is the translation.
            m._41 = m._31;
            m._42 = m._32;
            m._43 = m._33;
            m._44 = m._34;
            m._31 = m._32 = m._33 = m._34 = 0.0f;
        }
        uint32_t count = flags & 0xFF;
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
            m._14 = column[0];
            m._24 = column[4];
            m._34 = column[8];
            m._44 = column[12];
        }
    }
    GL(glMatrixMode(GL_TEXTURE));
    GL(glLoadMatrixf(&m._11));
    GL(glMatrixMode(GL_MODELVIEW));
}

void GlDevice::ApplyStages(uint32_t parts)
{
    uint32_t enabled = 0;
    while (enabled < MaxTextureStages && m_tss[enabled][TSS::ColourOp] != TOP::Disable)
        ++enabled;
    for (uint32_t unit = 0; unit < MaxTextureStages; ++unit)
    {
        if (unit >= enabled && unit >= m_enabledUnits)
            break;
        GL(gl::ActiveTexture(GL_TEXTURE0 + unit));
        if (unit < enabled && unit < m_enabledUnits)
        {
            // Already on: only the parts that changed.
            if (parts & DirtyStageTextures)
                BindStageTexture(unit, m_textures[unit]);
            else if (IsUploadPending(m_textures[unit]))
                UploadTexture(m_textures[unit]);
            if (parts & DirtyCombiners)
                SetupUnitCombiner(unit);
            if (parts & DirtyTexCoords)
                SetupUnitTexCoords(unit);
            continue;
        }
        if (unit >= enabled)
        {
            GL(glDisable(GL_TEXTURE_2D));
            GL(glDisable(GL_TEXTURE_GEN_S));
            GL(glDisable(GL_TEXTURE_GEN_T));
            GL(glDisable(GL_TEXTURE_GEN_R));
            GL(glDisable(GL_TEXTURE_GEN_Q));
            continue;
        }
        GL(glEnable(GL_TEXTURE_2D));
        BindStageTexture(unit, m_textures[unit]);
        SetupUnitCombiner(unit);
        SetupUnitTexCoords(unit);
    }
    m_enabledUnits = enabled;
}

// ---------------------------------------------------------------------------
// Drawing

GlDevice::VertexLayout GlDevice::GetLayout(uint32_t fvf)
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
    if (fvf & FVF::Specular)
        offset += 4;
    l.sets = (fvf & FVF::TexCountMask) >> FVF::TexCountShift;
    if (l.sets)
        l.texture = int(offset);
    offset += l.sets * 8;
    l.size = offset;
    return l;
}

void GlDevice::SetVertexArrays(const uint8_t* base, uint32_t stride, const float* positions4)
{
    const VertexLayout& l = m_layout;
    uint32_t want = 1u;
    if (positions4)
        GL(glVertexPointer(4, GL_FLOAT, 16, positions4));
    else
        GL(glVertexPointer(3, GL_FLOAT, GLsizei(stride), base));
    if (l.normal >= 0)
    {
        GL(glNormalPointer(GL_FLOAT, GLsizei(stride), base + l.normal));
        want |= 2u;
    }
    else
        GL(glNormal3f(0.0f, 0.0f, 0.0f));
    if (l.diffuse >= 0)
    {
        GL(glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride), base + l.diffuse));
        want |= 4u;
    }
    for (uint32_t unit = 0; unit < m_enabledUnits; ++unit)
    {
        uint32_t index = m_tss[unit][TSS::TexCoordIndex];
        uint32_t set = index & TCI::IndexMask;
        if ((index & TCI::ModeMask) != TCI::PassThru || set >= l.sets)
            continue;
        GL(gl::ClientActiveTexture(GL_TEXTURE0 + unit));
        GL(glTexCoordPointer(2, GL_FLOAT, GLsizei(stride), base + l.texture + set * 8));
        want |= 256u << unit;
    }
    uint32_t change = want ^ m_clientArrays;
    if (change & 1u)
        (want & 1u) ? GL(glEnableClientState(GL_VERTEX_ARRAY)) : GL(glDisableClientState(GL_VERTEX_ARRAY));
    if (change & 2u)
        (want & 2u) ? GL(glEnableClientState(GL_NORMAL_ARRAY)) : GL(glDisableClientState(GL_NORMAL_ARRAY));
    if (change & 4u)
        (want & 4u) ? GL(glEnableClientState(GL_COLOR_ARRAY)) : GL(glDisableClientState(GL_COLOR_ARRAY));
    for (uint32_t unit = 0; unit < MaxTextureStages; ++unit)
    {
        uint32_t bit = 256u << unit;
        if (!(change & bit))
            continue;
        GL(gl::ClientActiveTexture(GL_TEXTURE0 + unit));
        (want & bit) ? GL(glEnableClientState(GL_TEXTURE_COORD_ARRAY))
                     : GL(glDisableClientState(GL_TEXTURE_COORD_ARRAY));
    }
    m_clientArrays = want;
    // No vertex colour means white (the current colour is undefined after
    // a draw from a colour array).
    if (!(want & 4u))
        GL(glColor4f(1.0f, 1.0f, 1.0f, 1.0f));
}

Result GlDevice::Draw(Prim::Type type, const uint16_t* indices, uint32_t indexCount, uint32_t firstVertex,
                      uint32_t vertexCount, uint32_t primitiveCount)
{
    const VertexLayout& l = m_layout;
    const uint8_t* data = m_stream->GetData() + size_t(firstVertex) * m_stride;
    uint32_t stride = m_stride;

    // Cylindrical wrapping in u (the sky): triangles that span the seam get
    // their small u values moved up by one.
    bool wrapU = indices && type == Prim::TriangleList && (m_rs[RS::Wrap0] & WrapCoord::U) && l.sets > 0;
    if (wrapU)
    {
        m_scratchVertices.resize(size_t(indexCount) * stride);
        for (uint32_t i = 0; i < indexCount; ++i)
            std::memcpy(&m_scratchVertices[size_t(i) * stride], data + size_t(indices[i]) * stride, stride);
        for (uint32_t t = 0; t + 2 < indexCount; t += 3)
        {
            float* u[3];
            for (int k = 0; k < 3; ++k)
                u[k] = reinterpret_cast<float*>(&m_scratchVertices[size_t(t + k) * stride + l.texture]);
            float lo = std::min({*u[0], *u[1], *u[2]}), hi = std::max({*u[0], *u[1], *u[2]});
            if (hi - lo > 0.5f)
                for (float* v : u)
                    if (*v < 0.5f)
                        *v += 1.0f;
        }
        data = m_scratchVertices.data();
        indices = nullptr;
        vertexCount = indexCount;
    }

    const float* positions = nullptr;
    if (l.pretransformed)
    {
        // (x, y, z, 1/w) becomes (x w, y w, z w, w) for perspective-correct
        // interpolation.
        m_scratchPositions.resize(size_t(vertexCount) * 4);
        for (uint32_t i = 0; i < vertexCount; ++i)
        {
            float p[4];
            std::memcpy(p, data + size_t(i) * stride, sizeof(p));
            float w = p[3] != 0.0f ? 1.0f / p[3] : 1.0f;
            m_scratchPositions[i * 4 + 0] = p[0] * w;
            m_scratchPositions[i * 4 + 1] = p[1] * w;
            m_scratchPositions[i * 4 + 2] = p[2] * w;
            m_scratchPositions[i * 4 + 3] = w;
        }
        positions = m_scratchPositions.data();
    }

    ApplyState(l.pretransformed);
    SetVertexArrays(data, stride, positions);
    if (indices)
        GL(glDrawElements(PrimitiveMode(type), GLsizei(indexCount), GL_UNSIGNED_SHORT, indices));
    else
        GL(glDrawArrays(PrimitiveMode(type), 0, GLsizei(vertexCount)));
    ++m_stats.drawCalls;
    m_stats.primitives += primitiveCount;
    return Ok;
}

Result GlDevice::DrawPrimitive(Prim::Type type, uint32_t startVertex, uint32_t primitiveCount)
{
    if (!IsValidPrimitive(type) || !m_inScene)
        return ErrInvalidCall;
    if (m_faults.IsLost() || primitiveCount == 0)
        return Ok;
    uint32_t size = m_layout.size;
    if (!m_stream || size == 0 || m_stride < size)
    {
        LogWarning("Graphics: draw without a vertex buffer of the vertex format\n");
        return ErrInvalidCall;
    }
    uint32_t count = PrimitiveVertexCount(type, primitiveCount);
    uint64_t available = m_stream->GetLength() / m_stride;
    if (uint64_t(startVertex) + count > available)
    {
        LogWarning("Graphics: draw of %u vertices from %u past the %u of the buffer\n", count, startVertex,
                   uint32_t(available));
        return ErrInvalidCall;
    }
    return Draw(type, nullptr, 0, startVertex, count, primitiveCount);
}

Result GlDevice::DrawIndexedPrimitive(Prim::Type type, uint32_t, uint32_t, uint32_t startIndex,
                                      uint32_t primitiveCount)
{
    if (!IsValidPrimitive(type) || !m_inScene)
        return ErrInvalidCall;
    if (m_faults.IsLost() || primitiveCount == 0)
        return Ok;
    uint32_t size = m_layout.size;
    if (!m_stream || !m_indices || size == 0 || m_stride < size)
    {
        LogWarning("Graphics: indexed draw without vertex and index buffers\n");
        return ErrInvalidCall;
    }
    uint32_t count = PrimitiveVertexCount(type, primitiveCount);
    if (uint64_t(startIndex) + count > m_indices->GetIndexCount())
    {
        LogWarning("Graphics: draw of %u indices from %u past the %u of the buffer\n", count, startIndex,
                   m_indices->GetIndexCount());
        return ErrInvalidCall;
    }
    const uint16_t* indices = m_indices->GetIndices() + startIndex;
    uint32_t highest = 0;
    for (uint32_t i = 0; i < count; ++i)
        highest = std::max<uint32_t>(highest, indices[i]);
    uint64_t available = m_stream->GetLength() / m_stride;
    if (uint64_t(m_baseVertex) + highest >= available)
    {
        LogWarning("Graphics: index %u (base %u) past the %u vertices of the buffer\n", highest, m_baseVertex,
                   uint32_t(available));
        return ErrInvalidCall;
    }
    return Draw(type, indices, count, m_baseVertex, highest + 1, primitiveCount);
}

// ---------------------------------------------------------------------------
// Resources

void GlDevice::OnResourceCreated(Resource* resource)
{
    m_resources.Add(resource);
}

void GlDevice::OnResourceDestroyed(Resource* resource)
{
    if (resource == m_backBuffer || resource == m_autoDepth)
        return;
    if (!m_resources.Remove(resource))
        return;
    m_window->MakeCurrent();
    switch (resource->GetKind())
    {
    case ResourceKind::VertexBuffer:
        if (m_stream == resource)
            m_stream = nullptr;
        break;
    case ResourceKind::IndexBuffer:
        if (m_indices == resource)
            m_indices = nullptr;
        break;
    case ResourceKind::Texture:
        for (Texture*& t : m_textures)
            if (t == resource)
            {
                t = nullptr;
                m_dirty |= DirtyStages;
            }
        if (m_colourTarget && m_colourTarget->GetContainer() == resource)
        {
            m_colourTarget = m_backBuffer;
            m_dirty |= DirtyTarget;
        }
        if (resource->backendName)
            GL(glDeleteTextures(1, &resource->backendName));
        m_dirty |= DirtyStages;
        break;
    case ResourceKind::Surface:
    {
        Surface* s = static_cast<Surface*>(resource);
        if (m_colourTarget == s)
        {
            m_colourTarget = m_backBuffer;
            m_dirty |= DirtyTarget;
        }
        if (m_depthTarget == s)
        {
            m_depthTarget = nullptr;
            m_dirty |= DirtyTarget;
        }
        DeleteSurfaceName(s);
        break;
    }
    }
}

void GlDevice::OnSurfaceLock(Surface* surface, bool)
{
    if (!IsGlSideSurface(surface))
        return;
    if (uint32_t name = TextureNameOf(surface))
        ReadTargetPixels(name, surface->GetWidth(), surface->GetHeight(), surface);
}

void GlDevice::OnSurfaceUnlock(Surface* surface, bool readOnly)
{
    if (!IsGlSideSurface(surface))
        return;
    Texture* container = surface->GetContainer();
    if (container)
        container->uploadPending = false;
    if (readOnly)
        return;
    uint32_t name = TextureNameOf(surface);
    if (!name)
        return;
    GL(gl::ActiveTexture(GL_TEXTURE0));
    UploadSurface(surface, name);
    m_dirty |= DirtyStages;
}

Result GlDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool::Type pool,
                                    VertexBuffer** buffer)
{
    if (!buffer)
        return ErrInvalidCall;
    *buffer = nullptr;
    if (length == 0 || pool > Pool::SystemMem || ((usage & Usage::Dynamic) && pool == Pool::Managed))
        return ErrInvalidCall;
    VertexBuffer* b = new VertexBuffer(this, length, usage, fvf, pool);
    OnResourceCreated(b);
    *buffer = b;
    return Ok;
}

Result GlDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, Format::Type format, Pool::Type pool,
                                   IndexBuffer** buffer)
{
    if (!buffer)
        return ErrInvalidCall;
    *buffer = nullptr;
    if (length == 0 || format != Format::Index16 || pool > Pool::SystemMem ||
        ((usage & Usage::Dynamic) && pool == Pool::Managed))
        return ErrInvalidCall;
    IndexBuffer* b = new IndexBuffer(this, length, usage, pool);
    OnResourceCreated(b);
    *buffer = b;
    return Ok;
}

Result GlDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               Format::Type format, Pool::Type pool, Texture** texture)
{
    if (!texture)
        return ErrInvalidCall;
    *texture = nullptr;
    bool renderTarget = (usage & Usage::RenderTarget) != 0;
    if (!IsTextureSize(width, height) || !IsTextureFormat(format) ||
        pool > Pool::SystemMem || (renderTarget && pool != Pool::Default))
        return ErrInvalidCall;
    m_window->MakeCurrent();
    Texture* t = new Texture(this, width, height, renderTarget ? 1 : levels, usage, format, pool);
    t->backendName = CreateGlTexture(width, height, format, renderTarget);
    t->uploadPending = !renderTarget;
    OnResourceCreated(t);
    *texture = t;
    return Ok;
}

Result GlDevice::CreateImageSurface(uint32_t width, uint32_t height, Format::Type format, Surface** surface)
{
    if (!surface)
        return ErrInvalidCall;
    *surface = nullptr;
    if (width == 0 || height == 0 || GetFormatBytes(format) == 0 || format == Format::D16)
        return ErrInvalidCall;
    Surface* s = new Surface(this, SurfaceKind::Image, width, height, format, Pool::SystemMem, 0, true);
    OnResourceCreated(s);
    *surface = s;
    return Ok;
}

Result GlDevice::CreateRenderTarget(uint32_t width, uint32_t height, Format::Type format, uint32_t, bool lockable,
                                    Surface** surface)
{
    if (!surface)
        return ErrInvalidCall;
    *surface = nullptr;
    if (!IsTextureSize(width, height) || !IsTextureFormat(format))
        return ErrInvalidCall;
    m_window->MakeCurrent();
    Surface* s = new Surface(this, SurfaceKind::RenderTarget, width, height, format, Pool::Default,
                             Usage::RenderTarget, lockable);
    s->backendName = CreateGlTexture(width, height, format, true);
    OnResourceCreated(s);
    *surface = s;
    return Ok;
}

Result GlDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format::Type format, uint32_t,
                                           Surface** surface)
{
    if (!surface)
        return ErrInvalidCall;
    *surface = nullptr;
    if (!IsTextureSize(width, height) || format != Format::D16)
        return ErrInvalidCall;
    m_window->MakeCurrent();
    Surface* s = new Surface(this, SurfaceKind::DepthStencil, width, height, format, Pool::Default,
                             Usage::DepthStencil, false);
    GLuint name = 0;
    GL(gl::GenRenderbuffers(1, &name));
    GL(gl::BindRenderbuffer(GL_RENDERBUFFER, name));
    GL(gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, GLsizei(width), GLsizei(height)));
    s->backendName = name;
    OnResourceCreated(s);
    *surface = s;
    return Ok;
}

Result GlDevice::SetRenderTarget(Surface* colour, Surface* depth)
{
    Result r = CheckRenderTargets(this, colour, depth, m_colourTarget);
    if (r != Ok)
        return r;
    if (colour)
        m_colourTarget = colour;
    m_depthTarget = depth;
    m_viewport = {0, 0, TargetWidth(), TargetHeight(), 0.0f, 1.0f};
    m_dirty |= DirtyTarget | DirtyViewport | DirtyTransforms;
    return Ok;
}

Result GlDevice::GetRenderTarget(Surface** surface)
{
    if (!surface)
        return ErrInvalidCall;
    *surface = m_colourTarget;
    if (*surface)
        (*surface)->AddRef();
    return Ok;
}

Result GlDevice::GetDepthStencilSurface(Surface** surface)
{
    if (!surface)
        return ErrInvalidCall;
    *surface = m_depthTarget;
    if (!*surface)
        return ErrNotAvailable;
    (*surface)->AddRef();
    return Ok;
}

Result GlDevice::GetBackBuffer(uint32_t index, Surface** surface)
{
    if (!surface)
        return ErrInvalidCall;
    *surface = nullptr;
    if (index != 0 || !m_backBuffer)
        return ErrInvalidCall;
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
    if (IsGlSideSurface(image))
        OnSurfaceLock(image, true);
    uint32_t w = image->GetWidth(), h = image->GetHeight();
    std::vector<uint32_t> pixels(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
    {
        std::memcpy(&pixels[size_t(y) * w], image->GetBits() + size_t(y) * image->GetPitch(), size_t(w) * 4);
        if (image->GetFormat() == Format::X8R8G8B8)
            for (uint32_t x = 0; x < w; ++x)
                pixels[size_t(y) * w + x] |= 0xFF000000u;
    }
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
    m_cursorShown = show;
    return was;
}

Result GlDevice::GetDeviceCaps(Caps* caps)
{
    if (!caps)
        return ErrInvalidCall;
    FillCaps(caps);
    return Ok;
}

Result GlDevice::GetDisplayMode(DisplayModeInfo* mode)
{
    if (!mode)
        return ErrInvalidCall;
    Platform::DisplayModeDesc desc;
    Platform::GetDesktopDisplayMode(m_window->GetDisplayIndex(), desc);
    mode->width = uint32_t(desc.width);
    mode->height = uint32_t(desc.height);
    mode->refreshRate = uint32_t(desc.refreshRate);
    mode->format = desc.format == Platform::DisplayPixelFormat::R5G6B5     ? Format::R5G6B5
                   : desc.format == Platform::DisplayPixelFormat::X1R5G5B5 ? Format::X1R5G5B5
                                                                          : Format::X8R8G8B8;
    if (m_window->IsFullscreen())
    {
        mode->width = m_params.backBufferWidth;
        mode->height = m_params.backBufferHeight;
        mode->format = m_params.backBufferFormat;
    }
    return Ok;
}

} // namespace Gfx
