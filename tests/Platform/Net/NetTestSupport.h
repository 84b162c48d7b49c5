// Session fixtures on loopback: random application ids, a recorder of
// handler calls, a thread-safe log capture.
#pragma once

#include "Gimbrel/Log.h"
#include "Platform/Net/Session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace NetTest
{

using namespace Platform::Net;

// Each call draws a new id, so a client made for one fixture does not match a host made by
// another. Each byte keeps the low eight bits of one draw.
inline AppGuid RandomGuid()
{
    std::random_device random;
    AppGuid guid;
    for (std::uint8_t& byte : guid.bytes)
        byte = static_cast<std::uint8_t>(random());
    return guid;
}

// Options that keep a session on 127.0.0.1 with no host search.
inline Options LoopbackOptions()
{
    Options options;
    options.bindAddress = "127.0.0.1";
    // Port 0 lets the system pick a free port, so hosts of several tests can run side by side.
    // TestHost reads the number back with SessionPort().
    options.port = 0;
    options.discoveryPort = -1;
    options.peerTimeoutMs = 5000;
    return options;
}

// One handler call, copied out of its Message. The payload goes into bytes, so a test can read it
// after the handler has returned.
struct Seen
{
    MessageType type;
    Result result;
    PlayerId player;
    std::vector<std::uint8_t> bytes;
    Address from;
    std::string sessionName;
    int currentPlayers;
    int maxPlayers;
};

// Records every handler call; waits for what a test expects.
class Recorder
{
public:
    // These switches are atomic because a test may set them while the handler runs on a session's
    // thread.
    std::atomic<bool> refuse{false};      // IndicateConnect answered Refuse
    std::atomic<bool> keepBuffers{false}; // Receive answered KeepBuffer
    std::atomic<int> delayMs{0};          // each call sleeps this long

    Handler MakeHandler()
    {
        // The lambda holds a bare pointer to this recorder, so the recorder has to outlive the
        // session that was given the handler.
        return [this](const Message& message) {
            // The sleep comes before the lock, so a slow handler does not block Count or Snapshot
            // on the test's thread.
            if (int delay = delayMs.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            HandlerAnswer answer = HandlerAnswer::Done;
            std::lock_guard<std::mutex> lock(m_Mutex);
            Seen seen{message.type, message.result, message.player, {}, message.from, message.sessionName,
                      message.currentPlayers, message.maxPlayers};
            if (message.data)
                seen.bytes.assign(message.data, message.data + message.size);
            if (message.type == MessageType::IndicateConnect && refuse.load())
                answer = HandlerAnswer::Refuse;
            if (message.type == MessageType::Receive && keepBuffers.load())
            {
                // The session leaves a kept buffer to the test, which takes the handle with
                // TakeKept and gives it back through ServerSession::ReturnBuffer.
                m_Kept.push_back(message.buffer);
                answer = HandlerAnswer::KeepBuffer;
            }
            m_Seen.push_back(std::move(seen));
            ++m_Calls;
            m_Changed.notify_all();
            return answer;
        };
    }

    // The predicate runs with m_Mutex held, so it must not call Count, Snapshot or another locking
    // method, which would deadlock. It is tested before the first wait: calls already recorded
    // count, and a timeout of 0 is a plain check.
    template <class Predicate> bool WaitFor(Predicate predicate, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return predicate(m_Seen); });
    }

    // Counts from the recorder's creation and accepts more than count. A test that needs an exact
    // number checks it afterwards with Count.
    bool WaitForCount(MessageType type, int count, int timeoutMs = 10000)
    {
        return WaitFor([&](const std::vector<Seen>& seen) { return CountOf(seen, type) >= count; }, timeoutMs);
    }

    std::vector<Seen> Snapshot()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Seen;
    }

    int Count(MessageType type)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return CountOf(m_Seen, type);
    }

    int Calls()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Calls;
    }

    std::vector<BufferHandle> TakeKept()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return std::move(m_Kept);
    }

    // Player 0 stands for any player. It takes no lock, which is why WaitForCount can use it
    // inside a WaitFor predicate.
    static int CountOf(const std::vector<Seen>& seen, MessageType type, PlayerId player = 0)
    {
        return static_cast<int>(std::count_if(seen.begin(), seen.end(), [&](const Seen& s) {
            return s.type == type && (player == 0 || s.player == player);
        }));
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<Seen> m_Seen;
    std::vector<BufferHandle> m_Kept;
    int m_Calls = 0;
};

// A host on 127.0.0.1 with an ephemeral port.
struct TestHost
{
    // Declared before session, so it is destroyed after it and the handler never outlives its
    // recorder.
    Recorder recorder;
    std::unique_ptr<ServerSession> session;
    AppGuid guid = RandomGuid();
    int port = -1;

    explicit TestHost(Options options = LoopbackOptions(), int maxPlayers = 0, const std::string& name = "test")
    {
        session = ServerSession::Create(options);
        // The handler goes in before Host, so that the CreatePlayer call for the host's own player
        // is recorded. EXPECT is used because the ASSERT macros return from the function and do
        // not compile in a constructor.
        EXPECT_TRUE(session->Initialize(recorder.MakeHandler()));
        EXPECT_EQ(Result::Ok, session->Host(guid, name, 0, maxPlayers));
        port = session->SessionPort();
        EXPECT_GT(port, 0);
    }
};

// A client connected (or trying to connect) to a host.
struct TestClient
{
    Recorder recorder;
    std::unique_ptr<ClientSession> session;

    TestClient(const AppGuid& guid, int port, Options options = LoopbackOptions())
    {
        session = ClientSession::Create(options);
        EXPECT_TRUE(session->Initialize(recorder.MakeHandler()));
        // Ok means only that the attempt has begun. Whether the host admitted the client comes
        // later in ConnectComplete, which WaitConnected reads.
        EXPECT_EQ(Result::Ok, session->Connect(guid, {"127.0.0.1", port}));
    }

    // The result of ConnectComplete (Failed when none came in time).
    Result WaitConnected(int timeoutMs = 10000)
    {
        if (!recorder.WaitForCount(MessageType::ConnectComplete, 1, timeoutMs))
            return Result::Failed;
        for (const Seen& seen : recorder.Snapshot())
            if (seen.type == MessageType::ConnectComplete)
                return seen.result;
        return Result::Failed;
    }
};

// Collects log lines from every thread. Install it before the sessions start.
class SharedLogCapture
{
public:
    SharedLogCapture() : m_Previous(g_pLogWriter)
    {
        // Write is static and finds its object through s_Active, so one capture can be active at a
        // time. The pointer is set before the writer is installed, so the first line already has a
        // place to go.
        s_Active = this;
        g_pLogWriter = &Write;
    }
    ~SharedLogCapture()
    {
        // Sessions should be gone by now, since a Write still running on their threads uses this
        // object. Declaring the capture ahead of them gives that order.
        g_pLogWriter = m_Previous;
        s_Active = nullptr;
    }

    int CountContaining(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return static_cast<int>(std::count_if(m_Lines.begin(), m_Lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }

private:
    static void Write(int, const char* format, va_list args)
    {
        // Longer lines are cut to 511 characters, and CountContaining cannot find text beyond
        // that.
        char text[512];
        std::vsnprintf(text, sizeof(text), format, args);
        if (SharedLogCapture* active = s_Active)
        {
            std::lock_guard<std::mutex> lock(active->m_Mutex);
            active->m_Lines.emplace_back(text);
        }
    }

    TLogWriter m_Previous;
    std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
    static inline std::atomic<SharedLogCapture*> s_Active{nullptr};
};

} // namespace NetTest
