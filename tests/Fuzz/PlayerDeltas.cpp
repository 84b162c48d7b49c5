// Rules-state deltas, race-info deltas and player references as packets and
// demo files carry them, read in a local session with both player managers:
// the first byte picks the reader for each record, the rest is the stream.
// Every value read must stay inside what its field can hold.
#include <vector>

#include "FuzzSupport.h"
#include "Network/NetworkBitStream.h"
#include "Network/NetworkManager.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/GameRulesState.h"
#include "Rules/PowerUpTypes.h"

namespace
{

// Runs one stream through three readers and checks the result after each record. One race info and
// one rules state last for the whole input, so a delta is read over what earlier records left and
// the checks see the accumulated values. The session is started once, before the first input, and
// is kept for later ones.
ANetworkManager* s_pManager = nullptr;

void CheckRaceInfo(const APlayerRaceInfo& info)
{
    if (info.GetResult() < 0 || info.GetResult() > APlayerRaceInfo::RESULT_GOLD)
        Fuzz::Fail("a result outside 0..6");
    if (info.GetPowerUpKind() < -1 || info.GetPowerUpKind() >= POWERUP_TYPE_COUNT)
        Fuzz::Fail("a power-up kind outside the table");
    if (info.GetRoom() < -32768 || info.GetRoom() > 32767)
        Fuzz::Fail("a room outside 16 bits");
}

void CheckRulesState(const AGameRulesState& state)
{
    if (state.GetPhase() < 0 || state.GetPhase() > AGameRulesState::kMaxPhase)
        Fuzz::Fail("a phase outside 0..4");
    if (state.GetFlags() > AGameRulesState::kMaxFlags)
        Fuzz::Fail("flags outside 14 bits");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t program = data[0];
    std::vector<std::uint8_t> buffer(data + 1, data + size);
    ANetworkBitStream stream;
    stream.SetBuffer(buffer.data(), std::int32_t(buffer.size()), 0);
    APlayerRaceInfo info;
    info.SetPlayerIndex(0);
    AGameRulesState state;
    // Overflow is tested only between records, so the record that runs out of bytes still has its
    // result checked.
    for (int record = 0; record < 64 && !stream.HasOverflowed(); ++record)
    {
        // Two bits per record, repeating every four records: 0x24 gives race info, rules state,
        // player reference, race info. Values 2 and 3 both pick the player reference.
        switch ((program >> (2 * (record % 4))) & 3)
        {
        case 0:
            info.Read(stream);
            CheckRaceInfo(info);
            break;
        case 1:
            state.Read(stream);
            CheckRulesState(state);
            break;
        default:
        {
            // The selectors repeat every four records, so the flag is fixed by position in the
            // program byte: false for bits 0-1 and 4-5, true for the others. A result of -1 is
            // accepted too.
            const int slot = AClientPlayerManager::ReadPlayerRef(stream, (record & 1) != 0);
            if (slot < -1 || slot >= ABasePlayerManager::kMaxPlayers)
                Fuzz::Fail("a player reference outside the table");
            break;
        }
        }
    }
    // Equality is allowed, as a stream read to its end stands exactly at the size.
    if (stream.GetReadBytePosition() > std::int32_t(buffer.size()))
        Fuzz::Fail("a read past the buffer");
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    s_pManager = new ANetworkManager;
    new AServerPlayerManager;
    new AClientPlayerManager;
    if (!s_pManager->StartLocalSession())
        Fuzz::Fail("no local session");
    s_pManager->RunEarly(1.0f / 30);
    s_pManager->RunLate(1.0f / 30);
    return 0;
}
