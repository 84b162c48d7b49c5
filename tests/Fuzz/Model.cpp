// ".x" models: any text parses and builds a mesh or is refused, and a model
// that loads (with its material names) sorts its faces, gives its attribute
// table and copies its geometry with indices inside the vertices.
#include <cstdint>

#include "FuzzFiles.h"
#include "Platform/Mesh/Mesh.h"
#include "Platform/Mesh/XFile.h"
#include "Render/ModelLoader.h"

namespace
{

// Feeds the bytes straight to the mesh reader, without a file or material names, so a fault in
// parsing or building shows apart from the model loader. Text that is refused ends the check
// early.
void CheckMesh(const char* text, std::size_t size)
{
    Mesh::MeshData mesh;
    std::string error;
    if (!mesh.LoadFromMemory(text, size, &error))
        return;
    const std::size_t vertices = mesh.GetVertexCount();
    for (std::uint32_t index : mesh.GetIndices())
        if (index >= vertices)
            Fuzz::Fail("a face names a vertex the mesh does not have");
    // Each face has three corners and three edges, so both arrays hold three entries per face: 2
    // faces give 6 indices and 6 adjacency entries.
    if (mesh.GetIndices().size() != mesh.GetFaceCount() * 3 || mesh.GetAdjacency().size() != mesh.GetFaceCount() * 3)
        Fuzz::Fail("faces, indices and adjacency disagree");
    // The sort rewrites the mesh in place, so the indices are checked again, against a freshly
    // read vertex count and not the one taken before it.
    if (mesh.OptimizeInPlace())
        for (std::uint32_t index : mesh.GetIndices())
            if (index >= mesh.GetVertexCount())
                Fuzz::Fail("a sorted face names a vertex the mesh does not have");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CheckMesh(reinterpret_cast<const char*>(data), size);
    // The loader opens models by name, so the input must be on disk before Load.
    if (!Fuzz::WriteFile("art/fuzz.x", data, size))
        return 0;
    AModelLoader loader;
    if (!loader.Load("fuzz", AModelLoader::FLAG_MATERIAL_NAMES))
        return 0;
    loader.Optimize();
    loader.ReadAttributeTable();
    for (int i = 0; i < loader.GetMaterialCount(); ++i)
    {
        Gfx::Material material;
        loader.GetD3DMaterial(i, &material);
    }
    std::uint8_t* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    int vertexCount = 0, indexCount = 0;
    // On success both arrays belong to the caller, which frees them with delete[].
    if (loader.CopyGeometry(274, 32, &vertices, &vertexCount, &indices, &indexCount))
    {
        for (int i = 0; i < indexCount; ++i)
            if (indices[i] >= vertexCount)
                Fuzz::Fail("copied geometry names a vertex it does not have");
        delete[] vertices;
        delete[] indices;
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::StartFileManager("art");
    return 0;
}
