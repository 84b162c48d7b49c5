/*
 * Turns a draw request into one OpenGL draw call. The two public entry points check the request
 * against the vertex format, stride and buffer lengths, then hand a proven vertex range to Draw.
 * Draw rewrites vertices in scratch memory where the fixed pipeline cannot take them as stored, or
 * brings the buffer objects up to date, then applies pending state, sets the client arrays and
 * issues the call. The buffer bindings, client unit and enabled arrays are remembered in members,
 * so GL hears of them when they change; code that alters them elsewhere must keep those members in
 * step.
 */
#include "Platform/Graphics/GlDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Gimbrel/Log.h"
#include "Platform/Graphics/GlDeviceHelpers.h"

namespace Gfx
{

using namespace GlDetail;

namespace
{

using GlMapping::PrimitiveMode;
using GlMapping::PrimitiveVertexCount;

// A byte offset from a memory pointer or from a buffer-object offset (which
// may be 0).
const void* At(const uint8_t* base, int offset)
{
    // The sum is done on integers because base may be a buffer offset, which is not a pointer that
    // C++ arithmetic may be applied to.
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + uintptr_t(offset));
}

bool IsValidPrimitive(uint32_t type)
{
    return type >= Prim::PointList && type <= Prim::TriangleFan;
}

} // namespace

// ---------------------------------------------------------------------------
// Drawing

const float* GlDevice::ComputeVertexFog(const uint8_t* data, uint32_t stride, uint32_t vertexCount)
{
    // The result points into this vector, so it holds until the next call resizes it. There is one
    // tightly packed float per vertex.
    m_scratchFog.resize(vertexCount);
    GlMapping::ComputeVertexFog(m_state.rs, m_state.world, m_state.view, data, stride, vertexCount,
                                m_scratchFog.data());
    return m_scratchFog.data();
}

void GlDevice::BindArrayBuffer(uint32_t name)
{
    if (name != m_boundArray)
    {
        GL(gl::BindBuffer(GL_ARRAY_BUFFER, name));
        m_boundArray = name;
    }
}

void GlDevice::BindElementBuffer(uint32_t name)
{
    if (name != m_boundElement)
    {
        GL(gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, name));
        m_boundElement = name;
    }
}

void GlDevice::SendDirtyBytes(Buffer* buffer, uint32_t begin, uint32_t end)
{
    begin = std::max(begin, buffer->dirtyBegin);
    end = std::min({end, buffer->dirtyEnd, buffer->GetLength()});
    if (begin >= end)
        return;
    const bool index = buffer->GetKind() == ResourceKind::IndexBuffer;
    index ? BindElementBuffer(buffer->backendName) : BindArrayBuffer(buffer->backendName);
    GL(gl::BufferSubData(index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, GLintptr(begin), GLsizeiptr(end - begin),
                         buffer->GetBytes() + begin));
    m_stats.bytesUploaded += end - begin;
    // What is left out of date: one range, so a middle part sent stays in
    // it (and may be sent again).
    if (begin == buffer->dirtyBegin)
        buffer->dirtyBegin = end;
    else if (end == buffer->dirtyEnd)
        buffer->dirtyEnd = begin;
    if (buffer->dirtyBegin >= buffer->dirtyEnd)
        buffer->dirtyBegin = buffer->dirtyEnd = 0;
}

void GlDevice::SetClientUnit(uint32_t unit)
{
    if (unit != m_clientUnit)
    {
        GL(gl::ClientActiveTexture(GL_TEXTURE0 + unit));
        m_clientUnit = unit;
    }
}

void GlDevice::SetVertexArrays(uint32_t vertexBuffer, const uint8_t* base, uint32_t stride,
                               const float* positions4, const float* fogFactors)
{
    const VertexLayout& l = m_layout;
    // Bits of the wanted arrays: 1 position, 2 normal, 4 colour, 8 fog, and 256 shifted by the
    // unit for texture coordinates.
    uint32_t want = 1u;
    // Pointers name memory while no array buffer is bound.
    if (fogFactors || positions4)
        BindArrayBuffer(0);
    if (fogFactors)
    {
        GL(gl::FogCoordPointer(GL_FLOAT, 0, fogFactors));
        want |= 8u;
    }
    if (positions4)
        GL(glVertexPointer(4, GL_FLOAT, 16, positions4));
    // Each pointer call records the buffer bound at that moment. The memory arrays above therefore
    // keep buffer 0, and the calls below take vertexBuffer; moving this bind up would make GL read
    // the memory addresses as buffer offsets.
    BindArrayBuffer(vertexBuffer);
    if (!positions4)
        GL(glVertexPointer(3, GL_FLOAT, GLsizei(stride), base));
    // Without normals in the format the current normal is set to zero, since a draw from a normal
    // array leaves it undefined.
    if (l.normal >= 0)
    {
        GL(glNormalPointer(GL_FLOAT, GLsizei(stride), At(base, l.normal)));
        want |= 2u;
    }
    else
        GL(glNormal3f(0.0f, 0.0f, 0.0f));
    if (l.diffuse >= 0)
    {
        GL(glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride), At(base, l.diffuse)));
        want |= 4u;
    }
    for (uint32_t unit = 0; unit < m_enabledUnits; ++unit)
    {
        uint32_t index = m_state.tss[unit][TSS::TexCoordIndex];
        uint32_t set = index & TCI::IndexMask;
        // Units with generated coordinates, or naming a set the format lacks, get no array; their
        // bit stays clear and an array left on is switched off below. A set is two floats, so set
        // 1 starts 8 bytes after set 0.
        if ((index & TCI::ModeMask) != TCI::PassThru || set >= l.sets)
            continue;
        SetClientUnit(unit);
        GL(glTexCoordPointer(2, GL_FLOAT, GLsizei(stride), At(base, l.texture + int(set) * 8)));
        want |= 256u << unit;
    }
    // Differing bits are the arrays to switch. Going from position and colour (5) to position and
    // normal (3) gives 6: normal goes on, colour goes off.
    uint32_t change = want ^ m_clientArrays;
    if (change & 1u)
        (want & 1u) ? GL(glEnableClientState(GL_VERTEX_ARRAY)) : GL(glDisableClientState(GL_VERTEX_ARRAY));
    if (change & 8u)
        (want & 8u) ? GL(glEnableClientState(GL_FOG_COORD_ARRAY)) : GL(glDisableClientState(GL_FOG_COORD_ARRAY));
    if (change & 2u)
        (want & 2u) ? GL(glEnableClientState(GL_NORMAL_ARRAY)) : GL(glDisableClientState(GL_NORMAL_ARRAY));
    if (change & 4u)
        (want & 4u) ? GL(glEnableClientState(GL_COLOR_ARRAY)) : GL(glDisableClientState(GL_COLOR_ARRAY));
    // Runs over all stages rather than the enabled units, so that a unit disabled since the last
    // draw also loses its array.
    for (uint32_t unit = 0; unit < MaxTextureStages; ++unit)
    {
        uint32_t bit = 256u << unit;
        if (!(change & bit))
            continue;
        SetClientUnit(unit);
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
                      uint32_t vertexCount, uint32_t primitiveCount, uint32_t lowestVertex)
{
    const VertexLayout& l = m_layout;
    const uint8_t* data = m_state.stream->GetData() + size_t(firstVertex) * m_state.stride;
    uint32_t stride = m_state.stride;

    // Cylindrical wrapping in u (the sky): triangles that span the seam get
    // their small u values moved up by one.
    const bool wrapU = GlMapping::WrapsU(m_state.rs, type, indices != nullptr, l);
    // The rewritten copy holds one vertex per index, because a shared vertex may need its u raised
    // in one triangle and not in another. From here on the draw counts as unindexed.
    if (wrapU)
    {
        GlMapping::UnwrapU(data, indices, indexCount, stride, l, m_scratchVertices);
        data = m_scratchVertices.data();
        indices = nullptr;
        vertexCount = indexCount;
        lowestVertex = 0;
    }
    // Vertices computed in memory for this draw: only those it reads (a
    // subset of a shared buffer starts far into it). Arrays of them are
    // handed to GL as if they began at vertex 0.
    const uint8_t* from = data + size_t(lowestVertex) * stride;
    // Indices 1000 to 1099 give a vertexCount of 1100 but compute 100 vertices. The position array
    // is then passed 16000 bytes before its start, so that GL finds vertex 1000 at its first
    // element; nothing below that is read, as no index is lower.
    const uint32_t computed = vertexCount - lowestVertex;
    auto fromVertexZero = [lowestVertex](const float* array, size_t floatsPerVertex) {
        return reinterpret_cast<const float*>(reinterpret_cast<uintptr_t>(array) -
                                              uintptr_t(lowestVertex) * floatsPerVertex * sizeof(float));
    };

    const float* positions = nullptr;
    if (l.pretransformed)
    {
        m_scratchPositions.resize(size_t(computed) * 4);
        GlMapping::ComputePretransformed(from, stride, computed, m_scratchPositions.data());
        positions = fromVertexZero(m_scratchPositions.data(), 4);
    }

    const float* fog = nullptr;
    if (!l.pretransformed && GlMapping::VertexFogMode(m_state.rs) != FogMode::None)
        fog = fromVertexZero(ComputeVertexFog(from, stride, computed), 1);

    // Draws read the buffer objects, unless the vertices were rewritten in
    // memory for this draw.
    const uint32_t vertexBuffer = (wrapU || l.pretransformed) ? 0 : m_state.stream->backendName;
    if (vertexBuffer)
        SendDirtyBytes(m_state.stream, (firstVertex + lowestVertex) * stride, (firstVertex + vertexCount) * stride);
    if (indices && m_state.indices->backendName)
    {
        // Byte offset of the first index in its buffer, at two bytes per index.
        const uint32_t start = uint32_t(indices - m_state.indices->GetIndices()) * 2u;
        SendDirtyBytes(m_state.indices, start, start + indexCount * 2u);
    }
    const uint8_t* base = data;
    // With a buffer object bound, base is a byte offset instead of an address: first vertex 100 at
    // stride 32 gives 3200.
    if (vertexBuffer)
        base = reinterpret_cast<const uint8_t*>(uintptr_t(firstVertex) * stride);
    ApplyState(l.pretransformed);
    SetVertexArrays(vertexBuffer, base, stride, positions, fog);
    if (indices)
    {
        const uint32_t indexBuffer = m_state.indices->backendName;
        // The element binding decides how GL reads the last argument of glDrawElements: as a
        // memory address with 0 bound, else as a byte offset. It must be set even when it is 0.
        BindElementBuffer(indexBuffer);
        const void* from = indices;
        if (indexBuffer)
            from = reinterpret_cast<const void*>(uintptr_t(indices - m_state.indices->GetIndices()) * sizeof(uint16_t));
        // Neither call is given a first vertex, since base already includes it.
        GL(glDrawElements(PrimitiveMode(type), GLsizei(indexCount), GL_UNSIGNED_SHORT, from));
    }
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
    // A lost device reports success and draws nothing, but calls with a bad type or outside a
    // scene have already failed above.
    if (m_faults.IsLost() || primitiveCount == 0)
        return Ok;
    uint32_t size = m_layout.size;
    // Requiring the stride to cover a non-empty format also keeps the division below from dividing
    // by zero.
    if (!m_state.stream || size == 0 || m_state.stride < size)
    {
        LogWarning("Graphics: draw without a vertex buffer of the vertex format\n");
        return ErrInvalidCall;
    }
    uint32_t count = PrimitiveVertexCount(type, primitiveCount);
    uint64_t available = m_state.stream->GetLength() / m_state.stride;
    // Summed in 64 bits, so a huge start vertex cannot wrap round and pass. Only whole vertices
    // count: 1000 bytes at stride 32 hold 31.
    if (uint64_t(startVertex) + count > available)
    {
        LogWarning("Graphics: draw of %u vertices from %u past the %u of the buffer\n", count, startVertex,
                   uint32_t(available));
        return ErrInvalidCall;
    }
    return Draw(type, nullptr, 0, startVertex, count, primitiveCount);
}

// The caller's minimum index and vertex count are ignored; the range is found by scanning the
// indices themselves.
Result GlDevice::DrawIndexedPrimitive(Prim::Type type, uint32_t, uint32_t, uint32_t startIndex,
                                      uint32_t primitiveCount)
{
    if (!IsValidPrimitive(type) || !m_inScene)
        return ErrInvalidCall;
    if (m_faults.IsLost() || primitiveCount == 0)
        return Ok;
    uint32_t size = m_layout.size;
    if (!m_state.stream || !m_state.indices || size == 0 || m_state.stride < size)
    {
        LogWarning("Graphics: indexed draw without vertex and index buffers\n");
        return ErrInvalidCall;
    }
    uint32_t count = PrimitiveVertexCount(type, primitiveCount);
    if (uint64_t(startIndex) + count > m_state.indices->GetIndexCount())
    {
        LogWarning("Graphics: draw of %u indices from %u past the %u of the buffer\n", count, startIndex,
                   m_state.indices->GetIndexCount());
        return ErrInvalidCall;
    }
    const uint16_t* indices = m_state.indices->GetIndices() + startIndex;
    uint32_t highest = 0, lowest = 0xFFFFu;
    for (uint32_t i = 0; i < count; ++i)
    {
        highest = std::max<uint32_t>(highest, indices[i]);
        lowest = std::min<uint32_t>(lowest, indices[i]);
    }
    uint64_t available = m_state.stream->GetLength() / m_state.stride;
    // Indices are relative to the base vertex: base 100 with highest index 49 reaches vertex 149
    // and needs 150 in the buffer.
    if (uint64_t(m_state.baseVertex) + highest >= available)
    {
        LogWarning("Graphics: index %u (base %u) past the %u vertices of the buffer\n", highest, m_state.baseVertex,
                   uint32_t(available));
        return ErrInvalidCall;
    }
    // The vertex count runs from the base vertex, so it is highest + 1 even if low indices are
    // unused. The min keeps lowest from exceeding highest had no index been scanned, which would
    // make Draw's subtraction wrap.
    return Draw(type, indices, count, m_state.baseVertex, highest + 1, primitiveCount, std::min(lowest, highest));
}

} // namespace Gfx
