/*
 * Answers questions about displays and capabilities and creates the rendering device, on top of
 * the Platform video calls and GlDevice. CreateApi starts video and the Api object's destructor
 * shuts it down. The queries check their arguments, ask Platform afresh each time and convert the
 * answer. One shared TestSettings object shapes both what FillCaps reports and which devices
 * CreateDevice refuses, so settings have to be in place before those calls. CreateDevice settles
 * the window and the back-buffer size before it builds the GlDevice from them.
 */
#include <cstdio>
#include <cstring>
#include <vector>

#include "Gimbrel/Log.h"
#include "Platform/Graphics/Device.h"
#include "Platform/Graphics/GlDevice.h"
#include "Platform/Window/Window.h"

namespace Gfx
{

namespace
{
Format::Type ToFormat(Platform::DisplayPixelFormat format)
{
    switch (format)
    {
    case Platform::DisplayPixelFormat::X8R8G8B8: return Format::X8R8G8B8;
    case Platform::DisplayPixelFormat::R5G6B5: return Format::R5G6B5;
    case Platform::DisplayPixelFormat::X1R5G5B5: return Format::X1R5G5B5;
    default: return Format::Unknown;
    }
}

void ToInfo(const Platform::DisplayModeDesc& desc, DisplayModeInfo* info)
{
    info->width = uint32_t(desc.width);
    info->height = uint32_t(desc.height);
    // A rate of zero or below becomes 0; cast directly, a negative one would turn into a huge
    // unsigned number.
    info->refreshRate = uint32_t(desc.refreshRate > 0 ? desc.refreshRate : 0);
    info->format = ToFormat(desc.format);
}
} // namespace

void FitBackBufferToWindow(Platform::Window* window, PresentParameters* params)
{
    int width = 0, height = 0;
    window->GetClientSize(width, height);
    // An empty client area is ignored, so the requested size stands, as it does when both sizes
    // already agree.
    if (width <= 0 || height <= 0 || (uint32_t(width) == params->backBufferWidth &&
                                      uint32_t(height) == params->backBufferHeight))
        return;
    LogInfo("Graphics: full screen shows %i x %i; the back buffer takes that size in place of %u x %u\n", width,
            height, params->backBufferWidth, params->backBufferHeight);
    params->backBufferWidth = uint32_t(width);
    params->backBufferHeight = uint32_t(height);
}

TestSettings& GetTestSettings()
{
    // Made on first use and shared by all callers; a change through the reference shows in the
    // next capability query or device creation.
    static TestSettings s_settings;
    return s_settings;
}

void FillCaps(Caps* caps)
{
    const TestSettings& test = GetTestSettings();
    // Whatever is not set below therefore reads as 0, meaning unsupported.
    std::memset(caps, 0, sizeof(*caps));
    caps->deviceType = DeviceType::Hal;
    caps->caps2 = Caps2::CanManageResource | Caps2::DynamicTextures;
    // CreateDevice tests the same setting, so hardware processing is refused whenever it is not
    // reported here.
    if (test.reportHardwareTnL)
        caps->devCaps = DevCaps::HwTransformAndLight | DevCaps::PureDevice;
    caps->primitiveMiscCaps = PMiscCaps::MaskZ | PMiscCaps::CullNone | PMiscCaps::CullCW | PMiscCaps::CullCCW |
                              PMiscCaps::ColourWriteEnable | PMiscCaps::ClipTLVerts;
    const uint32_t allCompares = CmpCaps::Never | CmpCaps::Less | CmpCaps::Equal | CmpCaps::LessEqual |
                                 CmpCaps::Greater | CmpCaps::NotEqual | CmpCaps::GreaterEqual | CmpCaps::Always;
    caps->zCmpCaps = allCompares;
    caps->alphaCmpCaps = allCompares;
    const uint32_t allBlends = 0x1FFF; // every factor, Zero .. BothInvSrcAlpha
    // A bit set in hiddenBlends removes that factor from the source and destination lists alike.
    caps->srcBlendCaps = allBlends & ~test.hiddenBlends;
    caps->destBlendCaps = allBlends & ~test.hiddenBlends;
    // No mip chains are made, so mip-mapping is not reported.
    caps->textureCaps = TexCaps::Perspective | TexCaps::Alpha | TexCaps::Projected;
    caps->textureOpCaps = TexOpCaps::Disable | TexOpCaps::SelectArg1 | TexOpCaps::Modulate |
                          TexOpCaps::Modulate2X | TexOpCaps::Add | TexOpCaps::AddSigned |
                          TexOpCaps::BlendTextureAlpha;
    caps->textureOpCaps &= ~test.hiddenTextureOps;
    caps->vertexProcessingCaps =
        VtxPCaps::TexGen | VtxPCaps::MaterialSource7 | VtxPCaps::DirectionalLights | VtxPCaps::LocalViewer;
    caps->cursorCaps = CursorCaps::Colour;
    caps->maxTextureWidth = MaxTextureSize;
    caps->maxTextureHeight = MaxTextureSize;
    caps->maxTextureBlendStages = MaxTextureStages;
    caps->maxSimultaneousTextures = MaxTextureStages;
    caps->maxActiveLights = MaxLights;
    caps->maxUserClipPlanes = MaxClipPlanes;
    caps->maxPrimitiveCount = 0xFFFFF;
    caps->maxVertexIndex = 0xFFFF;
    caps->maxStreams = 1;
    // Version 0 reports that there are no shaders of that kind.
    caps->vertexShaderVersion = test.reportShaders ? VertexShaderVersion(1, 1) : 0;
    caps->pixelShaderVersion = test.reportShaders ? PixelShaderVersion(1, 1) : 0;
}

Api* CreateApi(uint32_t version)
{
    if (version != ApiVersion)
        return nullptr;
    if (!Platform::InitVideo())
        return nullptr;
    Api* api = new Api();
    // Set once video has started, so that the destructor pairs its shutdown with that start. The
    // caller owns the object.
    api->m_videoStarted = true;
    return api;
}

Api::~Api()
{
    if (m_videoStarted)
        Platform::ShutdownVideo();
}

uint32_t Api::GetAdapterCount() const
{
    return uint32_t(Platform::GetDisplayCount());
}

Result Api::GetAdapterIdentifier(uint32_t adapter, uint32_t, AdapterIdentifier* identifier) const
{
    if (!identifier || adapter >= GetAdapterCount())
        return ErrInvalidCall;
    std::snprintf(identifier->driver, sizeof(identifier->driver), "OpenGL");
    // snprintf cuts a name too long for the buffer and still ends it with a zero.
    std::snprintf(identifier->description, sizeof(identifier->description), "%s",
                  Platform::GetDisplayName(int(adapter)));
    return Ok;
}

uint32_t Api::GetAdapterModeCount(uint32_t adapter) const
{
    std::vector<Platform::DisplayModeDesc> modes;
    if (adapter >= GetAdapterCount() || !Platform::GetDisplayModes(int(adapter), modes))
        return 0;
    return uint32_t(modes.size());
}

Result Api::EnumAdapterModes(uint32_t adapter, uint32_t mode, DisplayModeInfo* info) const
{
    std::vector<Platform::DisplayModeDesc> modes;
    // The order matters: the adapter is checked before its modes are asked for, and the list is
    // filled before the mode index is compared with its size.
    if (!info || adapter >= GetAdapterCount() || !Platform::GetDisplayModes(int(adapter), modes) ||
        mode >= modes.size())
        return ErrInvalidCall;
    ToInfo(modes[mode], info);
    return Ok;
}

Result Api::GetAdapterDisplayMode(uint32_t adapter, DisplayModeInfo* info) const
{
    Platform::DisplayModeDesc desc;
    if (!info || adapter >= GetAdapterCount() || !Platform::GetDesktopDisplayMode(int(adapter), desc))
        return ErrInvalidCall;
    ToInfo(desc, info);
    return Ok;
}

Result Api::GetDeviceCaps(uint32_t adapter, DeviceType type, Caps* caps) const
{
    if (!caps || adapter >= GetAdapterCount())
        return ErrInvalidCall;
    if (type != DeviceType::Hal)
        return ErrNotAvailable;
    FillCaps(caps);
    // Has to follow FillCaps, which zeroes the whole structure.
    caps->adapterOrdinal = adapter;
    return Ok;
}

Result Api::CreateDevice(uint32_t adapter, DeviceType type, Platform::Window* focusWindow, uint32_t behaviour,
                         PresentParameters* params, Device** device)
{
    if (!device)
        return ErrInvalidCall;
    *device = nullptr;
    // The output is already null here, so each refusal from this point on leaves the caller with a
    // null device.
    if (!params || adapter >= GetAdapterCount())
        return ErrInvalidCall;
    if (type != DeviceType::Hal)
        return ErrNotAvailable;
    // The window named in the parameters wins over the focus window.
    Platform::Window* window = params->deviceWindow ? params->deviceWindow : focusWindow;
    if (!window)
        return ErrInvalidCall;

    const TestSettings& test = GetTestSettings();
    bool software = (behaviour & CreateFlag::SoftwareVertexProcessing) != 0;
    bool hardware = (behaviour & CreateFlag::HardwareVertexProcessing) != 0;
    bool mixed = (behaviour & CreateFlag::MixedVertexProcessing) != 0;
    bool pure = (behaviour & CreateFlag::PureDevice) != 0;
    // Exactly one kind of vertex processing must be chosen, and pure goes with hardware alone:
    // hardware plus pure passes, software plus pure or hardware plus mixed does not.
    if (int(software) + int(hardware) + int(mixed) != 1 || (pure && !hardware))
        return ErrInvalidCall;
    if ((hardware || mixed) && !test.reportHardwareTnL)
        return ErrInvalidCall;
    // Pure and plain hardware devices are refused by separate settings, so a caller turned down
    // for pure can still get plain hardware. Mixed follows the plain hardware setting.
    if ((pure && test.refusePureDevice) || (hardware && !pure && test.refuseHardwareDevice) ||
        (mixed && test.refuseHardwareDevice) || (software && test.refuseSoftwareDevice))
        return ErrNotAvailable;

    if (!params->windowed)
    {
        Platform::DisplayModeDesc mode;
        mode.width = int(params->backBufferWidth);
        mode.height = int(params->backBufferHeight);
        mode.refreshRate = int(params->fullScreenRefreshRateInHz);
        // A refusal is only logged, and creation goes on with the window as it is.
        if (!window->SetFullscreen(true, &mode))
            LogWarning("Graphics: full screen refused (%s)\n", Platform::GetLastError());
        // Has to come before the device is built, since that takes its size from params. If 640 x
        // 480 was asked for and the window shows 1920 x 1080, the back buffer becomes 1920 x 1080.
        FitBackBufferToWindow(window, params);
    }
    GlDevice* made = new GlDevice(window, *params, behaviour);
    if (!made->Initialise())
    {
        // The failed device is deleted here, but params keeps any size written by the full-screen
        // step.
        delete made;
        return ErrNotAvailable;
    }
    *params = made->GetPresentParameters();
    *device = made;
    // By now params holds the values the device reports, which the caller should read instead of
    // those it passed in.
    return Ok;
}

} // namespace Gfx
