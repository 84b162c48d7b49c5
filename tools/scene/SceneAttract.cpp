/*
 * Lays out a cross of rooms by joining portals, then scatters small props near the middle of some
 * of them. The room types are looked up first, then the arms are built one at a time from the
 * crossing outwards; a straight room gets its props as soon as it is joined, the crossing last.
 * The random draws come from the shared generator in that order, so reordering the steps changes
 * which props a given seed produces.
 */
#include "tools/scene/SceneAttract.h"

#include "Gimbrel/Geometry.h"
#include "Gimbrel/Log.h"
#include "Layout/RMEntity.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Layout/RMOOBoxSet.h"
#include "Layout/RMRoom.h"
#include "Layout/RMRoomType.h"
#include "Root/SystemManager.h"

namespace
{

RMRoomType* FindRoomType(const char* name)
{
    return static_cast<RMRoomType*>(g_pRMManager->FindSpaceType(name, RMRoomType::StaticClassInfo(), true));
}

// The centre of the room's boxes on its floor plane, in its own frame.
D3DXVECTOR3 RoomCentre(RMRoom* room)
{
    // Measured with a default transform, so the box stays in the room's own frame, the one props
    // are placed in. A room without a type yields its origin.
    D3DXVECTOR3 centre(0.0f, 0.0f, 0.0f);
    if (RMRoomType* type = room->GetRoomType())
    {
        ABoundingBox box;
        type->GetObstruction().GetWorldBounds(&box, RMTransform());
        box.GetCentre(&centre);
    }
    centre.z = 0.0f;
    return centre;
}

RMRoom* CreateRoom(RMLevel* level, RMRoomType* type)
{
    // The cast holds because the space is asked for as an RMRoom; null covers both a failed
    // creation and a failed initialisation.
    RMSpace* space = level->CreateSpace(RMRoom::StaticClassInfo(), type, nullptr);
    return space && level->InitialiseSpace(space) ? static_cast<RMRoom*>(space) : nullptr;
}

int Sign(float value)
{
    return (value > 0.0f) - (value < 0.0f);
}

} // namespace

const char* const ASceneAttract::kPropModels[kPropModelCount] = {
    "basicg_ball1", "basicg_ball2", "basicg_ball3", "basicg_block1", "basicg_cyl1",
    "basicg_cyl2",  "basicg_pyr1",  "basicg_pyr2",  "basicg_pyr3"};
const D3DXVECTOR3 ASceneAttract::kCameraPosition(-50.0f, 0.0f, 20.0f);
const D3DXVECTOR3 ASceneAttract::kCameraTarget(0.0f, 50.0f, -5.0f);

// A failure partway returns with the rooms made so far still in the level, so the caller has to
// treat it as incomplete.
bool ASceneAttract::BuildAttractLevel(RMLevel* level)
{
    if (!level || !g_pRMManager)
        return false;
    RMRoomType* centreType = FindRoomType("basick_intc");
    RMRoomType* straightType = FindRoomType("basick_s");
    RMRoomType* spareType = FindRoomType("basick_fln");
    RMRoomType* nextToLastType = FindRoomType("basick_fch");
    RMRoomType* endType = FindRoomType("basick_endc");
    if (!centreType || !straightType || !spareType || !nextToLastType)
    {
        LogWarning("The attract arena needs the room types basick_intc, basick_s, basick_fln and basick_fch\n");
        return false;
    }
    RMRoom* centre = CreateRoom(level, centreType);
    if (!centre)
        return false;
    for (int arm = 0; arm < kArmCount; ++arm)
    {
        RMRoom* previous = centre;
        // At the crossing the portal number is the arm's index; further out, each room is entered
        // by portal 0 and left by portal 1.
        int previousPortal = arm;
        for (int j = 0; j < kArmLength; ++j)
        {
            // With arms of three rooms, j = 0 is the straight, j = 1 the next to last and j = 2
            // the end.
            RMRoomType* type = j == kArmLength - 2 ? nextToLastType : j == kArmLength - 1 ? endType : straightType;
            RMRoom* room = CreateRoom(level, type);
            if (!room)
                return false;
            ConnectRoomPortals(previous, previousPortal, room, 0, true);
            previous = room;
            previousPortal = 1;
            if (type == straightType)
                AddProps(level, room);
        }
    }
    AddProps(level, centre);
    level->Update();
    return true;
}

void ASceneAttract::AddProps(RMLevel* level, RMRoom* room)
{
    RMSpaceType* type = g_pRMManager->FindSpaceType("model", RMEntityType::StaticClassInfo(), true);
    if (!type)
        return;
    const D3DXVECTOR3 centre = RoomCentre(room);
    const int count = g_Random.GetInt(1, 2);
    int lastSign = 0;
    for (int i = 0; i < count; ++i)
    {
        const float a = g_Random.GetSignedFloat();
        // Its size in [0.5, 1.5); props alternate sides.
        float x = a + 0.5f * float(Sign(a));
        // For example, a = -0.3 gives x = -0.8; if the next a is -0.2, its -0.7 is mirrored to 0.7
        // and that prop lands 7 units out on the other side.
        if (lastSign != 0 && Sign(x) == lastSign)
            x = -x;
        lastSign = Sign(x);
        const float y = g_Random.GetSignedFloat();
        RMSpace* prop = level->CreateSpace(type->GetSpaceClass(), type, room);
        if (!prop || !level->InitialiseSpace(prop))
            return;
        prop->GetUserData().SetString("Model", kPropModels[g_Random.GetInt(0, kPropModelCount - 1)]);
        prop->SetLocalPlacement(room, D3DXVECTOR3(centre.x + 10.0f * x, centre.y + 10.0f * y, 0.0f),
                                D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    }
}
