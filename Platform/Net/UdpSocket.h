// A plain IPv4 UDP socket.
#pragma once

#include "Platform/Net/Net.h"

namespace Platform::Net
{

// Whether other sockets may bind the port too (hosts on one machine share
// the discovery port; a broadcast reaches each of them) or it is this
// socket's alone (what unicast to the port reaches).
enum class PortUse
{
    Exclusive,
    Shared,
};

class UdpSocket
{
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Binds to address:port ("" = any address, port 0 = a free port), and
    // allows sending broadcasts when asked. A shared socket on port 0 takes
    // a free port first and lets others join it after. False (with a
    // warning) when the address is not an IPv4 address, the port is taken
    // or the socket cannot be made.
    bool Open(const std::string& address, int port, bool broadcast, PortUse use = PortUse::Exclusive);
    void Close();
    bool IsOpen() const { return m_Fd >= 0; }
    int BoundPort() const; // -1 when closed
    int Descriptor() const { return m_Fd; }

    // False when the address is bad or the datagram was not sent.
    bool SendTo(const Address& to, const void* data, std::size_t size);
    // Waits up to timeoutMs (0 = only what is there) for one datagram;
    // returns its size (cut to the buffer) with the source, -1 for none.
    int Receive(void* buffer, std::size_t size, int timeoutMs, Address* from);

private:
    int m_Fd = -1;
};

} // namespace Platform::Net
