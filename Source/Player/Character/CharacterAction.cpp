/*
 * Decodes an inventory action from a network stream, where the leading kind decides how many 8-bit
 * fields follow: none for a drop, three for a box, two for equipment.
 */
#include "Player/Character/CharacterAction.h"

#include "Network/NetworkBitStream.h"

GIMBREL_REGISTER_CLASS(ACharacterAction, Gimbrel::TObject)

bool ACharacterAction::Read(ANetworkBitStream& stream)
{
    std::int32_t kind = 0;
    if (!stream.ReadUInt8ToInt(kind))
        return false;
    Kind = kind;
    switch (Kind)
    {
    case KIND_DROP:
        break;
    case KIND_BOX:
        stream.ReadUInt8ToInt(UnitSlot);
        stream.ReadUInt8ToInt(Coordinates[0]);
        stream.ReadUInt8ToInt(Coordinates[1]);
        break;
    case KIND_EQUIPMENT:
        stream.ReadUInt8ToInt(UnitSlot);
        stream.ReadUInt8ToInt(Coordinates[0]);
        break;
    default:
        // KIND_NONE ends here too, so a received 3 is refused.
        stream.MarkFailed();
        break;
    }
    return !stream.HasOverflowed();
}
