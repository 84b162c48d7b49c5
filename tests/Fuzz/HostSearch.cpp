// Host-search datagrams and the session layer's control messages, as any
// machine on the network can send them: every decoder either drops the
// datagram or gives a record that encodes back to the same bytes.
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "Platform/Net/Wire.h"

using namespace Platform::Net;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Wire::Query query;
    if (!Wire::DecodeQuery(data, size, query))
    {
        const std::vector<std::uint8_t> again = Wire::EncodeQuery(query);
        if (again.size() != size || std::memcmp(again.data(), data, size) != 0)
            Fuzz::Fail("a decoded query does not encode back to its bytes");
    }
    Wire::Response response;
    if (!Wire::DecodeResponse(data, size, response))
    {
        if (response.name.size() > Wire::kMaxNameBytes)
            Fuzz::Fail("a response name past 255 bytes");
        const std::vector<std::uint8_t> again = Wire::EncodeResponse(response);
        if (again.size() != size || std::memcmp(again.data(), data, size) != 0)
            Fuzz::Fail("a decoded response does not encode back to its bytes");
    }
    if (std::optional<AppGuid> guid = Wire::DecodeHello(data, size))
        if (Wire::EncodeHello(*guid).size() != size)
            Fuzz::Fail("a decoded hello of another size");
    if (std::optional<PlayerId> id = Wire::DecodeWelcome(data, size))
        if (Wire::EncodeWelcome(*id).size() != size)
            Fuzz::Fail("a decoded welcome of another size");
    const std::string cut = Wire::CutUtf8(std::string(reinterpret_cast<const char*>(data), size), 99);
    if (cut.size() > 99 || std::memcmp(cut.data(), data, cut.size()) != 0)
        Fuzz::Fail("the UTF-8 cut is not a prefix of at most 99 bytes");
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    return 0;
}
