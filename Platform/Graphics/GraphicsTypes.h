// Types, enumerations and records of the graphics layer.
//
// The numeric values of the state enumerations follow the classic
// fixed-function numbering, because render-state caches and data files index
// and store them by number: render states 0..173, texture-stage states
// 0..28, and the values those states take.
#pragma once

#include <cstdint>

#include "Platform/Math/D3DXMath.h"

namespace Platform
{
// A forward declaration is enough, since PresentParameters holds only a pointer to the window.
class Window;
}

namespace Gfx
{

// Version number CreateApi expects.
constexpr uint32_t ApiVersion = 220;

// Call results. Ok is zero; every failure is negative.
enum Result : int32_t
{
    Ok = 0,
    ErrFail = -1,
    ErrInvalidCall = -2,
    ErrDeviceLost = -3,
    ErrDeviceNotReset = -4,
    ErrDriverInternal = -5,
    ErrOutOfVideoMemory = -6,
    ErrOutOfMemory = -7,
    ErrNotAvailable = -8,
};

// The test is on the sign, so a new failure code must be negative to be noticed here.
inline bool Failed(Result r) { return r < 0; }
inline bool Succeeded(Result r) { return r >= 0; }
const char* ResultName(Result r);

namespace RS
{
// These are unscoped unsigned numbers, so a state can index an array directly, as NullDevice does
// with rs[state]. Many numbers in the range have no name, so an index that fits the array is not
// by itself one of these states.
enum Type : uint32_t
{
    ZEnable = 7,
    FillMode = 8,
    ShadeMode = 9,
    ZWriteEnable = 14,
    AlphaTestEnable = 15,
    LastPixel = 16,
    SrcBlend = 19,
    DestBlend = 20,
    CullMode = 22,
    ZFunc = 23,
    AlphaRef = 24,
    AlphaFunc = 25,
    DitherEnable = 26,
    AlphaBlendEnable = 27,
    FogEnable = 28,
    SpecularEnable = 29,
    FogColour = 34,
    FogTableMode = 35,
    FogStart = 36,
    FogEnd = 37,
    FogDensity = 38,
    ZBias = 47,
    RangeFogEnable = 48,
    StencilEnable = 52,
    TextureFactor = 60,
    // The eight wrap states are consecutive, so the state for set n is Wrap0 + n: set 3 gives 131.
    Wrap0 = 128,
    Wrap1 = 129,
    Wrap2 = 130,
    Wrap3 = 131,
    Wrap4 = 132,
    Wrap5 = 133,
    Wrap6 = 134,
    Wrap7 = 135,
    Clipping = 136,
    Lighting = 137,
    Ambient = 139,
    FogVertexMode = 140,
    ColourVertex = 141,
    LocalViewer = 142,
    NormalizeNormals = 143,
    DiffuseMaterialSource = 145,
    SpecularMaterialSource = 146,
    AmbientMaterialSource = 147,
    EmissiveMaterialSource = 148,
    ClipPlaneEnable = 152,
    ColourWriteEnable = 168,
    BlendOp = 171,
    Count = 174, // records 0..173
};
}

namespace TSS
{
// The second index of the stage table, after the stage itself, as in tss[stage][type].
enum Type : uint32_t
{
    ColourOp = 1,
    ColourArg1 = 2,
    ColourArg2 = 3,
    AlphaOp = 4,
    AlphaArg1 = 5,
    AlphaArg2 = 6,
    TexCoordIndex = 11,
    AddressU = 13,
    AddressV = 14,
    BorderColour = 15,
    MagFilter = 16,
    MinFilter = 17,
    MipFilter = 18,
    MipMapLodBias = 19, // float bits
    MaxMipLevel = 20,   // the largest level drawn (0: the whole chain)
    TextureTransformFlags = 24,
    AddressW = 25,
    Count = 29, // records 0..28
};
}

// Texture stages the layer keeps state for.
constexpr uint32_t MaxTextureStages = 8;
constexpr uint32_t MaxLights = 8;
constexpr uint32_t MaxClipPlanes = 6;
// Largest texture or target side.
constexpr uint32_t MaxTextureSize = 4096;

namespace TOP
{
// The gaps (9 to 11, and 15) keep the later values in step with TexOpCaps: BlendDiffuseAlpha is
// 12, and its bit is 1 << 11, or 0x800.
enum Type : uint32_t
{
    Disable = 1,
    SelectArg1 = 2,
    SelectArg2 = 3,
    Modulate = 4,
    Modulate2X = 5,
    Modulate4X = 6,
    Add = 7,
    AddSigned = 8,
    BlendDiffuseAlpha = 12,
    BlendTextureAlpha = 13,
    BlendFactorAlpha = 14,
    BlendCurrentAlpha = 16,
};
}

namespace TA
{
// An argument is one source in the low four bits plus optional modifier bits: 0x12 is Texture with
// Complement, and SelectMask brings it back to 2. Mask before comparing, because a modified
// argument equals none of the plain source names.
enum Type : uint32_t
{
    Diffuse = 0,
    Current = 1,
    Texture = 2,
    TFactor = 3,
    Specular = 4,
    SelectMask = 0x0F,
    Complement = 0x10,
    AlphaReplicate = 0x20,
};
}

namespace Blend
{
// Values start at 1, so a zeroed state names no factor. The matching BlendCaps bit is 1 << (value
// - 1): DestColour, 9, has bit 0x100.
enum Type : uint32_t
{
    Zero = 1,
    One = 2,
    SrcColour = 3,
    InvSrcColour = 4,
    SrcAlpha = 5,
    InvSrcAlpha = 6,
    DestAlpha = 7,
    InvDestAlpha = 8,
    DestColour = 9,
    InvDestColour = 10,
    SrcAlphaSat = 11,
    BothSrcAlpha = 12,
    BothInvSrcAlpha = 13,
};
}

namespace Cull
{
// None is 1, not 0, so a zeroed state array holds no valid cull mode and needs a real value first.
enum Type : uint32_t
{
    None = 1,
    CW = 2,
    CCW = 3,
};
}

namespace Fill
{
enum Type : uint32_t
{
    Point = 1,
    Wireframe = 2,
    Solid = 3,
};
}

namespace Cmp
{
// The matching CmpCaps bit is 1 << (value - 1): LessEqual, 4, has bit 0x8.
enum Type : uint32_t
{
    Never = 1,
    Less = 2,
    Equal = 3,
    LessEqual = 4,
    Greater = 5,
    NotEqual = 6,
    GreaterEqual = 7,
    Always = 8,
};
}

namespace FogMode
{
// None is 0 here, unlike in Cull, so a zeroed state reads as no fog.
enum Type : uint32_t
{
    None = 0,
    Exp = 1,
    Exp2 = 2,
    Linear = 3,
};
}

// Material colour sources (DiffuseMaterialSource ...).
namespace MCS
{
enum Type : uint32_t
{
    Material = 0,
    Colour1 = 1, // vertex diffuse
    Colour2 = 2, // vertex specular
};
}

// Bits of the Wrap0..7 render states.
namespace WrapCoord
{
// These are bits that combine: 3 wraps both coordinates, so test with & and not with ==.
enum Type : uint32_t
{
    U = 1,
    V = 2,
};
}

// TexCoordIndex: set index in the low bits, generation mode above.
namespace TCI
{
// Split a value with the two masks: 0x20001 gives set 1 and mode CameraSpacePosition. The modes
// are numbers, not flags: CameraSpaceReflection has the bits of the other two, so compare the
// masked mode with ==.
enum Type : uint32_t
{
    PassThru = 0,
    CameraSpaceNormal = 0x10000,
    CameraSpacePosition = 0x20000,
    CameraSpaceReflection = 0x30000,
    IndexMask = 0xFFFF,
    ModeMask = 0xFFFF0000,
};
}

namespace TTF
{
// Projected is a flag on top of a count: 259 is Count3 with Projected. Take the flag out before
// comparing the count.
enum Type : uint32_t
{
    Disable = 0,
    Count1 = 1,
    Count2 = 2,
    Count3 = 3,
    Count4 = 4,
    Projected = 256,
};
}

namespace Address
{
enum Type : uint32_t
{
    Wrap = 1,
    Mirror = 2,
    Clamp = 3,
    Border = 4,
};
}

namespace Filter
{
enum Type : uint32_t
{
    None = 0,
    Point = 1,
    Linear = 2,
};
}

namespace Transform
{
// Stage n has its matrix at Texture0 + n, which ends at 23 for stage 7, in line with
// MaxTextureStages. World lies far above the rest, so a small table cannot be indexed by these
// values directly.
enum Type : uint32_t
{
    View = 2,
    Projection = 3,
    Texture0 = 16,
    Texture1 = 17,
    Texture2 = 18,
    Texture3 = 19,
    Texture4 = 20,
    Texture5 = 21,
    Texture6 = 22,
    Texture7 = 23,
    World = 256,
};
}

namespace Prim
{
// Draw calls count primitives, and the type decides how many vertices that takes: 10 triangles
// need 30 as a list but 12 as a strip or fan, and 10 lines need 20 as a list but 11 as a strip.
enum Type : uint32_t
{
    PointList = 1,
    LineList = 2,
    LineStrip = 3,
    TriangleList = 4,
    TriangleStrip = 5,
    TriangleFan = 6,
};
}

// Flexible vertex format bits.
namespace FVF
{
// Normal and the colours are single bits, while the texture sets are a number in bits 8 to 11:
// 0x242 is XYZ, Diffuse and two sets, 12 + 4 + 16 = 32 bytes.
enum Type : uint32_t
{
    XYZ = 0x002,
    XYZRHW = 0x004,
    PositionMask = 0x00E,
    Normal = 0x010,
    Diffuse = 0x040,
    Specular = 0x080,
    Tex0 = 0x000,
    Tex1 = 0x100,
    Tex2 = 0x200,
    // Has the bits of Tex1 and Tex2 together, so the count must be masked and shifted; a bit test
    // for Tex1 would also match three sets.
    Tex3 = 0x300,
    Tex4 = 0x400,
    TexCountMask = 0xF00,
    // A shift distance kept among the bits; it must not be or-ed into a format.
    TexCountShift = 8,
};
}

namespace Format
{
// The digits are bits per channel, and their sum gives the pixel size: A1R5G5B5 is 16 bits, so 2
// bytes. The index formats share the numbering, but GetFormatBytes answers 0 for them.
enum Type : uint32_t
{
    Unknown = 0,
    R8G8B8 = 20,
    A8R8G8B8 = 21,
    X8R8G8B8 = 22,
    R5G6B5 = 23,
    X1R5G5B5 = 24,
    A1R5G5B5 = 25,
    A4R4G4B4 = 26,
    D16 = 80,
    Index16 = 101,
    Index32 = 102,
};
}

namespace Pool
{
// Default-pool resources can hold up a device reset, so the pool chosen at creation decides what
// has to be released first. Default is 0, so a zeroed description lands in that pool.
enum Type : uint32_t
{
    Default = 0,
    Managed = 1,
    SystemMem = 2,
};
}

namespace Usage
{
enum Type : uint32_t
{
    RenderTarget = 0x1,
    DepthStencil = 0x2,
    WriteOnly = 0x8,
    Dynamic = 0x200,
};
}

namespace LockFlag
{
enum Type : uint32_t
{
    ReadOnly = 0x10,
    NoOverwrite = 0x1000,
    Discard = 0x2000,
};
}

namespace ClearFlag
{
// Bits that combine: 3 asks for colour and depth in one clear.
enum Type : uint32_t
{
    Target = 1,
    ZBuffer = 2,
    Stencil = 4,
};
}

enum class DeviceType : uint32_t
{
    Hal = 1,
    Ref = 2,
    Software = 3,
};

// Behaviour flags of CreateDevice.
namespace CreateFlag
{
// Separate from the capability bits: PureDevice is 0x10 here but 0x00100000 in DevCaps, so one
// cannot be tested against the other.
enum Type : uint32_t
{
    SoftwareVertexProcessing = 0x20,
    HardwareVertexProcessing = 0x40,
    MixedVertexProcessing = 0x80,
    PureDevice = 0x10,
};
}

enum class SwapEffect : uint32_t
{
    Discard = 1,
    Flip = 2,
    Copy = 3,
};

enum class LightType : uint32_t
{
    Point = 1,
    Spot = 2,
    Directional = 3,
};

// Capability bits, each with its classic value.
namespace DevCaps
{
enum Type : uint32_t
{
    HwTransformAndLight = 0x00010000,
    PureDevice = 0x00100000,
};
}
namespace Caps2
{
enum Type : uint32_t
{
    CanManageResource = 0x10000000,
    DynamicTextures = 0x20000000,
};
}
namespace PMiscCaps
{
enum Type : uint32_t
{
    MaskZ = 0x2,
    CullNone = 0x10,
    CullCW = 0x20,
    CullCCW = 0x40,
    ColourWriteEnable = 0x80,
    ClipTLVerts = 0x200,
};
}
namespace CursorCaps
{
enum Type : uint32_t
{
    Colour = 0x1,
    LowRes = 0x2,
};
}
namespace TexCaps
{
enum Type : uint32_t
{
    Perspective = 0x1,
    Pow2 = 0x2,
    Alpha = 0x4,
    SquareOnly = 0x20,
    Projected = 0x400,
    CubeMap = 0x800,
    VolumeMap = 0x2000,
    MipMap = 0x4000,
};
}
namespace CmpCaps
{
enum Type : uint32_t
{
    Never = 0x1,
    Less = 0x2,
    Equal = 0x4,
    LessEqual = 0x8,
    Greater = 0x10,
    NotEqual = 0x20,
    GreaterEqual = 0x40,
    Always = 0x80,
};
}
namespace BlendCaps
{
enum Type : uint32_t
{
    Zero = 0x1,
    One = 0x2,
    SrcColour = 0x4,
    InvSrcColour = 0x8,
    SrcAlpha = 0x10,
    InvSrcAlpha = 0x20,
    DestAlpha = 0x40,
    InvDestAlpha = 0x80,
    DestColour = 0x100,
    InvDestColour = 0x200,
    SrcAlphaSat = 0x400,
    BothSrcAlpha = 0x800,
    BothInvSrcAlpha = 0x1000,
};
}
// One bit per texture operation: bit (op - 1).
namespace TexOpCaps
{
// Covers operations that TOP has no name for: AddSigned2X, bit 0x100, belongs to operation 9.
enum Type : uint32_t
{
    Disable = 0x1,
    SelectArg1 = 0x2,
    SelectArg2 = 0x4,
    Modulate = 0x8,
    Modulate2X = 0x10,
    Modulate4X = 0x20,
    Add = 0x40,
    AddSigned = 0x80,
    AddSigned2X = 0x100,
    Subtract = 0x200,
    AddSmooth = 0x400,
    BlendDiffuseAlpha = 0x800,
    BlendTextureAlpha = 0x1000,
    BlendFactorAlpha = 0x2000,
    BlendTextureAlphaPM = 0x4000,
    BlendCurrentAlpha = 0x8000,
    PreModulate = 0x10000,
    ModulateAlphaAddColour = 0x20000,
    ModulateColourAddAlpha = 0x40000,
    ModulateInvAlphaAddColour = 0x80000,
    ModulateInvColourAddAlpha = 0x100000,
    BumpEnvMap = 0x200000,
    BumpEnvMapLuminance = 0x400000,
    DotProduct3 = 0x800000,
    MultiplyAdd = 0x1000000,
    Lerp = 0x2000000,
};
}
namespace VtxPCaps
{
enum Type : uint32_t
{
    TexGen = 0x1,
    MaterialSource7 = 0x2,
    DirectionalLights = 0x8,
    PositionalLights = 0x10,
    LocalViewer = 0x20,
    Tweening = 0x40,
};
}

// Shader version words: 0xFFFF0000 | major << 8 | minor (pixel),
// 0xFFFE0000 | ... (vertex).
constexpr uint32_t PixelShaderVersion(uint32_t major, uint32_t minor) { return 0xFFFF0000u | (major << 8) | minor; }
// The upper half tells vertex from pixel shaders, and version 1.1 gives 0xFFFE0101. Words of one
// kind compare in version order as long as minor stays below 256; above that it runs into the
// major byte.
constexpr uint32_t VertexShaderVersion(uint32_t major, uint32_t minor) { return 0xFFFE0000u | (major << 8) | minor; }

// The fields have no defaults, so a local Caps holds indeterminate values until it is initialised
// with {} or filled in completely.
struct Caps
{
    DeviceType deviceType;
    uint32_t adapterOrdinal;
    uint32_t caps2;
    uint32_t devCaps;
    uint32_t primitiveMiscCaps;
    uint32_t zCmpCaps;
    uint32_t srcBlendCaps;
    uint32_t destBlendCaps;
    uint32_t alphaCmpCaps;
    uint32_t textureCaps;
    uint32_t textureOpCaps;
    uint32_t vertexProcessingCaps;
    uint32_t cursorCaps;
    uint32_t maxTextureWidth;
    uint32_t maxTextureHeight;
    uint32_t maxTextureBlendStages;
    uint32_t maxSimultaneousTextures;
    uint32_t maxActiveLights;
    uint32_t maxUserClipPlanes;
    uint32_t maxPrimitiveCount;
    uint32_t maxVertexIndex;
    uint32_t maxStreams;
    uint32_t vertexShaderVersion;
    uint32_t pixelShaderVersion;
};

// NullDevice::GetDisplayMode fills this with a brace list, so the field order matters: swapping
// width and height here would still compile.
struct DisplayModeInfo
{
    uint32_t width;
    uint32_t height;
    uint32_t refreshRate;
    Format::Type format;
};

struct AdapterIdentifier
{
    char driver[512];
    char description[512];
};

// Holds signed edges, not an origin and a size as Viewport does, so a rectangle can start left of
// or above the target.
struct Rect
{
    int32_t left, top, right, bottom;
};

// Filled by brace lists in this order; a full-target viewport is 0, 0, width, height, then depth 0
// to 1.
struct Viewport
{
    uint32_t x, y, width, height;
    float minZ, maxZ;
};

struct ColourValue
{
    float r, g, b, a;
};

// 68 bytes of floats; caches compare it byte for byte.
struct Material
{
    ColourValue diffuse;
    ColourValue ambient;
    ColourValue specular;
    ColourValue emissive;
    float power;
};
// Four colours of 16 bytes and one float make 64 + 4 = 68, so there is no padding whose stray
// bytes could make equal materials compare as different.
static_assert(sizeof(Material) == 68, "material record is 68 bytes");

struct Light
{
    LightType type;
    ColourValue diffuse;
    ColourValue specular;
    ColourValue ambient;
    D3DXVECTOR3 position;
    D3DXVECTOR3 direction;
    float range;
    float falloff;
    float attenuation0;
    float attenuation1;
    float attenuation2;
    float theta;
    float phi;
};

// How many refreshes a present waits for.
namespace PresentInterval
{
// Immediate is a marker in the top bit and not a number of refreshes, so do not use the value as a
// count before ruling it out.
enum : uint32_t
{
    Default = 0, // one
    One = 1,
    Immediate = 0x80000000u,
};
} // namespace PresentInterval

// Nothing has a default, so start from {} and then set fields; otherwise even deviceWindow is an
// indeterminate pointer.
struct PresentParameters
{
    uint32_t backBufferWidth;
    uint32_t backBufferHeight;
    Format::Type backBufferFormat;
    uint32_t backBufferCount;
    uint32_t multiSampleType;
    SwapEffect swapEffect;
    Platform::Window* deviceWindow;
    bool windowed;
    bool enableAutoDepthStencil;
    Format::Type autoDepthStencilFormat;
    uint32_t flags;
    uint32_t fullScreenRefreshRateInHz;
    uint32_t presentationInterval;
};

struct LockedRect
{
    // Row y starts y * pitch bytes after bits, so convert bits to a byte pointer before adding,
    // and step by pitch instead of working out the row size from the width.
    int32_t pitch; // bytes per row
    void* bits;
};

struct SurfaceDesc
{
    Format::Type format;
    uint32_t usage;
    Pool::Type pool;
    uint32_t size; // bytes
    uint32_t width;
    uint32_t height;
};

struct BufferDesc
{
    Format::Type format; // Index16 for index buffers, Unknown for vertices
    uint32_t usage;
    Pool::Type pool;
    uint32_t size;
    uint32_t fvf; // vertex buffers
};

// Bytes of one vertex of a format; 0 for a format without position.
uint32_t GetVertexSize(uint32_t fvf);
// Bytes per pixel of a colour or depth format; 0 for an unknown one.
uint32_t GetFormatBytes(Format::Type format);
bool IsTextureFormat(Format::Type format);

} // namespace Gfx
