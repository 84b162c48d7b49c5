// A host and one client of bare ENet on 127.0.0.1: what the session layer
// costs is measured against it. BareEnetPair services both ends on the
// caller's thread (busy polling); ThreadedBareEnetPair has the layer's thread
// model (an I/O thread per end blocking in poll, the caller waiting on a
// condition variable).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Platform::NetBaseline
{

class BareEnetPair
{
public:
    BareEnetPair();
    ~BareEnetPair();
    BareEnetPair(const BareEnetPair&) = delete;
    BareEnetPair& operator=(const BareEnetPair&) = delete;

    // Hosts on an ephemeral port and connects the client; false on failure.
    bool Open();
    // Client to host (reliable on channel 0, else unreliable on channel 1).
    bool SendToHost(const void* data, std::size_t size, bool reliable);
    // Services both ends until the host has received `count` messages in
    // total since Open, or timeoutMs passed; returns the total.
    std::uint64_t PumpUntilHostReceived(std::uint64_t count, int timeoutMs);
    // The client sends, the host echoes, the client waits for the echo.
    bool RoundTrip(const void* data, std::size_t size, int timeoutMs);

    struct Impl;

private:
    std::unique_ptr<Impl> m_Impl;
};

class ThreadedBareEnetPair
{
public:
    ThreadedBareEnetPair();
    ~ThreadedBareEnetPair();
    ThreadedBareEnetPair(const ThreadedBareEnetPair&) = delete;
    ThreadedBareEnetPair& operator=(const ThreadedBareEnetPair&) = delete;

    // Hosts on an ephemeral port, connects the client and starts both I/O
    // threads; false on failure.
    bool Open();
    // The client sends (reliable, from the caller's thread as the layer
    // does), the host's thread echoes, the caller waits for the echo.
    bool RoundTrip(const void* data, std::size_t size, int timeoutMs);

    struct Impl;

private:
    std::unique_ptr<Impl> m_Impl;
};

} // namespace Platform::NetBaseline
