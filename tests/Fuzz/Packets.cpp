// Game packets: any buffer is dispatched over the registered packet types,
// as data from the server (live, or demo data in either playback mode) or
// from a client slot, in a local session. The first byte picks the sender
// and mode; the rest is the buffer.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "Network/ClientNetworkInterface.h"
#include "Network/NetworkBitStream.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const int sender = (data[0] & 0x80) ? int(data[0] & 0x1F) : -1;
    const int mode = (data[0] & 0x7F) % 3;
    std::vector<std::uint8_t> bytes(data + 1, data + size);

    ANetworkManager manager;
    if (!manager.StartLocalSession())
        Fuzz::Fail("no local session");
    ANetworkBitStream stream;
    stream.SetBuffer(bytes.data(), std::int32_t(bytes.size()), 0);
    DispatchPackets(stream, sender, mode);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    return 0;
}
