// Device resources: vertex and index buffers, surfaces and textures.
//
// Every resource keeps a copy of its contents in main memory: buffers are
// drawn from it, textures are uploaded from it when a level is unlocked,
// and render targets read into it when they are locked. Resources are
// reference counted: the creator holds one reference and Release drops it.
// A surface that is a texture level shares the texture's count.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Graphics/GraphicsTypes.h"

namespace Gfx
{

class Resource;
class Surface;
class Buffer;
class Texture;

// What a device learns about its resources. Surfaces that live on the
// graphics side (render targets, the back buffer) are read back on lock and
// written back on unlock through it.
class ResourceOwner
{
public:
    virtual void OnResourceCreated(Resource* resource) = 0;
    virtual void OnResourceDestroyed(Resource* resource) = 0;
    virtual void OnSurfaceLock(Surface* surface, bool readOnly) = 0;
    virtual void OnSurfaceUnlock(Surface* surface, bool readOnly) = 0;
    // The last lock of a buffer ended: bytes offset..offset + size may have
    // changed; flags are those every nested lock had.
    virtual void OnBufferUnlock(Buffer*, uint32_t /*offset*/, uint32_t /*size*/, uint32_t /*flags*/) {}

protected:
    ~ResourceOwner() = default;
};

enum class ResourceKind
{
    VertexBuffer,
    IndexBuffer,
    Surface,
    Texture,
};

class Resource
{
public:
    uint32_t AddRef();
    // Drops one reference; the resource is destroyed at 0. Answers the
    // references left.
    uint32_t Release();
    uint32_t GetRefCount() const;

    ResourceKind GetKind() const { return m_kind; }
    Pool::Type GetPool() const { return m_pool; }
    uint32_t GetUsage() const { return m_usage; }
    ResourceOwner* GetOwner() const { return m_owner; }
    // The device is going away: the resource keeps its memory copy only.
    void Detach() { m_owner = nullptr; backendName = 0; backendName2 = 0; }

    // Names of the graphics-side objects the device made for it.
    uint32_t backendName = 0;
    uint32_t backendName2 = 0;

protected:
    Resource(ResourceOwner* owner, ResourceKind kind, Pool::Type pool, uint32_t usage);
    virtual ~Resource();

    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    // A texture level counts its references on its texture.
    Resource* m_shareCountWith = nullptr;

private:
    ResourceOwner* m_owner;
    ResourceKind m_kind;
    Pool::Type m_pool;
    uint32_t m_usage;
    uint32_t m_refs = 1;
};

// What vertex and index buffers share: their memory and its locking.
class Buffer : public Resource
{
public:
    // Offset and size in bytes; size 0 means to the end. ErrInvalidCall for
    // a range outside the buffer. Discard and no-overwrite locks hand out
    // the same memory: draws copy what they read when they are made.
    Result Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags);
    Result Unlock();
    bool IsLocked() const { return m_locks > 0; }
    void GetDesc(BufferDesc* desc) const;

    uint32_t GetLength() const { return static_cast<uint32_t>(m_data.size()); }
    const uint8_t* GetBytes() const { return m_data.data(); }

    // Raised whenever a writing lock ends (frame captures copy each version
    // once).
    uint32_t contentVersion = 0;
    // Bytes dirtyBegin..dirtyEnd of the graphics-side copy are out of date
    // (a device may send them only when a draw reads them).
    uint32_t dirtyBegin = 0, dirtyEnd = 0;

protected:
    Buffer(ResourceOwner* owner, ResourceKind kind, uint32_t length, uint32_t usage, Pool::Type pool,
           Format::Type format, uint32_t fvf);

    std::vector<uint8_t> m_data;
    Format::Type m_format;
    uint32_t m_fvf;

private:
    int m_locks = 0;
    // The bytes the open locks cover, and the flags they all had.
    uint32_t m_lockBegin = 0;
    uint32_t m_lockEnd = 0;
    uint32_t m_lockFlags = 0;
};

class VertexBuffer : public Buffer
{
public:
    VertexBuffer(ResourceOwner* owner, uint32_t length, uint32_t usage, uint32_t fvf, Pool::Type pool);

    const uint8_t* GetData() const { return m_data.data(); }
    uint32_t GetFVF() const { return m_fvf; }
};

class IndexBuffer : public Buffer
{
public:
    IndexBuffer(ResourceOwner* owner, uint32_t length, uint32_t usage, Pool::Type pool);

    const uint16_t* GetIndices() const { return reinterpret_cast<const uint16_t*>(m_data.data()); }
    uint32_t GetIndexCount() const { return static_cast<uint32_t>(m_data.size() / 2); }
};

enum class SurfaceKind
{
    Image,        // system memory, lockable
    TextureLevel, // one level of a texture
    RenderTarget, // a colour target of its own
    DepthStencil, // depth buffer, not lockable
    BackBuffer,   // the device's back buffer
};

class Surface : public Resource
{
public:
    Surface(ResourceOwner* owner, SurfaceKind kind, uint32_t width, uint32_t height, Format::Type format,
            Pool::Type pool, uint32_t usage, bool lockable);

    // Rows top to bottom; the rectangle (null: all) must lie inside.
    Result LockRect(LockedRect* locked, const Rect* rect, uint32_t flags);
    Result UnlockRect();
    bool IsLocked() const { return m_locked; }
    void GetDesc(SurfaceDesc* desc) const;

    SurfaceKind GetSurfaceKind() const { return m_surfaceKind; }
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    Format::Type GetFormat() const { return m_format; }
    uint32_t GetPitch() const { return m_pitch; }
    bool IsLockable() const { return m_lockable; }
    // The texture this surface is a level of, and the level.
    Texture* GetContainer() const { return m_container; }
    uint32_t GetLevel() const { return m_level; }

    // The memory copy (pitch x height bytes; empty for depth surfaces).
    uint8_t* GetBits() { return m_bits.data(); }
    const uint8_t* GetBits() const { return m_bits.data(); }

private:
    friend class Texture;

    SurfaceKind m_surfaceKind;
    uint32_t m_width;
    uint32_t m_height;
    Format::Type m_format;
    uint32_t m_pitch;
    bool m_lockable;
    bool m_locked = false;
    bool m_lockReadOnly = false;
    Texture* m_container = nullptr;
    uint32_t m_level = 0;
    std::vector<uint8_t> m_bits;
};

class Texture : public Resource
{
public:
    // levels 0 means a full chain down to 1 x 1.
    Texture(ResourceOwner* owner, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
            Format::Type format, Pool::Type pool);
    ~Texture() override;

    uint32_t GetLevelCount() const { return static_cast<uint32_t>(m_levels.size()); }
    Result GetLevelDesc(uint32_t level, SurfaceDesc* desc) const;
    Result LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags);
    Result UnlockRect(uint32_t level);
    // Adds a reference (to the texture) that the caller releases.
    Result GetSurfaceLevel(uint32_t level, Surface** surface);

    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    Format::Type GetFormat() const { return m_format; }
    bool IsRenderTarget() const { return (GetUsage() & Usage::RenderTarget) != 0; }
    Surface* GetLevelSurface(uint32_t level) const { return level < m_levels.size() ? m_levels[level] : nullptr; }

    // Set when a level changed on the memory side and is not yet uploaded;
    // pendingLevels has a bit for each such level.
    bool uploadPending = false;
    uint32_t pendingLevels = 0;
    // Raised whenever a level's memory copy changes.
    uint32_t contentVersion = 0;
    // Sampler values last given to the graphics side (0: never).
    uint32_t appliedAddressU = 0, appliedAddressV = 0, appliedMinFilter = 0, appliedMagFilter = 0;
    uint32_t appliedBaseLevel = 0, appliedLodBias = 0;

private:
    uint32_t m_width;
    uint32_t m_height;
    Format::Type m_format;
    std::vector<Surface*> m_levels;
};

// The resources a device made and has not seen destroyed, with how many
// are in the default pool (those hold up a reset).
class ResourceList
{
public:
    void Add(Resource* resource);
    // False when the resource is not in the list.
    bool Remove(Resource* resource);
    int DefaultPoolCount() const { return m_defaultPool; }
    const std::vector<Resource*>& Items() const { return m_items; }

private:
    std::vector<Resource*> m_items;
    int m_defaultPool = 0;
};

// The rules of a render-target change: the colour target (null keeps
// current) is a render-target surface, the back buffer or level 0 of a
// render-target texture; the depth surface (null: none) is a depth surface
// at least as large as the colour target. Both belong to the owner.
Result CheckRenderTargets(const ResourceOwner* owner, const Surface* colour, const Surface* depth,
                          const Surface* current);

// Clearing depth needs a depth surface, and stencil one with a stencil
// (D16 has none).
Result CheckClearFlags(uint32_t flags, const Surface* depth);

// Rebuilds every level below level 0 from the one above it with a 2 x 2 box
// filter (a side of 1 stays 1), level by level down to the last. Render
// targets and locked levels are refused.
Result FilterTextureLevels(Texture* texture);

// Pixel conversion of the supported colour formats into 8-bit RGBA bytes
// (R, G, B, A in memory) and back. 16-bit channels are widened by bit
// replication; formats without alpha give 255.
void ConvertRowToRGBA8(Format::Type format, const uint8_t* source, uint8_t* out, uint32_t pixels);
void ConvertRowFromRGBA8(Format::Type format, const uint8_t* rgba, uint8_t* out, uint32_t pixels);

} // namespace Gfx
