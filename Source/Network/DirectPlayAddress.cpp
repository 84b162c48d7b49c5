/*
 * Wraps an optional transport address: Create or Assign makes it present, Release makes it absent,
 * and the setters fill in an address that already exists. Create must therefore come before
 * SetDefaultPort or SetLocalHost, which change nothing on an absent address.
 */
#include "Network/DirectPlayAddress.h"

#include "Network/NetworkSettings.h"

ADirectPlayAddress::~ADirectPlayAddress()
{
    Release();
}

bool ADirectPlayAddress::Create()
{
    // Replaces an address that is already present, so its old host name and port are lost.
    m_Address = Platform::Net::Address{};
    return true;
}

bool ADirectPlayAddress::SetDefaultPort()
{
    if (!m_Address)
        return false;
    m_Address->port = GetNetworkSettings().SessionPort;
    return true;
}

bool ADirectPlayAddress::SetLocalHost()
{
    if (!m_Address)
        return false;
    m_Address->hostname = "127.0.0.1";
    return true;
}

void ADirectPlayAddress::Release()
{
    m_Address.reset();
}

void ADirectPlayAddress::CopyFrom(const ADirectPlayAddress& other)
{
    m_Address = other.m_Address;
}

void ADirectPlayAddress::Assign(const Platform::Net::Address& address)
{
    m_Address = address;
}

void ADirectPlayAddress::FormatText(char* buffer, std::size_t size) const
{
    if (!buffer || size == 0)
        return;
    if (!m_Address)
    {
        buffer[0] = '\0';
        return;
    }
    Platform::Net::FormatAddress(buffer, size, *m_Address);
}
