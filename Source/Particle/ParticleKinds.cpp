/*
 * Implements three small effects: a beam between two fixed points, tumbling cards that fall
 * through a volume, and a cloud of wandering test points. Each draws through the shared particle
 * shader and returns early without it. The beam ends itself after the type's lifetime, while the
 * stars are recycled at the top whenever they drop out of the bottom. Start prepares the stars'
 * spawn area and velocity limits, and RespawnStar draws from these both then and during Update.
 */
#include "Particle/ParticleKinds.h"

#include <cmath>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/OrientedBox.h"
#include "Gimbrel/Random.h"
#include "Particle/ParticleSystemManager.h"
#include "Particle/ParticleSystemType.h"
#include "Render/ParticleShader.h"
#include "Render/TextureManager.h"
#include "Root/SystemManager.h"

GIMBREL_REGISTER_CLASS_EX(AParticleSystemBeam, AParticleSystem, GIMBREL_FACTORY(AParticleSystemBeam), 1, 0, nullptr,
                          nullptr)
GIMBREL_REGISTER_CLASS_EX(AParticleSystemFallingStars, AParticleSystem, GIMBREL_FACTORY(AParticleSystemFallingStars),
                          1, 0, nullptr, nullptr)
GIMBREL_REGISTER_CLASS_EX(AParticleSystemTest, AParticleSystem, GIMBREL_FACTORY(AParticleSystemTest), 1, 0, nullptr,
                          nullptr)

namespace
{

const uint32_t kOpaqueWhite = 0xFFFFFFFFu;
const float kTwoPi = 6.28318531f;
// Upper limit of the turn a star makes in one Update, a hundredth of a full turn.
const float kSpinAngle = 0.06283185f;
const uint32_t kStartColourLow = 0x64500050u, kStartColourHigh = 0x96C864C8u;
const uint32_t kEndColourLow = 0x32320032u, kEndColourHigh = 0x64643264u;

float Draw()
{
    return g_Random.GetFloat();
}

// Each channel between those of low and high, drawn red, green, blue, alpha.
uint32_t DrawColour(uint32_t low, uint32_t high)
{
    const int shifts[4] = {16, 8, 0, 24};
    uint32_t colour = 0;
    for (int shift : shifts)
    {
        const float a = float((low >> shift) & 0xFF), b = float((high >> shift) & 0xFF);
        // The cast drops the fraction. A channel between 80 and 200 with a draw of 0.5 becomes
        // 140.
        colour |= uint32_t(a + (b - a) * Draw()) << shift;
    }
    return colour;
}

// A rotation about the normalised (c, b, a + 0.01) by scale x d.
void DrawRotation(D3DXQUATERNION* out, float scale)
{
    // Separate declarators fix the order of the draws. The 0.01 added below keeps the axis from
    // having zero length when all three draws are 0.
    const float a = Draw(), b = Draw(), c = Draw();
    D3DXVECTOR3 axis(c, b, a + 0.01f);
    D3DXVec3Normalize(&axis, &axis);
    D3DXQuaternionRotationAxis(out, &axis, scale * Draw());
}

// The orientation applied to (1, 0, 0) and to (0, 0, -1): the first row of
// its matrix and the negated third.
void CardAxes(const D3DXQUATERNION& q, D3DXVECTOR3* u, D3DXVECTOR3* v)
{
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &q);
    *u = D3DXVECTOR3(m._11, m._12, m._13);
    *v = D3DXVECTOR3(-m._31, -m._32, -m._33);
}

} // namespace

// --- beam ---------------------------------------------------------------------

AParticleSystemBeam::AParticleSystemBeam() : m_Start(0.0f, 0.0f, 0.0f), m_End(0.0f, 0.0f, 0.0f), m_Age(0.0f) {}

bool AParticleSystemBeam::Start(const AParticleSystemCreateData& data)
{
    // Both ends are raised alike and stored once, so the beam does not follow a target that moves
    // later.
    const D3DXVECTOR3 raise(0.0f, 0.0f, RAISE);
    m_Start = data.m_Position + raise;
    m_End = data.m_Target + raise;
    m_Age = 0.0f;
    return true;
}

void AParticleSystemBeam::Update(float dt)
{
    m_Age += dt;
    if (m_Age > m_pType->GetSystemLifetime())
        Release();
}

bool AParticleSystemBeam::GetBounds(ABoundingBox& box)
{
    box.SetEmpty();
    box.ExtendByPoint(m_Start, 0.0f);
    box.ExtendByPoint(m_End, 0.0f);
    return true;
}

void AParticleSystemBeam::Render(ARenderSceneEvent* event)
{
    if (!g_pParticleShader)
        return;
    D3DXVECTOR3 eye, direction, up;
    GetParticlePassView(event, &eye, &direction, &up);
    float uvMin[2], uvMax[2];
    m_pType->GetTextureSection(0, uvMin, uvMax);
    g_pParticleShader->SetTexture(m_pType->GetTexture());
    g_pParticleShader->AddSegment(m_Start, m_End, eye, direction, up, WIDTH, uvMin, uvMax, kOpaqueWhite,
                                  kOpaqueWhite);
}

// --- falling stars ------------------------------------------------------------

AParticleSystemFallingStars::AParticleSystemFallingStars()
    : m_LowVelocity(0.5f, 0.0f, -5.0f), m_HighVelocity(2.0f, 0.0f, -15.0f), m_pStars(nullptr), m_StarCount(0)
{
}

AParticleSystemFallingStars::~AParticleSystemFallingStars()
{
    if (m_pStars)
        Gimbrel::GetAllocator(kParticleMemoryGroup)->Free(m_pStars);
}

bool AParticleSystemFallingStars::Init()
{
    const int count = m_pType->GetScaledParticleCount(MIN_STARS);
    void* memory = AllocateParticleArray(m_pType, count, sizeof(AFallingStar), MAX_STAR_BYTES, "stars");
    if (!memory)
        return false;
    // Stored after the allocation has succeeded, so the destructor finds a null pointer after a
    // refusal.
    m_pStars = static_cast<AFallingStar*>(memory);
    m_StarCount = count;
    // Constructs the stars in place, before Start assigns to their members.
    for (int i = 0; i < count; ++i)
        ::new (&m_pStars[i]) AFallingStar();
    return true;
}

bool AParticleSystemFallingStars::Start(const AParticleSystemCreateData& data)
{
    const AOrientedBox volume = data.GetOrientedBox();
    m_Bounds.SetEmpty();
    volume.ExtendBounds(&m_Bounds.Min, &m_Bounds.Max);
    m_LowVelocity = D3DXVECTOR3(0.5f, 0.0f, -5.0f);
    m_HighVelocity = D3DXVECTOR3(2.0f, 0.0f, -15.0f);

    // The points one unit above the top from which the slowest and the
    // fastest star reach each corner of the volume.
    m_SpawnBox.SetEmpty();
    const float spawnHeight = m_Bounds.Max.z + 1.0f;
    for (int i = 0; i < 8; ++i)
    {
        const D3DXVECTOR3 corner((i & 1) ? m_Bounds.Max.x : m_Bounds.Min.x, (i & 2) ? m_Bounds.Max.y : m_Bounds.Min.y,
                                 (i & 4) ? m_Bounds.Max.z : m_Bounds.Min.z);
        // Dividing h by a fall speed gives the time of flight, so the 5 and 15 below must match
        // the z parts of the two velocities. All points then land at spawnHeight, which makes the
        // spawn box flat. In a volume 10 high a bottom corner has h = 11, and its two points lie
        // 1.1 and about 1.47 before it in x.
        const float h = spawnHeight - corner.z;
        m_SpawnBox.ExtendByPoint(corner - m_LowVelocity * (h / 5.0f), 0.0f);
        m_SpawnBox.ExtendByPoint(corner - m_HighVelocity * (h / 15.0f), 0.0f);
    }
    // RespawnStar reads the bounds, the spawn box and the velocity limits, so this loop has to
    // come last.
    for (int i = 0; i < m_StarCount; ++i)
        RespawnStar(m_pStars[i], true);
    return true;
}

void AParticleSystemFallingStars::RespawnStar(AFallingStar& star, bool initial)
{
    const D3DXVECTOR3 spawnSize = m_SpawnBox.Max - m_SpawnBox.Min;
    star.m_Position.x = m_SpawnBox.Min.x + spawnSize.x * Draw();
    star.m_Position.y = m_SpawnBox.Min.y + spawnSize.y * Draw();
    star.m_Position.z = m_SpawnBox.Min.z + spawnSize.z * Draw();
    // Each component has its own draw, so a slow fall can go with a fast drift. Both limits have y
    // = 0, so stars do not drift in y.
    const D3DXVECTOR3 velocitySpan = m_HighVelocity - m_LowVelocity;
    star.m_Velocity.x = m_LowVelocity.x + velocitySpan.x * Draw();
    star.m_Velocity.y = m_LowVelocity.y + velocitySpan.y * Draw();
    star.m_Velocity.z = m_LowVelocity.z + velocitySpan.z * Draw();
    // The spawn box is flat, so without this step the stars of a new run would come down as one
    // sheet. Each is moved a random distance along its own path. That lowers it by the draw times
    // its height above the bottom times n.z squared, which is at most that height, so it does not
    // start below the volume.
    if (initial)
    {
        D3DXVECTOR3 n;
        D3DXVec3Normalize(&n, &star.m_Velocity);
        const float along = Draw() * (star.m_Position.z - m_Bounds.Min.z) * -n.z;
        star.m_Position += n * along;
    }
    DrawRotation(&star.m_Orientation, kTwoPi);
    DrawRotation(&star.m_Spin, kSpinAngle);
    star.m_StartColour = DrawColour(kStartColourLow, kStartColourHigh);
    star.m_EndColour = DrawColour(kEndColourLow, kEndColourHigh);
}

void AParticleSystemFallingStars::Update(float dt)
{
    for (int i = 0; i < m_StarCount; ++i)
    {
        AFallingStar& star = m_pStars[i];
        star.m_Orientation *= star.m_Spin;
        star.m_Position += star.m_Velocity * dt;
        // A star below the bottom is reused with new velocity, spin and colours, so the number of
        // stars stays constant.
        if (star.m_Position.z < m_Bounds.Min.z)
            RespawnStar(star, false);
    }
}

bool AParticleSystemFallingStars::GetBounds(ABoundingBox& box)
{
    box = m_Bounds;
    return true;
}

float AParticleSystemFallingStars::ColourProgress(float z) const
{
    // The depth below the top times the height of the volume.
    const float t = (m_Bounds.Max.z - z) * (m_Bounds.Max.z - m_Bounds.Min.z);
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

void AParticleSystemFallingStars::Render(ARenderSceneEvent* event)
{
    if (!g_pParticleShader)
        return;
    D3DXVECTOR3 eye, direction, up;
    GetParticlePassView(event, &eye, &direction, &up);
    float uvMin[2], uvMax[2];
    m_pType->GetTextureSection(0, uvMin, uvMax);
    g_pParticleShader->SetTexture(m_pType->GetTexture());
    for (int i = 0; i < m_StarCount; ++i)
    {
        const AFallingStar& star = m_pStars[i];
        // Most stars sit at either end of the blend (the progress is clamped).
        const float t = ColourProgress(star.m_Position.z);
        // At either end the stored colour is used directly, which saves the blend for those stars.
        const uint32_t colour = t >= 1.0f ? star.m_EndColour
                                : t <= 0.0f ? star.m_StartColour
                                            : LerpColour(star.m_StartColour, star.m_EndColour, t);
        D3DXVECTOR3 u, v;
        CardAxes(star.m_Orientation, &u, &v);
        // (u x v) . direction
        const float facing = (u.y * v.z - u.z * v.y) * direction.x + (u.z * v.x - u.x * v.z) * direction.y +
                             (u.x * v.y - u.y * v.x) * direction.z;
        // Negating one axis reverses u x v, so the card's normal does not point along the view
        // direction however the star has tumbled. The position and outline stay the same; the
        // texture is mirrored along u.
        if (facing > 0.0f)
            u = -u;
        g_pParticleShader->AddQuadRect(star.m_Position, u, v, uvMin, uvMax, colour, colour, colour, colour);
    }
}

// --- test ---------------------------------------------------------------------

AParticleSystemTest::AParticleSystemTest() : m_PointCount(0) {}

bool AParticleSystemTest::Start(const AParticleSystemCreateData&)
{
    // The old points stay in the array; the count alone decides which are in use.
    m_PointCount = 0;
    return true;
}

void AParticleSystemTest::Update(float dt)
{
    Gimbrel::TRandom& random = g_pParticleSystemManager ? g_pParticleSystemManager->GetRandom() : g_Random;
    // Adds one point per call until the array is full. A new point already takes part in the
    // random walk below.
    if (m_PointCount < MAX_POINTS)
    {
        // Naming the draws fixes their order, which is unspecified among constructor arguments.
        const float s1 = random.GetSignedFloat(), s2 = random.GetSignedFloat(), s3 = random.GetSignedFloat();
        m_Points[m_PointCount++] = D3DXVECTOR3(s3, s2, s1);
    }
    for (int i = 0; i < m_PointCount; ++i)
    {
        const float dx = random.GetSignedFloat() * dt, dy = random.GetSignedFloat() * dt;
        // Points wander a quarter as far in height as they do in x and y.
        const float dz = random.GetSignedFloat() * dt * 0.25f;
        m_Points[i] += D3DXVECTOR3(dx, dy, dz);
    }
}

void AParticleSystemTest::Render(ARenderSceneEvent*)
{
    if (!g_pParticleShader || !g_pTextureManager)
        return;
    g_pParticleShader->SetTexture(g_pTextureManager->GetTexture("tertest.tga"));
    // Fixed axes lay the quads flat in the x-y plane instead of turning them to the camera, so the
    // event is not needed.
    const D3DXVECTOR3 a(1.0f, 0.0f, 0.0f), b(0.0f, 1.0f, 0.0f);
    for (int i = 0; i < m_PointCount; ++i)
        g_pParticleShader->AddQuadSimple(m_Points[i], a, b, kOpaqueWhite);
}
