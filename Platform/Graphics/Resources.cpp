/*
 * Gives buffers, surfaces and textures their main-memory contents, and checks what callers may do
 * with them. A lock hands out a pointer into that memory; the matching unlock raises a version
 * number and tells the owner, which can then bring its graphics-side copy up to date. Textures own
 * one surface per level, and those surfaces pass reference counting and change marks up to the
 * texture. Mip filtering and the row converters work on the same memory through 8-bit RGBA as the
 * common form. The remaining functions check render-target and clear requests and keep a list of
 * resources.
 */
#include "Platform/Graphics/Resources.h"

#include <algorithm>
#include <cstring>

#include "Gimbrel/Log.h"

namespace Gfx
{

// The count starts at 1 for the creator. The owner is not told from here, whereas Release does
// report the destruction.
Resource::Resource(ResourceOwner* owner, ResourceKind kind, Pool::Type pool, uint32_t usage)
    : m_owner(owner), m_kind(kind), m_pool(pool), m_usage(usage)
{
}

Resource::~Resource() = default;

uint32_t Resource::AddRef()
{
    // A reference on a level is a reference on its texture, so holding one level keeps the whole
    // chain alive.
    if (m_shareCountWith)
        return m_shareCountWith->AddRef();
    return ++m_refs;
}

uint32_t Resource::Release()
{
    if (m_shareCountWith)
        return m_shareCountWith->Release();
    // The count is unsigned and would wrap below 0. The test also makes a Release from inside
    // OnResourceDestroyed harmless, since the count is already 0 there.
    if (m_refs == 0)
        return 0;
    if (--m_refs > 0)
        return m_refs;
    // The owner hears before the delete, while the kind, pool and backend names can still be read.
    if (m_owner)
        m_owner->OnResourceDestroyed(this);
    delete this;
    return 0;
}

uint32_t Resource::GetRefCount() const
{
    return m_shareCountWith ? m_shareCountWith->GetRefCount() : m_refs;
}

namespace
{
// Turns a byte range into a pointer, or refuses it with *out left null. For 100 bytes, offset 40
// with size 0 becomes 60 bytes, while offset 40 with size 61 is refused. Offset 100 with size 0 is
// accepted as an empty range.
Result LockRange(std::vector<uint8_t>& data, uint32_t offset, uint32_t size, uint8_t** out)
{
    if (!out)
        return ErrInvalidCall;
    *out = nullptr;
    uint32_t length = static_cast<uint32_t>(data.size());
    if (offset > length)
        return ErrInvalidCall;
    if (size == 0)
        size = length - offset;
    // Compared by subtraction because offset + size could wrap past 32 bits; offset <= length is
    // already known here.
    if (size > length - offset)
        return ErrInvalidCall;
    *out = data.data() + offset;
    return Ok;
}
} // namespace

Buffer::Buffer(ResourceOwner* owner, ResourceKind kind, uint32_t length, uint32_t usage, Pool::Type pool,
               Format::Type format, uint32_t fvf)
    : Resource(owner, kind, pool, usage), m_data(length), m_format(format), m_fvf(fvf)
{
}

Result Buffer::Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags)
{
    Result r = LockRange(m_data, offset, size, data);
    if (r != Ok)
        return r;
    // LockRange left the caller's size untouched, so 0 is resolved again. The sum cannot wrap, as
    // the range was found to lie inside the buffer.
    const uint32_t end = size == 0 ? GetLength() : offset + size;
    // Locks nest, and one range is kept for all of them. Locks of bytes 0..16 and 32..48 are
    // reported as 0..48, the gap included.
    if (m_locks++ == 0)
    {
        m_lockBegin = offset;
        m_lockEnd = end;
        m_lockFlags = flags;
    }
    else
    {
        m_lockBegin = std::min(m_lockBegin, offset);
        m_lockEnd = std::max(m_lockEnd, end);
        // A flag survives only if each nested lock had it, so a single writing lock clears
        // ReadOnly for the whole group.
        m_lockFlags &= flags;
    }
    return Ok;
}

Result Buffer::Unlock()
{
    if (m_locks <= 0)
        return ErrInvalidCall;
    // Inner unlocks just count down. The outermost one reports, unless all the locks were
    // read-only or the merged range is empty.
    if (--m_locks == 0 && !(m_lockFlags & LockFlag::ReadOnly) && m_lockEnd > m_lockBegin)
    {
        // Raised even after Detach has cleared the owner, so the version still follows the memory
        // copy.
        ++contentVersion;
        if (GetOwner())
            GetOwner()->OnBufferUnlock(this, m_lockBegin, m_lockEnd - m_lockBegin, m_lockFlags);
    }
    return Ok;
}

void Buffer::GetDesc(BufferDesc* desc) const
{
    if (!desc)
        return;
    desc->format = m_format;
    desc->usage = GetUsage();
    desc->pool = GetPool();
    desc->size = GetLength();
    desc->fvf = m_fvf;
}

VertexBuffer::VertexBuffer(ResourceOwner* owner, uint32_t length, uint32_t usage, uint32_t fvf, Pool::Type pool)
    : Buffer(owner, ResourceKind::VertexBuffer, length, usage, pool, Format::Unknown, fvf)
{
}

IndexBuffer::IndexBuffer(ResourceOwner* owner, uint32_t length, uint32_t usage, Pool::Type pool)
    : Buffer(owner, ResourceKind::IndexBuffer, length, usage, pool, Format::Index16, 0)
{
}

Surface::Surface(ResourceOwner* owner, SurfaceKind kind, uint32_t width, uint32_t height, Format::Type format,
                 Pool::Type pool, uint32_t usage, bool lockable)
    : Resource(owner, ResourceKind::Surface, pool, usage), m_surfaceKind(kind), m_width(width), m_height(height),
      m_format(format), m_pitch(width * GetFormatBytes(format)), m_lockable(lockable)
{
    // Depth surfaces get no memory, and LockRect refuses them for that reason even if they were
    // made lockable. The size is computed as size_t so that pitch times height is not cut to 32
    // bits where size_t is wider.
    if (kind != SurfaceKind::DepthStencil)
        m_bits.assign(size_t(m_pitch) * height, 0);
}

Result Surface::LockRect(LockedRect* locked, const Rect* rect, uint32_t flags)
{
    if (!locked)
        return ErrInvalidCall;
    // Cleared before the checks that follow, so a refused lock leaves a null pointer and not a
    // stale one.
    locked->bits = nullptr;
    locked->pitch = 0;
    // Unlike buffers, surfaces do not nest: a second lock fails until UnlockRect, even for a
    // separate rectangle.
    if (!m_lockable || m_locked || m_bits.empty())
        return ErrInvalidCall;
    Rect r = {0, 0, int32_t(m_width), int32_t(m_height)};
    if (rect)
    {
        // Right and bottom are exclusive, so right may equal the width. Empty and inverted
        // rectangles are refused.
        if (rect->left < 0 || rect->top < 0 || rect->right > int32_t(m_width) || rect->bottom > int32_t(m_height) ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return ErrInvalidCall;
        r = *rect;
    }
    m_locked = true;
    m_lockReadOnly = (flags & LockFlag::ReadOnly) != 0;
    // The owner is called before the pointer is handed out, so anything it reads back into the
    // memory copy is there when the caller looks.
    if (GetOwner())
        GetOwner()->OnSurfaceLock(this, m_lockReadOnly);
    locked->pitch = int32_t(m_pitch);
    // With 2 bytes a pixel and a pitch of 256, left 10 and top 4 start at 4 * 256 + 10 * 2 = 1044.
    // The pitch remains that of the full surface, so the caller steps rows by it and not by the
    // rectangle's width.
    locked->bits = m_bits.data() + size_t(r.top) * m_pitch + size_t(r.left) * GetFormatBytes(m_format);
    return Ok;
}

Result Surface::UnlockRect()
{
    if (!m_locked)
        return ErrInvalidCall;
    m_locked = false;
    // A read-only lock changed nothing, so the texture is not marked for upload. Surfaces outside
    // a texture have no container and rely on the owner call below.
    if (m_container && !m_lockReadOnly)
    {
        m_container->uploadPending = true;
        m_container->pendingLevels |= 1u << m_level;
        ++m_container->contentVersion;
    }
    // Called after the marks are set, so the owner finds the level already pending in the texture.
    if (GetOwner())
        GetOwner()->OnSurfaceUnlock(this, m_lockReadOnly);
    return Ok;
}

void Surface::GetDesc(SurfaceDesc* desc) const
{
    if (!desc)
        return;
    desc->format = m_format;
    desc->usage = GetUsage();
    desc->pool = GetPool();
    // Worked out from the pitch, so depth surfaces report a size too although they hold no bytes.
    desc->size = m_pitch * m_height;
    desc->width = m_width;
    desc->height = m_height;
}

Texture::Texture(ResourceOwner* owner, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                 Format::Type format, Pool::Type pool)
    : Resource(owner, ResourceKind::Texture, pool, usage), m_width(width), m_height(height), m_format(format)
{
    // Counts the halvings until both sides are 1, each side stopping at 1 by itself. 64 x 16 goes
    // 32 x 8, 16 x 4, 8 x 2, 4 x 1, 2 x 1, 1 x 1, which makes 7 levels. Asking for more than that
    // gives the full chain.
    uint32_t maxLevels = 1;
    for (uint32_t w = width, h = height; w > 1 || h > 1; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
        ++maxLevels;
    if (levels == 0 || levels > maxLevels)
        levels = maxLevels;
    uint32_t w = width, h = height;
    for (uint32_t i = 0; i < levels; ++i)
    {
        // Levels live and die with the texture; the owner hears of their
        // locks only.
        Surface* s = new Surface(owner, SurfaceKind::TextureLevel, w, h, format, pool, usage, true);
        s->m_container = this;
        s->m_level = i;
        // From here on the level's own count is unused; AddRef and Release on it act on the
        // texture.
        s->m_shareCountWith = this;
        m_levels.push_back(s);
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    uploadPending = true;
    // One bit for each level: 3 levels give (1 << 3) - 1 = 7. Shifting a 32-bit value by 32 is
    // undefined, so that case starts from 0 and wraps to all ones.
    pendingLevels = (levels >= 32 ? 0u : 1u << levels) - 1u;
}

Texture::~Texture()
{
    // Levels are deleted directly and not through Release, so the owner gets no
    // OnResourceDestroyed for them. Pointers obtained from GetLevelSurface, which adds no
    // reference, end here.
    for (Surface* s : m_levels)
    {
        s->m_shareCountWith = nullptr;
        delete s;
    }
}

Result Texture::GetLevelDesc(uint32_t level, SurfaceDesc* desc) const
{
    if (level >= m_levels.size() || !desc)
        return ErrInvalidCall;
    m_levels[level]->GetDesc(desc);
    return Ok;
}

Result Texture::LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags)
{
    if (level >= m_levels.size())
        return ErrInvalidCall;
    return m_levels[level]->LockRect(locked, rect, flags);
}

Result Texture::UnlockRect(uint32_t level)
{
    if (level >= m_levels.size())
        return ErrInvalidCall;
    return m_levels[level]->UnlockRect();
}

Result Texture::GetSurfaceLevel(uint32_t level, Surface** surface)
{
    if (!surface)
        return ErrInvalidCall;
    *surface = nullptr;
    if (level >= m_levels.size())
        return ErrInvalidCall;
    // Taken on the texture, which the level shares its count with. The caller may therefore call
    // Release on the surface or on the texture to give it back.
    AddRef();
    *surface = m_levels[level];
    return Ok;
}

namespace
{
// Rows of a surface as 8-bit RGBA, and back.
std::vector<uint8_t> ReadRGBA8(const Surface* s)
{
    std::vector<uint8_t> rgba(size_t(s->GetWidth()) * s->GetHeight() * 4);
    // The result is tightly packed at 4 bytes a pixel, while the surface has its own pitch, so
    // rows are converted one at a time.
    for (uint32_t y = 0; y < s->GetHeight(); ++y)
        ConvertRowToRGBA8(s->GetFormat(), s->GetBits() + size_t(y) * s->GetPitch(),
                          rgba.data() + size_t(y) * s->GetWidth() * 4, s->GetWidth());
    return rgba;
}

void WriteRGBA8(Surface* s, const std::vector<uint8_t>& rgba)
{
    for (uint32_t y = 0; y < s->GetHeight(); ++y)
        ConvertRowFromRGBA8(s->GetFormat(), rgba.data() + size_t(y) * s->GetWidth() * 4,
                            s->GetBits() + size_t(y) * s->GetPitch(), s->GetWidth());
}
} // namespace

Result FilterTextureLevels(Texture* texture)
{
    if (!texture || texture->IsRenderTarget())
        return ErrInvalidCall;
    // All levels are checked before any is written, so a refusal leaves the texture unchanged.
    for (uint32_t i = 0; i < texture->GetLevelCount(); ++i)
        if (texture->GetLevelSurface(i)->IsLocked())
            return ErrInvalidCall;
    if (texture->GetLevelCount() < 2)
        return Ok;
    const Surface* above = texture->GetLevelSurface(0);
    std::vector<uint8_t> source = ReadRGBA8(above);
    for (uint32_t level = 1; level < texture->GetLevelCount(); ++level)
    {
        Surface* into = texture->GetLevelSurface(level);
        const uint32_t sw = above->GetWidth(), sh = above->GetHeight();
        const uint32_t w = into->GetWidth(), h = into->GetHeight();
        std::vector<uint8_t> filtered(size_t(w) * h * 4);
        for (uint32_t y = 0; y < h; ++y)
        {
            // The clamp repeats the last row when the level above is 1 high. Going from 8 x 1 to 4
            // x 1, both rows are row 0 and the average runs across only; x0 and x1 do the same for
            // width.
            const uint8_t* row0 = source.data() + size_t(std::min(2 * y, sh - 1)) * sw * 4;
            const uint8_t* row1 = source.data() + size_t(std::min(2 * y + 1, sh - 1)) * sw * 4;
            for (uint32_t x = 0; x < w; ++x)
            {
                const size_t x0 = size_t(std::min(2 * x, sw - 1)) * 4, x1 = size_t(std::min(2 * x + 1, sw - 1)) * 4;
                uint8_t* out = filtered.data() + (size_t(y) * w + x) * 4;
                // Adding 2 rounds to nearest: 10, 11, 11, 11 sum to 43, and 45 / 4 gives 11 where
                // 43 / 4 would give 10.
                for (int c = 0; c < 4; ++c)
                    out[c] = uint8_t((row0[x0 + c] + row0[x1 + c] + row1[x0 + c] + row1[x1 + c] + 2) / 4);
            }
        }
        WriteRGBA8(into, filtered);
        // Later levels filter the 8-bit values, before any reduction.
        source = std::move(filtered);
        // Kept in step with source, whose width and height it supplies on the next pass.
        above = into;
    }
    // The levels were written through GetBits, past LockRect and UnlockRect, so the marks
    // UnlockRect would have set are made here.
    texture->uploadPending = true;
    // Level 0 was only read, so its bit is not added: 4 levels give 15 & ~1 = 14. Bits that were
    // already pending stay set.
    texture->pendingLevels |= ((texture->GetLevelCount() >= 32 ? 0u : 1u << texture->GetLevelCount()) - 1u) & ~1u;
    ++texture->contentVersion;
    return Ok;
}

Result CheckRenderTargets(const ResourceOwner* owner, const Surface* colour, const Surface* depth,
                          const Surface* current)
{
    if (colour)
    {
        // The container is read only after the kind test; the Texture constructor sets it on the
        // levels it makes.
        bool ok = colour->GetOwner() == owner &&
                  (colour->GetSurfaceKind() == SurfaceKind::RenderTarget ||
                   colour->GetSurfaceKind() == SurfaceKind::BackBuffer ||
                   (colour->GetSurfaceKind() == SurfaceKind::TextureLevel && colour->GetLevel() == 0 &&
                    colour->GetContainer()->IsRenderTarget()));
        if (!ok)
            return ErrInvalidCall;
    }
    if (depth && (depth->GetOwner() != owner || depth->GetSurfaceKind() != SurfaceKind::DepthStencil))
        return ErrInvalidCall;
    // A null colour keeps the current target, so the depth surface is measured against that one.
    // With neither, the size test is skipped.
    const Surface* target = colour ? colour : current;
    if (depth && target && (depth->GetWidth() < target->GetWidth() || depth->GetHeight() < target->GetHeight()))
    {
        LogWarning("Graphics: depth surface of %u x %u is smaller than the %u x %u target\n", depth->GetWidth(),
                   depth->GetHeight(), target->GetWidth(), target->GetHeight());
        return ErrInvalidCall;
    }
    return Ok;
}

void ResourceList::Add(Resource* resource)
{
    m_items.push_back(resource);
    if (resource->GetPool() == Pool::Default)
        ++m_defaultPool;
}

// Reads the pool from the resource, so it must still be alive, as it is during
// OnResourceDestroyed.
bool ResourceList::Remove(Resource* resource)
{
    auto it = std::find(m_items.begin(), m_items.end(), resource);
    if (it == m_items.end())
        return false;
    m_items.erase(it);
    if (resource->GetPool() == Pool::Default)
        --m_defaultPool;
    return true;
}

Result CheckClearFlags(uint32_t flags, const Surface* depth)
{
    if ((flags & ClearFlag::ZBuffer) && !depth)
    {
        LogWarning("Graphics: depth cleared without a depth surface\n");
        return ErrInvalidCall;
    }
    // Refused with or without a depth surface.
    if (flags & ClearFlag::Stencil)
    {
        LogWarning("Graphics: stencil cleared without a stencil buffer\n");
        return ErrInvalidCall;
    }
    return Ok;
}

namespace
{
// Copying the top bits into the low ones makes the range reach both ends: 31 gives 248 | 7 = 255,
// and 16 gives 128 | 4 = 132. A plain shift would stop at 248.
inline uint8_t Expand5(uint32_t v) { return uint8_t((v << 3) | (v >> 2)); }
inline uint8_t Expand6(uint32_t v) { return uint8_t((v << 2) | (v >> 4)); }
inline uint8_t Expand4(uint32_t v) { return uint8_t((v << 4) | v); }
} // namespace

void ConvertRowToRGBA8(Format::Type format, const uint8_t* source, uint8_t* out, uint32_t pixels)
{
    for (uint32_t i = 0; i < pixels; ++i, out += 4)
    {
        switch (format)
        {
        case Format::A8R8G8B8:
        case Format::X8R8G8B8:
        {
            const uint8_t* p = source + i * 4; // B, G, R, A in memory
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            out[3] = format == Format::A8R8G8B8 ? p[3] : 255;
            break;
        }
        case Format::R8G8B8:
        {
            const uint8_t* p = source + i * 3;
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            out[3] = 255;
            break;
        }
        case Format::R5G6B5:
        {
            // Built from bytes, low one first, so neither the alignment of the row nor the byte
            // order of the machine matters. 0xF800 has 31 in the red bits and comes out as 255, 0,
            // 0.
            uint32_t v = uint32_t(source[i * 2]) | (uint32_t(source[i * 2 + 1]) << 8);
            out[0] = Expand5((v >> 11) & 31);
            out[1] = Expand6((v >> 5) & 63);
            out[2] = Expand5(v & 31);
            out[3] = 255;
            break;
        }
        case Format::X1R5G5B5:
        case Format::A1R5G5B5:
        {
            uint32_t v = uint32_t(source[i * 2]) | (uint32_t(source[i * 2 + 1]) << 8);
            out[0] = Expand5((v >> 10) & 31);
            out[1] = Expand5((v >> 5) & 31);
            out[2] = Expand5(v & 31);
            out[3] = (format == Format::X1R5G5B5 || (v & 0x8000)) ? 255 : 0;
            break;
        }
        case Format::A4R4G4B4:
        {
            uint32_t v = uint32_t(source[i * 2]) | (uint32_t(source[i * 2 + 1]) << 8);
            out[0] = Expand4((v >> 8) & 15);
            out[1] = Expand4((v >> 4) & 15);
            out[2] = Expand4(v & 15);
            out[3] = Expand4((v >> 12) & 15);
            break;
        }
        // An unhandled format reads as opaque black, without touching the source.
        default:
            out[0] = out[1] = out[2] = 0;
            out[3] = 255;
            break;
        }
    }
}

// Narrower channels drop their low bits and are not rounded. This undoes the widening exactly: 16
// became 132, and 132 >> 3 is 16 again.
void ConvertRowFromRGBA8(Format::Type format, const uint8_t* rgba, uint8_t* out, uint32_t pixels)
{
    for (uint32_t i = 0; i < pixels; ++i, rgba += 4)
    {
        uint32_t r = rgba[0], g = rgba[1], b = rgba[2], a = rgba[3];
        switch (format)
        {
        case Format::A8R8G8B8:
        case Format::X8R8G8B8:
            out[i * 4 + 0] = uint8_t(b);
            out[i * 4 + 1] = uint8_t(g);
            out[i * 4 + 2] = uint8_t(r);
            out[i * 4 + 3] = format == Format::A8R8G8B8 ? uint8_t(a) : 255;
            break;
        case Format::R8G8B8:
            out[i * 3 + 0] = uint8_t(b);
            out[i * 3 + 1] = uint8_t(g);
            out[i * 3 + 2] = uint8_t(r);
            break;
        case Format::R5G6B5:
        {
            uint32_t v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
            out[i * 2] = uint8_t(v);
            out[i * 2 + 1] = uint8_t(v >> 8);
            break;
        }
        case Format::X1R5G5B5:
        case Format::A1R5G5B5:
        {
            uint32_t v = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
            // One bit of alpha is left, split at 128; the format without alpha has the bit set
            // regardless.
            if (format == Format::X1R5G5B5 || a >= 128)
                v |= 0x8000;
            out[i * 2] = uint8_t(v);
            out[i * 2 + 1] = uint8_t(v >> 8);
            break;
        }
        case Format::A4R4G4B4:
        {
            uint32_t v = ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
            out[i * 2] = uint8_t(v);
            out[i * 2 + 1] = uint8_t(v >> 8);
            break;
        }
        // Leaves the output bytes as they were.
        default:
            break;
        }
    }
}

} // namespace Gfx
