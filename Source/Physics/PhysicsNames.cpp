/*
 * Maps the joint and material names and numbers of the physics type data to ODE's, and pairs of
 * surface materials to friction and bounce, from three constant tables. The tables are read by
 * index, so row order matters: each row must stand at the place that its enum value or material
 * index gives. Lookups check the index or the text pointer first and answer bad input with a
 * fallback value.
 */
#include "Physics/PhysicsNames.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace
{

// Indexed by EPhysicsJointType, whose numbers up to AMotor are ODE's. A new type needs its name
// here too: an entry left out would be null, and JointTypeFromName hands the entries to
// strcasecmp.
constexpr const char* kJointTypeNames[PHYSICS_JOINT_TYPE_COUNT] = {
    "None",  "Ball", "Hinge", "Slider", "Contact", "Universal",
    "Hinge2", "Fixed", "Null", "AMotor", "Slider2",
};

struct TJointParam
{
    const char* m_pName;
    int m_iOde;
};

constexpr TJointParam kJointParams[PHYSICS_JOINT_PARAM_COUNT] = {
    {"LoStop", dParamLoStop},
    {"HiStop", dParamHiStop},
    {"Vel", dParamVel},
    {"FMax", dParamFMax},
    {"FudgeFactor", dParamFudgeFactor},
    {"Bounce", dParamBounce},
    {"Cfm", dParamCFM},
    {"StopErp", dParamStopERP},
    {"StopCfm", dParamStopCFM},
    {"SuspensionErp", dParamSuspensionERP},
    {"SuspensionCfm", dParamSuspensionCFM},
};

struct TSurfaceMaterial
{
    const char* m_pName;
    float m_fFriction;
    float m_fBounce;
};

constexpr TSurfaceMaterial kSurfaceMaterials[] = {
    {"generic", 1.0f, 0.0f}, {"vtyre", 0.0f, 0.0f},    {"vgeneral", 1.0f, 0.0f},
    {"vchassis", 1.0f, 0.0f}, {"concrete", 1.0f, 0.0f}, {"metal", 0.7f, 0.0f},
    {"glass", 0.2f, 0.0f},   {"rubber", 1.0f, 0.5f},   {"wood", 1.0f, 0.0f},
    {"ice", 0.1f, 0.0f},
};
constexpr int kSurfaceMaterialCount = int(sizeof(kSurfaceMaterials) / sizeof(kSurfaceMaterials[0]));

const TSurfaceMaterial& MaterialOrGeneric(int index)
{
    return kSurfaceMaterials[index >= 0 && index < kSurfaceMaterialCount ? index : 0];
}

} // namespace

int JointTypeFromName(const char* name)
{
    if (!name)
        return PHYSICS_JOINT_NONE;
    for (int i = 0; i < PHYSICS_JOINT_TYPE_COUNT; ++i)
        if (strcasecmp(name, kJointTypeNames[i]) == 0)
            return i;
    return PHYSICS_JOINT_NONE;
}

const char* GetJointTypeName(int type)
{
    return type >= 0 && type < PHYSICS_JOINT_TYPE_COUNT ? kJointTypeNames[type] : nullptr;
}

const char* GetJointParamName(int index)
{
    return index >= 0 && index < PHYSICS_JOINT_PARAM_COUNT ? kJointParams[index].m_pName : nullptr;
}

int GetOdeJointParam(int index, int axis)
{
    if (index < 0 || index >= PHYSICS_JOINT_PARAM_COUNT || axis < 0 || axis >= kPhysicsJointAxisCount)
        return -1;
    // ODE numbers the parameters of further axes in blocks of dParamGroup: Vel on axis 1 is
    // dParamVel + dParamGroup, which is dParamVel2.
    return kJointParams[index].m_iOde + dParamGroup * axis;
}

int GetSurfaceMaterialCount()
{
    return kSurfaceMaterialCount;
}

const char* GetSurfaceMaterialName(int index)
{
    return index >= 0 && index < kSurfaceMaterialCount ? kSurfaceMaterials[index].m_pName : nullptr;
}

int FindSurfaceMaterial(const char* text)
{
    // Case counts here, and the lowest index wins: "vchassis_metal" gives 3 for vchassis, not 5
    // for metal.
    if (text)
        for (int i = 0; i < kSurfaceMaterialCount; ++i)
            if (std::strstr(text, kSurfaceMaterials[i].m_pName))
                return i;
    return kSurfaceMaterialCount;
}

int GetSurfaceMaterialIndex(const char* text, int defaultIndex)
{
    const int index = FindSurfaceMaterial(text);
    return index == kSurfaceMaterialCount ? defaultIndex : index;
}

float GetSurfaceFriction(int a, int b)
{
    // Metal on glass gives 0.7 * 0.2 = 0.14; the 0 of vtyre makes the product 0 with any partner.
    return MaterialOrGeneric(a).m_fFriction * MaterialOrGeneric(b).m_fFriction;
}

float GetSurfaceBounce(int a, int b)
{
    return std::min(1.0f, MaterialOrGeneric(a).m_fBounce + MaterialOrGeneric(b).m_fBounce);
}
