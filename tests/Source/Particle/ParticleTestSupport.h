// Shared set-up of the particle-kind tests: a scratch game folder with a
// type list, the file, texture, unit and particle managers, client test units
// that report a position and a velocity, and a recording particle shader with
// one scene pass to draw into.
#pragma once

#include "Source/Render/RenderTestSupport.h"
#include "Source/Unit/UnitTestSupport.h"

#include <fstream>
#include <functional>
#include <memory>

#include "Particle/ParticleSystemManager.h"
#include "Particle/ParticleSystemType.h"
#include "Platform/Graphics/RecordingDevice.h"
#include "Render/ParticleShader.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderScene.h"
#include "Render/RenderState.h"
#include "Root/SystemManager.h"
#include "State/CameraManager.h"

namespace ParticleTest
{

// What a tracked test unit reports: its position sphere and velocity, set
// by the test.
struct ATrackedState
{
    void MoveTo(const D3DXVECTOR3& position) { m_Sphere.Centre = position; }

    ABoundingSphere m_Sphere;
    D3DXVECTOR3 m_Velocity{0.0f, 0.0f, 0.0f};
    bool m_bHasPosition = true;
};

class ACLTrackedUnit : public ACLUnit, public ATrackedState
{
    GIMBREL_CLASS(ACLTrackedUnit)
public:
    const ABoundingSphere* GetPosition() override { return m_bHasPosition ? &m_Sphere : nullptr; }
    D3DXVECTOR3 GetVelocity() override { return m_Velocity; }
};

// The server side has room for more units than the client's own slots.
class ASVTrackedUnit : public ASVUnit, public ATrackedState
{
    GIMBREL_CLASS(ASVTrackedUnit)
public:
    const ABoundingSphere* GetPosition() override { return m_bHasPosition ? &m_Sphere : nullptr; }
    D3DXVECTOR3 GetVelocity() override { return m_Velocity; }
};

GIMBREL_REGISTER_CREATABLE(ACLTrackedUnit, ACLUnit)
GIMBREL_REGISTER_CREATABLE(ASVTrackedUnit, ASVUnit)

// The managers of one test over a type list written into "game".
class ParticleWorld
{
public:
    // write puts further files into the folder before the managers start.
    ParticleWorld(const char* area, const char* types,
                  const std::function<void(const std::filesystem::path&)>& write = nullptr)
    {
        m_folder = std::make_unique<RenderTest::ScratchGameFolder>(area);
        std::ofstream(m_folder->Path() / "game" / "particletypes.xml", std::ios::binary) << types;
        if (write)
            write(m_folder->Path());
        m_files = std::make_unique<AFileManager>();
        m_textures = std::make_unique<ATextureManager>();
        m_units = std::make_unique<UnitTest::Managers>();
        m_particles = std::make_unique<AParticleSystemManager>();
        m_particles->SeedRandom(7);
        g_Random.Seed(3);
    }
    ~ParticleWorld()
    {
        m_particles.reset();
        m_units.reset();
        r_ParticleDensity.SetInt(100);
    }

    int Type(const char* name) const { return m_particles->FindType(name); }
    AParticleSystemType* GetType(const char* name) const { return m_particles->GetType(Type(name)); }
    AParticleSystem* Create(const char* type, const AParticleSystemCreateData& data)
    {
        return m_particles->CreateSystem(Type(type), &data);
    }
    // Steps the particle manager count times by dt.
    void Run(float dt, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            m_particles->Run(dt);
    }

    // A client unit at that place with that radius.
    ACLTrackedUnit* AddUnit(const D3DXVECTOR3& position, float radius = 1.0f)
    {
        return Add<ACLTrackedUnit>(g_pClientUnitManager, position, radius);
    }
    ASVTrackedUnit* AddServerUnit(const D3DXVECTOR3& position, float radius = 1.0f)
    {
        return Add<ASVTrackedUnit>(g_pServerUnitManager, position, radius);
    }
    void DestroyUnit(AUnit* unit)
    {
        (unit->GetId().GetSide() == UNIT_SIDE_SERVER ? g_pServerUnitManager : g_pClientUnitManager)
            ->DestroyUnit(unit);
    }

    AParticleSystemManager& Particles() { return *m_particles; }

private:
    template <class T> T* Add(AUnitManager* manager, const D3DXVECTOR3& position, float radius)
    {
        AUnitCreateData data;
        auto* unit = static_cast<T*>(manager->CreateUnitOfClass(nullptr, T::StaticClassInfo(), &data));
        unit->m_Sphere = ABoundingSphere(position, radius);
        return unit;
    }

    std::unique_ptr<RenderTest::ScratchGameFolder> m_folder;
    std::unique_ptr<AFileManager> m_files;
    std::unique_ptr<ATextureManager> m_textures;
    std::unique_ptr<UnitTest::Managers> m_units;
    std::unique_ptr<AParticleSystemManager> m_particles;
};

// A particle shader on a recording device and one visible scene pass whose
// camera looks from eye along direction (world up z).
class RecordedPass
{
public:
    explicit RecordedPass(const D3DXVECTOR3& eye = D3DXVECTOR3(0.0f, -50.0f, 0.0f),
                          const D3DXVECTOR3& direction = D3DXVECTOR3(0.0f, 1.0f, 0.0f))
    {
        RenderState::Init(&m_device);
        RenderState::Reset();
        m_shader = std::make_unique<AParticleShader>();
        m_shader->OnRenderStart(nullptr);
        m_cameras = std::make_unique<ACameraManager>();
        m_cameras->GetActiveCamera()->SetLookDirection(eye, direction);
        m_frustum.UpdateFromCamera();
        m_event = std::make_unique<ARenderSceneEvent>(&m_frustum, nullptr, RENDER_PASS_SCENE_VISIBLE, nullptr);
    }
    ~RecordedPass()
    {
        m_event.reset();
        m_shader->OnRenderStop(nullptr);
        m_shader.reset();
        m_cameras.reset();
        RenderState::Reset();
        RenderState::Init(nullptr);
    }

    ARenderSceneEvent* Event() { return m_event.get(); }
    AParticleShader& Shader() { return *m_shader; }
    // Corner i of quad q (quads write four vertices each).
    const AParticleVertex& Corner(int q, int i) const { return m_shader->GetLockedVertices()[4 * q + i]; }
    D3DXVECTOR3 QuadCentre(int q) const
    {
        const AParticleVertex &a = Corner(q, 0), &b = Corner(q, 3);
        return D3DXVECTOR3((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.z + b.z) / 2.0f);
    }
    D3DXVECTOR3 View() const { return Axis(&ARenderFrustum::GetViewDirection); }
    D3DXVECTOR3 Right() const { return Axis(&ARenderFrustum::GetRight); }
    D3DXVECTOR3 Up() const { return Axis(&ARenderFrustum::GetUp); }

private:
    D3DXVECTOR3 Axis(void (ARenderFrustum::*get)(D3DXVECTOR4*) const) const
    {
        D3DXVECTOR4 v;
        (m_frustum.*get)(&v);
        return D3DXVECTOR3(v.x, v.y, v.z);
    }

    Gfx::RecordingDevice m_device;
    std::unique_ptr<AParticleShader> m_shader;
    std::unique_ptr<ACameraManager> m_cameras;
    ARenderFrustum m_frustum;
    std::unique_ptr<ARenderSceneEvent> m_event;
};

} // namespace ParticleTest
