// The sky: a textured dome around the camera, and the choice of its
// picture (one per level name, a fixed one for the menus).
#pragma once

#include <cstdint>

#include "Render/Shader.h"

class ATexture;

namespace Gfx
{
class VertexBuffer;
class IndexBuffer;
} // namespace Gfx

// Dome vertex: position and one texture coordinate pair.
struct ASkyVertex
{
    float x, y, z;
    float u, v;
};

class ASkyShader : public AShader
{
    GIMBREL_CLASS(ASkyShader)
public:
    enum
    {
        RINGS = 7,
        SEGMENTS = 16,
        POLES = 2,
        VERTEX_COUNT = RINGS * SEGMENTS + POLES,
        TRIANGLE_COUNT = (POLES + 2 * RINGS - 2) * SEGMENTS,
        INDEX_COUNT = 3 * TRIANGLE_COUNT,
        SKY_COUNT = 11,
        MENU_SKY = 4,
    };
    static constexpr float RADIUS = 920.0f;
    static constexpr float HEIGHT_ABOVE_CAMERA = 80.0f;
    static const char* const SKY_PICTURES[SKY_COUNT];

    ASkyShader();
    ~ASkyShader() override;

    void OnRenderStart(ARenderStartEvent* event) override;
    void OnRenderStop(ARenderStopEvent* event) override;
    void Render(ARenderSceneEvent* event) override;

    void SetMenuSky() { m_SkyNumber = MENU_SKY; }
    void ResetSky() { m_SkyNumber = 0; }
    // Stores and returns the level's sky; an empty or null name changes
    // nothing and returns the current number.
    int ChooseSkyForLevel(const char* levelName);
    // The texture of the current sky number (sky 0 above the range). The
    // shader holds one use of the texture it last returned.
    ATexture* GetSkyTexture();

    int GetSkyNumber() const { return m_SkyNumber; }
    void SetSkyNumber(int number) { m_SkyNumber = number; }
    bool HasDeviceResources() const { return m_pVertices != nullptr && m_pIndices != nullptr; }

    // The dome's geometry, as the buffers hold it.
    static void BuildDome(ASkyVertex vertices[VERTEX_COUNT], uint16_t indices[INDEX_COUNT]);
    // The sky number a level name gets.
    static int SkyNumberForName(const char* levelName);

private:
    Gfx::VertexBuffer* m_pVertices;
    Gfx::IndexBuffer* m_pIndices;
    int m_SkyNumber;
    ATexture* m_pSkyTexture;
};

extern ASkyShader* g_pSkyShader;
