/*
 * Reads the data blocks of a unit type from XML and answers lookups on them. Derived Load methods
 * run their base class first and reset the lists they count, since a reload calls Load again on
 * the same object. Attribute names are matched to array slots through parallel name tables, so a
 * table and the array it fills must keep one order. Both sound blocks can clone themselves, which
 * is how a child type inherits them. Spawn blocks keep type names and turn one into a type only
 * when it is picked.
 */
#include "Unit/UnitTypeData.h"

#include <cmath>
#include <cstring>

#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/Random.h"
#include "Gimbrel/String.h"
#include "Render/Effect.h"
#include "Root/SystemManager.h"
#include "Sound/SoundManager.h"
#include "Unit/UnitMemory.h"
#include "Unit/UnitType.h"

// AUnitType::ReadBlocks finds these classes by name: the element Spawn becomes AUnitSpawnTypeData.
// Changing a class name therefore changes the element that selects it.
GIMBREL_REGISTER_CREATABLE(AUnitTypeData, Gimbrel::TObject)
GIMBREL_REGISTER_CREATABLE(AUnitBaseControlTypeData, AUnitTypeData)
GIMBREL_REGISTER_CREATABLE(AUnitHumanControlTypeData, AUnitBaseControlTypeData)
GIMBREL_REGISTER_CREATABLE(AUnitJeepControlTypeData, AUnitBaseControlTypeData)
GIMBREL_REGISTER_CREATABLE(AUnitJeepSoundTypeData, AUnitTypeData)
GIMBREL_REGISTER_CREATABLE(AUnitMissileTypeData, AUnitTypeData)
GIMBREL_REGISTER_CREATABLE(AUnitModelTypeData, AUnitTypeData)
GIMBREL_REGISTER_CREATABLE(AUnitSoundTypeData, AUnitTypeData)
GIMBREL_REGISTER_CREATABLE(AUnitSpawnTypeData, AUnitTypeData)

namespace
{

// The index of the name among names, without regard to case; -1 when it is
// none of them or null.
template <std::size_t N>
int IndexOfName(const char* const (&names)[N], const char* name)
{
    if (!name)
        return -1;
    for (std::size_t i = 0; i < N; ++i)
    {
        if (Gimbrel::CompareNoCase(names[i], name) == 0)
            return int(i);
    }
    return -1;
}

template <std::size_t N>
void ReadFloats(Gimbrel::TXmlReader& reader, const char* const (&names)[N], float* values)
{
    // The count comes from the name table, so values must hold at least that many floats; names[i]
    // fills values[i].
    for (std::size_t i = 0; i < N; ++i)
        reader.ReadFloat(values[i], names[i], false);
}

// "Pitch" and "Volume" of a "Modifier" element.
void ReadModulation(Gimbrel::TXmlReader& reader, ASoundModulation& modulation)
{
    reader.ReadFloat(modulation.m_FrequencyScale, "Pitch", false);
    reader.ReadFloat(modulation.m_Volume, "Volume", false);
}

template <class T>
AUnitTypeData* CloneOf(const T& data)
{
    // Memory comes from the same allocator group that ReadBlocks passes to the class factory,
    // since cloned and loaded blocks are later deleted in the same way.
    void* memory = Gimbrel::GetAllocator(kUnitMemoryGroup)->Allocate(uint32_t(sizeof(T)), nullptr, -1);
    if (!memory)
        return nullptr;
    T* copy = ::new (memory) T(data);
    // Drops any owner copied from the parent's block; AddTypeData sets the new one.
    copy->SetOwner(nullptr);
    return copy;
}

} // namespace

bool AUnitTypeData::Load(Gimbrel::TXmlReader&)
{
    return true;
}

// Human control

const char* const AUnitHumanControlTypeData::kFloatNames[FLOAT_COUNT] = {
    "MoveSpeed", "MoveForce", "UprightRate", "UprightForce", "TurnRate", "TurnForce"};

bool AUnitHumanControlTypeData::Load(Gimbrel::TXmlReader& reader)
{
    const bool result = AUnitBaseControlTypeData::Load(reader);
    ReadFloats(reader, kFloatNames, m_Floats);
    return result;
}

// Jeep control

const char* const AUnitJeepControlTypeData::kResistanceNames[RESISTANCE_COUNT] = {
    "LinearResistanceGround", "AngularResistanceGround",   "LinearResistanceAir",
    "AngularResistanceAir",   "LinearResistanceLockMove", "AngularResistanceLockMove"};

const char* const AUnitJeepControlTypeData::kBoolNames[kBoolCount] = {
    "MoveForceRelative", "FixedTyreFriction", "RollingTyreFriction"};

// Each string is both the XML attribute and, by its position, an index into m_Floats. Inserting
// one in the middle shifts the values after it, so code that uses fixed indexes must move with it.
const char* const AUnitJeepControlTypeData::kFloatNames[kFloatCount] = {
    "WheelRadius",
    "ForwardInitialMoveForce",
    "ForwardFinalMoveForce",
    "ForwardFinalMoveForceSpeed",
    "BackwardInitialMoveForce",
    "BackwardFinalMoveForce",
    "BackwardFinalMoveForceSpeed",
    "ForwardMinSpeedCap",
    "ForwardMaxSpeedCap",
    "BackwardMinSpeedCap",
    "BackwardMaxSpeedCap",
    "SuperSpeedBoost",
    "TurnBrakeMoveForce",
    "StopBrakeMoveForce",
    "IdleMoveForce",
    "TurnForce",
    "IdleTurnForce",
    "JumpImpulse",
    "MaxSpeed",
    "SpeedAcc",
    "SpeedDec",
    "MaxReverseSpeed",
    "ReverseSpeedAcc",
    "ReverseSpeedDec",
    "TurnAcc",
    "NormalTurnRate",
    "ExtraTurnRate",
    "ExtraTurnAdd",
    "ExtraTurnMult",
    "ExtraTurnMultMaxSpeed",
    "TurnRateMaxSpeed",
    "TurnRateHighSpeedScaledown",
    "AverageForwardPeriod",
    "AirstreamTurnMaxSpeed",
    "AirstreamTurnForce",
    "AirstreamTurnAngleLimit",
    "AirstreamTurnAngleScaledonw",
    "TurnOverTorque",
    "TurnOverUpForce",
    "TurnOverMaxSpeedSq",
    "TurnOverHighSpeedReduction",
    "StabilityInAir",
    "StabilityTorque",
    "AirSuckForce",
    "DynamicCollisionSoftErp",
    "DynamicCollisionSoftCfm",
    "DynamicCollisionMaxMu",
    "TyreFrictionSlipFactor",
    "TyreFrictionMaxForce",
    "TyreFrictionForceRate",
    "MainBodyRoofFriction",
    "AirControlMinSpeed",
    "AirControlMaxSpeed",
    "AirControlSlideSpeed",
    "AirControlForwardSpeed",
    "AirControlBackwardSpeed",
    "AirControlTurnForce",
    "AirControlStrafeSlideAmount",
    "AirControlStrafeThrustAmount",
    "AirControlSuperJumpPower",
    "PowerUpSpeedBoostForce",
    "PowerUpSuperJumpImpulse",
};

AUnitJeepControlTypeData::AUnitJeepControlTypeData()
{
    for (D3DXVECTOR3& resistance : m_Resistance)
        resistance = D3DXVECTOR3(kDefaultResistance, kDefaultResistance, kDefaultResistance);
}

const float* AUnitJeepControlTypeData::FindFloat(const char* name) const
{
    for (int i = 0; i < kFloatCount; ++i)
    {
        // Case counts here, unlike in IndexOfName, and name must not be null. The pointer leads
        // into this block, so it shows the new values after a reload reads the block again.
        if (std::strcmp(kFloatNames[i], name) == 0)
            return &m_Floats[i];
    }
    return nullptr;
}

bool AUnitJeepControlTypeData::Load(Gimbrel::TXmlReader& reader)
{
    const bool result = AUnitBaseControlTypeData::Load(reader);
    // A reload runs this on a filled block; without the reset the new engines would be added after
    // the old ones and could run past the array.
    m_EngineCount = 0;
    ReadFloats(reader, kFloatNames, m_Floats);
    reader.ReadBool(m_bMoveForceRelative, kBoolNames[0], false);
    reader.ReadBool(m_bFixedTyreFriction, kBoolNames[1], false);
    reader.ReadBool(m_bRollingTyreFriction, kBoolNames[2], false);

    // One number sets a uniform resistance, three numbers one per axis.
    static constexpr int kPairs[] = {LINEAR_GROUND, LINEAR_LOCK_MOVE, LINEAR_AIR};
    for (int linear : kPairs)
    {
        // Each pair relies on the angular entry standing right after its linear one, as in
        // kResistanceNames, where 0 is linear ground and 1 is angular ground.
        for (int i = linear; i <= linear + 1; ++i)
        {
            float uniform;
            if (reader.ReadFloat(uniform, kResistanceNames[i], false))
                m_Resistance[i] = D3DXVECTOR3(uniform, uniform, uniform);
        }
        // The vector read must come second: a text such as "1 2 3" may pass as the single number 1
        // above, and the three values then replace that uniform result.
        for (int i = linear; i <= linear + 1; ++i)
            reader.ReadVector3(m_Resistance[i], kResistanceNames[i], false);
    }

    // The first engine's attributes carry no number, later ones do. EngineObject, EngineObject2
    // and EngineObject4 give two engines, as the first gap ends the list.
    for (int n = 1; n <= kMaxEngines; ++n)
    {
        char objectName[32];
        char jointName[32];
        if (n == 1)
        {
            Gimbrel::CopyString(objectName, sizeof(objectName), "EngineObject");
            Gimbrel::CopyString(jointName, sizeof(jointName), "EngineJoint");
        }
        else
        {
            std::snprintf(objectName, sizeof(objectName), "EngineObject%i", n);
            std::snprintf(jointName, sizeof(jointName), "EngineJoint%i", n);
        }
        AEngine engine{0, -1};
        const bool hasObject = reader.ReadInt(engine.m_Object, objectName, false);
        if (!hasObject && n > 1)
            break;
        reader.ReadInt(engine.m_Joint, jointName, false);
        // The first engine is stored even without an object attribute, starting from object 0 and
        // no joint, and the loop then stops. A later engine needs its object attribute to be
        // stored.
        m_Engines[m_EngineCount++] = engine;
        if (!hasObject)
            break;
    }
    return result;
}

void AUnitJeepControlTypeData::CheckEngines(int objectCount, const int* jointCounts)
{
    int kept = 0;
    for (int i = 0; i < m_EngineCount; ++i)
    {
        const AEngine& engine = m_Engines[i];
        const bool objectOk = engine.m_Object >= 0 && engine.m_Object < objectCount;
        // jointCounts is indexed only when the object index is in range, so it needs just
        // objectCount entries. Joint -1 means no joint and passes without a lookup.
        const bool jointOk =
            engine.m_Joint == -1 || (objectOk && engine.m_Joint >= 0 && engine.m_Joint < jointCounts[engine.m_Object]);
        if (objectOk && jointOk)
        {
            // Kept engines move down over dropped ones; kept is never above i, so no unread entry
            // is overwritten. With 2 objects, engines on objects 0, 5 and 1 end as 0 and 1, and
            // the warning names engine 2.
            m_Engines[kept++] = engine;
            continue;
        }
        LogWarning("Unit type '%s': engine %i names object %i joint %i, which do not exist; dropped\n",
                   m_pOwner ? m_pOwner->GetName() : "", i + 1, engine.m_Object, engine.m_Joint);
    }
    m_EngineCount = kept;
}

// Jeep sound

const char* const AUnitJeepSoundTypeData::kModulationNames[MODULATION_COUNT] = {"Base", "SuperSpeed",
                                                                                 "Cap"};
const char* const AUnitJeepSoundTypeData::kFloatNames[FLOAT_COUNT] = {
    "AirStartSoundLerpRate", "AirEndSoundLerpRate", "MainSoundLerpRate",
    "GroundIdleDampener",    "AirIdleDampener",     "NonPlayerDampener"};
const char* const AUnitJeepSoundTypeData::kTableNames[TABLE_COUNT] = {"Forward", "Backward", "Air"};

AUnitJeepSoundTypeData::AUnitJeepSoundTypeData()
{
    for (float& value : m_Floats)
        value = 1.0f;
}

AUnitTypeData* AUnitJeepSoundTypeData::Clone() const
{
    return CloneOf(*this);
}

void AUnitJeepSoundTypeData::ReadGear(Gimbrel::TXmlReader& reader, AGear& gear)
{
    ForEachChildElement(reader, [&] {
        const char* name = reader.GetAttribute("Name");
        if (reader.IsElementNamed("Modifier"))
        {
            if (name && Gimbrel::CompareNoCase(name, "MinEffect") == 0)
                ReadModulation(reader, gear.m_MinEffect);
            else if (name && Gimbrel::CompareNoCase(name, "MaxEffect") == 0)
                ReadModulation(reader, gear.m_MaxEffect);
        }
        else if (reader.IsElementNamed("Data"))
        {
            if (name && Gimbrel::CompareNoCase(name, "MinSpeed") == 0)
                reader.ReadFloat(gear.m_MinSpeed, "Value", false);
            else if (name && Gimbrel::CompareNoCase(name, "MaxSpeed") == 0)
                reader.ReadFloat(gear.m_MaxSpeed, "Value", false);
        }
    });
}

bool AUnitJeepSoundTypeData::Load(Gimbrel::TXmlReader& reader)
{
    const bool result = AUnitTypeData::Load(reader);
    // Only the counts are cleared. The old gears stay in the arrays, so each entry is reset to
    // defaults below when it is taken into use again.
    for (AGearTable& table : m_Tables)
        table.m_Count = 0;
    ForEachChildElement(reader, [&] {
        const char* name = reader.GetAttribute("Name");
        if (reader.IsElementNamed("Modifier"))
        {
            const int index = IndexOfName(kModulationNames, name);
            if (index >= 0)
                ReadModulation(reader, m_Modulations[index]);
        }
        else if (reader.IsElementNamed("Data"))
        {
            const int index = IndexOfName(kFloatNames, name);
            if (index >= 0)
                reader.ReadFloat(m_Floats[index], "Value", false);
        }
        else if (reader.IsElementNamed("Gear"))
        {
            const int index = IndexOfName(kTableNames, name);
            if (index < 0)
                return;
            AGearTable& table = m_Tables[index];
            if (table.m_Count >= kMaxGears)
            {
                // Reads through the surplus gear's children without storing them, so the reader
                // ends where ReadGear would have left it.
                ForEachChildElement(reader, [] {});
                return;
            }
            AGear& gear = table.m_Gears[table.m_Count++];
            gear = AGear();
            ReadGear(reader, gear);
        }
    });
    return result;
}

void AUnitJeepSoundTypeData::GetGearModulation(int table, float speed, int& gear,
                                               ASoundModulation& modulation) const
{
    // With an unknown table or an empty one, gear and modulation stay as the caller passed them.
    if (table < 0 || table >= TABLE_COUNT)
        return;
    const AGearTable& gears = m_Tables[table];
    if (gears.m_Count <= 0)
        return;
    // The gear passed in may come from a longer table, for example from before a reload, so an
    // index out of range starts over at 0.
    if (gear < 0 || gear >= gears.m_Count)
        gear = 0;
    auto contains = [&](int g) {
        return speed >= gears.m_Gears[g].m_MinSpeed && speed <= gears.m_Gears[g].m_MaxSpeed;
    };
    // The current gear is kept while the speed is inside its range, so overlapping ranges stop it
    // from flipping. With gears of 0 to 20 and 15 to 40, speeding up changes gear just above 20
    // and slowing down changes back just below 15.
    if (speed < gears.m_Gears[gear].m_MinSpeed)
    {
        while (gear > 0 && !contains(gear))
            --gear;
    }
    else if (speed > gears.m_Gears[gear].m_MaxSpeed)
    {
        while (gear < gears.m_Count - 1 && !contains(gear))
            ++gear;
    }
    const AGear& current = gears.m_Gears[gear];
    float factor;
    // Both clamps come before the division, which runs only with the speed strictly between the
    // bounds, so the divisor is above zero. In a gear of 15 to 40, speed 21 gives 6 / 25 = 0.24.
    if (speed <= current.m_MinSpeed)
        factor = 0.0f;
    else if (speed >= current.m_MaxSpeed)
        factor = 1.0f;
    else
        factor = (speed - current.m_MinSpeed) / (current.m_MaxSpeed - current.m_MinSpeed);
    modulation.Lerp(current.m_MinEffect, current.m_MaxEffect, factor);
}

// Missile

bool AUnitMissileTypeData::Load(Gimbrel::TXmlReader& reader)
{
    const bool result = AUnitTypeData::Load(reader);
    reader.ReadFloat(m_DieTime, "DieTime", false);
    reader.ReadFloat(m_InitialElevationAngle, "InitialElevationAngle", false);
    reader.ReadFloat(m_InitialSpeed, "InitialSpeed", false);
    reader.ReadFloat(m_MaxSpeed, "MaxSpeed", false);
    reader.ReadBool(m_bSeeker, "Seeker", false);
    reader.ReadFloat(m_SeekActivateTime, "SeekActivateTime", false);
    reader.ReadFloat(m_SeekSearchDistance, "SeekSearchDistance", false);
    reader.ReadFloat(m_SeekThrust, "SeekThrust", false);
    reader.ReadFloat(m_SeekAngularSpeed, "SeekAngularSpeed", false);
    reader.ReadFloat(m_SeekAngularAcc, "SeekAngularAcc", false);
    reader.ReadFloat(m_SeekTargetZOffset, "SeekTargetZOffset", false);
    reader.ReadFloat(m_SeekTargetLeadTime, "SeekTargetLeadTime", false);
    reader.ReadFloat(m_Explosion.m_CentreDist, "ExplodeCentreDist", false);
    reader.ReadFloat(m_Explosion.m_OuterDist, "ExplodeOuterDist", false);
    reader.ReadFloat(m_Explosion.m_Force, "ExplodeForce", false);
    reader.ReadFloat(m_Explosion.m_DirZBoost, "ExplodeDirZBoost", false);
    reader.ReadFloat(m_Explosion.m_AestheticStrength, "ExplodeAestheticStrength", false);
    // Not-a-number fails both comparisons and takes the bound.
    if (!(m_Explosion.m_CentreDist > 0.0f))
        m_Explosion.m_CentreDist = 0.0f;
    // The outer distance is held to at least the centre one, so it is checked second. A centre of
    // 5 with an outer of 3 ends as 5 and 5.
    if (!(m_Explosion.m_OuterDist > m_Explosion.m_CentreDist))
        m_Explosion.m_OuterDist = m_Explosion.m_CentreDist;
    return result;
}

// Model

bool AUnitModelTypeData::Load(Gimbrel::TXmlReader& reader)
{
    const bool result = AUnitTypeData::Load(reader);
    m_ModelCount = 0;
    reader.ReadOptionalFloat(m_RenderRadius, "RenderRadius", 0.0f);
    reader.ReadOptionalBool(m_bUpdatePosition, "UpdatePosition");
    reader.ReadOptionalBool(m_bRequiresRotation, "RequiresRotation");
    reader.ReadOptionalBool(m_bRequiresVelocity, "RequiresVelocity");
    // Cleared first, so a reload without the attribute, or without an effect manager, does not
    // keep the old effect.
    m_pEffect = nullptr;
    if (const char* effect = reader.GetAttribute("Effect"); effect && g_pEffectManager)
        m_pEffect = g_pEffectManager->GetEffect(effect);

    for (int n = 1; n <= kMaxModels; ++n)
    {
        char nameKey[16], offsetKey[16], rotationKey[16];
        if (n == 1)
        {
            Gimbrel::CopyString(nameKey, sizeof(nameKey), "Name");
            Gimbrel::CopyString(offsetKey, sizeof(offsetKey), "Offset");
            Gimbrel::CopyString(rotationKey, sizeof(rotationKey), "Rotation");
        }
        else
        {
            std::snprintf(nameKey, sizeof(nameKey), "Name%i", n);
            std::snprintf(offsetKey, sizeof(offsetKey), "Offset%i", n);
            std::snprintf(rotationKey, sizeof(rotationKey), "Rotation%i", n);
        }
        AEntry entry;
        // The first missing name ends the list: Name, Name2 and Name4 give two models. A missing
        // first name leaves the block without models but does not change the result of Load.
        if (!reader.ReadString(entry.m_Name, sizeof(entry.m_Name), nameKey, n == 1))
            break;
        reader.ReadVector3(entry.m_Offset, offsetKey, false);
        reader.ReadQuaternion(entry.m_Rotation, rotationKey, false);
        // A rotation typed by hand need not have unit length; (0, 0, 1, 1) becomes about (0, 0,
        // 0.707, 0.707).
        D3DXQuaternionNormalize(&entry.m_Rotation, &entry.m_Rotation);
        m_Models[m_ModelCount++] = entry;
    }
    return result;
}

// Sound

const char* const AUnitSoundTypeData::kSoundNames[SOUND_COUNT] = {
    "Main", "Death", "Impact", "Slide", "Skid", "Land", "Bounce", "SuperBounce"};

AUnitTypeData* AUnitSoundTypeData::Clone() const
{
    return CloneOf(*this);
}

bool AUnitSoundTypeData::Load(Gimbrel::TXmlReader& reader)
{
    const bool result = AUnitTypeData::Load(reader);
    reader.ReadBool(m_bMainLooping, "MainLooping", false);
    reader.ReadFloat(m_MinDistance, "MinDistance", false);
    reader.ReadFloat(m_MaxDistance, "MaxDistance", false);
    for (int i = 0; i < SOUND_COUNT; ++i)
    {
        const char* name = reader.GetAttribute(kSoundNames[i]);
        // Every entry is written on each load. With a sound manager, a missing attribute gets the
        // dummy type instead of null; without one, all entries are null.
        if (!g_pSoundManager)
            m_Sounds[i] = nullptr;
        else
            m_Sounds[i] = name ? g_pSoundManager->GetSoundType(name) : g_pSoundManager->GetDummySoundType();
    }
    return result;
}

// Spawn

bool AUnitSpawnTypeData::Load(Gimbrel::TXmlReader& reader)
{
    const bool result = AUnitTypeData::Load(reader);
    m_TypeCount = 0;
    reader.ReadInt(m_SpawnCount, "SpawnCount", false);
    ForEachChildElement(reader, [&] {
        const char* type = reader.IsElementNamed("Spawn") ? reader.GetAttribute("Type") : nullptr;
        if (!type)
            return;
        if (m_TypeCount >= kMaxTypes)
        {
            reader.ReportWarning("Spawn type '%s' ignored: at most %i types", type, kMaxTypes);
            return;
        }
        // Only the name is stored, because the type may stand later in the unit list;
        // PickSpawnType looks it up each time.
        Gimbrel::CopyString(m_TypeNames[m_TypeCount++], kNameSize, type);
    });
    return result;
}

AUnitType* AUnitSpawnTypeData::PickSpawnType() const
{
    if (m_TypeCount <= 0)
        return nullptr;
    // The upper bound is the last valid index, and the check above keeps it from falling below 0.
    // A type listed twice holds two places in the draw. An unknown name gives null, and the
    // spawner then tries again after its delay.
    const int index = g_Random.GetInt(0, m_TypeCount - 1);
    return g_pUnitTypeManager ? g_pUnitTypeManager->FindType(m_TypeNames[index]) : nullptr;
}
