/*
 * Turns a device's live state into the index-based records of a FrameCapture. Clear and Draw call
 * Snapshot, which resolves the textures, targets and buffers named by the state mirror to list
 * indices, and then append an op that points at the resulting state; Present and Mark append ops
 * with no state. The id functions share m_seen, which remembers the version and index last
 * recorded for a resource's address, so an unchanged resource is copied once however many draws
 * use it. Everything goes into m_capture, so nothing may be recorded after Take has moved it away.
 */
#include "Platform/Graphics/FrameCapturer.h"

#include <algorithm>
#include <cstring>

namespace Gfx
{

namespace
{

template <class T>
bool SameBytes(const T& a, const T& b)
{
    // Raw bytes are compared, so 0.0f and -0.0f count as different. That costs at most one extra
    // state entry and cannot merge two states that differ.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Member by member: the records have no padding inside, the whole may.
bool SameState(const CapturedState& a, const CapturedState& b)
{
    // The resource pointers are left out: Snapshot has nulled them, and the indices compared at
    // the end identify the resources instead.
    const DeviceState& x = a.device;
    const DeviceState& y = b.device;
    return SameBytes(x.rs, y.rs) && SameBytes(x.tss, y.tss) && SameBytes(x.world, y.world) &&
           SameBytes(x.view, y.view) && SameBytes(x.projection, y.projection) &&
           SameBytes(x.textureMatrices, y.textureMatrices) && SameBytes(x.material, y.material) &&
           SameBytes(x.lights, y.lights) && SameBytes(x.lightSet, y.lightSet) &&
           SameBytes(x.lightEnabled, y.lightEnabled) && SameBytes(x.clipPlanes, y.clipPlanes) &&
           SameBytes(x.viewport, y.viewport) && x.fvf == y.fvf && x.stride == y.stride &&
           x.baseVertex == y.baseVertex && SameBytes(a.textures, b.textures) && a.colour == b.colour &&
           a.depth == b.depth && a.stream == b.stream && a.indices == b.indices;
}

} // namespace

size_t FrameCapture::CountOps(CapturedOp::Kind kind) const
{
    return size_t(std::count_if(ops.begin(), ops.end(), [kind](const CapturedOp& op) { return op.kind == kind; }));
}

FrameCapturer::FrameCapturer(DeviceBase& device) : m_device(device), m_capture(std::make_unique<FrameCapture>())
{
    Surface* back = nullptr;
    if (m_device.GetBackBuffer(0, &back) == Ok && back)
    {
        m_capture->width = back->GetWidth();
        m_capture->height = back->GetHeight();
        m_capture->format = back->GetFormat();
        // GetBackBuffer handed out a reference, which is given back once the size and format are
        // copied.
        back->Release();
    }
}

void FrameCapturer::ReadTarget(Surface* surface, CapturedTexture& into)
{
    // The caller must have set the size of into. The pixels start as zeros, so when the lock is
    // refused the level is still added at its full size.
    std::vector<uint8_t> pixels(size_t(into.width) * into.height * 4);
    LockedRect locked;
    if (surface->LockRect(&locked, nullptr, LockFlag::ReadOnly) == Ok)
    {
        for (uint32_t y = 0; y < into.height; ++y)
            ConvertRowToRGBA8(surface->GetFormat(), surface->GetBits() + size_t(y) * surface->GetPitch(),
                              pixels.data() + size_t(y) * into.width * 4, into.width);
        surface->UnlockRect();
    }
    into.levels.push_back(std::move(pixels));
}

int FrameCapturer::TextureId(Texture* texture)
{
    if (!texture)
        return -1;
    // A target gets version 0 whatever its contentVersion, so its first copy serves the whole
    // capture and later contents follow from the recorded draws. An ordinary texture copied at
    // version 3 as index 2 gets a new entry once it reaches version 4, while earlier states keep
    // pointing at 2.
    const uint32_t version = texture->IsRenderTarget() ? 0u : texture->contentVersion;
    auto found = m_seen.find(texture);
    if (found != m_seen.end() && found->second.first == version)
        return found->second.second;
    CapturedTexture t;
    t.width = texture->GetWidth();
    t.height = texture->GetHeight();
    t.format = texture->GetFormat();
    t.renderTarget = texture->IsRenderTarget();
    if (t.renderTarget)
        ReadTarget(texture->GetLevelSurface(0), t);
    else
        for (uint32_t level = 0; level < texture->GetLevelCount(); ++level)
        {
            // The levels of an ordinary texture are read from its memory copy without a lock,
            // unlike a target's pixels.
            const Surface* s = texture->GetLevelSurface(level);
            std::vector<uint8_t> pixels(size_t(s->GetWidth()) * s->GetHeight() * 4);
            for (uint32_t y = 0; y < s->GetHeight(); ++y)
                ConvertRowToRGBA8(s->GetFormat(), s->GetBits() + size_t(y) * s->GetPitch(),
                                  pixels.data() + size_t(y) * s->GetWidth() * 4, s->GetWidth());
            t.levels.push_back(std::move(pixels));
        }
    m_capture->textures.push_back(std::move(t));
    const int id = int(m_capture->textures.size()) - 1;
    m_seen[texture] = {version, id};
    return id;
}

int FrameCapturer::TargetId(Surface* colour)
{
    // Tested before any read, so the back buffer's pixels are not copied into the texture list.
    if (!colour || colour->GetSurfaceKind() == SurfaceKind::BackBuffer)
        return -1;
    // A level resolves to its texture, so drawing into a texture and sampling it later give the
    // same index.
    if (Texture* container = colour->GetContainer())
        return TextureId(container);
    // A render-target surface of its own: a texture of one level.
    auto found = m_seen.find(colour);
    if (found != m_seen.end())
        return found->second.second;
    CapturedTexture t;
    t.width = colour->GetWidth();
    t.height = colour->GetHeight();
    t.format = colour->GetFormat();
    t.renderTarget = true;
    ReadTarget(colour, t);
    m_capture->textures.push_back(std::move(t));
    const int id = int(m_capture->textures.size()) - 1;
    m_seen[colour] = {0u, id};
    return id;
}

int FrameCapturer::DepthId(Surface* depth)
{
    if (!depth)
        return -1;
    auto found = m_seen.find(depth);
    if (found != m_seen.end())
        return found->second.second;
    // Just the size is kept: the depth values held at this point are not part of the capture.
    m_capture->depths.push_back({depth->GetWidth(), depth->GetHeight()});
    const int id = int(m_capture->depths.size()) - 1;
    // m_seen holds indices into three different lists. This works because each id function looks
    // up its own kind of resource.
    m_seen[depth] = {0u, id};
    return id;
}

int FrameCapturer::BufferId(Buffer* buffer)
{
    if (!buffer)
        return -1;
    auto found = m_seen.find(buffer);
    if (found != m_seen.end() && found->second.first == buffer->contentVersion)
        return found->second.second;
    CapturedBuffer b;
    b.index = buffer->GetKind() == ResourceKind::IndexBuffer;
    // The whole buffer is copied, not the range of one draw, so draws from other parts of it find
    // the same entry.
    b.bytes.assign(buffer->GetBytes(), buffer->GetBytes() + buffer->GetLength());
    m_capture->buffers.push_back(std::move(b));
    const int id = int(m_capture->buffers.size()) - 1;
    m_seen[buffer] = {buffer->contentVersion, id};
    return id;
}

int FrameCapturer::Snapshot()
{
    const DeviceState& live = m_device.GetStateMirror();
    CapturedState s;
    s.device = live;
    // Textures of the enabled stages only: the others are never read.
    for (uint32_t stage = 0; stage < MaxTextureStages && live.tss[stage][TSS::ColourOp] != TOP::Disable; ++stage)
        s.textures[stage] = TextureId(live.textures[stage]);
    s.colour = TargetId(live.colourTarget);
    s.depth = DepthId(live.depthTarget);
    s.stream = BufferId(live.stream);
    s.indices = BufferId(live.indices);
    // The pointers are cleared in the copy, not in the live mirror. It must happen before
    // SameState, and it keeps the capture free of pointers to resources that may be gone by the
    // replay.
    for (Texture*& t : s.device.textures)
        t = nullptr;
    s.device.colourTarget = s.device.depthTarget = nullptr;
    s.device.stream = nullptr;
    s.device.indices = nullptr;
    std::vector<CapturedState>& states = m_capture->states;
    // Just the latest state is compared: ten draws in a row with equal state share one entry,
    // while states A, B, A make three.
    if (!states.empty() && SameState(states.back(), s))
        return int(states.size()) - 1;
    states.push_back(s);
    return int(states.size()) - 1;
}

void FrameCapturer::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t colour, float z)
{
    CapturedOp op;
    op.kind = CapturedOp::Clear;
    op.state = Snapshot();
    op.flags = flags;
    op.colour = colour;
    op.z = z;
    if (rects)
        op.rects.assign(rects, rects + count);
    m_capture->ops.push_back(std::move(op));
}

void FrameCapturer::Draw(Prim::Type type, bool indexed, uint32_t start, uint32_t primitives)
{
    CapturedOp op;
    op.kind = CapturedOp::Draw;
    op.state = Snapshot();
    op.type = type;
    op.indexed = indexed;
    op.start = start;
    op.primitives = primitives;
    m_capture->ops.push_back(std::move(op));
}

void FrameCapturer::Present()
{
    CapturedOp op;
    op.kind = CapturedOp::Present;
    m_capture->ops.push_back(std::move(op));
    m_capture->presented = true;
}

void FrameCapturer::Mark(const char* label)
{
    std::vector<std::string>& labels = m_capture->labels;
    auto found = std::find(labels.begin(), labels.end(), label ? label : "");
    CapturedOp op;
    op.kind = CapturedOp::Marker;
    // Taken before the label is added, which may invalidate found. For a new label the distance
    // equals the list's size, which is the index it is about to get: with two labels stored, a
    // third gets 2.
    op.label = int(found - labels.begin());
    if (found == labels.end())
        labels.emplace_back(label ? label : "");
    m_capture->ops.push_back(std::move(op));
}

} // namespace Gfx
