/*
 * Builds a sprung joint on top of ODE's slider by hanging a heap record on the joint's data
 * pointer and listing that record in a set. The set decides whether a joint is a slider2, so every
 * setter and getter goes through it before using the record. Anchors and axis are stored in body
 * coordinates and turned back to world space when read. Attach the bodies before setting anchor or
 * axis, since both are converted with the bodies' poses at that moment. Records are freed by
 * DestroyPhysicsJoint or, for a whole world, by ReleaseSlider2Records.
 */
#include "Physics/Slider2.h"

#include <algorithm>
#include <unordered_set>

namespace
{

struct ASlider2Record
{
    // Lets ReleaseSlider2Records pick out a world's records without touching the joints.
    dWorldID m_World;
    // The same world point seen from each body. The two agree when the anchor is set and drift
    // apart as the suspension moves.
    dVector3 m_Anchor1;
    dVector3 m_Anchor2;
    dVector3 m_Axis1;
    dQuaternion m_Qrel;
    dReal m_SuspensionErp;
    dReal m_SuspensionCfm;
};

// Owns the records: whoever takes one out must also delete it.
std::unordered_set<ASlider2Record*>& Records()
{
    static std::unordered_set<ASlider2Record*> s_Records;
    return s_Records;
}

ASlider2Record* FindRecord(dJointID joint)
{
    if (!joint)
        return nullptr;
    // The pointer is looked up by address and not dereferenced, so a joint carrying some other
    // user data simply counts as not a slider2.
    auto* record = static_cast<ASlider2Record*>(dJointGetData(joint));
    return record && Records().count(record) ? record : nullptr;
}

// The record of a slider2 joint; misuse is reported and does not return.
ASlider2Record* CheckedRecord(dJointID joint, const char* function)
{
    if (!joint)
        dDebug(2, "bad joint argument (%s:%d)", function, __LINE__);
    ASlider2Record* record = FindRecord(joint);
    if (!record)
        dDebug(2, "joint is not a slider2 (%s:%d)", function, __LINE__);
    return record;
}

void CheckResult(const dReal* result, const char* function)
{
    if (!result)
        dDebug(2, "bad result argument (%s:%d)", function, __LINE__);
}

// Local to world for a body, or the vector itself without one.
void ToWorldPoint(dBodyID body, const dVector3 local, dVector3 out)
{
    if (body)
        dBodyGetRelPointPos(body, local[0], local[1], local[2], out);
    else
        for (int i = 0; i < 3; ++i)
            out[i] = local[i];
}

void ToLocalPoint(dBodyID body, dReal x, dReal y, dReal z, dVector3 out)
{
    if (body)
    {
        dBodyGetPosRelPoint(body, x, y, z, out);
    }
    else
    {
        out[0] = x;
        out[1] = y;
        out[2] = z;
    }
}

// Without body 1 the stored axis is already taken as a world direction.
void WorldAxis(dJointID joint, const ASlider2Record* record, dVector3 out)
{
    if (dBodyID body1 = dJointGetBody(joint, 0))
        dBodyVectorToWorld(body1, record->m_Axis1[0], record->m_Axis1[1], record->m_Axis1[2], out);
    else
        for (int i = 0; i < 3; ++i)
            out[i] = record->m_Axis1[i];
}

// Hands the axis to the slider, which takes the bodies' offset and relative
// orientation as they are now, and keeps the spring rows in place.
void ApplyAxis(dJointID joint, const ASlider2Record* record)
{
    dVector3 axis;
    WorldAxis(joint, record, axis);
    dJointSetSliderAxis(joint, axis[0], axis[1], axis[2]);
    // Equal stops make the pose just captured the rest position, towards which the spring pulls.
    dJointSetSliderParam(joint, dParamLoStop, 0);
    dJointSetSliderParam(joint, dParamHiStop, 0);
}

} // namespace

dJointID dJointCreateSlider2(dWorldID world, dJointGroupID group)
{
    if (!world)
        dDebug(2, "Bad argument(s) (%s:%d)", __func__, __LINE__);
    dJointID joint = dJointCreateSlider(world, group);
    // Zeroed, so the relative orientation reads as four zeros until the first anchor is set.
    auto* record = new ASlider2Record{};
    record->m_World = world;
    // The axis is x until dJointSetSlider2Axis changes it.
    record->m_Axis1[0] = 1;
    record->m_SuspensionErp = dWorldGetERP(world);
    record->m_SuspensionCfm = dWorldGetCFM(world);
    Records().insert(record);
    dJointSetData(joint, record);
    dJointSetSliderParam(joint, dParamLoStop, 0);
    dJointSetSliderParam(joint, dParamHiStop, 0);
    dJointSetSliderParam(joint, dParamStopERP, record->m_SuspensionErp);
    dJointSetSliderParam(joint, dParamStopCFM, record->m_SuspensionCfm);
    return joint;
}

// Stores the anchor in both body frames and the current relative orientation, then restarts the
// slider from the present pose. With body 1 unrotated at (0, 0, 1), a world anchor at the origin
// is stored as (0, 0, -1) for it.
void dJointSetSlider2Anchor(dJointID joint, dReal x, dReal y, dReal z)
{
    ASlider2Record* record = CheckedRecord(joint, __func__);
    dBodyID body1 = dJointGetBody(joint, 0);
    dBodyID body2 = dJointGetBody(joint, 1);
    ToLocalPoint(body1, x, y, z, record->m_Anchor1);
    ToLocalPoint(body2, x, y, z, record->m_Anchor2);

    // A missing body counts as unrotated. The result is the inverse of q1 times q2, so two bodies
    // with equal rotations give (1, 0, 0, 0).
    dQuaternion q1 = {1, 0, 0, 0};
    if (body1)
        std::copy(dBodyGetQuaternion(body1), dBodyGetQuaternion(body1) + 4, q1);
    dQuaternion conj1 = {q1[0], -q1[1], -q1[2], -q1[3]};
    if (body2)
        dQMultiply0(record->m_Qrel, conj1, dBodyGetQuaternion(body2));
    else
        std::copy(conj1, conj1 + 4, record->m_Qrel);
    ApplyAxis(joint, record);
}

void dJointSetSlider2Axis(dJointID joint, dReal x, dReal y, dReal z)
{
    ASlider2Record* record = CheckedRecord(joint, __func__);
    dBodyID body1 = dJointGetBody(joint, 0);
    if (!body1)
        return;
    dVector3 axis = {x, y, z, 0};
    // ODE turns a zero vector into (1, 0, 0) here, so the stored axis has unit length even then.
    dSafeNormalize3(axis);
    // Kept in body 1's frame so that the axis turns with it: if the body is turned 90 degrees
    // about z, world x is stored as (0, -1, 0).
    dBodyVectorFromWorld(body1, axis[0], axis[1], axis[2], record->m_Axis1);
    ApplyAxis(joint, record);
}

void dJointGetSlider2Anchor(dJointID joint, dVector3 result)
{
    ASlider2Record* record = CheckedRecord(joint, __func__);
    CheckResult(result, __func__);
    ToWorldPoint(dJointGetBody(joint, 0), record->m_Anchor1, result);
}

void dJointGetSlider2Anchor2(dJointID joint, dVector3 result)
{
    ASlider2Record* record = CheckedRecord(joint, __func__);
    CheckResult(result, __func__);
    ToWorldPoint(dJointGetBody(joint, 1), record->m_Anchor2, result);
}

void dJointGetSlider2Axis(dJointID joint, dVector3 result)
{
    ASlider2Record* record = CheckedRecord(joint, __func__);
    CheckResult(result, __func__);
    WorldAxis(joint, record, result);
}

void dJointSetSlider2Param(dJointID joint, int parameter, dReal value)
{
    ASlider2Record* record = CheckedRecord(joint, __func__);
    if (parameter == dParamSuspensionERP)
    {
        // The getter reads the record, not the slider, so both must be changed together.
        record->m_SuspensionErp = value;
        dJointSetSliderParam(joint, dParamStopERP, value);
    }
    else if (parameter == dParamSuspensionCFM)
    {
        record->m_SuspensionCfm = value;
        dJointSetSliderParam(joint, dParamStopCFM, value);
    }
}

dReal dJointGetSlider2Param(dJointID joint, int parameter)
{
    ASlider2Record* record = CheckedRecord(joint, __func__);
    if (parameter == dParamSuspensionERP)
        return record->m_SuspensionErp;
    if (parameter == dParamSuspensionCFM)
        return record->m_SuspensionCfm;
    // Any other parameter reads as 0.
    return 0;
}

bool dJointIsSlider2(dJointID joint)
{
    return FindRecord(joint) != nullptr;
}

void dJointGetSlider2Qrel(dJointID joint, dQuaternion result)
{
    ASlider2Record* record = CheckedRecord(joint, __func__);
    CheckResult(result, __func__);
    std::copy(record->m_Qrel, record->m_Qrel + 4, result);
}

void DestroyPhysicsJoint(dJointID joint)
{
    if (!joint)
        return;
    // The record is found through the joint's data, so this must come before the joint is
    // destroyed.
    if (ASlider2Record* record = FindRecord(joint))
    {
        Records().erase(record);
        delete record;
    }
    dJointDestroy(joint);
}

void ReleaseSlider2Records(dWorldID world)
{
    auto& records = Records();
    for (auto it = records.begin(); it != records.end();)
    {
        if ((*it)->m_World == world)
        {
            delete *it;
            // Erasing returns the next element, so the iterator is advanced by hand only for
            // records that stay.
            it = records.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

int GetSlider2RecordCount()
{
    return int(Records().size());
}
