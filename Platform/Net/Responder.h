// The host's answer to host searches: a socket on the discovery port that
// replies to each well-formed query of its own application. Internal; used
// under the session's mutex.
#pragma once

#include "Platform/Net/Endpoint.h"
#include "Platform/Net/UdpSocket.h"
#include "Platform/Net/Wire.h"

namespace Platform::Net::Detail
{

class Responder
{
public:
    ~Responder() { Close(); }
    // A responder that cannot bind only warns: the session still runs.
    void Open(const Options& options, const AppGuid& guid, const std::string& sessionName);
    void Close();
    void AddDescriptor(std::vector<int>& descriptors) const;
    int Port() const { return m_Socket.BoundPort(); }
    void SetPlayerCount(int current, int max);
    // Answers every query waiting on the socket.
    void Answer(int sessionPort, std::vector<Event>& out);

private:
    UdpSocket m_Socket;
    Wire::DropLog m_Dropped{"host-search responder"};
    AppGuid m_Guid;
    std::uint8_t m_Version = 0;
    std::string m_Name;
    int m_Current = 0;
    int m_Max = 0;
};

} // namespace Platform::Net::Detail
