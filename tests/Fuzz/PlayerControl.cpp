// Control records as a client sends them: any bytes read as a record of
// either of two players. A record that reads has at most 14 flag bits, axes
// within -1..1, and a unit target only when the sender knows the ghost id,
// naming the server unit itself; a record written again reads back equal.
#include <cmath>
#include <vector>

#include "FuzzSupport.h"
#include "Network/NetworkBitStream.h"
#include "Network/NetworkEvents.h"
#include "Root/EventHook.h"
#include "Root/Manager.h"
#include "Unit/PlayerControl.h"
#include "Unit/UnitManager.h"

namespace
{

AUnit* s_pTarget = nullptr;
// Player 1's ghost id of the target.
AUnitId s_GhostId;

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
    AUnitCreateData data;
    s_pTarget = g_pServerUnitManager->CreateUnitOfClass(nullptr, ASVUnit::StaticClassInfo(), &data);
    for (int slot = 0; slot < 2; ++slot)
    {
        APlayerEvent joined;
        joined.ServerSide = true;
        joined.Slot = slot;
        BroadcastEvent(g_PlayerJoinedHooks, &joined);
    }
    s_GhostId = g_pServerUnitManager->AllocatePlayerGhostId(1, s_pTarget);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int sender = data[0] & 1;
    std::vector<std::uint8_t> buffer(data + 1, data + size);
    ANetworkBitStream stream;
    stream.SetBuffer(buffer.data(), std::int32_t(buffer.size()), 0);
    stream.SetVectorEncoding((data[0] & 2) ? Gimbrel::TVectorEncoding::Raw : Gimbrel::TVectorEncoding::Compact);
    APlayerControl control;
    const bool read = control.Read(stream, sender);
    stream.DetachBuffer();
    if (!read)
        return 0;
    if (control.m_Flags >= (1u << 14))
        Fuzz::Fail("more than 14 flag bits");
    if (!(std::fabs(control.m_AxisX) <= 1.0f) || !(std::fabs(control.m_AxisY) <= 1.0f))
        Fuzz::Fail("an axis outside -1..1");
    if (control.HasFlag(PLAYER_CONTROL_TARGET_UNIT) && !control.HasFlag(PLAYER_CONTROL_TARGET_POSITION) &&
        (sender != 1 || control.m_TargetUnit != s_pTarget->GetId()))
        Fuzz::Fail("a unit target the sender does not know");

    std::uint8_t again[64] = {};
    ANetworkBitStream out;
    out.SetBuffer(again, sizeof again, 1);
    out.SetVectorEncoding(Gimbrel::TVectorEncoding::Raw);
    if (control.HasFlag(PLAYER_CONTROL_TARGET_UNIT) && !control.HasFlag(PLAYER_CONTROL_TARGET_POSITION))
        control.m_TargetUnit = s_GhostId;
    if (!control.Write(out))
        Fuzz::Fail("a read record does not write");
    ANetworkBitStream in(out, again, out.GetWriteBytePosition(), 0);
    APlayerControl back;
    if (!back.Read(in, 1) || back.m_Flags != control.m_Flags)
        Fuzz::Fail("a written record reads back otherwise");
    out.DetachBuffer();
    in.DetachBuffer();
    return 0;
}
