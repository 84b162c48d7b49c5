// Session-layer messages and host-search datagrams: any bytes decode or are
// dropped with a reason, and what decodes encodes back to the same bytes.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "Platform/Net/Wire.h"

namespace Wire = Platform::Net::Wire;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Comparing whole vectors covers length as well as content: if a decoder accepted 20 bytes but
    // its record encoded to 19, the check would fail.
    const std::vector<std::uint8_t> input(data, data + size);
    if (auto guid = Wire::DecodeHello(data, size); guid && Wire::EncodeHello(*guid) != input)
        Fuzz::Fail("a HELLO does not encode back");
    if (auto id = Wire::DecodeWelcome(data, size); id && Wire::EncodeWelcome(*id) != input)
        Fuzz::Fail("a WELCOME does not encode back");

    Wire::Query query;
    // The decoder returns null on success and a reason text when it drops the datagram, so !why is
    // the accepted case. The query is used only there.
    if (const char* why = Wire::DecodeQuery(data, size, query); !why)
    {
        if (Wire::EncodeQuery(query) != input)
            Fuzz::Fail("a query does not encode back");
    }
    else if (!*why)
        Fuzz::Fail("a dropped query gave no reason");

    Wire::Response response;
    if (const char* why = Wire::DecodeResponse(data, size, response); !why)
    {
        // The length needs its own check, because an overlong name could still encode back to the
        // same bytes.
        if (response.name.size() > Wire::kMaxNameBytes)
            Fuzz::Fail("a response name is too long");
        if (Wire::EncodeResponse(response) != input)
            Fuzz::Fail("a response does not encode back");
    }
    else if (!*why)
        Fuzz::Fail("a dropped response gave no reason");
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    return 0;
}
