// Builds a FrameCapture from the calls a device receives (internal to the
// graphics layer; RecordingDevice drives it): after each clear and draw the
// device's state is copied, and every texture, buffer and target version it
// names is copied once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "Platform/Graphics/DeviceBase.h"
#include "Platform/Graphics/FrameCapture.h"

namespace Gfx
{

class FrameCapturer
{
public:
    explicit FrameCapturer(DeviceBase& device);

    void Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z);
    void Draw(Prim::Type type, bool indexed, uint32_t start, uint32_t primitives);
    void Present();
    void Mark(const char* label);

    bool IsComplete() const { return m_capture->presented; }
    std::unique_ptr<FrameCapture> Take() { return std::move(m_capture); }

private:
    int Snapshot();
    int TextureId(Texture* texture);
    int TargetId(Surface* colour);
    int DepthId(Surface* depth);
    int BufferId(Buffer* buffer);
    // A render target's pixels as they are now.
    static void ReadTarget(Surface* surface, CapturedTexture& into);

    DeviceBase& m_device;
    std::unique_ptr<FrameCapture> m_capture;
    // What was copied, by resource: its content version and index.
    std::map<const void*, std::pair<uint32_t, int>> m_seen;
};

} // namespace Gfx
