// Controllable units: the jeeps and humans that players and computer
// drivers steer. The server unit owns its controllers, an optional computer
// driver, the control record, a health component and its player slot; it
// lets riders mount vehicles, measures rams, dies when its player has
// finished and floats away before it is removed. The client ghost owns the
// client controllers, shows the player's appearance and fades out on death.
#pragma once

#include <cstdint>

#include "Unit/PlayerControl.h"
#include "Unit/UnitActive.h"
#include "Unit/UnitActiveGhost.h"
#include "Unit/UnitController.h"
#include "Unit/UnitHealth.h"

class APlayerInfo;
class AUnitAI;

// The interface both sides share: the controllers, owned, at most four.
class ABaseUnitControllable
{
public:
    static constexpr int kMaxControllers = 4;

    ABaseUnitControllable() = default;
    virtual ~ABaseUnitControllable();
    ABaseUnitControllable(const ABaseUnitControllable&) = delete;
    ABaseUnitControllable& operator=(const ABaseUnitControllable&) = delete;

    // Deletes every controller from index k on, k the number of control
    // blocks of the unit's type.
    virtual void RemoveExtraControllers();
    // Owner set, Init, appended; the new count. A fifth is deleted.
    virtual int AddController(ABaseUnitController* controller);

    int GetControllerCount() const { return m_ControllerCount; }
    ABaseUnitController* GetBaseController(int i) const { return m_pControllers[i]; }
    virtual ABaseUnitHealthComponent& GetBaseHealth() = 0;

protected:
    virtual AUnit* GetControllableUnit() = 0;
    // Owner set and appended, without Init; false when full (deleted).
    bool AppendController(ABaseUnitController* controller);
    void InitControllers();
    void DeleteControllers();

    ABaseUnitController* m_pControllers[kMaxControllers] = {};
    int m_ControllerCount = 0;
};

// A ram measured during the physics step.
struct AUnitRamHit
{
    float m_Strength = 0.0f;
    AUnitId m_Other;
};

class ASVUnitControllable : public ASVUnitActive, public ABaseUnitControllable
{
    GIMBREL_CLASS(ASVUnitControllable)
public:
    static constexpr int kMaxRamHits = 16;
    static constexpr float kControlTimeout = 1.0f;
    static constexpr float kRespawnRequestAge = 2.0f;
    static constexpr float kDyingTime = 9.0f;
    static constexpr float kRiderDropHeight = 2.0f;
    // The button bit of the player's request to be put back.
    static constexpr std::uint32_t kRespawnFlag = 0x4;

    ASVUnitControllable() = default;
    ~ASVUnitControllable() override;

    // The rules' phase holds every vehicle (the count before the start, the
    // end): controls are dropped.
    static bool AreControlsHeld();

    bool Create(AUnitCreateData* data) override;
    void Update(float dt) override;
    int GetPlayerIndex() override { return m_PlayerIndex; }
    void SetPlayerIndex(int index) override { m_PlayerIndex = index; }
    void OnPhysicsStepped(APhysicsObject* object) override;
    bool OnCollide(APhysicsObject* own, APhysicsObject* other, AContactInfo* contact) override;
    float GetDamageFactor(const D3DXVECTOR3& position, const D3DXVECTOR3& direction) override;
    void WriteGhost(ANetworkBitStream& stream, int player, bool full) override;
    // Controllers write unit references as each player knows them, in full
    // states only.
    bool IsGhostStateShared(bool full) const override { return !full; }
    bool IsGhostDirty() override;
    virtual void DropLoot() {}
    // On: body 0 reports each physics step; off clears the report.
    virtual void SetStepNotify(bool on);

    // Stores the record; a rider hands it on to its vehicle.
    virtual void SetControl(const APlayerControl& control);
    const APlayerControl& GetControl() const { return m_Control; }
    // Copies the control into the vehicle and empties this one.
    void TakeControl(ASVUnitControllable* vehicle);
    // The vehicle seats the rider; false (warnings for the first two) when
    // the rider is this unit, already rides, or no seat or foot is free.
    bool Mount(ASVUnitControllable* rider);
    bool IsMounted();
    AUnit* GetMountedUnit();
    bool IsVehicle() const;
    bool IsSettledOnGround();
    void NotifySpecialMaterial(int kind);
    APlayerInfo* GetPlayerInfo() const;
    D3DXVECTOR3 GetForwardVector() const;
    D3DXVECTOR3 GetSideVector() const;
    D3DXVECTOR3 GetUpVector() const;
    // Once: no driver, bodies or controllers left.
    void Die();
    void UpdateDying(float dt);
    void UpdateRiderPlacement(bool mounted);

    ASVUnitController* GetController(int i) const { return static_cast<ASVUnitController*>(m_pControllers[i]); }
    ASVUnitHealthComponent& GetHealth() { return m_Health; }
    ABaseUnitHealthComponent& GetBaseHealth() override { return m_Health; }
    AUnitAI* GetAI() const { return m_pAI; }
    int GetRamHitCount() const { return m_RamHitCount; }
    const AUnitRamHit& GetRamHit(int i) const { return m_RamHits[i]; }
    bool IsDead() const { return m_bDead; }
    float GetDeadTimer() const { return m_DeadTimer; }
    float GetTimeAlive() const { return m_TimeAlive; }
    float GetTimeSinceControl() const { return m_TimeSinceControl; }

protected:
    AUnit* GetControllableUnit() override { return this; }
    // Body 0's, or the unit's without bodies.
    D3DXQUATERNION GetBody0Rotation() const;
    void RecordRam(AUnitId other, float strength);

    ASVUnitHealthComponent m_Health;
    APlayerControl m_Control;
    AUnitRamHit m_RamHits[kMaxRamHits];
    int m_RamHitCount = 0;
    AUnitAI* m_pAI = nullptr;
    float m_TimeAlive = 0.0f;
    float m_TimeSinceControl = 0.0f;
    int m_PlayerIndex = -1;
    bool m_bDead = false;
    bool m_bDeadSent = false;
    float m_DeadTimer = 0.0f;
};

// A player's unit: rams against another player's unit do nothing.
class ASVUnitControllablePlayer : public ASVUnitControllable
{
    GIMBREL_CLASS(ASVUnitControllablePlayer)
public:
    bool Create(AUnitCreateData* data) override;
    float GetRamDamageScale(AUnit* other) override;
};

// A follower that drives or walks after player 0's unit.
class ASVUnitControllableAI : public ASVUnitControllable
{
    GIMBREL_CLASS(ASVUnitControllableAI)
public:
    // Under this horizontal distance from the leader the follower stands.
    static constexpr float kMinLeaderDistance = 1e-4f;

    void Update(float dt) override;
    void SetSectionActive(bool active) override;
    void DropLoot() override;

    void SteerVehicle(const D3DXVECTOR3& position, const D3DXVECTOR3& leader, const D3DXVECTOR3& leaderVelocity,
                      D3DXVECTOR2* axes) const;
    // The vehicle's axes with forward f.
    static D3DXVECTOR2 SteerVehicleAxes(const D3DXVECTOR3& position, const D3DXVECTOR3& leader,
                                        const D3DXVECTOR3& forward);
    static void SteerOnFoot(const D3DXVECTOR3& position, const D3DXVECTOR3& leader,
                            const D3DXVECTOR3& leaderVelocity, D3DXVECTOR2* axes);
};

class ACLUnitControllable : public ACLUnitActive, public ABaseUnitControllable
{
    GIMBREL_CLASS(ACLUnitControllable)
public:
    ACLUnitControllable() = default;
    ~ACLUnitControllable() override;

    bool Create(AUnitCreateData* data) override;
    void Update(float dt) override;
    int GetPlayerIndex() override { return m_PlayerIndex; }
    void SetPlayerIndex(int index) override { m_PlayerIndex = index; }
    void ReadGhost(ANetworkBitStream& stream, bool full, int extra) override;
    void SetupModelRender(AModelRenderItem* item, int model) override;
    void ApplyState(const AGhostState& state, const D3DXQUATERNION& rotation) override;

    void SetAppearanceHigh(int value) { m_AppearanceHigh = value; }
    void SetAppearanceLow(int value) { m_AppearanceLow = value; }
    int GetAppearanceHigh() const { return m_AppearanceHigh; }
    int GetAppearanceLow() const { return m_AppearanceLow; }
    int GetDeadValue() const { return m_DeadValue; }
    bool IsOverturned();
    AUnit* GetMountedUnit();
    // The outermost vehicle of the mounted chain is a vehicle.
    bool IsInVehicle();
    // (-1, 0, 0) and (0, 0, 1) turned by the first model instance.
    void GetSideVector(D3DXVECTOR3* out);
    void GetUpVector(D3DXVECTOR3* out);

    ACLUnitController* GetController(int i) const { return static_cast<ACLUnitController*>(m_pControllers[i]); }
    ACLUnitHealthComponent& GetHealth() { return m_Health; }
    ABaseUnitHealthComponent& GetBaseHealth() override { return m_Health; }

protected:
    AUnit* GetControllableUnit() override { return this; }
    void TurnByModel(const D3DXVECTOR3& axis, D3DXVECTOR3* out);

    ACLUnitHealthComponent m_Health;
    int m_PlayerIndex = -1;
    int m_DeadValue = 0;
    int m_AppearanceHigh = 0;
    int m_AppearanceLow = 0;
};
