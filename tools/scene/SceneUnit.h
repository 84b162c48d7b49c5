// Drawables of the test scene: client units that take part in every scene
// pass from g_RenderSceneHooks the way the world's units do. Each owns model
// instances (its parts, placed by offsets from the unit's placement) and one
// draw item; a vehicle rig is a body with four wheels.
#pragma once

#include <memory>
#include <vector>

#include "Gimbrel/Geometry.h"
#include "Platform/Math/D3DXMath.h"
#include "Render/RenderItem.h"
#include "Render/RenderScene.h"
#include "Render/ShadowMapRenderer.h"
#include "Root/EventHook.h"
#include "Unit/Unit.h"

class AModel;
class AModelInstance;
class AShaderModelInstanceCreateData;

// What a scene unit tells the pass's scene renderer: kind (0 and 1 cast
// shadows, 2 and 3 receive them, 4 casts at the texture level only, 5 takes
// no part), blob angle, its sphere {centre, radius} and itself.
using ASceneUnitInfo = AShadowSceneEventUnitInfo;

class ASceneUnit : public ACLUnit
{
public:
    enum Kind
    {
        KIND_ACTIVE = 0,   // a moving unit: first drawn counter
        KIND_ACTIVE_BOX = 1,
        KIND_MODEL = 2,    // placed geometry: third drawn counter
    };

    explicit ASceneUnit(int kind = KIND_MODEL);
    ~ASceneUnit() override;

    ASceneUnit(const ASceneUnit&) = delete;
    ASceneUnit& operator=(const ASceneUnit&) = delete;

    // A part drawn at offset x placement. data (may be null) carries the
    // shader's creation words; its transform word is set here. False when
    // the model is null.
    bool AddPart(AModel* model, const D3DXMATRIX& offset, AShaderModelInstanceCreateData* data = nullptr);
    // A sphere kept in place of the one of the parts' bounds (pieces bent
    // by a deformer lie elsewhere than their transform says).
    void SetBoundingSphere(const ABoundingSphere& sphere);
    // Moves every part; the sphere follows.
    void SetPlacement(const D3DXMATRIX& placement);
    const D3DXMATRIX& GetPlacement() const { return m_Placement; }

    // Takes part in the pass: culled by the pass frustum, classified by the
    // pass's scene renderer, drawn in slot 2 in shadow passes, slot 1 with
    // the close-up flag, else slot 0, at the squared distance from the
    // frustum's eye; the one-frame states go after the main pass.
    // In shadow passes an active unit casts a box blob turned with it.
    void Render(ARenderSceneEvent* event) override;
    const ABoundingSphere* GetPosition() override { return &m_Sphere; }
    // A one-frame state on the item when the unit's sphere box overlaps.
    bool AddTextureEffectInBox(AModelTextureEffect* effect, const ABoundingBox& box) override;

    int GetPartCount() const { return int(m_Parts.size()); }
    AModelInstance& GetPart(int i) const { return *m_Parts[size_t(i)].m_pInstance; }
    int GetKind() const { return m_Kind; }
    // Passes this unit drew in.
    int GetDrawnPasses() const { return m_DrawnPasses; }
    const ASceneUnitInfo& GetLastInfo() const { return m_Info; }

    AModelRenderItem m_Item;

private:
    struct Part
    {
        std::unique_ptr<AModelInstance> m_pInstance;
        D3DXMATRIX m_Offset;
    };

    static void OnRenderScene(void* owner, void* event);
    void UpdateSphere();

    int m_Kind;
    std::vector<Part> m_Parts;
    D3DXMATRIX m_Placement;
    ABoundingSphere m_Sphere;
    bool m_bFixedSphere = false;
    float m_SphereWords[4] = {};
    ASceneUnitInfo m_Info;
    AEventHook m_Hook;
    int m_DrawnPasses = 0;
};

// A body with four wheels at the given offsets (wheels turned with the
// body); an active unit.
class ASceneVehicle : public ASceneUnit
{
public:
    ASceneVehicle(AModel* body, AModel* wheel, const D3DXVECTOR3 (&wheelOffsets)[4]);

    // The rig's wheel offsets of the test vehicle.
    static const D3DXVECTOR3 kTestCarWheels[4];
};

// A placement: rotation about z by yaw radians, then the position.
D3DXMATRIX ScenePlacement(const D3DXVECTOR3& position, float yaw = 0.0f);
