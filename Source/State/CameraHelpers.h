// The two camera helpers of the play state: the chase camera behind the
// local player's vehicle and the intro fly-by along the level's camera
// nodes. Both move the camera manager's one camera.
#pragma once

#include "Gimbrel/Object.h"
#include "Platform/Math/D3DXMath.h"
#include "Unit/UnitId.h"

class AUnit;
class AMapRoomGraph;

// Moves v toward goal by at most step; never passes the goal.
float MoveToward(float value, float goal, float step);

// Sets the camera's position and view; a zero, non-finite or vertical
// direction keeps the previous orientation and reports false (the caller
// warns once per level).
bool PlaceCamera(const D3DXVECTOR3& position, const D3DXVECTOR3& direction);

class AThirdPersonCameraHelper : public Gimbrel::TObject
{
    GIMBREL_CLASS(AThirdPersonCameraHelper)
public:
    enum
    {
        HEIGHT_NEAR,
        HEIGHT_FAR,
        BACK_CONSTANT,
        BACK_PER_HEIGHT,
        HEADING_OFFSET,
        ZOOM_PER_WHEEL,
        YAW_PER_MOUSE,
        PITCH_PER_MOUSE,
        PITCH_RETURN_RATE,
        PITCH_MAX,
        PITCH_MIN,
        TURN_ALIGNED,
        TURN_FULL,
        TURN_FULL_ANGLE,
        TURN_ACCEL_SLOW,
        TURN_ACCEL_FAST,
        TURN_ACCEL_SPEED,
        SLOPE_MIN,
        SLOPE_MAX,
        SLOPE_SMOOTHING,
        PARAMETER_COUNT
    };
    static constexpr int kSetCount = 3;
    // The parameter sets, by "g_CamVersion".
    static const float* GetParameterSet(int version);

    AThirdPersonCameraHelper();
    ~AThirdPersonCameraHelper() override;

    void SetTarget(AUnit* unit);
    void SetFollowHeading(bool follow) { m_bFollowHeading = follow; }
    void Zoom(float units);
    void Yaw(float mouseX);
    void Pitch(float mouseY);
    void Update(float dt);

    const D3DXVECTOR2& GetHeading() const { return m_Heading; }
    void SetHeading(const D3DXVECTOR2& heading) { m_Heading = heading; }
    float GetZoom() const { return m_Zoom; }
    void SetZoom(float zoom) { m_Zoom = zoom; }
    float GetPitch() const { return m_Pitch; }
    float GetTurnSpeed() const { return m_TurnSpeed; }
    bool IsFollowingHeading() const { return m_bFollowHeading; }
    AUnitId GetTargetId() const { return m_Target; }
    const float* GetSet() const { return m_pSet; }

private:
    void TurnHeading(AUnit* unit, float dt);
    void FollowSlope(AUnit* unit, float dt);

    D3DXVECTOR2 m_Heading;
    const float* m_pSet;
    float m_Zoom;
    AUnitId m_Target;
    bool m_bFollowHeading;
    bool m_bSnap;
    float m_TurnSpeed;
    float m_Pitch;
    float m_SmoothedSlope;
};

class AFlybyCameraHelper : public Gimbrel::TObject
{
    GIMBREL_CLASS(AFlybyCameraHelper)
public:
    static constexpr int kArcSamples = 50;
    static constexpr float kSpeed = 50.0f;

    AFlybyCameraHelper();
    ~AFlybyCameraHelper() override;

    // False when the client map has no fly-by path.
    bool Start();
    // The same over a given room graph (tests).
    bool Start(const AMapRoomGraph* graph);
    void Update(float dt);
    void Stop();

    bool IsActive() const { return m_bActive; }
    bool IsFinished() const { return m_bFinished; }
    int GetSegment() const { return m_Segment; }
    float GetSegmentT() const { return m_T; }
    float GetSegmentLength() const { return m_SegmentLength; }
    // A degenerate node direction met on this path (warned once).
    bool HadBadDirection() const { return m_bWarned; }

    // Point and tangent of the current segment at t.
    void SegmentPoint(int segment, float t, D3DXVECTOR3* point) const;
    float SegmentLength(int segment) const;

private:
    void NextSegment();
    int NodeCount() const;
    D3DXVECTOR3 NodePosition(int i) const;
    D3DXVECTOR3 Tangent(int i) const;

    D3DXVECTOR3 m_Position;
    D3DXVECTOR3 m_Direction;
    bool m_bActive;
    bool m_bFinished;
    int m_Segment;
    float m_T;
    float m_SegmentLength;
    const AMapRoomGraph* m_pGraph;
    bool m_bWarned;
};
