// Packet buffers as a peer sends them, dispatched in a running local
// session: the first byte picks the sender (the server or a player slot)
// and the dispatch mode, the rest is the buffer. One network step follows,
// so relayed packets travel too.
#include <vector>

#include "FuzzSupport.h"
#include "Network/NetworkBitStream.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkPacket.h"
#include "Root/GameState.h"
#include "Root/Manager.h"

namespace
{

ANetworkManager* s_pManager = nullptr;

// Takes the chat lines the client side shows.
class AChatSink : public AGameState
{
public:
    void OnChatMessage(const char* text, int) override
    {
        for (const char* p = text; *p; ++p)
            if (p - text >= 100)
                Fuzz::Fail("a chat line past its buffer");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int sender = int(data[0] % 5) - 1;
    const int mode = (data[0] / 5) % 3;
    std::vector<std::uint8_t> buffer(data + 1, data + size);
    ANetworkBitStream stream;
    stream.SetBuffer(buffer.data(), std::int32_t(buffer.size()), 0);
    DispatchPackets(stream, sender, mode);
    if (stream.GetReadBytePosition() > std::int32_t(buffer.size()))
        Fuzz::Fail("dispatch read past the buffer");
    s_pManager->RunEarly(1.0f / 30);
    s_pManager->RunLate(1.0f / 30);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    s_pManager = new ANetworkManager;
    g_NetworkedCreationMode = 2;
    AGameStateManager* states = new AGameStateManager;
    g_NetworkedCreationMode = 0;
    states->PushState(new AChatSink);
    if (!s_pManager->StartLocalSession())
        Fuzz::Fail("no local session");
    return 0;
}
