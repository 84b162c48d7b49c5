// The server's rigid-body simulation: one ODE world stepped once per fixed
// step, with our own broad phase over groups of objects (the world map's
// sections), contact joints built per mover, and validation afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include <ode/ode.h>

#include "Gimbrel/List.h"
#include "Gimbrel/OrientedBox.h"
#include "Physics/OdeGuard.h"
#include "Physics/PhysicsContact.h"
#include "Physics/PhysicsObject.h"
#include "Root/Manager.h"

// Flipped by the cheat helper.
extern bool g_CheatLowGravity;
extern bool g_CheatSuperBounce;

constexpr dReal kPhysicsGravity = -19.6;
constexpr dReal kPhysicsLowGravity = -5.0;
constexpr dReal kPhysicsErp = 0.25;
constexpr dReal kPhysicsCfm = 0.00001;
constexpr dReal kPhysicsAutoDisableLinear = 0.1;
constexpr dReal kPhysicsAutoDisableAngular = 0.6;
constexpr int kPhysicsAutoDisableSteps = 5;
constexpr dReal kPhysicsMaxCorrectingVel = 5.0;
constexpr dReal kPhysicsSurfaceLayer = 0.5;
constexpr float kPhysicsMinStep = 1.0f / 3000.0f;
constexpr float kPhysicsMaxStep = 1.0f / 30.0f;
constexpr int kPhysicsContactsPerMover = 500;
constexpr int kPhysicsListReserve = 1000;
// From this many movers in a group, the mover pairs come from a grid sweep.
constexpr int kPhysicsSweepMovers = 64;

// The step handed to the solver: dt clamped to [1/3000, 1/30].
float ClampPhysicsStep(float dt);

class AMapArea;
class AMapAreaSection;
class AUnit;
class APhysicsManager;
struct ACollisionTriangle;
// Finds the owner of an object; null when there is none. The manager's own
// is FindUnit.
using TPhysicsOwnerLookup = APhysicsOwner* (*)(APhysicsOwnerId owner);
// Runs the broad phase of one step: fills the mover and partner lists of
// each group of objects and calls CollideObjects on them.
using TPhysicsGatherer = void (*)(APhysicsManager* manager, void* user);

// The manager's own broad phase: the sections of the server world map's
// area (CollideSections).
void GatherServerSections(APhysicsManager* manager, void* user);
// The sections of the area that user points at.
void GatherAreaSections(APhysicsManager* manager, void* area);
// One group of every object: each body object a mover, each static object a
// partner.
void GatherAllObjects(APhysicsManager* manager, void* user);

class APhysicsManager : public AServerManagerTask
{
    GIMBREL_CLASS(APhysicsManager)
public:
    APhysicsManager();
    ~APhysicsManager() override;

    void Run(float dt) override;

    dWorldID GetWorld() const { return m_World; }
    dJointGroupID GetJointGroup() const { return m_JointGroup; }
    Gimbrel::TDList<APhysicsObject>& GetBodyObjects() { return m_BodyObjects; }
    Gimbrel::TDList<APhysicsObject>& GetStaticObjects() { return m_StaticObjects; }

    void SetOwnerLookup(TPhysicsOwnerLookup lookup) { m_pOwnerLookup = lookup; }
    void SetGatherer(TPhysicsGatherer gatherer, void* user)
    {
        m_pGatherer = gatherer;
        m_pGathererUser = user;
    }
    APhysicsOwner* FindOwner(const APhysicsObject* object) const;

    // Broad and narrow phase of one group: every mover against the later
    // movers and every partner.
    void CollideObjects(APhysicsObject* const* movers, int moverCount, APhysicsObject* const* partners,
                        int partnerCount);
    std::vector<APhysicsObject*>& GetMoverList() { return m_Movers; }
    std::vector<APhysicsObject*>& GetPartnerList() { return m_Partners; }

    // The broad phase over an area's sections: the section list, then per
    // section its movers and partners, collided and cleared. Nothing without
    // an area or while its root section is inactive.
    void CollideSections(AMapArea* area);
    // The active sections (pre-order, through active sections only) that
    // hold an active unit, into the section list.
    void GatherSections(AMapArea* area);
    const std::vector<AMapAreaSection*>& GetSectionList() const { return m_Sections; }
    // Into the lists: the objects of the section's active units as movers,
    // and as partners every object that they must be tested against, so
    // that each pair is tested once per step over all sections.
    void GatherSectionObjects(AMapAreaSection* section);
    // CollideObjects over the mover and partner lists.
    void CollideSectionObjects();
    // Contacts of a against b into records (at most max); b is the partner.
    int CollidePair(APhysicsObject* a, APhysicsObject* b, APhysicsContact* records, int max);
    // dCollide of the pair's geoms into the records' geometry; for a pair
    // that stands still, from a's memo when the poses match.
    int Collide(APhysicsObject* a, APhysicsObject* b, APhysicsContact* records, int max);
    // The sweep over a large mover group: for every mover the later movers
    // that the sphere pre-test might pass, ascending (NearMovers). Every pair
    // it leaves out fails that test. False (no sweep) when a position or
    // radius is not finite.
    bool BuildNearMovers(APhysicsObject* const* movers, int moverCount);
    // Mover i's near later movers from the last BuildNearMovers.
    const int* NearMoversBegin(int i) const { return m_NearList.data() + m_NearStart[size_t(i)]; }
    const int* NearMoversEnd(int i) const { return m_NearList.data() + m_NearStart[size_t(i) + 1]; }
    void BuildContactJoints(APhysicsObject* mover, APhysicsContact* records, int count);
    bool IsCrushed(APhysicsObject* mover, const APhysicsContact* records, int count) const;
    // Makes the queued contact joints with their normal-row targets for a
    // step of the given length, in queue order.
    void CreateQueuedContacts(dReal step);
    int GetQueuedContactCount() const { return int(m_ContactQueue.size()); }
    void PostStep();
    void ValidateObject(APhysicsObject* object);

    // hit, when given, gets the hit triangle of a mesh object.
    bool RayTest(APhysicsObject* object, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                 float length, float* distance, ACollisionTriangle* hit = nullptr);
    // 1 / the game clock's current step.
    float GetStepRate() const;

    // Creation. A shape whose size or mass is not positive and finite is
    // created without a geom, with a warning naming the owner's type.
    void CreateSphereObject(APhysicsObject* object, const APhysicsObjectCreateData& data,
                            const char* typeName = "");
    void CreateBoxObject(APhysicsObject* object, const APhysicsObjectCreateData& data,
                         const char* typeName = "");
    void CreateCapsuleObject(APhysicsObject* object, const APhysicsObjectCreateData& data,
                             const char* typeName = "");
    // A triangle mesh of the data's collision model; no geom when the model
    // cannot load.
    void CreateModelObject(APhysicsObject* object, const APhysicsObjectCreateData& data,
                           const char* typeName = "");
    bool InitObject(APhysicsObject* object, const APhysicsObjectCreateData& data, const dMass* mass,
                    float radius);
    // Destroys the body's joints first, then the body and the geom.
    void DestroyObject(APhysicsObject* object);

    // Forces and motion; nothing happens without a body.
    void AddForce(APhysicsObject* object, const D3DXVECTOR3& force);
    void AddTorque(APhysicsObject* object, const D3DXVECTOR3& torque);
    void AddForceAtPosition(APhysicsObject* object, const D3DXVECTOR3& force, const D3DXVECTOR3& point,
                            float torqueScale);
    void SetLinearVelocity(APhysicsObject* object, const D3DXVECTOR3& velocity);
    void SetAngularVelocity(APhysicsObject* object, const D3DXVECTOR3& velocity);
    void SetVelocities(APhysicsObject* object, const D3DXVECTOR3& linear, const D3DXVECTOR3& angular);
    D3DXVECTOR3 GetLinearVelocity(const APhysicsObject* object) const;
    D3DXVECTOR3 GetAngularVelocity(const APhysicsObject* object) const;
    void EnableBody(APhysicsObject* object, bool enable);
    bool IsBodyEnabled(const APhysicsObject* object) const;
    void SetGravityMode(APhysicsObject* object, bool on);
    void SetObjectDisabled(APhysicsObject* object, bool disabled);
    void SetPosition(APhysicsObject* object, const D3DXVECTOR3& position);
    void SetOrientation(APhysicsObject* object, const D3DXQUATERNION& rotation);
    void SetStepNotify(APhysicsObject* object, bool on);

    bool IsSphere(const APhysicsObject* object) const;
    bool IsBox(const APhysicsObject* object) const;
    bool GetOrientedBox(const APhysicsObject* object, AOrientedBox* box) const;

    // Joints, attached to the object's body as body 1 and the parent's as
    // body 2 (the world without one); in no group, so that destroying a body
    // can destroy them.
    dJointID CreateJoint(int type, APhysicsObject* object, APhysicsObject* parent,
                         const APhysicsJointData& data);
    void ApplyJointParams(dJointID joint, const APhysicsJointData& data);
    void SetJointParam(dJointID joint, int axis, int parameter, float value);
    float GetJointAngle(dJointID joint, int axis) const;
    dJointID GetBodyJoint(const APhysicsObject* object, int index) const;

    // Debug drawing of the physics objects (debug key F8): the units draw
    // their objects and joints through these while it is on. Each draws
    // for the next frame, nothing without the debug shader.
    bool IsDebugView() const { return m_bDebugView; }
    void SetDebugView(bool on) { m_bDebugView = on; }
    // A sphere as its circles, a box as itself, a capsule as itself, any
    // other shape as its axis-aligned box and bounding sphere; spheres and
    // capsules with their axes, four radii long.
    void DrawObject(const APhysicsObject* object) const;
    // Anchor 1 (green) and 2 (red) and lines along axis 1 (yellow) and 2
    // (cyan) where the kind of joint has them.
    void DrawJoint(dJointID joint) const;
    // Every joint of the object's body.
    void DrawJoints(const APhysicsObject* object) const;

private:
    bool m_bDebugView;

private:
    struct AQueuedContact
    {
        // Left unset: BuildContactJoints sets every field.
        AQueuedContact() {}
        dContact m_Contact;
        APhysicsContactExtension m_Extension;
        dBodyID m_Body1;
        dBodyID m_Body2;
        APhysicsObject* m_pMover;
        APhysicsObject* m_pPartner;
        bool m_bMoverTouched;
        bool m_bPartnerTouched;
    };

    void CreateWorld();
    void ApplyLowGravity();
    bool CheckShape(const APhysicsObjectCreateData& data, std::initializer_list<float> sizes,
                    const char* shape, const char* typeName);
    void DestroyBodyJoints(dBodyID body);
    // The unit's objects, in index order, onto the list.
    static void AddUnitObjects(AUnit* unit, std::vector<APhysicsObject*>& list);
    // A linked section and its active children: inactive units' objects,
    // and active units' only when the link comes later in pre-order than
    // the section of the given index.
    void AddLinkedSections(AMapAreaSection* section, int index);
    // Over records [first, end), which hold every record of index's partner.
    void SmoothDepth(APhysicsContact* records, int first, int end, int index);
    // The owner of the object last asked for: the contacts of one mover, and
    // a partner's run of them, ask for the same owner in turn.
    struct AOwnerCache
    {
        const APhysicsObject* m_pObject = nullptr;
        APhysicsOwner* m_pOwner = nullptr;
    };
    APhysicsOwner* FindOwner(const APhysicsObject* object, AOwnerCache& cache) const;
    bool RunHandlers(APhysicsObject* mover, APhysicsObject* partner, APhysicsContact& record, int partnerPart,
                     int partnerMaterial, AOwnerCache& moverOwner, AOwnerCache& partnerOwner);
    void ApplyStrength(APhysicsObject* mover, APhysicsObject* partner, APhysicsContact& record,
                       AQueuedContact& queued);

    // Held first, released last: ODE outlives the world.
    AOdeGuard m_OdeGuard;
    dWorldID m_World;
    dGeomID m_Ray;
    dJointGroupID m_ContactGroup;
    dJointGroupID m_JointGroup;
    Gimbrel::TDList<APhysicsObject> m_BodyObjects;
    Gimbrel::TDList<APhysicsObject> m_StaticObjects;
    std::vector<AMapAreaSection*> m_Sections;
    std::vector<APhysicsObject*> m_Movers;
    std::vector<APhysicsObject*> m_Partners;
    std::vector<APhysicsContact> m_ContactBuffer;
    // The sweep's grid over x and y: movers sorted by cell, the runs of that
    // order that share a cell along x, and the found pairs (lower mover,
    // higher mover) before they are laid out per lower mover. Bumped on
    // every SetPosition, the serial tells a stale sweep.
    struct ASweepEntry
    {
        int m_iCellX;
        int m_iCellY;
        int m_iMover;
    };
    std::vector<ASweepEntry> m_SweepOrder;
    struct ASweepColumn
    {
        int m_iCellX;
        int m_iBegin;
        int m_iEnd;
    };
    std::vector<ASweepColumn> m_SweepColumns;
    // Beside each entry of the order, its mover's position and radius.
    struct ASweepPlace
    {
        D3DXVECTOR3 m_Position;
        float m_fRadius;
    };
    std::vector<ASweepPlace> m_SweepPlaces;
    std::vector<float> m_SweepRadii;
    std::vector<std::pair<int, int>> m_SweepPairs;
    std::vector<int> m_NearStart;
    std::vector<int> m_NearList;
    std::vector<int> m_SweepFill;
    unsigned m_uPositionSerial = 0;
    // The last serial given to a geom, over every manager.
    static inline std::atomic<uint64_t> s_uLastObjectSerial{0};
    std::vector<AQueuedContact> m_ContactQueue;
    TPhysicsOwnerLookup m_pOwnerLookup;
    TPhysicsGatherer m_pGatherer;
    void* m_pGathererUser;
    bool m_bLowGravitySeen;
};

extern APhysicsManager* g_pPhysicsManager;

// The debug-drawing colour of an object: opaque, from its address, red
// raised while it was touched at the previous step.
uint32_t GetPhysicsDebugColour(const APhysicsObject* object);

// Creates the impact sound types ("thump", "jeepimpact").
void InitImpactSounds();
