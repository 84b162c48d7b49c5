// Model units and melds: the solid pieces of a level. The server unit owns
// a physics object built from a collision model, moves only kinematically,
// carries what lies on it and applies its special material; its ghosts
// bring the level to every client. A meld is a model bent between two
// placements.
#pragma once

#include <cstdint>

#include "Gimbrel/Deform.h"
#include "Gimbrel/OrientedBox.h"
#include "Physics/CollisionModel.h"
#include "Physics/PhysicsObject.h"
#include "Render/ModelInstance.h"
#include "Render/RenderItem.h"
#include "Sound/SoundType.h"
#include "Unit/Unit.h"
#include "Unit/UnitGhostHelper.h"

class AModel;
class ARenderItem;
struct ASpcMatEffectEntry;

// Special materials of a model's surface.
enum : std::uint8_t
{
    SPCMAT_NONE = 0,
    SPCMAT_BOUNCE = 1,
    SPCMAT_THRUST_N = 2, // thrust e, s, w follow
    SPCMAT_VTHRUST_N = 6, // vthrust e, s, w follow
    SPCMAT_STICKY = 10,
    SPCMAT_ICE = 11,
    SPCMAT_RUBBER = 12,
    SPCMAT_TYPE_COUNT = 13,
};
// The names of the special-material types, by type.
extern const char* const kSpcMatTypeNames[SPCMAT_TYPE_COUNT];
// A type name or a number clamped to 0..12; 0 for anything else.
int ParseSpcMatType(const char* text);
// The speed along a thrust pad after the push: F = data x 5, E the speed
// along the pad before.
float ThrustPadSpeed(float data, float speed);

// The rotation's matrix with the position as translation.
D3DXMATRIX ModelPlacementMatrix(const D3DXVECTOR3& position, const D3DXQUATERNION& rotation);

// The model to build a unit from, and the tag masks of its collision model:
// bit i-1 of mask A names the tag "pa<i>", of mask B "pt<i>".
class AUnitCreateData_Model : public AUnitCreateData
{
    GIMBREL_CLASS(AUnitCreateData_Model)
public:
    static constexpr int kModelNameSize = 30;

    AUnitCreateData_Model();

    // Cut to fit.
    void SetModelName(const char* name);

    char m_ModelName[kModelNameSize];
    std::uint32_t m_TagMaskA = 0;
    std::uint32_t m_TagMaskB = 0;
};

class AUnitCreateData_Meld : public AUnitCreateData_Model
{
    GIMBREL_CLASS(AUnitCreateData_Meld)
public:
    ADeformer m_Deformer;
};

class ASVUnitModel : public ASVUnit
{
    GIMBREL_CLASS(ASVUnitModel)
public:
    enum : std::uint32_t
    {
        MODEL_REPLICATED = 0x1,
        MODEL_STANDALONE = 0x2,
        MODEL_MOVED_LAST_STEP = 0x4,
        MODEL_MOVED_THIS_STEP = 0x8,
        MODEL_SPCMAT_CHANGED = 0x10,
        MODEL_SPCMAT_CONTACT = 0x20,
        MODEL_SPCMAT_CONTACT_LAST_STEP = 0x40,
        MODEL_WANT_FULL_UPDATE = 0x80,
    };
    enum
    {
        SEND_NONE,
        SEND_PARTIAL,
        SEND_FULL,
    };
    static constexpr float kBoxShrink = 0.025f;
    static constexpr float kMovedEpsilonSq = 1e-6f;
    static constexpr float kRotationEpsilon = 1e-6f;

    ASVUnitModel();
    ~ASVUnitModel() override;

    bool Create(AUnitCreateData* data) override;
    void Update(float dt) override;
    bool HandleCommand(const char* command, const char* argument) override;
    AUnitId GetGhostId(int player) override { return m_Ghosts.GetGhostId(player); }
    const ABoundingSphere* GetPosition() override;
    const AOrientedBox* GetOrientedBox() override { return &m_Box; }
    int GetPhysicsObjectCount() override { return 1; }
    APhysicsObject* GetPhysicsObject(int index) override { return index == 0 ? &m_Object : nullptr; }
    bool OnCollide(APhysicsObject* own, APhysicsObject* other, AContactInfo* contact) override;
    bool RayTest(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float length, float* distance,
                 ARayTestSurface* surface) override;
    void Translate(const D3DXVECTOR3&) override {}
    void SetSectionActive(bool) override {}
    void ApplyForce(const AHitRecord&) override {}
    void SetPlayerScope(int player, bool inScope) override;
    void WriteGhost(ANetworkBitStream& stream, int player, bool full) override;
    void SwapPlayers(int a, int b) override;

    virtual bool CanCrush() { return true; }
    virtual bool CreatePhysicsObject(APhysicsObject* object, ACollisionModelInstance* instance,
                                     ACollisionModel* model, const D3DXVECTOR3& position,
                                     const D3DXQUATERNION& rotation);
    virtual void WriteModelExtra(ANetworkBitStream&) {}
    virtual void UpdatePlacement(AMapAreaSection* section, const D3DXVECTOR3& position,
                                 const D3DXQUATERNION& rotation);

    // The kinematic move of moving kinds; derive sets the velocities that
    // the surface passes on.
    void MoveTo(const D3DXVECTOR3& position, const D3DXQUATERNION& rotation, float dt, bool derive);
    void MoveToPosition(const D3DXVECTOR3& position, float dt, bool derive);
    void UpdatePhysicsFlags();
    void UpdateSurfaceOverride();
    // What a step with these model flags sends to the ghosts.
    static int GhostUpdateKind(std::uint32_t flags);
    // Buttons ask for the next update to be full.
    void RequestFullUpdate() { m_ModelFlags |= MODEL_WANT_FULL_UPDATE; }

    std::uint32_t GetModelFlags() const { return m_ModelFlags; }
    std::uint32_t GetInfoSentMask() const { return m_InfoSentMask; }
    int GetSpcMatType() const { return m_SpcMatType; }
    int GetSpcMatData() const { return m_SpcMatData; }
    int GetSpcMatSurface() const { return m_SpcMatSurface; }
    const D3DXVECTOR3& GetLinearVelocity() const { return m_LinearVelocity; }
    const D3DXVECTOR3& GetAngularVelocity() const { return m_AngularVelocity; }
    const char* GetModelName() const { return m_ModelName; }
    ACollisionModelInstance& GetCollisionInstance() { return m_Instance; }
    AModel* GetRenderModel() const { return m_pRenderModel; }

protected:
    void ApplySpecialMaterial(AUnit* other, const D3DXVECTOR3& surfaceNormal);

    APhysicsObject m_Object;
    ACollisionModelInstance m_Instance;
    D3DXVECTOR3 m_LinearVelocity{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 m_AngularVelocity{0.0f, 0.0f, 0.0f};
    AOrientedBox m_Box;
    ABoundingSphere m_Sphere;
    AModel* m_pRenderModel = nullptr;
    AUnitGhostHelper m_Ghosts;
    char m_ModelName[AUnitCreateData_Model::kModelNameSize];
    std::uint32_t m_ModelFlags = 0;
    std::uint32_t m_InfoSentMask = 0;
    std::uint8_t m_SpcMatType = 0;
    std::uint8_t m_SpcMatData = 0;
    std::uint8_t m_SpcMatSurface = 0;
};

class ASVUnitMeld : public ASVUnitModel
{
    GIMBREL_CLASS(ASVUnitMeld)
public:
    ~ASVUnitMeld() override;

    bool Create(AUnitCreateData* data) override;
    bool CreatePhysicsObject(APhysicsObject* object, ACollisionModelInstance* instance, ACollisionModel* model,
                             const D3DXVECTOR3& position, const D3DXQUATERNION& rotation) override;
    void WriteModelExtra(ANetworkBitStream& stream) override;
    void UpdatePlacement(AMapAreaSection* section, const D3DXVECTOR3& position,
                         const D3DXQUATERNION& rotation) override;

    const ADeformer& GetDeformer() const { return m_Deformer; }

private:
    ADeformer m_Deformer;
    ACollisionModel* m_pDeformedModel = nullptr;
};

class ACLUnitModel : public ACLUnit
{
    GIMBREL_CLASS(ACLUnitModel)
public:
    enum : std::uint32_t
    {
        CLIENT_MODEL_INFO = 0x1,
        CLIENT_SPCMAT_CONTACT = 0x2,
        CLIENT_SMALL_MODEL = 0x4,
    };
    static constexpr float kStartRadius = 5.0f;
    static constexpr float kSmallModelDiagonal = 30.0f;
    static constexpr float kSpcMatSoundMinDistance = 50.0f;
    static constexpr float kSpcMatSoundMaxDistance = 400.0f;

    ACLUnitModel();
    ~ACLUnitModel() override;

    bool Create(AUnitCreateData* data) override;
    void Update(float dt) override;
    void Render(ARenderSceneEvent* event) override;
    const ABoundingSphere* GetPosition() override { return &m_Sphere; }
    const AOrientedBox* GetOrientedBox() override { return &m_Box; }
    // One-frame effects on the render item, removed after the frame's draw.
    bool AddTextureEffect(AModelTextureEffect* effect) override;
    bool AddTextureEffectInBox(AModelTextureEffect* effect, const ABoundingBox& box) override;
    void ReadGhost(ANetworkBitStream& stream, bool full, int extra) override;

    // The kind the shadow renderer sees: receiver for a stationary unit,
    // texture caster for a small mover, else other receiver.
    int GetShadowKind();
    virtual bool IsMover() { return true; }
    virtual bool ReadModelExtra(ANetworkBitStream&) { return true; }
    virtual void FillShaderCreateData(AShaderModelInstanceCreateData* data, std::uint32_t tagMask);
    virtual bool CreateModelInstance(AModelInstance* instance, const char* name, std::uint32_t tagMask,
                                     const D3DXMATRIX& transform, bool welded);
    virtual void TransformBox(const ABoundingBox& bounds, const D3DXMATRIX& matrix, AOrientedBox* box);
    // The special texture of a type: "sandstone_canvas.jpg" for ice,
    // "acid_eaten.jpg" for rubber, else none.
    static const char* GetSpcMatTexture(int type);
    int GetSpcMatPart() const { return int(m_SpcMatSurface) - 1; }

    std::uint32_t GetClientFlags() const { return m_ClientFlags; }
    int GetSpcMatType() const { return m_SpcMatType; }
    int GetSpcMatData() const { return m_SpcMatData; }
    int GetSpcMatSurface() const { return m_SpcMatSurface; }
    AModelInstance& GetModelInstance() { return m_Instance; }
    const AModelRenderItem& GetRenderItem() const { return m_RenderItem; }
    AModelRenderItem& GetRenderItem() { return m_RenderItem; }
    const D3DXMATRIX& GetTransform() const { return m_Transform; }
    // The shared pattern entry of its special material; null for none.
    const ASpcMatEffectEntry* GetSpcMatEffect() const { return m_pSpcMatEffect; }
    // The on or off sound of its special material as a contact starts or ends.
    void PlaySpcMatSwitchSound(bool contact);
    // A sound at the unit, heard from 50 to 400 away, kept in the unit's handle.
    void PlaySpcMatSound(ASoundType* sound);
    const ASoundHandle& GetSpcMatSound() const { return m_SpcMatSound; }

protected:
    // Kinds that tint their draw set it on the item here.
    virtual void PrepareRenderItem(ARenderItem&) {}

    ABoundingSphere m_Sphere;
    AOrientedBox m_Box;
    ASoundHandle m_SpcMatSound;
    D3DXMATRIX m_Transform;
    AModelInstance m_Instance;
    AModelRenderItem m_RenderItem;
    std::uint32_t m_ClientFlags = 0;
    ASpcMatEffectEntry* m_pSpcMatEffect = nullptr;
    std::uint8_t m_SpcMatType = 0;
    std::uint8_t m_SpcMatData = 0;
    std::uint8_t m_SpcMatSurface = 0;
};

class ACLUnitMeld : public ACLUnitModel
{
    GIMBREL_CLASS(ACLUnitMeld)
public:
    bool ReadModelExtra(ANetworkBitStream& stream) override;
    void FillShaderCreateData(AShaderModelInstanceCreateData* data, std::uint32_t tagMask) override;
    bool CreateModelInstance(AModelInstance* instance, const char* name, std::uint32_t tagMask,
                             const D3DXMATRIX& transform, bool welded) override;
    void TransformBox(const ABoundingBox& bounds, const D3DXMATRIX& matrix, AOrientedBox* box) override;

    const ADeformer& GetDeformer() const { return m_Deformer; }

private:
    ADeformer m_Deformer;
};

// A server unit of the named type, when the type's class is a model
// (respectively meld) class; null with a warning otherwise.
ASVUnitModel* CreateModelUnit(const char* typeName, AUnitCreateData_Model* data);
ASVUnitMeld* CreateMeldUnit(const char* typeName, AUnitCreateData_Meld* data);
