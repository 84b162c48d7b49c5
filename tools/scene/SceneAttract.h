// The attract arena, built from room types at run time the way the front
// end builds it: a crossing with four arms of three rooms ("basick_s",
// "basick_fch", "basick_endc"), props on the arms' straights and on the
// crossing. The attract camera looks over it.
#pragma once

#include "Platform/Math/D3DXMath.h"

class RMLevel;
class RMRoom;

class ASceneAttract
{
public:
    static constexpr int kArmCount = 4;
    static constexpr int kArmLength = 3;
    static constexpr int kPropModelCount = 9;
    // The models a prop is drawn with, picked at random.
    static const char* const kPropModels[kPropModelCount];
    // The attract camera: its position and the point it looks at.
    static const D3DXVECTOR3 kCameraPosition;
    static const D3DXVECTOR3 kCameraTarget;

    // Builds the rooms, props and placements into the level (of the loaded
    // definitions); false when a required room type is missing or a room
    // cannot be made. Draws on g_Random.
    static bool BuildAttractLevel(RMLevel* level);
    // One or two "model" entities in the room, on alternating sides of its
    // centre, each with a random prop model.
    static void AddProps(RMLevel* level, RMRoom* room);
};
