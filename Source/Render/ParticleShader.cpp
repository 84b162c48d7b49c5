/*
 * Writes particle quads and beam strips straight into locked buffer memory and draws them run by
 * run. Update drops the old geometry and locks both buffers; SetBatch must then open a run before
 * any shape is added, since HasRoom refuses shapes while there is none. The Add calls end in
 * AddQuad or AddSegment, which raise the counters that the next shape and run start from. Render
 * unlocks, draws and empties the queue, after which SetBatch locks afresh.
 */
#include "Render/ParticleShader.h"

#include "Render/RenderConVars.h"
#include "Render/RenderMemory.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Render/ShaderResources.h"
#include "State/CameraManager.h"

AParticleShader* g_pParticleShader = nullptr;

GIMBREL_REGISTER_CLASS_EX(AParticleShader, AShader, GIMBREL_FACTORY(AParticleShader), 1, 0, nullptr, nullptr)

namespace
{

// Must match AParticleVertex: position 12 bytes, colour 4, one uv pair 8.
const uint32_t kParticleFvf = Gfx::FVF::XYZ | Gfx::FVF::Diffuse | Gfx::FVF::Tex1;

void SetVertex(AParticleVertex* out, const D3DXVECTOR3& p, float u, float v, uint32_t colour)
{
    out->x = p.x;
    out->y = p.y;
    out->z = p.z;
    out->colour = colour;
    out->u = u;
    out->v = v;
}

// The billboard's axes: right = normalise(forward x up), up = right x forward.
void BillboardAxes(float halfWidth, float halfHeight, D3DXVECTOR3* right, D3DXVECTOR3* up)
{
    D3DXVECTOR3 forward(0.0f, 1.0f, 0.0f);
    if (const ACamera* camera = GetCurrentCamera())
        camera->GetForward(&forward);
    const D3DXVECTOR3 worldUp(0.0f, 0.0f, 1.0f);
    D3DXVECTOR3 r, u;
    D3DXVec3Cross(&r, &forward, &worldUp);
    D3DXVec3Normalize(&r, &r);
    // Not normalised: right is a unit vector perpendicular to forward, so up has length 1 as long
    // as forward does.
    D3DXVec3Cross(&u, &r, &forward);
    *right = r * halfWidth;
    *up = u * halfHeight;
}

struct StageState
{
    uint32_t stage;
    Gfx::TSS::Type type;
    uint32_t value;
};

// Additive: texture x current colour, alpha passed on, ONE + ONE.
const StageState kAdditiveStages[] = {
    {0, Gfx::TSS::ColourOp, Gfx::TOP::Modulate},   {0, Gfx::TSS::ColourArg1, Gfx::TA::Texture},
    {0, Gfx::TSS::ColourArg2, Gfx::TA::Current},   {0, Gfx::TSS::AlphaOp, Gfx::TOP::SelectArg1},
    {0, Gfx::TSS::AlphaArg1, Gfx::TA::Current},    {1, Gfx::TSS::ColourOp, Gfx::TOP::Disable},
};
// Alpha-blended: texture x diffuse in colour and alpha.
const StageState kAlphaStages[] = {
    {0, Gfx::TSS::ColourOp, Gfx::TOP::Modulate},   {0, Gfx::TSS::ColourArg1, Gfx::TA::Texture},
    {0, Gfx::TSS::ColourArg2, Gfx::TA::Diffuse},   {1, Gfx::TSS::ColourOp, Gfx::TOP::Disable},
    {0, Gfx::TSS::AlphaOp, Gfx::TOP::Modulate},    {0, Gfx::TSS::AlphaArg1, Gfx::TA::Texture},
    {0, Gfx::TSS::AlphaArg2, Gfx::TA::Diffuse},
};

template <size_t N>
void ApplyStages(const StageState (&states)[N])
{
    for (const StageState& s : states)
        RenderState::SetTextureStageState(s.stage, s.type, s.value);
}

// Any mode other than BLEND_ADDITIVE is drawn alpha-blended. Both modes set the same render
// states, because the run before may have left the other mode's values.
void ApplyBlendMode(int mode)
{
    const bool additive = mode == AParticleShader::BLEND_ADDITIVE;
    if (additive)
        ApplyStages(kAdditiveStages);
    else
        ApplyStages(kAlphaStages);
    RenderState::SetRenderState(Gfx::RS::AlphaBlendEnable, 1);
    RenderState::SetRenderState(Gfx::RS::SrcBlend, additive ? Gfx::Blend::One : Gfx::Blend::SrcAlpha);
    RenderState::SetRenderState(Gfx::RS::DestBlend, additive ? Gfx::Blend::One : Gfx::Blend::InvSrcAlpha);
    // A blended texel of alpha 0 leaves the pixel as it is: it is dropped
    // before the blend. Additive texels add their colour whatever the alpha.
    RenderState::SetRenderState(Gfx::RS::AlphaTestEnable, additive ? 0 : 1);
    RenderState::SetRenderState(Gfx::RS::AlphaFunc, additive ? Gfx::Cmp::Always : Gfx::Cmp::Greater);
    RenderState::SetRenderState(Gfx::RS::AlphaRef, 0);
}

} // namespace

AParticleShader::AParticleShader()
    : m_Runs(Gimbrel::TStdAllocator<AParticleRun>(Gimbrel::GetAllocator(kRenderMemoryGroup))),
      m_DrawnRuns(Gimbrel::TStdAllocator<AParticleRun>(Gimbrel::GetAllocator(kRenderMemoryGroup))),
      m_QueuedTriangles(0), m_TriangleCapacity(TRIANGLE_CAPACITY), m_pVertices(nullptr), m_pIndices(nullptr),
      m_pLockedVertices(nullptr), m_pLockedIndices(nullptr), m_VerticesWritten(0), m_IndicesWritten(0),
      m_LastDrawCount(0)
{
    m_Runs.reserve(INITIAL_RUNS);
    g_pParticleShader = this;
}

AParticleShader::~AParticleShader()
{
    OnRenderStop(nullptr);
    // A newer instance may have taken the global in its constructor; it then stays set.
    if (g_pParticleShader == this)
        g_pParticleShader = nullptr;
}

// Locks both buffers or neither. While they are locked a further call returns at once and keeps
// the counters, so SetBatch can call it for each batch.
bool AParticleShader::Lock()
{
    if (!HasDeviceResources())
        return false;
    if (m_pLockedVertices && m_pLockedIndices)
        return true;
    Unlock();
    uint8_t* vertices = nullptr;
    uint8_t* indices = nullptr;
    // Discard gives up the previous contents, so the device can go on reading the old memory; the
    // write counters therefore restart at 0 below.
    if (m_pVertices->Lock(0, 0, &vertices, Gfx::LockFlag::Discard) != Gfx::Ok)
        return false;
    if (m_pIndices->Lock(0, 0, &indices, Gfx::LockFlag::Discard) != Gfx::Ok)
    {
        // The vertex pointer is not stored yet, so Unlock would not release this lock.
        m_pVertices->Unlock();
        return false;
    }
    m_pLockedVertices = reinterpret_cast<AParticleVertex*>(vertices);
    m_pLockedIndices = reinterpret_cast<uint16_t*>(indices);
    m_VerticesWritten = 0;
    m_IndicesWritten = 0;
    return true;
}

void AParticleShader::Unlock()
{
    if (m_pLockedVertices && m_pVertices)
        m_pVertices->Unlock();
    if (m_pLockedIndices && m_pIndices)
        m_pIndices->Unlock();
    m_pLockedVertices = nullptr;
    m_pLockedIndices = nullptr;
}

void AParticleShader::Update(float)
{
    m_bEnabled = g_TestNoParticleShader.GetInt() == 0;
    m_LastDrawCount = 0;
    if (!HasDeviceResources())
        return;
    // An open lock would make Lock return early and leave the counters where the last frame ended.
    Unlock();
    // Geometry of a frame that was never drawn is dropped with its lock.
    m_Runs.clear();
    m_DrawnRuns.clear();
    m_QueuedTriangles = 0;
    Lock();
}

void AParticleShader::OnRenderStart(ARenderStartEvent*)
{
    // Releases buffers of an earlier start, which the Create calls would otherwise overwrite and
    // leak.
    OnRenderStop(nullptr);
    if (!RenderState::GetDevice())
        return;
    if (RenderState::CreateVertexBuffer(VERTEX_CAPACITY * sizeof(AParticleVertex),
                                        Gfx::Usage::WriteOnly | Gfx::Usage::Dynamic, kParticleFvf,
                                        Gfx::Pool::Default, &m_pVertices) != Gfx::Ok ||
        RenderState::CreateIndexBuffer(INDEX_CAPACITY * sizeof(uint16_t), Gfx::Usage::WriteOnly | Gfx::Usage::Dynamic,
                                       Gfx::Format::Index16, Gfx::Pool::Default, &m_pIndices) != Gfx::Ok)
    {
        OnRenderStop(nullptr);
        return;
    }
    Lock();
}

void AParticleShader::OnRenderStop(ARenderStopEvent*)
{
    Unlock();
    ReleaseGeometry(&m_pVertices, &m_pIndices);
    m_Runs.clear();
    m_DrawnRuns.clear();
    m_QueuedTriangles = 0;
    m_VerticesWritten = 0;
    m_IndicesWritten = 0;
}

// The last run alone is compared, so textures A, B, A give three runs and drawing keeps the order
// of the calls. A new run notes where its data starts: after two quads in a fresh lock, index 12
// and vertex 8.
void AParticleShader::SetBatch(ATexture* texture, int blendMode)
{
    if (!Lock())
        return;
    if (!m_Runs.empty() && m_Runs.back().m_pTexture == texture && m_Runs.back().m_BlendMode == blendMode)
        return;
    m_Runs.push_back({texture, blendMode, m_IndicesWritten, m_VerticesWritten, 0});
}

// The triangle test is strict: with 3996 queued a quad still fits (3998 < 4000), with 3998 it is
// refused. Callers drop a refused shape whole and silently.
bool AParticleShader::HasRoom(int triangles, int vertices, int indices) const
{
    return m_QueuedTriangles + triangles < m_TriangleCapacity && m_pLockedVertices && m_pLockedIndices &&
           !m_Runs.empty() && m_VerticesWritten + vertices <= VERTEX_CAPACITY &&
           m_IndicesWritten + indices <= INDEX_CAPACITY;
}

void AParticleShader::AddQuad(const D3DXVECTOR3& c, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                              const D3DXVECTOR2& t, const D3DXVECTOR2& du, const D3DXVECTOR2& dv, uint32_t colour0,
                              uint32_t colour1, uint32_t colour2, uint32_t colour3)
{
    if (!HasRoom(2, 4, 6))
        return;
    AParticleRun& run = m_Runs.back();
    AParticleVertex* v = m_pLockedVertices + m_VerticesWritten;
    SetVertex(v + 0, c + a + b, t.x + du.x + dv.x, t.y + du.y + dv.y, colour2);
    SetVertex(v + 1, c + a - b, t.x + du.x - dv.x, t.y + du.y - dv.y, colour0);
    SetVertex(v + 2, c - a + b, t.x - du.x + dv.x, t.y - du.y + dv.y, colour3);
    SetVertex(v + 3, c - a - b, t.x - du.x - dv.x, t.y - du.y - dv.y, colour1);
    // Indices count from the run's first vertex, which Render passes to SetIndices as the base.
    // The second quad of a run has base 4 and indices 4, 6, 5, 5, 6, 7.
    const uint16_t base = uint16_t(m_VerticesWritten - run.m_BaseVertex);
    const uint16_t order[6] = {0, 2, 1, 1, 2, 3};
    uint16_t* out = m_pLockedIndices + m_IndicesWritten;
    for (int i = 0; i < 6; ++i)
        out[i] = uint16_t(base + order[i]);
    m_VerticesWritten += 4;
    m_IndicesWritten += 6;
    m_QueuedTriangles += 2;
    run.m_TriangleCount += 2;
}

// dv is negative because v grows downwards while b points to the top: corner c + a + b gets (1,
// 0).
void AParticleShader::AddQuadSimple(const D3DXVECTOR3& c, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                                    uint32_t colour)
{
    AddQuad(c, a, b, D3DXVECTOR2(0.5f, 0.5f), D3DXVECTOR2(0.5f, 0.0f), D3DXVECTOR2(0.0f, -0.5f), colour, colour,
            colour, colour);
}

// Turns the rectangle into a centre and half-extents. For uvMin (0, 0.5) and uvMax (0.5, 1) the
// centre is (0.25, 0.75), du (0.25, 0) and dv (0, -0.25), which puts uvMin at corner c - a + b.
void AParticleShader::AddQuadRect(const D3DXVECTOR3& c, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                                  const float uvMin[2], const float uvMax[2], uint32_t colour0, uint32_t colour1,
                                  uint32_t colour2, uint32_t colour3)
{
    const D3DXVECTOR2 centre((uvMin[0] + uvMax[0]) * 0.5f, (uvMin[1] + uvMax[1]) * 0.5f);
    AddQuad(c, a, b, centre, D3DXVECTOR2((uvMax[0] - uvMin[0]) / 2.0f, 0.0f),
            D3DXVECTOR2(0.0f, (uvMin[1] - uvMax[1]) / 2.0f), colour0, colour1, colour2, colour3);
}

// The camera is read at the time of the call, so a later camera change does not turn quads already
// queued.
void AParticleShader::AddBillboard(const D3DXVECTOR3& c, float halfWidth, float halfHeight, uint32_t colour)
{
    D3DXVECTOR3 right, up;
    BillboardAxes(halfWidth, halfHeight, &right, &up);
    AddQuadSimple(c, right, up, colour);
}

void AParticleShader::AddBillboardRect(const D3DXVECTOR3& c, float halfWidth, float halfHeight,
                                       const float uvMin[2], const float uvMax[2], uint32_t colour0,
                                       uint32_t colour1, uint32_t colour2, uint32_t colour3)
{
    D3DXVECTOR3 right, up;
    BillboardAxes(halfWidth, halfHeight, &right, &up);
    AddQuadRect(c, right, up, uvMin, uvMax, colour0, colour1, colour2, colour3);
}

void AParticleShader::AddSegment(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXVECTOR3& eye,
                                 const D3DXVECTOR3& viewDirection, const D3DXVECTOR3& fallbackSide, float width,
                                 const float uvMin[2], const float uvMax[2], uint32_t colourFrom,
                                 uint32_t colourTo)
{
    if (!HasRoom(4, 6, 12))
        return;
    const D3DXVECTOR3 d = to - from;
    const D3DXVECTOR3 toEye = from - eye;
    D3DXVECTOR3 n;
    // n is perpendicular to the segment and to the line from the eye, so the strip shows the eye
    // its broad side. From (0, 0, 0) to (1, 0, 0) with the eye at (0, -10, 0) it is (0, 0, 10).
    D3DXVec3Cross(&n, &d, &toEye);
    const float length = D3DXVec3Length(&n);
    // The product shrinks towards zero when the segment points at the eye or is very short. The
    // fallback is used as given, so its own length scales the width.
    if (length <= MIN_SIDE_LENGTH)
        n = fallbackSide;
    else
        n /= length;
    D3DXVECTOR3 m;
    // m forms the pointed ends. With n (0, 0, 1) and view direction (0, 1, 0) it is (1, 0, 0), so
    // to + m and from - m lie beyond the ends of the segment above.
    D3DXVec3Cross(&m, &viewDirection, &n);
    D3DXVec3Normalize(&m, &m);
    n *= width;
    m *= width;

    // Half the u range also serves as the v length of each tip. For a whole texture k is 0.5: the
    // tips take v 0 to 0.5 and 0.5 to 1, and the body stretches the row at 0.5.
    const float k = (uvMax[0] - uvMin[0]) / 2.0f;
    const float cu = (uvMin[0] + uvMax[0]) / 2.0f;
    AParticleRun& run = m_Runs.back();
    AParticleVertex* v = m_pLockedVertices + m_VerticesWritten;
    SetVertex(v + 0, to + m, cu, uvMax[1], colourTo);
    SetVertex(v + 1, to + n, uvMax[0], uvMax[1] - k, colourTo);
    SetVertex(v + 2, to - n, uvMin[0], uvMax[1] - k, colourTo);
    SetVertex(v + 3, from + n, uvMax[0], uvMin[1] + k, colourFrom);
    SetVertex(v + 4, from - n, uvMin[0], uvMin[1] + k, colourFrom);
    SetVertex(v + 5, from - m, cu, uvMin[1], colourFrom);
    const uint16_t base = uint16_t(m_VerticesWritten - run.m_BaseVertex);
    const uint16_t order[12] = {0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4};
    uint16_t* out = m_pLockedIndices + m_IndicesWritten;
    for (int i = 0; i < 12; ++i)
        out[i] = uint16_t(base + order[i]);
    m_VerticesWritten += 6;
    m_IndicesWritten += 12;
    m_QueuedTriangles += 4;
    run.m_TriangleCount += 4;
}

void AParticleShader::Render(ARenderSceneEvent* event)
{
    // The shadow pass leaves queue and lock untouched, so the shapes are still there for a later
    // pass.
    if (event && event->HasPassFlag(RENDER_PASS_SHADOW))
        return;
    Unlock();
    Gfx::Device* device = RenderState::GetDevice();
    if (m_QueuedTriangles > 0 && HasDeviceResources() && device)
    {
        RenderState::SetVertexFormat(kParticleFvf);
        RenderState::SetStreamSource(m_pVertices, sizeof(AParticleVertex));
        RenderState::SetLighting(false);
        RenderState::SetRenderState(Gfx::RS::ZWriteEnable, 0);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        // The vertices are already in world space; a matrix left by another draw would displace
        // them.
        RenderState::SetWorldMatrix(identity);
        RenderState::SetTextureStageState(0, Gfx::TSS::TexCoordIndex, 0);
        RenderState::SetTextureStageState(0, Gfx::TSS::TextureTransformFlags, Gfx::TTF::Disable);
        RenderState::SetRenderState(Gfx::RS::Wrap0, 0);
        RenderState::SetFog(false);
        uint32_t alphaTest = 0;
        // ApplyBlendMode changes the alpha test for each run, so the recorded value is taken
        // before the loop and put back after it.
        RenderState::GetRenderStateRecord(Gfx::RS::AlphaTestEnable, &alphaTest, nullptr);
        for (const AParticleRun& run : m_Runs)
        {
            // A SetBatch with no accepted shape after it leaves an empty run.
            if (run.m_TriangleCount == 0)
                continue;
            RenderState::SetTexture(0, run.m_pTexture);
            ApplyBlendMode(run.m_BlendMode);
            device->SetIndices(m_pIndices, uint32_t(run.m_BaseVertex));
            RenderState::DrawIndexedPrimitive(Gfx::Prim::TriangleList, 0, uint32_t(run.m_TriangleCount * 3),
                                              uint32_t(run.m_FirstIndex), uint32_t(run.m_TriangleCount));
            ++m_LastDrawCount;
        }
        device->SetIndices(nullptr, 0);
        RenderState::SetRenderState(Gfx::RS::AlphaBlendEnable, 0);
        RenderState::SetRenderState(Gfx::RS::AlphaTestEnable, alphaTest);
        RenderState::SetRenderState(Gfx::RS::AlphaFunc, Gfx::Cmp::Always);
        RenderState::SetRenderState(Gfx::RS::ZWriteEnable, 1);
    }
    // The swap keeps the runs readable through GetDrawnRun without a copy. m_Runs must end up
    // empty, because the next Lock discards the vertices its entries refer to.
    m_DrawnRuns.swap(m_Runs);
    m_Runs.clear();
    m_QueuedTriangles = 0;
}

// The returned pointer refers into the matrix itself, so writing through it moves the matrix, and
// it lives no longer than the matrix does.
D3DXVECTOR3* MatrixAddTranslation(D3DXMATRIX* matrix, const D3DXVECTOR3& v)
{
    matrix->_41 += v.x;
    matrix->_42 += v.y;
    matrix->_43 += v.z;
    return reinterpret_cast<D3DXVECTOR3*>(&matrix->_41);
}
