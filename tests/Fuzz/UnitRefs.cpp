// Unit references as packets and demos carry them: every 32-bit value read
// must resolve to a live unit that bears its index and serial, or to none.
// The program also asks the server's ghost-id maps of two players.
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "Gimbrel/BitStream.h"
#include "Network/NetworkEvents.h"
#include "Root/EventHook.h"
#include "Root/Manager.h"
#include "Unit/Unit.h"
#include "Unit/UnitManager.h"

namespace
{

// Sets up four units in the client manager and one in the server manager, then reads the input as
// a run of references and checks each lookup against this list. The server unit must be made last,
// because s_Units.back() stands for it both when player 1 gets a ghost id and when a ghost lookup
// is checked.
std::vector<AUnit*> s_Units;

void MakeUnit(AUnitManager* manager, int side, int serial, int index)
{
    AUnitCreateData data;
    // With serial 0 no id is set in the create data, and the side and index arguments go unused.
    if (serial)
        data.m_UnitId.Set(side, serial, index, false);
    AUnit* unit = manager->CreateUnitOfClass(nullptr, ACLUnit::StaticClassInfo(), &data);
    if (!unit)
        Fuzz::Fail("no test unit");
    s_Units.push_back(unit);
}

bool IsTestUnit(AUnit* unit)
{
    for (AUnit* known : s_Units)
        if (known == unit)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    for (int mode = 1; mode <= 2; ++mode)
    {
        g_NetworkedCreationMode = mode;
        new AUnitManager();
    }
    g_NetworkedCreationMode = 0;
    MakeUnit(g_pClientUnitManager, UNIT_SIDE_CLIENT, 3, 7);
    MakeUnit(g_pClientUnitManager, UNIT_SIDE_CLIENT, 255, 999);
    MakeUnit(g_pClientUnitManager, UNIT_SIDE_CLIENT, 0, 0);
    MakeUnit(g_pClientUnitManager, UNIT_SIDE_PLAYBACK, 1, 0);
    MakeUnit(g_pServerUnitManager, UNIT_SIDE_SERVER, 0, 0);
    for (int slot = 0; slot < 2; ++slot)
    {
        APlayerEvent joined;
        joined.ServerSide = true;
        joined.Slot = slot;
        BroadcastEvent(g_PlayerJoinedHooks, &joined);
    }
    g_pServerUnitManager->AllocatePlayerGhostId(1, s_Units.back());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> buffer(data, data + size);
    Gimbrel::TBitStream stream;
    stream.SetBuffer(buffer.data(), std::int32_t(buffer.size()), 0);
    for (;;)
    {
        // Noted before the read moves the cursor, so that the same four bytes can be fetched from
        // the buffer below.
        const std::int32_t position = stream.GetReadBytePosition();
        AUnit* unit = nullptr;
        if (!ReadUnitRef(stream, &unit))
            break;
        std::uint32_t value = 0;
        std::memcpy(&value, buffer.data() + position, 4);
        AUnitId read(value);
        // Finding no unit passes. The side is not compared, only index and serial.
        if (unit && (!IsTestUnit(unit) || unit->GetId().GetIndex() != read.GetIndex() ||
                     unit->GetId().GetSerial() != read.GetSerial()))
            Fuzz::Fail("a reference resolved to the wrong unit");
        // The low six bits give slots -16 to 47, so lookups also run for negative slots and ones
        // that never joined; a value of 17 asks for player 1, who holds the ghost id.
        AUnit* ghost = g_pServerUnitManager->GetPlayerGhostUnit(int(value & 63) - 16, read);
        if (ghost && ghost != s_Units.back())
            Fuzz::Fail("a ghost id resolved to the wrong unit");
        // Checked more loosely than the reference: the unit must be one from the list, whatever
        // its index and serial.
        AUnit* direct = FindUnit(read);
        if (direct && !IsTestUnit(direct))
            Fuzz::Fail("an id resolved to no unit of ours");
    }
    return 0;
}
