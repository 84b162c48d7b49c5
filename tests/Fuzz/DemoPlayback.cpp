// Demo files played back in a running local session: the input is the file,
// fed step by step until the feed reaches its end.
#include "FuzzSupport.h"
#include "Network/NetworkManager.h"
#include "Network/NetworkRecorder.h"

namespace
{

ANetworkManager* s_pManager = nullptr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!Fuzz::WriteFile("demos/fuzz.dmo", data, size))
        Fuzz::Fail("cannot write the demo");
    if (!s_pManager->StartPlayback("fuzz"))
        Fuzz::Fail("the demo does not open");
    if (size > 0 && (data[0] & 1))
        s_pManager->GetRecorder()->SetSkipMapPackets();
    // Every item takes at least one byte and the end of the file ends the
    // feed, so the steps are bounded by the size.
    for (std::size_t step = 0; step <= size + 1; ++step)
    {
        if (s_pManager->GetRecorder()->GetFlags() & ANetworkRecorder::kEndReached)
            break;
        s_pManager->RunEarly(1.0f / 30);
        s_pManager->RunLate(1.0f / 30);
    }
    if (!(s_pManager->GetRecorder()->GetFlags() & ANetworkRecorder::kEndReached))
        Fuzz::Fail("the feed never reached the end");
    s_pManager->StopPlayback();
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    Fuzz::EnterWorkFolder();
    std::filesystem::create_directories("demos");
    s_pManager = new ANetworkManager;
    if (!s_pManager->StartLocalSession())
        Fuzz::Fail("no local session");
    return 0;
}
