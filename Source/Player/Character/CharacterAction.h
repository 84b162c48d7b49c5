// An inventory action of a character: drop the held item (0), exchange it
// with a box cell of a unit slot (1), with an equipment slot of a unit slot
// (2), or none (3).
#pragma once

#include "Gimbrel/Object.h"

class ANetworkBitStream;

class ACharacterAction : public Gimbrel::TObject
{
    GIMBREL_CLASS(ACharacterAction)
public:
    enum : int
    {
        KIND_DROP = 0,
        KIND_BOX = 1,
        KIND_EQUIPMENT = 2,
        KIND_NONE = 3,
    };

    // The network form: kind, then unit slot, x, y (box) or unit slot,
    // equipment slot, each 8 bits. Any other kind fails the stream. True
    // when the stream has not failed.
    bool Read(ANetworkBitStream& stream);

    int Kind = KIND_NONE;
    int UnitSlot = 0;
    // Box cell x and y, or the equipment slot in the first.
    int Coordinates[2] = {0, 0};
};
