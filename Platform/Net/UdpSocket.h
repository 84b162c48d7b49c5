// A plain IPv4 UDP socket.
#pragma once

#include "Platform/Net/Net.h"

namespace Platform::Net
{

class UdpSocket
{
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Binds to address:port ("" = any address, port 0 = any port) with
    // SO_REUSEADDR, and SO_BROADCAST when asked. False (with a warning) when
    // the address is not an IPv4 address or the socket cannot be made.
    bool Open(const std::string& address, int port, bool broadcast);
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
