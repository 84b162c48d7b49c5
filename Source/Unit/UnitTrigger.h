// Server-only units without physics or ghost: a trigger volume (a box in
// the map area), a home volume that looks at the units in its box once a
// second, and a multi-trigger that relays "trigger" to eight links. None is
// queryable or active, so no query of the map area returns them.
#pragma once

#include "Gimbrel/Geometry.h"
#include "Unit/Trigger.h"
#include "Unit/Unit.h"

// The create data of trigger volumes: the box in world coordinates, set by
// whoever fills the create data.
class AUnitCreateData_Volume : public AUnitCreateData
{
    GIMBREL_CLASS(AUnitCreateData_Volume)
public:
    ABoundingBox m_Box;
};

// The create data of missiles: who fired and a chosen target (the empty id
// lets a seeker choose).
class AUnitCreateData_Target : public AUnitCreateData
{
    GIMBREL_CLASS(AUnitCreateData_Target)
public:
    AUnitId m_Shooter;
    AUnitId m_Target;
};

class ASVUnitTriggerVolume : public ASVUnit
{
    GIMBREL_CLASS(ASVUnitTriggerVolume)
public:
    // Fails with a warning for create data without a box.
    bool Create(AUnitCreateData* data) override;
    const ABoundingSphere* GetPosition() override { return &m_Sphere; }

    const ABoundingBox& GetBox() const { return m_Box; }

protected:
    ABoundingBox m_Box;
    ABoundingSphere m_Sphere;
};

class ASVUnitTriggerHome : public ASVUnitTriggerVolume
{
    GIMBREL_CLASS(ASVUnitTriggerHome)
public:
    static constexpr float kScanPeriod = 1.0f;

    void Update(float dt) override;

    float GetScanTimer() const { return m_ScanTimer; }
    int GetFoundCount() const { return m_FoundCount; }
    int GetScanCount() const { return m_ScanCount; }

private:
    static bool Visit(AUnit* unit, void* context);

    float m_ScanTimer = kScanPeriod;
    int m_FoundCount = 0;
    int m_ScanCount = 0; // scans made, for watching the timer
};

class ASVUnitMultiTrigger : public ASVUnit
{
    GIMBREL_CLASS(ASVUnitMultiTrigger)
public:
    static constexpr int kLinkCount = 8;

    enum : int
    {
        MODE_OFF = 0,
        MODE_SEQUENCE = 1,
        MODE_ALL = 2,
    };

    bool Create(AUnitCreateData* data) override;
    bool HandleCommand(const char* command, const char* argument) override;
    const ABoundingSphere* GetPosition() override { return &m_Sphere; }

    int GetMode() const { return m_Mode; }
    int GetNextIndex() const { return m_NextIndex; }
    ATrigger& GetLink(int index) { return m_Triggers[index]; }

private:
    void Fire();

    ABoundingSphere m_Sphere;
    ATrigger m_Triggers[kLinkCount];
    int m_NextIndex = 0;
    int m_Mode = MODE_SEQUENCE;
    bool m_bFiring = false;
};
