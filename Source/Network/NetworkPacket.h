// Packet numbering, framing and dispatch.
//
// A packet is a type byte (bits 0-6 the type, bit 7 the channel flag on
// packets toward a client), its payload, and an end byte repeating the
// 7-bit type. There is no length: the receiver finds the next packet only by
// parsing the payload of the current one.
//
// The twenty game types (0-19) are numbered by one function in table order,
// run on the first use of the table, so the numbers never depend on the
// order of static initialisers. Types registered by tests, tools and
// benchmarks come after them.
#pragma once

#include <chrono>
#include <cstdint>

#include "Gimbrel/Log.h"
#include "Gimbrel/Object.h"
#include "Network/NetworkBitStream.h"

// Base of the packet classes: their class records name the packet types.
class ANetworkPacket : public Gimbrel::TObject
{
    GIMBREL_CLASS(ANetworkPacket)
public:
};

// (stream behind the type byte, sender slot or -1 for data from the server,
// bit 7 of the type byte, extra = 0) -> accepted.
using APacketHandler = bool (*)(ANetworkBitStream& stream, int sender, bool flag, int extra);

struct APacketType
{
    Gimbrel::TClassInfo* ClassInfo = nullptr;
    APacketHandler Handler = nullptr;
};

constexpr int kPacketTypeCapacity = 32;
constexpr int kGamePacketTypeCount = 20;
constexpr std::uint8_t kPacketFlagBit = 0x80;
constexpr std::uint8_t kPacketTypeMask = 0x7F;

// Appends a type; returns its number. A 33rd type is a critical error.
int RegisterPacketType(Gimbrel::TClassInfo* classInfo, APacketHandler handler);
int GetPacketTypeCount();
// The entry of a registered type (0 <= type < GetPacketTypeCount()).
const APacketType& GetPacketType(int type);
// The class name of a type's record, or "?".
const char* GetPacketTypeName(int type);

// Open a packet: select the stream of the server slot or of player slot
// slot (flag true: the guaranteed one), flush it first when fewer than
// reserve bytes are left (negative: 400), write the type byte (with bit 7
// toward a client when flag is set) and return the stream. Without packet
// buffers, or for a slot outside 0..31, the stream takes no bytes.
ANetworkBitStream* BeginPacketToServer(int type, bool flag, int reserve = -1);
ANetworkBitStream* BeginPacketToClient(int type, int slot, bool flag, int reserve = -1);

// Writes the end byte of a packet of that type.
void EndPacket(int type, ANetworkBitStream& stream);

// Parses every packet of a received buffer and hands each to its handler.
// mode: 0 live, 1 demo playback, 2 demo playback without map packets.
void DispatchPackets(ANetworkBitStream& stream, int sender, int mode);
// The first packet of a message that is unknown, refused or fails its end
// check ends it: nothing after it is read, and one line names the packet
// and the peer (none more when the handler told why).
//
// A message received from a peer, dispatched live. Every line logged while
// it is dispatched counts against that peer's limit: the first few of each
// second are written, and one line later tells how many more were held back.
void DispatchReceived(ANetworkBitStream& stream, int sender);
// Tells what the peers' limits held back once their second is over; called
// every step, so that a peer gone quiet is told too.
void TellHeldPeerLines();
// For handlers that act on what they read: whether the packet's end byte
// comes next, so that a packet failing its end check changes nothing.
bool PacketEndFollows(const ANetworkBitStream& stream, int type);

// The clock of the peers' limits (null: the steady clock), for tests.
using APacketLineClock = std::chrono::steady_clock::time_point (*)();
void SetPacketLineClock(APacketLineClock clock);

// For handlers refusing an out-of-range count, index or length: logs one
// warning naming the type, the peer and the value, and returns false.
bool RejectPacketValue(int type, const char* what, int value);
// The same with a text of the handler's own after "Rejected packet of type
// %i (%s): ".
bool RejectPacket(int type, const char* format, ...) GIMBREL_PRINTF(2, 3);

// The mode of the last dispatch.
extern int g_PacketDispatchMode;
