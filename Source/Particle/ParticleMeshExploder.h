// A destroyed model blown apart: the triangles of its collision mesh cut
// into fragments of one to four, thrown from the model's centre, falling and
// spinning, drawn each frame as a mesh built in code through the dynamic
// shader with the model's own material.
#pragma once

#include <cstdint>

#include "Particle/ParticleSystem.h"
#include "Render/DynamicShader.h"

class ACollisionModel;
class AParticleSystemMeshExploder;

struct AMeshFragment
{
    enum
    {
        MAX_VERTICES = 6,
        MAX_TRIANGLES = 4,
    };

    D3DXVECTOR3 m_Position; // of its centre, in the world
    float m_Radius;
    D3DXQUATERNION m_Orientation;
    D3DXQUATERNION m_Spin; // applied once per update
    D3DXVECTOR3 m_Centre;  // in model space
    D3DXVECTOR3 m_Velocity;
    uint16_t m_Vertices[MAX_VERTICES]; // of the collision mesh
    uint8_t m_VertexCount;
    uint8_t m_Triangles[MAX_TRIANGLES][3]; // local vertex numbers
    uint8_t m_TriangleCount;
};

// What the dynamic shader calls to have the fragments written.
class AParticleSystemMeshExploderCallback : public ADynamicShaderUserMesh
{
    GIMBREL_CLASS(AParticleSystemMeshExploderCallback)
public:
    explicit AParticleSystemMeshExploderCallback(AParticleSystemMeshExploder* owner = nullptr) : m_pOwner(owner) {}

    // Every fragment that fits, both faces of each triangle.
    void BuildGeometry(ADynamicShaderOutput* output) override;

private:
    AParticleSystemMeshExploder* m_pOwner;
};

class AParticleSystemMeshExploder : public AParticleSystem
{
    GIMBREL_CLASS(AParticleSystemMeshExploder)
public:
    static constexpr float GRAVITY = -9.8f;
    static constexpr float NEAR_SPEED = 60.0f; // at the centre, per unit of scale
    static constexpr float RIM_SPEED = 10.0f;
    // Fragment storage one system may ask for (a refused Init leaves the pool).
    static constexpr uint64_t MAX_FRAGMENT_BYTES = 16u << 20;

    AParticleSystemMeshExploder();
    ~AParticleSystemMeshExploder() override;

    bool Init() override;
    bool Start(const AParticleSystemCreateData& data) override;
    // Off the dynamic shader's queue first, so a stopped or stolen exploder
    // is never built.
    void Stop() override;
    void Update(float dt) override;
    bool GetBounds(ABoundingBox& box) override;
    float GetReuseWeight() override { return m_Age - 1.0f; }
    void Render(ARenderSceneEvent* event) override;

    // 50 to 250 by the density.
    static int MaxFragmentsForDensity();
    // Two distinct vertex indices in common, and b not degenerate.
    static bool SharesEdge(const uint16_t a[3], const uint16_t b[3]);

    int GetMaxFragments() const { return m_MaxFragments; }
    int GetFragmentCount() const { return m_FragmentCount; }
    const AMeshFragment& GetFragment(int index) const { return m_pFragments[index]; }
    int GetConsumedTriangles() const { return m_ConsumedTriangles; }
    ACollisionModel* GetCollisionModel() const { return m_pCollisionModel; }
    uint32_t GetColour() const { return m_Colour; }
    AParticleSystemMeshExploderCallback* GetCallback() { return &m_Callback; }

private:
    friend class AParticleSystemMeshExploderCallback;

    // Cuts the mesh into fragments thrown from centre (radius r) at scale s.
    void CutFragments(const D3DXMATRIX& transform, const D3DXVECTOR3& centre, float r, float s,
                      const D3DXVECTOR3& push);

    ABoundingBox m_Bounds;
    AMeshFragment* m_pFragments;
    int m_Capacity;
    int m_FragmentCount;
    int m_MaxFragments;
    int m_ConsumedTriangles;
    ACollisionModel* m_pCollisionModel;
    float m_Age;
    uint32_t m_Colour;
    AParticleSystemMeshExploderCallback m_Callback;
};
