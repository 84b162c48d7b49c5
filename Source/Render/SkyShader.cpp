/*
 * Builds a textured sphere of sky once per device start and draws it around the camera in the
 * visible scene pass. OnRenderStart makes both buffers and has BuildDome write into them while
 * they are locked; Render does nothing until both exist. Which picture is drawn depends on
 * m_SkyNumber alone, set from a hash of the level name or directly, and GetSkyTexture swaps the
 * held texture when that number has changed since the last draw.
 */
#include "Render/SkyShader.h"

#include <cmath>
#include <cstring>

#include "Gimbrel/Random.h"
#include "Platform/Math/D3DXMath.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/ShaderResources.h"
#include "Render/Texture.h"
#include "State/CameraManager.h"

ASkyShader* g_pSkyShader = nullptr;

GIMBREL_REGISTER_CLASS_EX(ASkyShader, AShader, GIMBREL_FACTORY(ASkyShader), 1, 0, nullptr, nullptr)

const char* const ASkyShader::SKY_PICTURES[SKY_COUNT] = {
    "sky1.jpg",  "sky_11.jpg", "sky_12.jpg", "sky_15.jpg", "sky_17.jpg", "sky_18.jpg",
    "sky_5a.jpg", "sky_5b.jpg", "sky_7.jpg",  "sky_8.jpg",  "sky_9.jpg",
};

namespace
{
const uint32_t kSkyFvf = Gfx::FVF::XYZ | Gfx::FVF::Tex1;
const float kUScale = 1.0f;
const float kVScale = 1.0f;
const float kPi = 3.14159265358979f;
const uint32_t kNameSeed = 4660;

// Takes u from the direction around z and v from the height. The rings run from u = 1 at segment 0
// down to 1/16 at segment 15. Since nz loses its sign, the lower rings mirror the upper ones: v is
// 0.25 on the first ring, 1 on the middle one and 0.25 again on the last. The position must not be
// the origin, as its length is a divisor.
void SetRingTexCoords(ASkyVertex* v)
{
    float nx = v->x, ny = v->y, nz = v->z;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    nx /= length;
    ny /= length;
    nz /= length;
    if (nz < 0.0f)
        nz = -nz;
    v->u = (std::atan2(nx, ny) / (2.0f * kPi) + 0.5f) * kUScale;
    v->v = (1.0f - std::asin(nz) / (kPi / 2.0f)) * kVScale;
}
} // namespace

ASkyShader::ASkyShader() : m_pVertices(nullptr), m_pIndices(nullptr), m_SkyNumber(0), m_pSkyTexture(nullptr)
{
    g_pSkyShader = this;
}

ASkyShader::~ASkyShader()
{
    OnRenderStop(nullptr);
    DropNamedTexture(m_pSkyTexture);
    m_pSkyTexture = nullptr;
    // A shader constructed later may have taken over the global pointer, which must then stay.
    if (g_pSkyShader == this)
        g_pSkyShader = nullptr;
}

void ASkyShader::BuildDome(ASkyVertex vertices[VERTEX_COUNT], uint16_t indices[INDEX_COUNT])
{
    // The poles get their coordinates by hand, since they have no direction around the axis to
    // derive u from.
    vertices[0] = {0.0f, 0.0f, RADIUS, 0.51f, 0.0f};
    vertices[1] = {0.0f, 0.0f, -RADIUS, 0.51f, 1.0f};
    for (int k = 1; k <= RINGS; ++k)
    {
        // Steps of 22.5 degrees: k = 1 lies next to the top pole, k = 4 on the horizon and k = 7
        // at 157.5 degrees.
        const float polar = float(k) * 2.0f / float(RINGS + 1) * (kPi / 2.0f);
        for (int i = 0; i < SEGMENTS; ++i)
        {
            const float turn = float(i) * 2.0f * kPi / float(SEGMENTS);
            // (0, -r sin a, r cos a) turned about z.
            const float y0 = -RADIUS * std::sin(polar);
            ASkyVertex& v = vertices[2 + (k - 1) * SEGMENTS + i];
            v.x = -y0 * std::sin(turn);
            v.y = y0 * std::cos(turn);
            v.z = RADIUS * std::cos(polar);
            SetRingTexCoords(&v);
        }
    }

    // Rings count from 0 here but from 1 in the loop above. base(0) is 2, after the two poles, and
    // base(6) is 98, so the last vertex is 113.
    auto base = [](int ring) { return uint16_t(2 + ring * SEGMENTS); };
    // Joins segment 0 to segment 15, which closes the ring without a duplicate column of vertices.
    auto prev = [](int j) { return j == 0 ? SEGMENTS - 1 : j - 1; };
    uint16_t* out = indices;
    auto triangle = [&out](int a, int b, int c) {
        *out++ = uint16_t(a);
        *out++ = uint16_t(b);
        *out++ = uint16_t(c);
    };
    for (int j = 0; j < SEGMENTS; ++j)
        triangle(0, base(0) + j, base(0) + prev(j));
    // Each cell between two rings gives two triangles: 6 * 16 * 2 = 192, and with 16 at each pole
    // the 224 of TRIANGLE_COUNT.
    for (int k = 0; k < RINGS - 1; ++k)
        for (int j = 0; j < SEGMENTS; ++j)
        {
            triangle(base(k) + prev(j), base(k + 1) + j, base(k + 1) + prev(j));
            triangle(base(k) + prev(j), base(k) + j, base(k + 1) + j);
        }
    const int last = base(RINGS - 1);
    for (int j = 0; j < SEGMENTS; ++j)
        triangle(1, last + prev(j), last + j);
}

void ASkyShader::OnRenderStart(ARenderStartEvent*)
{
    // A second start without a stop between must not lose the old buffers.
    OnRenderStop(nullptr);
    if (!RenderState::GetDevice())
        return;
    if (RenderState::CreateVertexBuffer(VERTEX_COUNT * sizeof(ASkyVertex), Gfx::Usage::WriteOnly, kSkyFvf,
                                        Gfx::Pool::Managed, &m_pVertices) != Gfx::Ok ||
        RenderState::CreateIndexBuffer(INDEX_COUNT * sizeof(uint16_t), Gfx::Usage::WriteOnly, Gfx::Format::Index16,
                                       Gfx::Pool::Managed, &m_pIndices) != Gfx::Ok)
    {
        OnRenderStop(nullptr);
        return;
    }
    uint8_t* vertexData = nullptr;
    uint8_t* indexData = nullptr;
    if (m_pVertices->Lock(0, 0, &vertexData, 0) != Gfx::Ok)
    {
        OnRenderStop(nullptr);
        return;
    }
    if (m_pIndices->Lock(0, 0, &indexData, 0) != Gfx::Ok)
    {
        // The vertex buffer is already locked here, so it is unlocked before being released.
        m_pVertices->Unlock();
        OnRenderStop(nullptr);
        return;
    }
    BuildDome(reinterpret_cast<ASkyVertex*>(vertexData), reinterpret_cast<uint16_t*>(indexData));
    m_pIndices->Unlock();
    m_pVertices->Unlock();
}

void ASkyShader::OnRenderStop(ARenderStopEvent*)
{
    ReleaseGeometry(&m_pVertices, &m_pIndices);
}

int ASkyShader::SkyNumberForName(const char* levelName)
{
    const size_t n = std::strlen(levelName);
    // Unsigned sums wrap as the signed ones would on long names.
    uint32_t seed = kNameSeed;
    // The weight grows with the position, so the order of letters counts: "AB" gives 6042 and "BA"
    // 6035. The cast to signed char keeps bytes above 127 negative whichever way the compiler
    // treats plain char.
    for (size_t i = 0; i < n; ++i)
        seed += uint32_t(3 * i) + uint32_t(7 * (i + 1)) * uint32_t(int(static_cast<signed char>(levelName[i])));
    Gimbrel::TRandom first(seed);
    first.GetBits();
    // The last character sets how many values are skipped, none when it is negative. It is read at
    // n - 1, so the name must not be empty; ChooseSkyForLevel checks this before calling.
    const int extra = int(static_cast<signed char>(levelName[n - 1]));
    for (int i = 0; i < extra; ++i)
        first.GetBits();
    Gimbrel::TRandom second(first.GetBits());
    for (int i = 0; i < 4; ++i)
        second.GetBits();
    return second.GetInt(0, SKY_COUNT - 1);
}

int ASkyShader::ChooseSkyForLevel(const char* levelName)
{
    if (!levelName || !*levelName)
        return m_SkyNumber;
    m_SkyNumber = SkyNumberForName(levelName);
    return m_SkyNumber;
}

ATexture* ASkyShader::GetSkyTexture()
{
    const int number = (m_SkyNumber < 0 || m_SkyNumber >= SKY_COUNT) ? 0 : m_SkyNumber;
    if (!m_pSkyTexture || std::strcmp(m_pSkyTexture->GetName(), SKY_PICTURES[number]) != 0)
    {
        // The use of the old picture is given back before the new one is taken. If no texture came
        // back last time, the next call asks again.
        DropNamedTexture(m_pSkyTexture);
        m_pSkyTexture = UseNamedTexture(SKY_PICTURES[number]);
    }
    return m_pSkyTexture;
}

void ASkyShader::Render(ARenderSceneEvent* event)
{
    if (!event || !event->HasPassFlag(RENDER_PASS_SCENE_VISIBLE) || event->HasPassFlag(RENDER_PASS_SHADOW) ||
        !HasDeviceResources())
        return;
    D3DXVECTOR3 camera;
    GetCurrentCamera()->GetPosition(&camera);
    D3DXMATRIX world;
    // The dome moves with the camera, so the viewer can't approach it. With its centre 80 above
    // the eye, the top is 1000 away and the bottom 840.
    D3DXMatrixTranslation(&world, camera.x, camera.y, camera.z + HEIGHT_ABOVE_CAMERA);
    RenderState::SetWorldMatrix(world);
    if (m_SkyNumber >= SKY_COUNT)
        m_SkyNumber = 0;
    RenderState::SetTexture(0, GetSkyTexture());
    RenderState::SetLighting(false);
    RenderState::SetFog(false);
    // Between segment 15 (u = 1/16) and segment 0 (u = 1), wrapping interpolates the short way
    // across the edge. Without it that one column would show nearly the whole picture backwards.
    RenderState::SetRenderState(Gfx::RS::Wrap0, Gfx::WrapCoord::U);
    RenderState::SetTextureStageState(0, Gfx::TSS::AddressU, Gfx::Address::Wrap);
    RenderState::SetTextureStageState(0, Gfx::TSS::AddressV, Gfx::Address::Clamp);
    RenderState::SetRenderState(Gfx::RS::AlphaBlendEnable, 0);
    RenderState::SetRenderState(Gfx::RS::SrcBlend, Gfx::Blend::One);
    RenderState::SetRenderState(Gfx::RS::DestBlend, Gfx::Blend::Zero);
    RenderState::SetTextureStageState(0, Gfx::TSS::MinFilter, Gfx::Filter::Linear);
    RenderState::SetTextureStageState(0, Gfx::TSS::MagFilter, Gfx::Filter::Linear);
    RenderState::SetTextureStageState(0, Gfx::TSS::TexCoordIndex, 0);
    RenderState::SetTextureStageState(0, Gfx::TSS::TextureTransformFlags, Gfx::TTF::Disable);
    RenderState::SetGeometry(kSkyFvf, m_pVertices, sizeof(ASkyVertex), m_pIndices);
    RenderState::DrawIndexedPrimitive(Gfx::Prim::TriangleList, 0, VERTEX_COUNT, 0, TRIANGLE_COUNT);
}
