// One bad peer against the host: links that never say hello, and a peer
// that sends far faster than the game takes its messages.
#include "NetTestSupport.h"

#include <cstring>
#include <map>
#include <set>

using namespace NetTest;

namespace
{

// A host whose game keeps every received buffer until its next step, as
// the game's main loop does; counts what waits and what each player sent.
class SteppedGame
{
public:
    explicit SteppedGame(const Options& options)
    {
        session = ServerSession::Create(options);
        EXPECT_TRUE(session->Initialize([this](const Message& message) { return Handle(message); }));
        EXPECT_EQ(Result::Ok, session->Host(guid, "flood", 0, 0));
        port = session->SessionPort();
    }
    ~SteppedGame()
    {
        session->Close();
        Step();
    }

    // Frees what the game took since the last step; returns the bytes that waited.
    std::uint64_t Step()
    {
        std::vector<BufferHandle> kept;
        std::uint64_t bytes = 0;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            kept.swap(m_Kept);
            bytes = m_KeptBytes;
            m_KeptBytes = 0;
        }
        for (BufferHandle buffer : kept)
            ServerSession::ReturnBuffer(buffer);
        return bytes;
    }

    // The counters a player sent, in arrival order.
    std::vector<std::uint32_t> Counters(PlayerId player)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Counters[player];
    }

    bool Destroyed(PlayerId player)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Destroyed.count(player) > 0;
    }

    AppGuid guid = RandomGuid();
    std::unique_ptr<ServerSession> session;
    int port = -1;

private:
    HandlerAnswer Handle(const Message& message)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (message.type == MessageType::DestroyPlayer)
            m_Destroyed.insert(message.player);
        if (message.type != MessageType::Receive)
            return HandlerAnswer::Done;
        if (message.size == sizeof(std::uint32_t))
        {
            std::uint32_t counter = 0;
            std::memcpy(&counter, message.data, sizeof counter);
            m_Counters[message.player].push_back(counter);
        }
        m_Kept.push_back(message.buffer);
        m_KeptBytes += message.size;
        return HandlerAnswer::KeepBuffer;
    }

    std::mutex m_Mutex;
    std::vector<BufferHandle> m_Kept;
    std::uint64_t m_KeptBytes = 0;
    std::map<PlayerId, std::vector<std::uint32_t>> m_Counters;
    std::set<PlayerId> m_Destroyed;
};

} // namespace

TEST(PlatformNetHostile, LinksWithoutAHelloLoseTheirPlaceAtTheDeadline)
{
    SharedLogCapture log;
    Options options = LoopbackOptions();
    options.helloTimeoutMs = 400;
    constexpr int kPlaces = 4;
    TestHost host(options, kPlaces);
    Options squatting = LoopbackOptions();
    squatting.sendHello = false;
    std::vector<std::unique_ptr<TestClient>> squatters;
    for (int i = 0; i < kPlaces + 2; ++i)
        squatters.push_back(std::make_unique<TestClient>(host.guid, host.port, squatting));
    // Every place is held: a real join is refused.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    {
        TestClient early(host.guid, host.port);
        EXPECT_EQ(Result::HostRejected, early.WaitConnected());
    }
    // Past the deadline the places are free again, each squatter told once.
    for (auto& squatter : squatters)
        EXPECT_NE(Result::Ok, squatter->WaitConnected());
    TestClient late(host.guid, host.port);
    EXPECT_EQ(Result::Ok, late.WaitConnected());
    EXPECT_EQ(1, host.session->PlayerCount());
    EXPECT_EQ(kPlaces, log.CountContaining("sent no hello within 400 ms"));
    EXPECT_EQ(1, host.recorder.Count(MessageType::IndicateConnect));
}

TEST(PlatformNetHostile, AFloodIsCappedAndCutWhileAnotherPlayerKeepsItsOrder)
{
    SharedLogCapture log;
    Options options = LoopbackOptions();
    options.peerQueueMessages = 256;
    options.peerQueueBytes = 256 * 1024;
    // Shorter than the game's 250 ms between steps: the flooder stays over
    // the limit long enough to be cut however slowly this machine lets it
    // send (four times over the limit between two steps takes thousands of
    // messages).
    options.overQueueMs = 200;
    SteppedGame game(options);
    TestClient good(game.guid, game.port), flooder(game.guid, game.port);
    ASSERT_EQ(Result::Ok, good.WaitConnected());
    ASSERT_EQ(Result::Ok, flooder.WaitConnected());
    const PlayerId goodId = good.session->GetPlayerId(), floodId = flooder.session->GetPlayerId();

    std::atomic<bool> stop{false};
    std::thread flood([&] {
        std::vector<std::uint8_t> junk(1000, 0xEE);
        for (std::uint32_t i = 0; !stop.load(); ++i)
            if (flooder.session->Send(junk.data(), std::uint32_t(junk.size()), {i % 16 == 0, 0}) ==
                Result::ConnectionLost)
                break;
    });
    // A slow game: a step each 250 ms, the good player's counter each 20 ms.
    std::uint64_t mostWaiting = 0;
    std::uint32_t sent = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    auto nextStep = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end)
    {
        EXPECT_EQ(Result::Ok, good.session->Send(&sent, sizeof sent, {true, 0}));
        ++sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (std::chrono::steady_clock::now() >= nextStep)
        {
            mostWaiting = std::max(mostWaiting, game.Step());
            nextStep += std::chrono::milliseconds(250);
        }
    }
    stop = true;
    flood.join();
    for (int wait = 0; wait < 500 && game.Counters(goodId).size() < sent; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    game.Step();

    // Far less waits than 4 s of the flood at any step (the host
    // grew by hundreds of megabytes); the flooder is gone, logged once.
    EXPECT_LT(mostWaiting, 4u << 20);
    EXPECT_TRUE(game.Destroyed(floodId));
    EXPECT_EQ(1, log.CountContaining("sends more than the game takes"));
    EXPECT_FALSE(game.Destroyed(goodId));
    std::vector<std::uint32_t> expected(sent);
    for (std::uint32_t i = 0; i < sent; ++i)
        expected[i] = i;
    EXPECT_EQ(expected, game.Counters(goodId));
}
