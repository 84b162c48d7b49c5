// Capturing one drawn frame into a bare-GL reference for render benchmarks
// (GlSceneReference or GlRaceReference):
// the welded batches as stored, model files' triangles pre-transformed, and
// the frame's particle triangles, grouped by texture.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Render/ModelLoader.h"
#include "Render/ParticleShader.h"
#include "Render/Texture.h"
#include "Render/WeldedShader.h"
#include "bench/Baselines/Graphics/GlSceneReference.h"

namespace RenderBench
{

// The reference's stand-in texture for a texture name, made on first use.
template <typename Reference>
int ReferenceTexture(Reference& reference, std::map<std::string, int>& textures,
                            const ATexture* texture, uint32_t colour)
{
    const std::string name = texture ? texture->GetName() : "";
    if (!textures.count(name))
    {
        // The 64 pixels fill the 8 x 8 texture. The colour counts only on the first request for a
        // name; later calls return the stored number whatever colour they pass.
        std::vector<uint32_t> pixels(64, colour);
        textures[name] = reference.AddTexture(pixels.data(), 8, 8);
    }
    return textures[name];
}

// The model file's triangles, transformed, into the reference by texture.
template <typename Reference>
void AddModelTriangles(Reference& reference, std::map<std::string, int>& textures,
                              const char* file, const D3DXMATRIX& transform)
{
    AModelLoader loader;
    // A file that fails to load adds nothing to the reference.
    if (!loader.Load(file, AModelLoader::FLAG_MATERIAL_NAMES))
        return;
    const Mesh::MeshData& mesh = *loader.GetMesh();
    const std::vector<uint32_t>& indices = mesh.GetIndices();
    const std::vector<uint32_t>& attributes = mesh.GetAttributes();
    // Collecting by subset first gives one AddTriangles call per subset, however the triangles are
    // interleaved in the mesh.
    std::map<uint32_t, std::vector<Platform::GlSceneReference::Vertex>> bySubset;
    // There is one attribute per triangle, and triangle t owns indices 3t to 3t + 2: triangle 2
    // reads indices 6, 7 and 8.
    for (size_t t = 0; t < attributes.size(); ++t)
        for (int k = 0; k < 3; ++k)
        {
            // Eight floats are read per vertex: position at 0, normal at 3 and texture coordinates
            // at 6.
            const float* p = mesh.GetPosition(indices[t * 3 + size_t(k)]);
            D3DXVECTOR3 position(p[0], p[1], p[2]), normal(p[3], p[4], p[5]);
            // The position takes the transform's translation, but the normal takes only its upper
            // 3 x 3 part. The normal isn't rescaled to unit length afterwards, so a scaling
            // transform changes its length.
            D3DXVec3TransformCoord(&position, &position, &transform);
            D3DXVec3TransformNormal(&normal, &normal, &transform);
            bySubset[attributes[t]].push_back(
                {position.x, position.y, position.z, normal.x, normal.y, normal.z, p[6], p[7]});
        }
    for (const auto& [subset, vertices] : bySubset)
    {
        // Textures are looked up through the loader, so this has to come before its Release.
        reference.AddTriangles(ReferenceTexture(reference, textures, loader.GetTexture(int(subset)), 0xFFD0D0D0u),
                               vertices.data(), vertices.size());
    }
    loader.Release();
}

// Every welded batch as stored: its strip, read back from the batch's
// buffers, as triangles (the joins' degenerate ones dropped, every second
// one turned back), by the batch material's texture; the triangle count.
template <typename Reference>
size_t AddWeldedTriangles(Reference& reference, std::map<std::string, int>& textures)
{
    if (!g_pWeldedShader)
        return 0;
    size_t triangles = 0;
    for (int b = 0; b < g_pWeldedShader->GetBatchCount(); ++b)
    {
        AWeldedBatch& batch = *g_pWeldedShader->GetBatch(b);
        if (batch.GetUsedIndices() < 3)
            continue;
        uint8_t* vertexBytes = nullptr;
        uint8_t* indexBytes = nullptr;
        if (batch.GetVertexBuffer()->Lock(0, 0, &vertexBytes, Gfx::LockFlag::ReadOnly) != Gfx::Ok)
            continue;
        if (batch.GetIndexBuffer()->Lock(0, 0, &indexBytes, Gfx::LockFlag::ReadOnly) != Gfx::Ok)
        {
            // The vertex buffer is already locked here, so it must be unlocked before moving on to
            // the next batch.
            batch.GetVertexBuffer()->Unlock();
            continue;
        }
        const auto* vertices = reinterpret_cast<const AWeldedVertex*>(vertexBytes);
        const auto* indices = reinterpret_cast<const uint16_t*>(indexBytes);
        std::vector<Platform::GlSceneReference::Vertex> out;
        // A strip of n indices has n - 2 windows of three: 6 indices give k from 0 to 3. Adding to
        // k, rather than subtracting from the unsigned count, can't wrap below zero.
        for (uint32_t k = 0; k + 2 < batch.GetUsedIndices(); ++k)
        {
            uint16_t corner[3] = {indices[k], indices[k + 1], indices[k + 2]};
            if (corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2])
                continue;
            // Winding alternates along a strip, so odd windows swap two corners to face the same
            // way as even ones: in strip 0 1 2 3 the second window, 1 2 3, becomes 2 1 3. Parity
            // follows k, which also counts the dropped windows, so skipping a join doesn't disturb
            // it.
            if (k & 1)
                std::swap(corner[0], corner[1]);
            for (uint16_t i : corner)
            {
                const AWeldedVertex& v = vertices[i];
                out.push_back({v.m_Position.x, v.m_Position.y, v.m_Position.z, v.m_Normal.x, v.m_Normal.y,
                               v.m_Normal.z, v.m_U, v.m_V});
            }
        }
        // The vertices have been copied out by now, so both buffers can be released before the
        // reference takes them.
        batch.GetIndexBuffer()->Unlock();
        batch.GetVertexBuffer()->Unlock();
        reference.AddTriangles(ReferenceTexture(reference, textures, batch.GetMaterial().GetTexture(0), 0xFFD0D0D0u),
                               out.data(), out.size());
        // Counts only the triangles kept, at three vertices each, not the strip's windows.
        triangles += out.size() / 3;
    }
    return triangles;
}

// The frame's particle triangles, read back from the particle shader's
// buffers, into the reference by texture and blend mode; the count.
template <typename Reference>
size_t AddParticleTriangles(Reference& reference, std::map<std::string, int>& textures)
{
    AParticleShader* shader = g_pParticleShader;
    // The device resources are checked before the buffers are touched; without them the count is
    // zero.
    if (!shader || !shader->HasDeviceResources())
        return 0;
    uint8_t* vertexBytes = nullptr;
    uint8_t* indexBytes = nullptr;
    if (shader->GetVertexBuffer()->Lock(0, 0, &vertexBytes, Gfx::LockFlag::ReadOnly) != Gfx::Ok)
        return 0;
    if (shader->GetIndexBuffer()->Lock(0, 0, &indexBytes, Gfx::LockFlag::ReadOnly) != Gfx::Ok)
    {
        shader->GetVertexBuffer()->Unlock();
        return 0;
    }
    const auto* vertices = reinterpret_cast<const AParticleVertex*>(vertexBytes);
    const auto* indices = reinterpret_cast<const uint16_t*>(indexBytes);
    size_t triangles = 0;
    // The runs and buffers describe the last particles drawn, so call this after the frame to be
    // captured and before another replaces them.
    for (int r = 0; r < shader->GetDrawnRunCount(); ++r)
    {
        const AParticleRun& run = shader->GetDrawnRun(r);
        const int texture = ReferenceTexture(reference, textures, run.m_pTexture, 0x80D0D0D0u);
        std::vector<Platform::GlSceneReference::ColourVertex> out;
        for (int i = 0; i < run.m_TriangleCount * 3; ++i)
        {
            // Indices are relative to the run's base vertex. With base 100 and first index 30, i =
            // 4 reads indices[34]; if that holds 2, the corner is vertex 102.
            const AParticleVertex& v = vertices[run.m_BaseVertex + indices[run.m_FirstIndex + i]];
            out.push_back({v.x, v.y, v.z, v.colour, v.u, v.v});
        }
        reference.AddBlendedTriangles(texture, run.m_BlendMode == AParticleShader::BLEND_ADDITIVE, out.data(),
                                      out.size());
        triangles += size_t(run.m_TriangleCount);
    }
    shader->GetIndexBuffer()->Unlock();
    shader->GetVertexBuffer()->Unlock();
    return triangles;
}

} // namespace RenderBench
