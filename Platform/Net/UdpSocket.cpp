/*
 * Wraps one non-blocking IPv4 datagram socket whose descriptor is -1 while closed. Open sets the
 * socket options in the order bind needs and keeps the descriptor only once everything has worked.
 * Open and SendTo convert addresses through MakeSockAddr, which takes dotted numbers and resolves
 * no host names. Failures come back as false or -1.
 */
#include "Platform/Net/UdpSocket.h"

#include "Gimbrel/Log.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform::Net
{

namespace
{

bool MakeSockAddr(const std::string& address, int port, sockaddr_in& out)
{
    std::memset(&out, 0, sizeof(out));
    out.sin_family = AF_INET;
    if (port < 0 || port > 0xFFFF)
        return false;
    out.sin_port = htons(static_cast<std::uint16_t>(port));
    if (address.empty())
    {
        out.sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    return inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

} // namespace

UdpSocket::~UdpSocket()
{
    Close();
}

bool UdpSocket::Open(const std::string& address, int port, bool broadcast, PortUse use)
{
    // Lets an open socket be opened again without leaking its descriptor; if this attempt fails,
    // the object stays closed.
    Close();
    sockaddr_in local;
    if (!MakeSockAddr(address, port, local))
    {
        LogWarning("UDP: bad local address '%s' port %i", address.c_str(), port);
        return false;
    }
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
    {
        LogWarning("UDP: cannot create a socket (%s)", std::strerror(errno));
        return false;
    }
    int on = 1;
    // SO_REUSEADDR before a bind to port 0 would let the system hand out a
    // port another such socket holds, and unicast would reach only one.
    if (use == PortUse::Shared && port != 0)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (broadcast && setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0)
    {
        LogWarning("UDP: cannot allow broadcasts (%s)", std::strerror(errno));
        ::close(fd);
        return false;
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0)
    {
        LogWarning("UDP: cannot bind %s:%i (%s)", address.c_str(), port, std::strerror(errno));
        ::close(fd);
        return false;
    }
    // With port 0 the option waits until the system has picked a free port; from then on other
    // shared sockets can bind the same one.
    if (use == PortUse::Shared && port == 0)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    m_Fd = fd;
    return true;
}

void UdpSocket::Close()
{
    if (m_Fd >= 0)
        ::close(m_Fd);
    m_Fd = -1;
}

int UdpSocket::BoundPort() const
{
    if (m_Fd < 0)
        return -1;
    sockaddr_in local;
    socklen_t length = sizeof(local);
    if (getsockname(m_Fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return -1;
    return ntohs(local.sin_port);
}

bool UdpSocket::SendTo(const Address& to, const void* data, std::size_t size)
{
    sockaddr_in remote;
    // An empty host name is refused here because MakeSockAddr would turn it into INADDR_ANY, which
    // suits a bind but is no destination.
    if (m_Fd < 0 || to.hostname.empty() || !MakeSockAddr(to.hostname, to.port, remote))
        return false;
    ssize_t sent = sendto(m_Fd, data, size, 0, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote));
    return sent == static_cast<ssize_t>(size);
}

int UdpSocket::Receive(void* buffer, std::size_t size, int timeoutMs, Address* from)
{
    if (m_Fd < 0)
        return -1;
    if (timeoutMs > 0)
    {
        pollfd p = {m_Fd, POLLIN, 0};
        // A timeout and an interrupted wait both count as no datagram, so the call may return
        // before timeoutMs is up.
        if (poll(&p, 1, timeoutMs) <= 0)
            return -1;
    }
    sockaddr_in remote;
    socklen_t length = sizeof(remote);
    // MSG_TRUNC makes recvfrom report the full length even when the buffer is smaller. A datagram
    // of 1500 bytes read into 512 is therefore cut to 512 below; an empty one gives 0, not -1.
    ssize_t got = recvfrom(m_Fd, buffer, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&remote), &length);
    if (got < 0)
        return -1;
    if (from)
    {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &remote.sin_addr, text, sizeof(text));
        from->hostname = text;
        from->port = ntohs(remote.sin_port);
    }
    return static_cast<int>(static_cast<std::size_t>(got) < size ? static_cast<std::size_t>(got) : size);
}

} // namespace Platform::Net
