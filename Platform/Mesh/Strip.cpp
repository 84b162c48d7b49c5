/*
 * Turns triangle lists into single strips and back, and packs one attribute's faces of a mesh into
 * an indexed strip with its own vertices. BuildSubsetStrip gathers the faces, has BuildSingleStrip
 * order them, then rebases the indices and converts the vertices. BuildSingleStrip lets Grow
 * follow shared edges through EdgeFaces, with the used flags as the state both share.
 * StripTriangles reads a finished strip back by the same alternating winding.
 */
#include "Platform/Mesh/Strip.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "Platform/Mesh/Mesh.h"

namespace Mesh
{

namespace
{

// Direction is part of the key: 1 -> 2 and 2 -> 1 differ. The widening must precede the shift,
// since shifting a 32-bit value by 32 is undefined.
uint64_t EdgeKey(uint32_t from, uint32_t to)
{
    return (uint64_t(from) << 32) | to;
}

// Faces by their directed edges; a face is found across an edge through the
// reversed edge.
class EdgeFaces
{
public:
    // Keeps the pointer, not a copy, so the triangle array must outlive this object.
    EdgeFaces(const uint32_t* triangles, size_t count) : m_triangles(triangles)
    {
        m_faces.reserve(count * 3);
        for (size_t f = 0; f < count; ++f)
            for (int i = 0; i < 3; ++i)
                m_faces.emplace(EdgeKey(triangles[f * 3 + i], triangles[f * 3 + (i + 1) % 3]), uint32_t(f));
    }

    // An unused face holding the directed edge from -> to; its third corner
    // goes to *third.
    bool Find(uint32_t from, uint32_t to, const std::vector<bool>& used, uint32_t* face, uint32_t* third) const
    {
        // Several faces can hold the same directed edge, such as a triangle listed twice, so used
        // ones are passed over.
        auto range = m_faces.equal_range(EdgeKey(from, to));
        for (auto it = range.first; it != range.second; ++it)
        {
            const uint32_t f = it->second;
            if (used[f])
                continue;
            for (int i = 0; i < 3; ++i)
                if (m_triangles[f * 3 + i] == from && m_triangles[f * 3 + (i + 1) % 3] == to)
                {
                    *face = f;
                    *third = m_triangles[f * 3 + (i + 2) % 3];
                    return true;
                }
        }
        return false;
    }

private:
    const uint32_t* m_triangles;
    std::unordered_multimap<uint64_t, uint32_t> m_faces;
};

bool Degenerate(uint32_t a, uint32_t b, uint32_t c)
{
    return a == b || b == c || a == c;
}

// The strip grown from face start with its corners rotated by r, the face
// at an even position or (odd) behind one padding index at an odd one; the
// faces it takes are marked in used (restored by the caller for trial runs).
void Grow(const uint32_t* triangles, const EdgeFaces& edges, uint32_t start, int r, bool odd,
          std::vector<bool>& used, std::vector<uint32_t>* strip, std::vector<uint32_t>* taken)
{
    const uint32_t* t = triangles + size_t(start) * 3;
    const uint32_t a = t[r], b = t[(r + 1) % 3], c = t[(r + 2) % 3];
    // With padding, position 0 reads (b, b, a) and draws nothing, while position 1 reads (b, a,
    // c), turned back to (a, b, c). Growth then leaves across a -> c instead of c -> b, giving
    // each rotation two ways out.
    if (odd)
        strip->assign({b, b, a, c});
    else
        strip->assign({a, b, c});
    used[start] = true;
    taken->assign(1, start);
    // A degenerate face is drawn by nothing; it stays a strip of its own.
    if (Degenerate(t[0], t[1], t[2]))
        return;
    for (;;)
    {
        // After {0, 1, 2} the next position is 1, so the search is for 2 -> 1, the reverse of the
        // last triangle's edge 1 -> 2.
        const size_t n = strip->size() - 2; // position of the next triangle
        const uint32_t p = (*strip)[strip->size() - 2], q = (*strip)[strip->size() - 1];
        uint32_t face, third;
        // Even positions draw (p, q, x), odd ones (q, p, x).
        const bool found = (n % 2 == 0) ? edges.Find(p, q, used, &face, &third) : edges.Find(q, p, used, &face, &third);
        if (!found)
            return;
        used[face] = true;
        taken->push_back(face);
        strip->push_back(third);
    }
}

} // namespace

std::vector<uint32_t> BuildSingleStrip(const uint32_t* triangles, size_t triangleCount)
{
    std::vector<uint32_t> out;
    if (!triangles || triangleCount == 0)
        return out;
    EdgeFaces edges(triangles, triangleCount);
    std::vector<bool> used(triangleCount, false);
    std::vector<uint32_t> best, bestTaken, trial, trialTaken;
    for (size_t start = 0; start < triangleCount; ++start)
    {
        if (used[start])
            continue;
        // The strip of the most triangles over the three rotations and both
        // parities.
        best.clear();
        bestTaken.clear();
        for (int r = 0; r < 6; ++r)
        {
            Grow(triangles, edges, uint32_t(start), r % 3, r >= 3, used, &trial, &trialTaken);
            for (uint32_t f : trialTaken)
                used[f] = false;
            // Each trial takes at least the start face, so the first beats the empty bestTaken and
            // best.front() below is valid. Ties keep the earlier trial.
            if (trialTaken.size() > bestTaken.size())
            {
                best.swap(trial);
                bestTaken.swap(trialTaken);
            }
        }
        for (uint32_t f : bestTaken)
            used[f] = true;
        if (!out.empty())
        {
            // An odd length needs one more repeat: 1 2 3 joined to 5 6 7 becomes 1 2 3 3 5 5 5 6
            // 7, the new strip starting at position 6. Each triangle across the joint repeats an
            // index.
            const bool odd = out.size() % 2 != 0;
            out.push_back(out.back());
            out.push_back(best.front());
            if (odd)
                out.push_back(best.front());
        }
        out.insert(out.end(), best.begin(), best.end());
    }
    return out;
}

// Degenerate triangles still advance n and so flip the winding. Strip 0 1 2 3 gives (0, 1, 2),
// then (2, 1, 3).
std::vector<uint32_t> StripTriangles(const uint32_t* strip, size_t indexCount)
{
    std::vector<uint32_t> out;
    for (size_t n = 0; n + 2 < indexCount; ++n)
    {
        uint32_t a = strip[n], b = strip[n + 1], c = strip[n + 2];
        if (Degenerate(a, b, c))
            continue;
        if (n % 2 != 0)
            std::swap(a, b);
        out.insert(out.end(), {a, b, c});
    }
    return out;
}

namespace
{

// Bytes of a vertex of XYZ with optional NORMAL and TEX1; 0 for any other
// format.
uint32_t VertexBytes(uint32_t fvf)
{
    const uint32_t known = kFvfPosition | kFvfNormal | kFvfTex1;
    if ((fvf & ~known) != 0 || (fvf & Gfx::FVF::PositionMask) != kFvfPosition)
        return 0;
    return 12 + ((fvf & kFvfNormal) ? 12 : 0) + ((fvf & kFvfTex1) ? 8 : 0);
}

} // namespace

// The checks all come before the first write to out, so a failure leaves it unchanged.
bool BuildSubsetStrip(const MeshData& mesh, uint32_t attributeId, uint32_t fvf, uint32_t stride, SubsetStrip* out,
                      std::string* error)
{
    const uint32_t needed = VertexBytes(fvf);
    if (needed == 0 || stride < needed)
    {
        *error = "vertex format " + std::to_string(fvf) + " of stride " + std::to_string(stride) + " cannot be written";
        return false;
    }
    const std::vector<uint32_t>& attributes = mesh.GetAttributes();
    const std::vector<uint32_t>& indices = mesh.GetIndices();
    std::vector<uint32_t> triangles;
    for (size_t f = 0; f < attributes.size(); ++f)
        if (attributes[f] == attributeId)
            triangles.insert(triangles.end(), indices.begin() + long(f * 3), indices.begin() + long(f * 3 + 3));
    if (triangles.empty())
    {
        *error = "subset " + std::to_string(attributeId) + " has no faces";
        return false;
    }
    const std::vector<uint32_t> strip = BuildSingleStrip(triangles.data(), triangles.size() / 3);
    const auto [low, high] = std::minmax_element(strip.begin(), strip.end());
    const uint32_t lowest = *low, span = *high - *low + 1;
    // A span of 65535 makes 65534 the largest relative index, which fits 16 bits. The second test
    // keeps the vertex reads below inside the mesh.
    if (span > 65535 || *high >= mesh.GetVertexCount())
    {
        *error = "subset " + std::to_string(attributeId) + " spans " + std::to_string(span) + " vertices";
        return false;
    }
    out->indices.resize(strip.size());
    for (size_t i = 0; i < strip.size(); ++i)
        out->indices[i] = uint16_t(strip[i] - lowest);

    const uint32_t sourceFvf = mesh.GetFVF();
    const bool sourceNormal = (sourceFvf & kFvfNormal) != 0, sourceTex = (sourceFvf & kFvfTex1) != 0;
    const bool targetNormal = (fvf & kFvfNormal) != 0, targetTex = (fvf & kFvfTex1) != 0;
    out->vertexCount = span;
    // The zero fill shows in record bytes past the format when stride exceeds needed. Vertices in
    // the span that the strip skips are copied too, so index minus lowest stays valid.
    out->vertices.assign(size_t(span) * stride, 0);
    const float defaultNormal[3] = {0.0f, 0.0f, 1.0f}, defaultTex[2] = {0.0f, 0.0f};
    for (uint32_t v = 0; v < span; ++v)
    {
        const uint8_t* from = mesh.GetVertices().data() + size_t(lowest + v) * mesh.GetVertexSize();
        uint8_t* to = out->vertices.data() + size_t(v) * stride;
        std::memcpy(to, from, 12);
        const uint8_t* fromNormal = sourceNormal ? from + 12 : nullptr;
        // Texture data sits at byte 24 behind a normal and at 12 without one, so a target that
        // drops the normal moves it from 24 to 12.
        const uint8_t* fromTex = sourceTex ? from + 12 + (sourceNormal ? 12 : 0) : nullptr;
        size_t at = 12;
        if (targetNormal)
        {
            std::memcpy(to + at, fromNormal ? static_cast<const void*>(fromNormal) : defaultNormal, 12);
            at += 12;
        }
        if (targetTex)
            std::memcpy(to + at, fromTex ? static_cast<const void*>(fromTex) : defaultTex, 8);
    }
    return true;
}

} // namespace Mesh
