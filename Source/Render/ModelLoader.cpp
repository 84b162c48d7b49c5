/*
 * Parses a model file into a mesh held in memory and hands out copies or lookups of its parts.
 * Load comes first and drops whatever an earlier load left; Optimize and ReadAttributeTable then
 * work on that mesh, and the getters read it until Release or the next Load. When material names
 * are requested, a walk over the parsed file pairs each texture reference with a material record,
 * and the record splits the surrounding material's name into a base name and tags. The renderer's
 * loader is shared, so its contents last only until its next user loads.
 */
#include "Render/ModelLoader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Platform/Mesh/Strip.h"
#include "Platform/Mesh/XFile.h"
#include "Render/Material.h"
#include "Render/RenderManager.h"
#include "Render/RenderMemory.h"
#include "Render/Texture.h"
#include "Render/TextureManager.h"
#include "Root/FileManager.h"

GIMBREL_REGISTER_CLASS_EX(AModelLoader, Gimbrel::TObject, GIMBREL_FACTORY(Gimbrel::TObject), 1, 0, nullptr, nullptr)

namespace
{
const char* const kArtFolder = "art";
const char* const kExportPrefix = "Material__";
const char* const kTagSeparator = "__";
const char* const kDefaultTexture = "white.tga";
const int kFileNameSize = 100;

// Copies [begin, end) into the buffer, cut to fit.
void CopyRange(char* buffer, size_t size, const char* begin, const char* end)
{
    // One byte is kept for the terminator, so a 20-byte tag buffer takes at most 19 characters.
    const size_t length = std::min(size - 1, size_t(end - begin));
    std::memcpy(buffer, begin, length);
    buffer[length] = '\0';
}
} // namespace

AModelMaterialInfo::AModelMaterialInfo()
{
    std::memset(this, 0, sizeof(*this));
    // Zero is a valid material index, so "no base" needs a value of its own.
    m_BaseMaterial = -1;
}

// Narrows the text to [begin, end) and then splits it at each "__". For
// "Material__12_Door__Open__!Lit" the prefix, the digits and one underscore go first, leaving
// "Door__Open__!Lit": the name is Door, Open is stored with m_Positive 1 and Lit with 0. Without
// the export prefix the whole text is split as it stands.
void AModelMaterialInfo::ParseName(const char* materialName)
{
    const char* begin = materialName;
    const char* end = materialName + std::strlen(materialName);
    if (const char* prefix = std::strstr(materialName, kExportPrefix))
    {
        begin = prefix + std::strlen(kExportPrefix);
        while (std::isdigit(static_cast<unsigned char>(*begin)))
            ++begin;
        if (*begin == '_')
            ++begin;
        // Everything from the first "Sub" on is dropped, so "Material__3_DoorSub1" gives the name
        // Door. This applies to prefixed names only.
        if (const char* sub = std::strstr(begin, "Sub"))
            end = sub;
    }
    m_TagCount = 0;
    const char* cut = std::search(begin, end, kTagSeparator, kTagSeparator + 2);
    CopyRange(m_Name, sizeof(m_Name), begin, cut);
    while (cut != end)
    {
        const char* piece = cut + 2;
        cut = std::search(piece, end, kTagSeparator, kTagSeparator + 2);
        // Empty pieces, as between four underscores in a row, and tags beyond the tenth are
        // skipped. The cut has already moved on, so the loop still ends.
        if (piece >= cut || m_TagCount == MAX_TAGS)
            continue;
        Tag& tag = m_Tags[m_TagCount++];
        tag.m_Positive = *piece == '!' ? 0 : 1;
        CopyRange(tag.m_Name, sizeof(tag.m_Name), piece + (tag.m_Positive ? 0 : 1), cut);
    }
}

ModelNameTable::ModelNameTable() : m_Count(0)
{
    std::memset(m_Names, 0, sizeof(m_Names));
}

int ModelNameTable::Find(const char* name) const
{
    for (int i = 0; i < m_Count; ++i)
        if (Gimbrel::CompareNoCase(m_Names[i], name ? name : "") == 0)
            return i;
    return -1;
}

int ModelNameTable::FindOrAdd(const char* name)
{
    const int found = Find(name);
    // When the table is full, found is -1 here, which is the failure result.
    if (found >= 0 || m_Count == MAX_NAMES)
        return found;
    Gimbrel::CopyString(m_Names[m_Count], NAME_SIZE, name ? name : "");
    return m_Count++;
}

AModelLoader::AModelLoader()
    : m_LoadFlags(0), m_MaterialCount(0),
      m_MaterialInfos(decltype(m_MaterialInfos)::allocator_type(Gimbrel::GetAllocator(kRenderMemoryGroup))),
      m_MatchedCount(0)
{
    m_CurrentMaterialName[0] = '\0';
}

AModelLoader::~AModelLoader()
{
    Release();
}

bool AModelLoader::Load(const char* name, int flags)
{
    // Done before anything can fail, so a failed load leaves the loader without a mesh instead of
    // with the previous model.
    Release();
    char fileName[kFileNameSize];
    std::snprintf(fileName, sizeof(fileName), "%s.x", name ? name : "");
    char* buffer = nullptr;
    int32_t size = 0;
    if (!g_pFileManager || !g_pFileManager->ReadFile(kArtFolder, fileName, &buffer, &size, true))
    {
        LogWarning("Failed to load model '%s', no file exists\n", fileName);
        return false;
    }
    Mesh::XFile file;
    std::string error;
    // Built in a local and moved to the member only on success.
    auto mesh = std::make_unique<Mesh::MeshData>();
    const bool loaded = file.Parse(buffer, size_t(size), &error) && mesh->Build(file, &error);
    // Released on success and failure alike. The parsed file is still walked further down, so it
    // must not depend on this buffer.
    g_pFileManager->ReleaseBuffer(buffer);
    if (!loaded)
    {
        LogInfo("Model '%s': %s\n", fileName, error.c_str());
        LogWarning("LoadModel '%s' failed\n", name);
        return false;
    }
    m_pMesh = std::move(mesh);
    m_LoadFlags = flags;
    m_MaterialCount = int(m_pMesh->GetMaterials().size());
    if (flags & FLAG_MATERIAL_NAMES)
    {
        m_MaterialInfos.assign(size_t(m_MaterialCount), AModelMaterialInfo());
        for (int i = 0; i < m_MaterialCount; ++i)
            Gimbrel::CopyString(m_MaterialInfos[size_t(i)].m_TextureName, AModelMaterialInfo::NAME_SIZE,
                                m_pMesh->GetMaterials()[size_t(i)].textureFilename.c_str());
        if (!ReadMaterialNames(file))
            LogInfo("Model '%s': %i of %i materials have no name (no texture of theirs in the file)\n", name,
                    m_MaterialCount - m_MatchedCount, m_MaterialCount);
    }
    return true;
}

// Depends on the walk reaching a material before the texture inside it: the material's name is
// kept in m_CurrentMaterialName until a texture name arrives to claim it. A second pass then links
// tagged records to their untagged namesakes, which needs all names parsed first.
bool AModelLoader::ReadMaterialNames(const Mesh::XFile& file)
{
    m_MatchedCount = 0;
    m_CurrentMaterialName[0] = '\0';
    file.Walk([this](const Mesh::XObject& object, const std::string& reachedName) {
        if (object.type == "Material")
            Gimbrel::CopyString(m_CurrentMaterialName, sizeof(m_CurrentMaterialName), reachedName.c_str());
        else if (object.type == "TextureFilename" && object.strings.size() == 1 && !object.strings[0].empty())
            MatchTexture(object.strings[0]);
    });
    for (size_t i = 0; i < m_MaterialInfos.size(); ++i)
    {
        AModelMaterialInfo& info = m_MaterialInfos[i];
        if (info.m_TagCount == 0)
            continue;
        // With Door as record 0 and Door__Open as record 1, record 1 gets base 0. There is no
        // break, so the last match wins.
        for (size_t j = 0; j < m_MaterialInfos.size(); ++j)
            if (j != i && m_MaterialInfos[j].m_TagCount == 0 &&
                Gimbrel::CompareNoCase(m_MaterialInfos[j].m_Name, info.m_Name) == 0)
                info.m_BaseMaterial = int(j);
    }
    return m_MatchedCount == m_MaterialCount;
}

// m_MatchedCount is both the number of records matched in order and the index of the next one
// expected. Trying that record first keeps materials with the same texture apart: if records 0 and
// 1 both use a.tga, the first reference names record 0 and the second record 1. Only when the
// expected record differs is the first one with that texture taken, without advancing the count.
void AModelLoader::MatchTexture(const std::string& textureName)
{
    if (m_MatchedCount >= m_MaterialCount)
        return;
    char wanted[AModelMaterialInfo::NAME_SIZE];
    // Cut to the same size as the stored texture names, so that long names still compare equal.
    Gimbrel::CopyString(wanted, sizeof(wanted), textureName.c_str());
    AModelMaterialInfo* record = nullptr;
    AModelMaterialInfo& expected = m_MaterialInfos[size_t(m_MatchedCount)];
    if (std::strcmp(expected.m_TextureName, wanted) == 0)
    {
        record = &expected;
        ++m_MatchedCount;
    }
    else
    {
        for (AModelMaterialInfo& info : m_MaterialInfos)
            if (std::strcmp(info.m_TextureName, wanted) == 0)
            {
                record = &info;
                break;
            }
    }
    if (!record)
        return;
    record->m_Found = 1;
    record->ParseName(m_CurrentMaterialName);
}

bool AModelLoader::Optimize()
{
    return m_pMesh && m_pMesh->OptimizeInPlace();
}

bool AModelLoader::ReadAttributeTable()
{
    if (!m_pMesh)
        return false;
    // The table is a copy of the mesh's present state; after an Optimize it has to be read again.
    m_AttributeTable = m_pMesh->GetAttributeTable();
    return true;
}

void AModelLoader::GetD3DMaterial(int i, Gfx::Material* out) const
{
    // An index out of range leaves *out untouched, so the caller's earlier values remain.
    if (m_pMesh && i >= 0 && i < m_MaterialCount)
        *out = m_pMesh->GetMaterials()[size_t(i)].material;
}

ATexture* AModelLoader::GetTexture(int i) const
{
    if (!m_pMesh || i < 0 || i >= m_MaterialCount || !g_pTextureManager)
        return nullptr;
    std::string name = m_pMesh->GetMaterials()[size_t(i)].textureFilename;
    if (name.empty())
        return i == 0 ? g_pTextureManager->GetTexture(kDefaultTexture) : nullptr;
    // The cast matters because tolower is undefined for negative char values other than EOF.
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return g_pTextureManager->GetTexture(name.c_str());
}

void AModelLoader::GetMaterial(int i, AMaterial* out) const
{
    GetD3DMaterial(i, &out->m_D3DMaterial);
    out->SetTexture(0, GetTexture(i));
}

bool AModelLoader::CopyGeometry(uint32_t fvf, uint32_t stride, uint8_t** vertices, int* vertexCount,
                                uint16_t** indices, int* indexCount) const
{
    // No conversion takes place here, unlike in GetSubsetStrip, so a mismatch in format or size is
    // refused before anything is allocated.
    if (!m_pMesh || m_pMesh->GetFVF() != fvf || m_pMesh->GetVertexSize() != stride)
        return false;
    const std::vector<uint8_t>& source = m_pMesh->GetVertices();
    const std::vector<uint32_t>& sourceIndices = m_pMesh->GetIndices();
    uint8_t* vertexCopy = new uint8_t[source.size()];
    uint16_t* indexCopy = new uint16_t[sourceIndices.size()];
    std::memcpy(vertexCopy, source.data(), source.size());
    for (size_t i = 0; i < sourceIndices.size(); ++i)
        indexCopy[i] = uint16_t(sourceIndices[i]);
    *vertices = vertexCopy;
    *vertexCount = int(m_pMesh->GetVertexCount());
    *indices = indexCopy;
    *indexCount = int(sourceIndices.size());
    return true;
}

bool AModelLoader::GetSubsetStrip(int subset, uint32_t fvf, uint32_t stride, uint8_t** vertices, int* vertexCount,
                                  uint16_t** indices, int* indexCount) const
{
    // Checked before the cast to unsigned below, which would turn -1 into 4294967295.
    if (!m_pMesh || subset < 0)
        return false;
    Mesh::SubsetStrip strip;
    std::string error;
    if (!Mesh::BuildSubsetStrip(*m_pMesh, uint32_t(subset), fvf, stride, &strip, &error))
    {
        LogWarning("Model subset strip failed: %s\n", error.c_str());
        return false;
    }
    uint8_t* vertexCopy = new uint8_t[strip.vertices.size()];
    uint16_t* indexCopy = new uint16_t[strip.indices.size()];
    std::memcpy(vertexCopy, strip.vertices.data(), strip.vertices.size());
    std::memcpy(indexCopy, strip.indices.data(), strip.indices.size() * sizeof(uint16_t));
    *vertices = vertexCopy;
    *vertexCount = int(strip.vertexCount);
    *indices = indexCopy;
    *indexCount = int(strip.indices.size());
    return true;
}

void AModelLoader::Release()
{
    m_pMesh.reset();
    m_MaterialCount = 0;
    m_AttributeTable.clear();
    m_MaterialInfos.clear();
    m_MatchedCount = 0;
    m_CurrentMaterialName[0] = '\0';
}

// With a renderer *own stays as it was; otherwise the reference is valid only as long as the
// caller keeps *own.
AModelLoader& RendererModelLoader(std::unique_ptr<AModelLoader>* own)
{
    if (g_pRenderManager && g_pRenderManager->GetModelLoader())
        return *g_pRenderManager->GetModelLoader();
    *own = std::make_unique<AModelLoader>();
    return **own;
}
