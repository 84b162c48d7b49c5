// The type-data blocks of a unit type, one per element of its type file: an
// element E makes a block of the class "AUnit<E>TypeData". Each kind reads
// its attributes in Load; a second Load (the debug reload) reads the same
// block again in place.
#pragma once

#include <cstdint>

#include "Gimbrel/List.h"
#include "Gimbrel/Object.h"
#include "Gimbrel/Xml.h"
#include "Platform/Math/D3DXMath.h"
#include "Sound/SoundType.h"

class AEffect;
class AModelInstance;
class ASVUnitController;
class ACLUnitController;
class AUnitType;

class AUnitTypeData : public Gimbrel::TObject, public Gimbrel::TDList<AUnitTypeData>::Node
{
    GIMBREL_CLASS(AUnitTypeData)
public:
    AUnitTypeData() = default;
    ~AUnitTypeData() override = default;

    // A new block with every field copied, or null: the block is not
    // inherited by child types.
    virtual AUnitTypeData* Clone() const { return nullptr; }
    // The reader stands on the block's element.
    virtual bool Load(Gimbrel::TXmlReader& reader);

    AUnitType* GetOwner() const { return m_pOwner; }
    void SetOwner(AUnitType* owner) { m_pOwner = owner; }

protected:
    AUnitType* m_pOwner = nullptr;
};

// Calls visit for every element below the reader's current element, in
// document order; visit may read further below an element itself.
template <class Visit>
void ForEachChildElement(Gimbrel::TXmlReader& reader, Visit visit);

class AUnitBaseControlTypeData : public AUnitTypeData
{
    GIMBREL_CLASS(AUnitBaseControlTypeData)
public:
    virtual bool IsVehicle() const { return true; }
    // The controllers of this kind; null until their classes exist.
    virtual ASVUnitController* CreateServerController() const { return nullptr; }
    virtual ACLUnitController* CreateClientController() const { return nullptr; }
};

class AUnitHumanControlTypeData : public AUnitBaseControlTypeData
{
    GIMBREL_CLASS(AUnitHumanControlTypeData)
public:
    enum EFloat
    {
        MOVE_SPEED,
        MOVE_FORCE,
        UPRIGHT_RATE,
        UPRIGHT_FORCE,
        TURN_RATE,
        TURN_FORCE,
        FLOAT_COUNT
    };
    static const char* const kFloatNames[FLOAT_COUNT];

    bool Load(Gimbrel::TXmlReader& reader) override;
    bool IsVehicle() const override { return false; }
    ASVUnitController* CreateServerController() const override;
    ACLUnitController* CreateClientController() const override;

    float m_Floats[FLOAT_COUNT] = {};
};

class AUnitJeepControlTypeData : public AUnitBaseControlTypeData
{
    GIMBREL_CLASS(AUnitJeepControlTypeData)
public:
    ASVUnitController* CreateServerController() const override;
    ACLUnitController* CreateClientController() const override;
    static constexpr int kFloatCount = 62;
    static constexpr int kBoolCount = 3;
    static constexpr int kMaxEngines = 8;
    static constexpr float kDefaultResistance = 10.0f;

    enum EResistance
    {
        LINEAR_GROUND,
        ANGULAR_GROUND,
        LINEAR_AIR,
        ANGULAR_AIR,
        LINEAR_LOCK_MOVE,
        ANGULAR_LOCK_MOVE,
        RESISTANCE_COUNT
    };
    static const char* const kResistanceNames[RESISTANCE_COUNT];
    static const char* const kBoolNames[kBoolCount];
    static const char* const kFloatNames[kFloatCount];

    struct AEngine
    {
        int m_Object;
        int m_Joint;
    };

    AUnitJeepControlTypeData();
    bool Load(Gimbrel::TXmlReader& reader) override;

    // The float of that attribute name; null when there is none.
    const float* FindFloat(const char* name) const;
    // Drops the engine entries whose object or joint index is not below the
    // counts, with a warning each; the rest keep their order.
    void CheckEngines(int objectCount, const int* jointCounts);

    D3DXVECTOR3 m_Resistance[RESISTANCE_COUNT];
    bool m_bMoveForceRelative = false;
    bool m_bFixedTyreFriction = false;
    bool m_bRollingTyreFriction = false;
    float m_Floats[kFloatCount] = {};
    int m_EngineCount = 0;
    AEngine m_Engines[kMaxEngines] = {};
};

class AUnitJeepSoundTypeData : public AUnitTypeData
{
    GIMBREL_CLASS(AUnitJeepSoundTypeData)
public:
    static constexpr int kMaxGears = 16;

    enum EModulation
    {
        MODULATION_BASE,
        MODULATION_SUPER_SPEED,
        MODULATION_CAP,
        MODULATION_COUNT
    };
    enum EFloat
    {
        AIR_START_SOUND_LERP_RATE,
        AIR_END_SOUND_LERP_RATE,
        MAIN_SOUND_LERP_RATE,
        GROUND_IDLE_DAMPENER,
        AIR_IDLE_DAMPENER,
        NON_PLAYER_DAMPENER,
        FLOAT_COUNT
    };
    enum ETable
    {
        TABLE_FORWARD,
        TABLE_BACKWARD,
        TABLE_AIR,
        TABLE_COUNT
    };
    static const char* const kModulationNames[MODULATION_COUNT];
    static const char* const kFloatNames[FLOAT_COUNT];
    static const char* const kTableNames[TABLE_COUNT];

    struct AGear
    {
        float m_MinSpeed = 0.0f;
        float m_MaxSpeed = 1.0f;
        ASoundModulation m_MinEffect;
        ASoundModulation m_MaxEffect;
    };
    struct AGearTable
    {
        int m_Count = 0;
        AGear m_Gears[kMaxGears];
    };

    AUnitJeepSoundTypeData();
    AUnitTypeData* Clone() const override;
    bool Load(Gimbrel::TXmlReader& reader) override;

    // The engine sound of table t at a speed: the gear index moves only when
    // the speed leaves the current gear; modulation is untouched when the
    // table has no gears.
    void GetGearModulation(int table, float speed, int& gear, ASoundModulation& modulation) const;

    ASoundModulation m_Modulations[MODULATION_COUNT];
    float m_Floats[FLOAT_COUNT];
    AGearTable m_Tables[TABLE_COUNT];

private:
    void ReadGear(Gimbrel::TXmlReader& reader, AGear& gear);
};

// How a missile's explosion pushes what is near.
struct AUnitExplosionParams
{
    float m_CentreDist = 10.0f;
    float m_OuterDist = 20.0f;
    float m_Force = 100.0f;
    float m_DirZBoost = 1.0f;
    float m_AestheticStrength = 1.0f;
};

class AUnitMissileTypeData : public AUnitTypeData
{
    GIMBREL_CLASS(AUnitMissileTypeData)
public:
    bool Load(Gimbrel::TXmlReader& reader) override;

    float m_DieTime = 30.0f;
    float m_InitialElevationAngle = 0.0f;
    float m_InitialSpeed = 10.0f;
    float m_MaxSpeed = 10000.0f;
    bool m_bSeeker = false;
    float m_SeekActivateTime = 0.0f;
    float m_SeekSearchDistance = 0.0f;
    float m_SeekThrust = 0.0f;
    float m_SeekAngularSpeed = 0.0f;
    float m_SeekAngularAcc = 0.0f;
    float m_SeekTargetZOffset = 0.0f;
    float m_SeekTargetLeadTime = 0.0f;
    AUnitExplosionParams m_Explosion;
};

class AUnitModelTypeData : public AUnitTypeData
{
    GIMBREL_CLASS(AUnitModelTypeData)
public:
    static constexpr int kMaxModels = 5;
    static constexpr int kNameSize = 30;

    struct AEntry
    {
        D3DXVECTOR3 m_Offset{0.0f, 0.0f, 0.0f};
        D3DXQUATERNION m_Rotation{0.0f, 0.0f, 0.0f, 1.0f};
        char m_Name[kNameSize] = {};
    };

    bool Load(Gimbrel::TXmlReader& reader) override;
    // Entry i's model at the rotation and position (the entry's own offset
    // and rotation are the unit's to apply); true.
    bool CreateModelInstance(int i, AModelInstance* instance, const D3DXVECTOR3& position,
                             const D3DXQUATERNION& rotation) const;

    int m_ModelCount = 0;
    AEntry m_Models[kMaxModels];
    AEffect* m_pEffect = nullptr;
    float m_RenderRadius = 5.0f;
    bool m_bUpdatePosition = true;
    bool m_bRequiresRotation = true;
    bool m_bRequiresVelocity = true;
};

class AUnitSoundTypeData : public AUnitTypeData
{
    GIMBREL_CLASS(AUnitSoundTypeData)
public:
    enum ESound
    {
        SOUND_MAIN,
        SOUND_DEATH,
        SOUND_IMPACT,
        SOUND_SLIDE,
        SOUND_SKID,
        SOUND_LAND,
        SOUND_BOUNCE,
        SOUND_SUPER_BOUNCE,
        SOUND_COUNT
    };
    static const char* const kSoundNames[SOUND_COUNT];

    AUnitTypeData* Clone() const override;
    bool Load(Gimbrel::TXmlReader& reader) override;

    ASoundType* m_Sounds[SOUND_COUNT] = {};
    bool m_bMainLooping = true;
    float m_MinDistance = -1.0f;
    float m_MaxDistance = -1.0f;
};

class AUnitSpawnTypeData : public AUnitTypeData
{
    GIMBREL_CLASS(AUnitSpawnTypeData)
public:
    static constexpr int kMaxTypes = 10;
    static constexpr int kNameSize = 30;

    bool Load(Gimbrel::TXmlReader& reader) override;
    // One of the listed types at random; null when none is listed or the
    // picked name names no type.
    AUnitType* PickSpawnType() const;

    int m_SpawnCount = 1;
    int m_TypeCount = 0;
    char m_TypeNames[kMaxTypes][kNameSize] = {};
};

template <class Visit>
void ForEachChildElement(Gimbrel::TXmlReader& reader, Visit visit)
{
    const std::int32_t depth = reader.GetDepth();
    while (reader.NextNodeBelow(depth))
    {
        if (reader.IsElement())
            visit();
    }
}
