// The moving pieces that levels drive with trigger commands: a button that
// is pushed in when something hits it and pops back out, a lift that moves
// along its up axis and a pendulum that swings between two angles. All move
// kinematically, so what rides on them is carried along.
#pragma once

#include <cstdint>

#include "Unit/CyclicHelper.h"
#include "Unit/Trigger.h"
#include "Unit/UnitModel.h"

enum EButtonState : int
{
    BUTTON_OUT = 0,
    BUTTON_GOING_IN = 1,
    BUTTON_IN = 2,
    BUTTON_COMING_OUT = 3,
    BUTTON_PRESSED = 4,          // starts a push
    BUTTON_PRESSED_RETURNING = 5, // pressed while coming out
};

class ASVUnitButton : public ASVUnitModel
{
    GIMBREL_CLASS(ASVUnitButton)
public:
    bool Create(AUnitCreateData* data) override;
    void Update(float dt) override;
    bool HandleCommand(const char* command, const char* argument) override;
    bool OnCollide(APhysicsObject* own, APhysicsObject* other, AContactInfo* contact) override;
    void ApplyForce(const AHitRecord& hit) override;
    void WriteGhost(ANetworkBitStream& stream, int player, bool full) override;
    bool CanCrush() override { return false; }

    // State 0 becomes 4, state 3 becomes 5; others stay.
    void Press();
    // The state machine's step: timer, state, triggers, full-update
    // requests and the travel fraction; Update then moves the button.
    void Advance(float dt);
    int GetState() const { return m_State; }
    float GetStateTimer() const { return m_StateTimer; }
    // Of its travel, 0 out to 1 in.
    float GetTravelFraction() const { return m_Fraction; }
    float GetPushSpeed() const { return m_PushSpeed; }
    float GetPushDistance() const { return m_PushDistance; }
    ATrigger& GetPushTrigger() { return m_PushTrigger; }
    ATrigger& GetPopTrigger() { return m_PopTrigger; }

private:
    // Sets a push distance or speed when the travel time stays finite and
    // above zero; else warns and keeps the old value.
    void SetTravel(const char* command, const char* argument, float* field);
    void ChangeState(int state);

    D3DXVECTOR3 m_RestPosition{0.0f, 0.0f, 0.0f};
    D3DXQUATERNION m_RestRotation{0.0f, 0.0f, 0.0f, 1.0f};
    D3DXVECTOR3 m_PushAxis{0.0f, 1.0f, 0.0f};
    float m_PushDistance = 2.0f;
    float m_PushSpeed = 4.0f;
    float m_PopDelay = 2.0f;
    ATrigger m_PushTrigger;
    ATrigger m_PopTrigger;
    int m_State = BUTTON_OUT;
    float m_StateTimer = 0.0f;
    float m_Fraction = 0.0f;
};

class ASVUnitLift : public ASVUnitModel
{
    GIMBREL_CLASS(ASVUnitLift)
public:
    static constexpr float kDefaultHeight = 50.0f;

    ASVUnitLift();

    bool Create(AUnitCreateData* data) override;
    void Update(float dt) override;
    bool HandleCommand(const char* command, const char* argument) override;

    float GetHeight() const { return m_Height; }
    const D3DXVECTOR3& GetLiftAxis() const { return m_LiftAxis; }
    const D3DXVECTOR3& GetBasePosition() const { return m_BasePosition; }
    ACyclicHelper& GetCycle() { return m_Cycle; }

private:
    D3DXVECTOR3 m_BasePosition{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 m_LiftAxis{0.0f, 0.0f, 1.0f};
    float m_Height = kDefaultHeight;
    ACyclicHelper m_Cycle;
};

class ASVUnitPendulum : public ASVUnitModel
{
    GIMBREL_CLASS(ASVUnitPendulum)
public:
    static constexpr float kDegreesToRadians = 0.017453292f;

    ASVUnitPendulum();

    bool Create(AUnitCreateData* data) override;
    void Update(float dt) override;
    bool HandleCommand(const char* command, const char* argument) override;

    // The swing at cycle position t: angle, then the rotation (the swing
    // followed by the base rotation).
    float AngleAt(float t) const { return m_ArcStart + (m_ArcEnd - m_ArcStart) * t; }
    D3DXQUATERNION RotationAt(float t) const;
    float GetArcStart() const { return m_ArcStart; }
    float GetArcEnd() const { return m_ArcEnd; }
    ACyclicHelper& GetCycle() { return m_Cycle; }

private:
    D3DXVECTOR3 m_BasePosition{0.0f, 0.0f, 0.0f};
    D3DXQUATERNION m_BaseRotation{0.0f, 0.0f, 0.0f, 1.0f};
    D3DXVECTOR3 m_PivotOffset{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 m_SwingAxis{0.0f, 1.0f, 0.0f};
    float m_ArcStart;
    float m_ArcEnd;
    ACyclicHelper m_Cycle;
};

class ACLUnitButton : public ACLUnitModel
{
    GIMBREL_CLASS(ACLUnitButton)
public:
    void ReadGhost(ANetworkBitStream& stream, bool full, int extra) override;
    bool IsMover() override { return false; }

    int GetState() const { return m_State; }
    // The opaque tint of a state: green out, yellow moving, red in or pressed.
    static std::uint32_t GetStateColour(int state);

protected:
    void PrepareRenderItem(ARenderItem& item) override;

private:
    int m_State = BUTTON_OUT;
};
