// One frame as a device drew it: every state each draw and clear used, the
// contents of the textures and buffers they read, the targets they went
// to, and the present. A recording device makes it; a replay draws it again
// with plain OpenGL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Graphics/DeviceState.h"

namespace Gfx
{

struct CapturedTexture
{
    uint32_t width = 0, height = 0;
    Format::Type format = Format::Unknown;
    // Render targets are drawn into during the frame: their one level holds
    // what they showed when the capture first met them.
    bool renderTarget = false;
    // Each level as RGBA bytes, rows top first.
    std::vector<std::vector<uint8_t>> levels;
};

struct CapturedBuffer
{
    bool index = false;
    std::vector<uint8_t> bytes;
};

struct CapturedDepth
{
    uint32_t width = 0, height = 0;
};

// The device state of a draw or clear; the resources it names are indices
// into the capture's lists (-1: none; a colour target of -1 is the back
// buffer). The pointers of the state are null.
struct CapturedState
{
    DeviceState device;
    int textures[MaxTextureStages] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int colour = -1;
    int depth = -1;
    int stream = -1;
    int indices = -1;
};

struct CapturedOp
{
    enum Kind
    {
        Clear,
        Draw,
        Present,
        Marker, // a label of the frame's drawing code (a pass)
    };
    Kind kind = Draw;
    int state = -1;
    // Draw.
    Prim::Type type = Prim::TriangleList;
    bool indexed = false;
    uint32_t start = 0; // first vertex, or first index
    uint32_t primitives = 0;
    // Clear (rectangles empty: the viewport).
    uint32_t flags = 0;
    uint32_t colour = 0;
    float z = 1.0f;
    std::vector<Rect> rects;
    // Marker.
    int label = -1;
};

struct FrameCapture
{
    uint32_t width = 0, height = 0; // the back buffer
    Format::Type format = Format::X8R8G8B8;
    std::vector<CapturedTexture> textures;
    std::vector<CapturedBuffer> buffers;
    std::vector<CapturedDepth> depths;
    std::vector<CapturedState> states;
    std::vector<CapturedOp> ops;
    std::vector<std::string> labels;
    bool presented = false;

    size_t CountOps(CapturedOp::Kind kind) const;
};

} // namespace Gfx
