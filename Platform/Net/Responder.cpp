/*
 * Answers host searches from a socket on the discovery port. Open fixes the application id,
 * version and name that replies are built from, and SetPlayerCount supplies the player figures.
 * Answer then drains the socket, drops queries that do not match, and adds one event for each
 * reply.
 */
#include "Platform/Net/Responder.h"

#include "Gimbrel/Log.h"

#include <algorithm>

namespace Platform::Net::Detail
{

namespace
{
std::uint8_t ClampByte(int value)
{
    // The counts travel as single bytes: 300 goes out as 255, where a plain cast would wrap it to
    // 44.
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}
} // namespace

void Responder::Open(const Options& options, const AppGuid& guid, const std::string& sessionName)
{
    m_Guid = guid;
    m_Version = static_cast<std::uint8_t>(options.protocolVersion);
    m_Name = Wire::CutUtf8(sessionName, Wire::kMaxNameBytes);
    if (options.discoveryPort < 0)
        return;
    if (!m_Socket.Open(options.discoveryBindAddress, options.discoveryPort, false, PortUse::Shared))
        LogWarning("Network: host searches will not find this session");
}

void Responder::Close()
{
    // The destructor calls this too, so a second close does nothing and the drops are not reported
    // again.
    if (!m_Socket.IsOpen())
        return;
    m_Socket.Close();
    m_Dropped.Report();
}

void Responder::AddDescriptor(std::vector<int>& descriptors) const
{
    if (m_Socket.IsOpen())
        descriptors.push_back(m_Socket.Descriptor());
}

void Responder::SetPlayerCount(int current, int max)
{
    m_Current = current;
    m_Max = max;
}

void Responder::Answer(int sessionPort, std::vector<Event>& out)
{
    std::uint8_t datagram[1500];
    Address from;
    for (;;)
    {
        int size = m_Socket.Receive(datagram, sizeof(datagram), 0, &from);
        if (size < 0)
            return;
        Wire::Query query;
        const char* fault = Wire::DecodeQuery(datagram, static_cast<std::size_t>(size), query);
        // Each check runs only if those before it passed, so the log gets the first reason and the
        // fields of an undecodable query are not compared.
        if (!fault && query.version != m_Version)
            fault = "another version";
        if (!fault && !(query.guid == m_Guid))
            fault = "another application";
        if (fault)
        {
            m_Dropped.Drop(from, fault);
            continue;
        }
        Wire::Response response;
        // The query goes back whole, since the searcher compares its version, application id and
        // nonce with its own.
        response.query = query;
        response.sessionPort = static_cast<std::uint16_t>(sessionPort);
        response.currentPlayers = ClampByte(m_Current);
        response.maxPlayers = ClampByte(m_Max);
        response.name = m_Name;
        std::vector<std::uint8_t> reply = Wire::EncodeResponse(response);
        m_Socket.SendTo(from, reply.data(), reply.size());
        Event event;
        event.message.type = MessageType::EnumHostsQuery;
        event.message.from = from;
        out.push_back(std::move(event));
    }
}

} // namespace Platform::Net::Detail
