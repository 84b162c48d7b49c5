/*
 * Turns a parsed X file into one indexed triangle mesh with packed vertices, a material index per
 * face and face adjacency. A builder first walks the frame tree to gather meshes with their
 * accumulated matrices, then reads each mesh into shared lists of vertices, triangles and
 * materials, and packs the result only once all of them have been read. Every count and index from
 * the file is checked before use, and the first failure stops the build and leaves the mesh empty
 * with a message. A separate, optional step on a finished mesh regroups faces by material and
 * fills the table of attribute ranges.
 */
#include "Platform/Mesh/Mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "Platform/Math/D3DXMath.h"
#include "Platform/Mesh/XFile.h"

namespace Mesh
{

namespace
{
// Unpacked working vertex that has room for every optional component. Pack later drops those that
// no mesh supplied.
struct Vertex
{
    D3DXVECTOR3 position;
    D3DXVECTOR3 normal;
    float uv[2];
};

// Reads the numbers of one object in order, checking every count against
// what is left.
class NumberReader
{
public:
    // Only a reference to the numbers is kept, so the object must outlive the reader.
    explicit NumberReader(const XObject& object) : m_numbers(object.numbers) {}

    size_t Left() const { return m_numbers.size() - m_at; }
    // Consumes one number even when it is then refused, so callers give up on the object after a
    // failure instead of trying again.
    bool Count(size_t* value)
    {
        if (m_at >= m_numbers.size())
            return false;
        const double v = m_numbers[m_at++];
        // The negated comparison also refuses NaN, which would pass a plain v < 0 test. The upper
        // limit is 2^31 - 1, and a fraction such as 2.5 fails the floor test, so the cast to
        // size_t is exact.
        if (!(v >= 0.0) || v > 2147483647.0 || v != std::floor(v))
            return false;
        *value = size_t(v);
        return true;
    }
    // A count of items of per numbers each that must all be present.
    bool CountOf(size_t per, size_t* value) { return Count(value) && *value <= Left() / per; }
    // Reads a zero-based index that must lie below limit. With a limit of 0 every index fails.
    bool Index(size_t limit, size_t* value) { return Count(value) && *value < limit; }
    // Past the end this yields 0 instead of failing, so callers check the amount of data first,
    // through CountOf or the size of the list.
    float Float() { return m_at < m_numbers.size() ? float(m_numbers[m_at++]) : 0.0f; }

private:
    const std::vector<double>& m_numbers;
    size_t m_at = 0;
};

// A mesh found in the frame tree, held as its index in the file's object list with the matrix that
// takes its points to the root. One mesh object can appear several times with different matrices.
struct SourceMesh
{
    int object;
    D3DXMATRIX transform;
};

} // namespace

// Holds the state of a single build. Pack moves the attribute and material lists out, so a builder
// is good for one Run.
class MeshBuilder
{
public:
    MeshBuilder(const XFile& file, std::string* error) : m_file(file), m_error(error) {}

    // Collects all meshes before reading any, so a file that declares too many vertices is refused
    // before large arrays are filled. The output is written only by Pack, after the last check.
    bool Run(MeshData* out)
    {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        for (int index : m_file.topLevel)
            if (!Collect(index, identity, 0))
                return false;
        for (const SourceMesh& source : m_sources)
            if (!AddMesh(m_file.objects[size_t(source.object)], source.transform))
                return false;
        // The total has to be checked again here: AddMesh tests it only when it splits a vertex,
        // and the positions of a later mesh can still push the sum over the limit.
        if (m_vertices.size() > MeshData::kMaxVertices)
            return Fail("more than 65535 vertices");
        if (m_triangles.empty())
            return Fail("no faces");
        Pack(out);
        return true;
    }

private:
    // Returns false so that callers can write return Fail(...). The first message is kept, and a
    // string that already holds text on entry is not overwritten.
    bool Fail(const std::string& what)
    {
        if (m_error && m_error->empty())
            *m_error = what;
        return false;
    }

    // Meshes of the object (a frame or a mesh), each with its transform. A
    // reference back into the current path is not followed, and the
    // meshes may not promise more vertices than a mesh may have.
    bool Collect(int index, const D3DXMATRIX& parent, int depth)
    {
        // Bounds the recursion, since each level of nested frames uses a level of the call stack.
        if (depth > XFile::kMaxDepth)
            return Fail("frames nested too deep");
        const XObject& object = m_file.objects[size_t(index)];
        if (object.type == "Mesh")
        {
            // The declared count is a raw number at this point, not yet validated. It is capped at
            // 1e9 before it is added, and a missing, zero, negative or NaN count still adds 1, so
            // endless references to empty meshes also reach the limit.
            const double declared = object.numbers.empty() ? 0.0 : object.numbers[0];
            m_promisedVertices += declared >= 1.0 ? std::min(declared, 1e9) : 1.0;
            if (m_promisedVertices > double(MeshData::kMaxVertices))
                return Fail("more than 65535 vertices");
            m_sources.push_back({index, parent});
            return true;
        }
        // Other object types are skipped without an error, so materials or templates at the top
        // level do no harm.
        if (object.type != "Frame")
            return true;
        // A frame without a matrix of its own passes its parent's on unchanged.
        D3DXMATRIX world = parent;
        for (const XObject::Child& child : object.children)
        {
            const int target = m_file.Resolve(child);
            if (target < 0 || m_file.objects[size_t(target)].type != "FrameTransformMatrix")
                continue;
            // Only the first matrix child counts. It is looked up before any child is visited, so
            // it applies to the whole frame wherever it stands among the children.
            const std::vector<double>& n = m_file.objects[size_t(target)].numbers;
            if (n.size() < 16)
                return Fail("frame matrix of fewer than 16 numbers");
            D3DXMATRIX local;
            // The numbers are stored row by row: number 12 lands in m[3][0], the x translation.
            for (int i = 0; i < 16; ++i)
                local.m[i / 4][i % 4] = float(n[size_t(i)]);
            // Local comes first because points are row vectors: a point goes through this frame's
            // matrix and then through the parent's.
            D3DXMatrixMultiply(&world, &local, &parent);
            break;
        }
        // The first frame sizes the flags. Later calls find the size already right and keep the
        // flags set by the frames above them.
        m_onPath.resize(m_file.objects.size(), false);
        m_onPath[size_t(index)] = true;
        for (const XObject::Child& child : object.children)
        {
            const int target = m_file.Resolve(child);
            if (target >= 0 && !m_onPath[size_t(target)] && !Collect(target, world, depth + 1))
                return false;
        }
        // Cleared on the way out so that the same frame may be reached again along another branch.
        // Only a cycle is cut, not sharing.
        m_onPath[size_t(index)] = false;
        return true;
    }

    // Gives the first child of the type, following references, or null when there is none.
    // Children that resolve to nothing are passed over.
    const XObject* FindChild(const XObject& object, const char* type) const
    {
        for (const XObject::Child& child : object.children)
        {
            const int target = m_file.Resolve(child);
            if (target >= 0 && m_file.objects[size_t(target)].type == type)
                return &m_file.objects[size_t(target)];
        }
        return nullptr;
    }

    bool ReadMaterial(const XObject& object)
    {
        // Four diffuse numbers, one power, three specular and three emissive make the 11 that are
        // read below.
        if (object.numbers.size() < 11)
            return Fail("material of fewer than 11 numbers");
        NumberReader in(object);
        XMaterial material;
        // Fields that the file does not supply stay zero.
        std::memset(&material.material, 0, sizeof(material.material));
        Gfx::Material& m = material.material;
        // Braced initialisers are evaluated left to right, which keeps the reads in file order.
        // Function call arguments would give no such guarantee.
        m.diffuse = {in.Float(), in.Float(), in.Float(), in.Float()};
        m.power = in.Float();
        m.specular = {in.Float(), in.Float(), in.Float(), 1.0f};
        m.emissive = {in.Float(), in.Float(), in.Float(), 1.0f};
        if (const XObject* texture = FindChild(object, "TextureFilename"))
            if (!texture->strings.empty())
                material.textureFilename = texture->strings[0];
        m_materials.push_back(std::move(material));
        return true;
    }

    // The material of each face (offset into the merged list).
    bool ReadMaterialList(const XObject* list, size_t faceCount, std::vector<uint32_t>* faceMaterials)
    {
        // Taken before this mesh adds its materials, so it is the offset of its own list in the
        // merged one. If two materials are already there, local index 1 becomes 3.
        const uint32_t first = uint32_t(m_materials.size());
        faceMaterials->assign(faceCount, first);
        if (!list)
        {
            // A mesh without a list gets one white material of its own, which all its faces
            // already point to.
            XMaterial material;
            std::memset(&material.material, 0, sizeof(material.material));
            material.material.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
            m_materials.push_back(std::move(material));
            return true;
        }
        NumberReader in(*list);
        size_t materialCount = 0, indexCount = 0;
        if (!in.Count(&materialCount) || !in.CountOf(1, &indexCount))
            return Fail("bad material list counts");
        if (indexCount == 0 && faceCount > 0)
            return Fail("material list without face indices");
        // Lives outside the loop because its last value fills the faces beyond the list. A list of
        // one index thus gives the whole mesh a single material.
        size_t index = 0;
        for (size_t f = 0; f < indexCount; ++f)
        {
            // Indices beyond the last face are still checked, but not stored.
            if (!in.Index(materialCount, &index))
                return Fail("material index past the list");
            if (f < faceCount)
                (*faceMaterials)[f] = first + uint32_t(index);
        }
        // Faces past the list take its last index.
        for (size_t f = indexCount; f < faceCount; ++f)
            (*faceMaterials)[f] = first + uint32_t(index);
        size_t read = 0;
        for (const XObject::Child& child : list->children)
        {
            const int target = m_file.Resolve(child);
            // Tested before the type and the count, so a dangling reference fails the load even
            // when enough materials have been read.
            if (target < 0)
                return Fail("material reference '" + child.reference + "' names no object");
            if (m_file.objects[size_t(target)].type != "Material" || read == materialCount)
                continue;
            if (!ReadMaterial(m_file.objects[size_t(target)]))
                return false;
            ++read;
        }
        // Needed because face indices were checked against the declared count. With fewer
        // materials, some would point past the merged list.
        if (read < materialCount)
            return Fail("material list names fewer materials than it counts");
        return true;
    }

    // Appends one mesh to the shared lists. Positions and faces are read first, since normals,
    // texture coordinates and materials are all checked against their counts.
    bool AddMesh(const XObject& mesh, const D3DXMATRIX& transform)
    {
        NumberReader in(mesh);
        size_t positionCount = 0, faceCount = 0;
        if (!in.CountOf(3, &positionCount))
            return Fail("vertex count larger than the data");
        if (positionCount > MeshData::kMaxVertices)
            return Fail("more than 65535 vertices");
        std::vector<D3DXVECTOR3> positions(positionCount);
        for (D3DXVECTOR3& p : positions)
        {
            D3DXVECTOR3 local{in.Float(), in.Float(), in.Float()}; // braces: read in order
            // Positions are stored with the frame matrices already applied, so the finished mesh
            // needs no hierarchy.
            D3DXVec3TransformCoord(&p, &local, &transform);
        }
        // A face takes at least four numbers, its corner count and three indices, which bounds the
        // face count by the data left.
        if (!in.CountOf(4, &faceCount))
            return Fail("face count larger than the data");
        // Corners of face f run from faceStart[f] up to, but not including, faceStart[f + 1]. A
        // quad followed by a triangle gives {0, 4, 7}.
        std::vector<uint32_t> faceStart(faceCount + 1, 0);
        std::vector<uint32_t> corners;
        for (size_t f = 0; f < faceCount; ++f)
        {
            size_t cornerCount = 0, index = 0;
            if (!in.CountOf(1, &cornerCount))
                return Fail("face larger than the data");
            if (cornerCount < 3)
                return Fail("face of fewer than 3 corners");
            for (size_t c = 0; c < cornerCount; ++c)
            {
                if (!in.Index(positionCount, &index))
                    return Fail("position index out of range");
                corners.push_back(uint32_t(index));
            }
            faceStart[f + 1] = uint32_t(corners.size());
        }

        std::vector<uint32_t> cornerNormals;
        std::vector<D3DXVECTOR3> normals;
        if (const XObject* normalObject = FindChild(mesh, "MeshNormals"))
        {
            if (!ReadNormals(*normalObject, faceStart, transform, &normals, &cornerNormals))
                return false;
            // The flags are shared by all meshes. If only some have normals, the vertices of the
            // others carry zero normals so that the layout stays uniform.
            m_fvf |= kFvfNormal;
        }
        std::vector<float> uvs;
        if (const XObject* coords = FindChild(mesh, "MeshTextureCoords"))
        {
            NumberReader uvIn(*coords);
            size_t count = 0;
            // Texture coordinates are given per position, not per corner, hence the exact match.
            if (!uvIn.CountOf(2, &count) || count != positionCount)
                return Fail("texture coordinates do not match the vertices");
            uvs.resize(count * 2);
            for (float& v : uvs)
                v = uvIn.Float();
            m_fvf |= kFvfTex1;
        }
        std::vector<uint32_t> faceMaterials;
        if (!ReadMaterialList(FindChild(mesh, "MeshMaterialList"), faceCount, &faceMaterials))
            return false;

        // One vertex per position (with the normal of its first corner),
        // and one more for every other normal a position is used with.
        const uint32_t base = uint32_t(m_vertices.size());
        // Positions are numbered apart from vertices because splitting adds vertices but no
        // positions. A cube with three normals at each of its 8 corners makes 24 vertices, so the
        // next mesh starts at vertex 24 but position 8.
        const uint32_t positionBase = m_positionCount;
        m_positionCount += uint32_t(positionCount);
        // Normal index held by each position's base vertex. The value -1 means none yet, and the
        // signed 64-bit type keeps it distinct from every real index.
        std::vector<int64_t> firstNormal(positionCount, -1);
        std::unordered_map<uint64_t, uint32_t> split;
        for (size_t p = 0; p < positionCount; ++p)
        {
            Vertex v{};
            v.position = positions[p];
            if (!uvs.empty())
            {
                v.uv[0] = uvs[p * 2];
                v.uv[1] = uvs[p * 2 + 1];
            }
            m_vertices.push_back(v);
            m_vertexPosition.push_back(positionBase + uint32_t(p));
        }
        std::vector<uint32_t> cornerVertex(corners.size());
        for (size_t c = 0; c < corners.size(); ++c)
        {
            const uint32_t p = corners[c];
            if (cornerNormals.empty())
            {
                cornerVertex[c] = base + p;
                continue;
            }
            const uint32_t n = cornerNormals[c];
            // For a position used with normals 4, 4 and 7, the first corner claims the base
            // vertex, the second reuses it and the third gets a split vertex.
            if (firstNormal[p] < 0 || firstNormal[p] == n)
            {
                firstNormal[p] = n;
                m_vertices[base + p].normal = normals[n];
                cornerVertex[c] = base + p;
                continue;
            }
            // Position in the high half and normal in the low half, so each pair has a key of its
            // own and corners with the same pair share one split vertex.
            const uint64_t key = (uint64_t(p) << 32) | n;
            auto found = split.find(key);
            if (found == split.end())
            {
                if (m_vertices.size() >= MeshData::kMaxVertices)
                    return Fail("more than 65535 vertices");
                // The copy keeps the position and texture coordinates and changes only the normal.
                Vertex v = m_vertices[base + p];
                v.normal = normals[n];
                // The size is read before the push below, so it is the index the new vertex will
                // have.
                found = split.emplace(key, uint32_t(m_vertices.size())).first;
                m_vertices.push_back(v);
                // The split vertex keeps its original position number, which lets adjacency see
                // through the split.
                m_vertexPosition.push_back(positionBase + p);
            }
            cornerVertex[c] = found->second;
        }
        // Cuts each polygon into a fan around its first corner: a quad 0 1 2 3 becomes 0 1 2 and 0
        // 2 3, both with the quad's material. The fan fits convex polygons.
        for (size_t f = 0; f < faceCount; ++f)
            for (uint32_t c = faceStart[f] + 1; c + 1 < faceStart[f + 1]; ++c)
            {
                m_triangles.push_back({cornerVertex[faceStart[f]], cornerVertex[c], cornerVertex[c + 1]});
                m_attributes.push_back(faceMaterials[f]);
            }
        return true;
    }

    bool ReadNormals(const XObject& object, const std::vector<uint32_t>& faceStart, const D3DXMATRIX& transform,
                     std::vector<D3DXVECTOR3>* normals, std::vector<uint32_t>* cornerNormals)
    {
        NumberReader in(object);
        size_t count = 0, faceCount = 0;
        if (!in.CountOf(3, &count))
            return Fail("normal count larger than the data");
        normals->resize(count);
        for (D3DXVECTOR3& n : *normals)
        {
            D3DXVECTOR3 local{in.Float(), in.Float(), in.Float()}; // braces: read in order
            D3DXVec3TransformNormal(&n, &local, &transform);
            // Scaling in the frame matrices changes the length, so normals are brought back to
            // unit length. Zero normals are left alone to avoid a division by zero.
            const float length = D3DXVec3Length(&n);
            if (length > 0.0f)
                n /= length;
        }
        // The face list of the normals has to mirror that of the mesh, face by face and corner by
        // corner, because AddMesh looks up both with the same corner number.
        if (!in.CountOf(4, &faceCount) || faceCount != faceStart.size() - 1)
            return Fail("normal faces do not match the faces");
        cornerNormals->reserve(faceStart.back());
        for (size_t f = 0; f < faceCount; ++f)
        {
            size_t corners = 0, index = 0;
            if (!in.Count(&corners) || corners != faceStart[f + 1] - faceStart[f])
                return Fail("normal face does not match its face");
            for (size_t c = 0; c < corners; ++c)
            {
                if (!in.Index(count, &index))
                    return Fail("normal index out of range");
                cornerNormals->push_back(uint32_t(index));
            }
        }
        return true;
    }

    // Writes position, then normal, then texture coordinates, with no padding. Vertices take 12
    // bytes with positions alone and 32 with everything.
    void Pack(MeshData* out)
    {
        out->m_fvf = m_fvf;
        out->m_vertexSize = 12 + ((m_fvf & kFvfNormal) ? 12 : 0) + ((m_fvf & kFvfTex1) ? 8 : 0);
        out->m_vertices.resize(m_vertices.size() * out->m_vertexSize);
        uint8_t* at = out->m_vertices.data();
        for (const Vertex& v : m_vertices)
        {
            std::memcpy(at, &v.position, 12);
            at += 12;
            if (m_fvf & kFvfNormal)
            {
                std::memcpy(at, &v.normal, 12);
                at += 12;
            }
            if (m_fvf & kFvfTex1)
            {
                std::memcpy(at, v.uv, 8);
                at += 8;
            }
        }
        out->m_indices.resize(m_triangles.size() * 3);
        for (size_t f = 0; f < m_triangles.size(); ++f)
            for (int c = 0; c < 3; ++c)
                out->m_indices[f * 3 + size_t(c)] = m_triangles[f][size_t(c)];
        out->m_attributes = std::move(m_attributes);
        out->m_materials = std::move(m_materials);
        // Has to come after the triangles and position numbers are complete. It reads those of the
        // builder, not the packed arrays.
        BuildAdjacency(out);
    }

    // Faces meet across an edge when they share its two positions.
    void BuildAdjacency(MeshData* out) const
    {
        const size_t faceCount = m_triangles.size();
        // Slot f * 3 + e belongs to the edge from corner e to corner (e + 1) % 3 of face f, and
        // stays kNoFace on a border.
        out->m_adjacency.assign(faceCount * 3, MeshData::kNoFace);
        std::unordered_map<uint64_t, uint32_t> open; // edge -> face * 3 + edge slot
        open.reserve(faceCount * 3);
        for (size_t f = 0; f < faceCount; ++f)
            for (uint32_t e = 0; e < 3; ++e)
            {
                // Position numbers are compared instead of vertex indices, so faces still meet
                // across a hard edge whose vertices were split. Separate meshes never join, as
                // their numbers do not overlap.
                uint32_t a = m_vertexPosition[m_triangles[f][e]];
                uint32_t b = m_vertexPosition[m_triangles[f][(e + 1) % 3]];
                // An edge with the same position at both ends has no length and joins nothing.
                if (a == b)
                    continue;
                // Ordering the two ends gives the edge one key whichever way a face runs along it.
                const uint64_t key = (uint64_t(std::min(a, b)) << 32) | std::max(a, b);
                auto [it, added] = open.emplace(key, uint32_t(f * 3 + e));
                if (added)
                    continue;
                const uint32_t other = it->second;
                // The face test stops a degenerate triangle from becoming its own neighbour when
                // it uses the same edge twice.
                if (other / 3 != f && out->m_adjacency[other] == MeshData::kNoFace)
                {
                    out->m_adjacency[other] = uint32_t(f);
                    out->m_adjacency[f * 3 + e] = other / 3;
                    // A matched edge is closed, so each slot gets at most one neighbour. A third
                    // face on the edge opens it anew and can pair only with a later one.
                    open.erase(it);
                }
            }
    }

    const XFile& m_file;
    std::string* m_error;
    std::vector<SourceMesh> m_sources;
    std::vector<bool> m_onPath;
    double m_promisedVertices = 0.0;
    uint32_t m_fvf = kFvfPosition;
    uint32_t m_positionCount = 0;
    std::vector<Vertex> m_vertices;
    std::vector<uint32_t> m_vertexPosition;
    std::vector<std::array<uint32_t, 3>> m_triangles;
    std::vector<uint32_t> m_attributes;
    std::vector<XMaterial> m_materials;
};

// Replaces whatever the mesh held. On failure it ends up empty, never partly built.
bool MeshData::Build(const XFile& file, std::string* error)
{
    Clear();
    MeshBuilder builder(file, error);
    if (builder.Run(this))
        return true;
    Clear();
    return false;
}

bool MeshData::LoadFromMemory(const char* text, size_t size, std::string* error)
{
    // Cleared here as well, because a failed parse returns before Build is reached and would leave
    // the old mesh in place.
    Clear();
    XFile file;
    return file.Parse(text, size, error) && Build(file, error);
}

void MeshData::Clear()
{
    m_fvf = 0;
    m_vertexSize = 0;
    m_vertices.clear();
    m_indices.clear();
    m_attributes.clear();
    m_adjacency.clear();
    m_materials.clear();
    m_attributeTable.clear();
}

// Regroups faces so that each material's faces and vertices are contiguous, and records one range
// per material. New arrays are filled first and swapped in at the end, so a refusal leaves the
// geometry as it was.
bool MeshData::OptimizeInPlace()
{
    const size_t faceCount = GetFaceCount();
    std::vector<uint32_t> order(faceCount);
    std::iota(order.begin(), order.end(), 0u);
    // The stable sort keeps the file order of faces within a material.
    std::stable_sort(order.begin(), order.end(),
                     [this](uint32_t a, uint32_t b) { return m_attributes[a] < m_attributes[b]; });
    // The inverse of order, needed to renumber neighbours. Attributes {1, 0, 1} give order {1, 0,
    // 2}, so old face 0 becomes new face 1.
    std::vector<uint32_t> newFaceOf(faceCount);
    for (size_t i = 0; i < faceCount; ++i)
        newFaceOf[order[i]] = uint32_t(i);

    std::vector<uint8_t> vertices;
    vertices.reserve(m_vertices.size());
    std::vector<uint32_t> indices(faceCount * 3), attributes(faceCount), adjacency(faceCount * 3);
    // Maps an old vertex to its new index within the current range. kNoFace serves here as the
    // mark for not copied yet.
    std::vector<uint32_t> remap(GetVertexCount(), kNoFace);
    std::vector<uint32_t> touched;
    m_attributeTable.clear();
    for (size_t i = 0; i < faceCount; ++i)
    {
        const uint32_t f = order[i];
        if (m_attributeTable.empty() || m_attributeTable.back().attribId != m_attributes[f])
        {
            // Forgetting the copies at each new range makes a vertex shared by two materials
            // appear once in each, which keeps the ranges separate. Undoing only the touched
            // entries avoids resetting the whole map for every material.
            for (uint32_t v : touched)
                remap[v] = kNoFace;
            touched.clear();
            const uint32_t firstVertex = uint32_t(vertices.size() / m_vertexSize);
            m_attributeTable.push_back({m_attributes[f], uint32_t(i), 0, firstVertex, 0});
        }
        AttributeRange& range = m_attributeTable.back();
        ++range.faceCount;
        for (int c = 0; c < 3; ++c)
        {
            const uint32_t old = m_indices[size_t(f) * 3 + size_t(c)];
            // Vertices are copied on first use, so they end up in the order the faces need them,
            // and those that no face uses are dropped.
            if (remap[old] == kNoFace)
            {
                remap[old] = uint32_t(vertices.size() / m_vertexSize);
                touched.push_back(old);
                vertices.insert(vertices.end(), m_vertices.begin() + ptrdiff_t(old * m_vertexSize),
                                m_vertices.begin() + ptrdiff_t((old + 1) * m_vertexSize));
                ++range.vertexCount;
            }
            indices[i * 3 + size_t(c)] = remap[old];
            // Neighbours are stored as face numbers, so they are translated too. Corner order
            // within a face is unchanged, so the edge slots still match.
            const uint32_t across = m_adjacency[size_t(f) * 3 + size_t(c)];
            adjacency[i * 3 + size_t(c)] = across == kNoFace ? kNoFace : newFaceOf[across];
        }
        attributes[i] = m_attributes[f];
    }
    // Duplicating shared vertices can take a mesh over the limit that it met before.
    if (vertices.size() / m_vertexSize > kMaxVertices)
    {
        // The old table was already discarded, so the mesh is left without ranges instead of with
        // ones that do not match its arrays.
        m_attributeTable.clear();
        return false;
    }
    m_vertices.swap(vertices);
    m_indices.swap(indices);
    m_attributes.swap(attributes);
    m_adjacency.swap(adjacency);
    return true;
}

} // namespace Mesh
