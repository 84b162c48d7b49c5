/*
 * Plain lookups on results, vertex formats and pixel formats that keep no state. A value outside
 * the known ones is no error: it gets a neutral answer, "Unknown", 0 or false, which the caller
 * has to check for.
 */
#include "Platform/Graphics/GraphicsTypes.h"

namespace Gfx
{

const char* ResultName(Result r)
{
    switch (r)
    {
    case Ok: return "Ok";
    case ErrFail: return "Fail";
    case ErrInvalidCall: return "InvalidCall";
    case ErrDeviceLost: return "DeviceLost";
    case ErrDeviceNotReset: return "DeviceNotReset";
    case ErrDriverInternal: return "DriverInternalError";
    case ErrOutOfVideoMemory: return "OutOfVideoMemory";
    case ErrOutOfMemory: return "OutOfMemory";
    case ErrNotAvailable: return "NotAvailable";
    }
    return "Unknown";
}

// Adds up the parts the format names: 0x112 is XYZ, Normal and one set, 12 + 12 + 8 = 32 bytes.
uint32_t GetVertexSize(uint32_t fvf)
{
    uint32_t size = 0;
    switch (fvf & FVF::PositionMask)
    {
    case FVF::XYZ: size = 12; break;
    case FVF::XYZRHW: size = 16; break;
    // Also reached when both position bits are set, since 0x006 matches neither case.
    default: return 0;
    }
    if (fvf & FVF::Normal)
        size += 12;
    if (fvf & FVF::Diffuse)
        size += 4;
    if (fvf & FVF::Specular)
        size += 4;
    uint32_t sets = (fvf & FVF::TexCountMask) >> FVF::TexCountShift;
    // Every set has two coordinates (the formats the game uses).
    size += sets * 8;
    return size;
}

uint32_t GetFormatBytes(Format::Type format)
{
    switch (format)
    {
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
        return 4;
    case Format::R8G8B8:
        return 3;
    case Format::R5G6B5:
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
    case Format::A4R4G4B4:
    case Format::D16:
        return 2;
    default:
        return 0;
    }
}

// Narrower than GetFormatBytes: R8G8B8 and D16 have a size there but are refused here.
bool IsTextureFormat(Format::Type format)
{
    switch (format)
    {
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
    case Format::R5G6B5:
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
    case Format::A4R4G4B4:
        return true;
    default:
        return false;
    }
}

} // namespace Gfx
