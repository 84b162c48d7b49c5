// The model loader: reads a .x model of the "art" folder into a mesh in
// memory and answers what shader and collision models need of it: the
// attribute table, per-subset materials and textures, the geometry, and on
// request the material names with the tags encoded in them
// ("Material__12_Door__Open__!Lit": name Door, tags Open and not Lit).
// Runs without a device: textures are only named, never loaded here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Object.h"
#include "Platform/Graphics/GraphicsTypes.h"
#include "Platform/Mesh/Mesh.h"

class AMaterial;
class ATexture;

namespace Mesh
{
class XFile;
}

struct AModelMaterialInfo
{
    enum
    {
        NAME_SIZE = 60,
        MAX_TAGS = 10,
        TAG_SIZE = 20,
    };

    struct Tag
    {
        char m_Name[TAG_SIZE];
        uint8_t m_Positive; // 0 for a tag written with a leading "!"
    };

    AModelMaterialInfo();

    // Name and tags from a material name of the file.
    void ParseName(const char* materialName);

    char m_Name[NAME_SIZE];
    char m_TextureName[NAME_SIZE];
    uint8_t m_Found;
    int m_BaseMaterial; // last untagged material of the same name, or -1
    int m_TagCount;
    Tag m_Tags[MAX_TAGS];
};
static_assert(sizeof(AModelMaterialInfo) == 344, "material info record is 344 bytes");

// Up to 20 tag names; a name's index becomes a bit.
class ModelNameTable
{
public:
    enum
    {
        MAX_NAMES = 20,
        NAME_SIZE = 20,
    };

    ModelNameTable();

    // Compared without regard to case; -1 when absent.
    int Find(const char* name) const;
    // Appends a 19-character copy when absent; -1 when the table is full.
    int FindOrAdd(const char* name);
    int GetCount() const { return m_Count; }
    const char* GetName(int i) const { return (i >= 0 && i < m_Count) ? m_Names[i] : ""; }

private:
    int m_Count;
    char m_Names[MAX_NAMES][NAME_SIZE];
};

class AModelLoader : public Gimbrel::TObject
{
    GIMBREL_CLASS(AModelLoader)
public:
    enum : int
    {
        FLAG_32BIT_INDICES = 1,
        FLAG_MANAGED = 2,
        FLAG_MATERIAL_NAMES = 4,
    };

    AModelLoader();
    ~AModelLoader() override;

    // Reads name + ".x" from "art". False, logged, when the file is missing
    // or is no valid model; nothing of a failed load stays.
    bool Load(const char* name, int flags);
    // Attribute sort of the faces and vertices.
    bool Optimize();
    bool ReadAttributeTable();
    int GetAttributeRangeCount() const { return int(m_AttributeTable.size()); }
    const Mesh::AttributeRange& GetAttributeRange(int i) const { return m_AttributeTable[size_t(i)]; }

    int GetMaterialCount() const { return m_MaterialCount; }
    void GetD3DMaterial(int i, Gfx::Material* out) const;
    // Material i's texture (its file name in lower case); material 0
    // without one gets "white.tga", any other none.
    ATexture* GetTexture(int i) const;
    void GetMaterial(int i, AMaterial* out) const;
    // After a load with FLAG_MATERIAL_NAMES.
    const AModelMaterialInfo& GetMaterialInfo(int i) const { return m_MaterialInfos[size_t(i)]; }
    int GetMaterialInfoCount() const { return int(m_MaterialInfos.size()); }

    // When the mesh has exactly that vertex format and size: new arrays of
    // its vertices and of its indices as 16-bit values, three per face,
    // which the caller frees with delete[]. False (nothing copied)
    // otherwise.
    bool CopyGeometry(uint32_t fvf, uint32_t stride, uint8_t** vertices, int* vertexCount, uint16_t** indices,
                      int* indexCount) const;
    // The faces of attribute id subset as one triangle strip: new arrays
    // (freed by the caller with delete[]) of the vertices from the lowest to
    // the highest the strip uses, converted to fvf in records of stride
    // bytes, and of the 16-bit strip indices relative to the lowest. False,
    // logged, when there is no such subset, the format cannot be written or
    // the vertices span more than 65535.
    bool GetSubsetStrip(int subset, uint32_t fvf, uint32_t stride, uint8_t** vertices, int* vertexCount,
                        uint16_t** indices, int* indexCount) const;
    void Release();

    const Mesh::MeshData* GetMesh() const { return m_pMesh.get(); }
    int GetLoadFlags() const { return m_LoadFlags; }

private:
    // Matches the material names of the file to the material records by
    // their texture names. True when every record was matched.
    bool ReadMaterialNames(const Mesh::XFile& file);
    void MatchTexture(const std::string& textureName);

    int m_LoadFlags;
    std::unique_ptr<Mesh::MeshData> m_pMesh;
    int m_MaterialCount;
    std::vector<Mesh::AttributeRange> m_AttributeTable;
    std::vector<AModelMaterialInfo, Gimbrel::TStdAllocator<AModelMaterialInfo>> m_MaterialInfos;
    int m_MatchedCount;
    char m_CurrentMaterialName[200];
};

// The renderer's loader, or without a renderer a new one kept in *own.
AModelLoader& RendererModelLoader(std::unique_ptr<AModelLoader>* own);
