// A session address: absent, or present with an optional host name and
// port (a present address with neither means "any host on the network").
#pragma once

#include <cstddef>
#include <optional>

#include "Platform/Net/Net.h"

class ADirectPlayAddress
{
public:
    ADirectPlayAddress() = default;
    ~ADirectPlayAddress();

    // Present and empty (no host name, no port).
    bool Create();
    // The settings' session port; false when absent.
    bool SetDefaultPort();
    // Host name "127.0.0.1"; false when absent.
    bool SetLocalHost();
    // Absent afterwards.
    void Release();
    void CopyFrom(const ADirectPlayAddress& other);
    // Present with exactly this host name and port.
    void Assign(const Platform::Net::Address& address);
    // "%s:%i" (port -1 when it has none), bounded to the buffer; an absent
    // address writes "".
    void FormatText(char* buffer, std::size_t size) const;

    bool IsEmpty() const { return !m_Address.has_value(); }
    // Null when absent.
    const Platform::Net::Address* Get() const { return m_Address ? &*m_Address : nullptr; }

private:
    std::optional<Platform::Net::Address> m_Address;
};
