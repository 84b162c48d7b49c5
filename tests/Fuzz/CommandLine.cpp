// The command line: any text parses, and the display size stays in range.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Render/RenderConVars.h"
#include "Root/CommandLine.h"
#include "Root/ConsoleManager.h"
#include "Root/FileManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The parser gets a writable copy with a terminator, which the raw input lacks; empty input
    // becomes an empty string.
    std::vector<char> line(data, data + size);
    line.push_back('\0');
    ParseCommandLine(line.data());
    // Both ends are allowed: 0 and kMaxDisplaySize pass.
    for (const AConVar* var : {&r_DisplayWidth, &r_DisplayHeight})
        if (var->GetInt() < 0 || var->GetInt() > kMaxDisplaySize)
            Fuzz::Fail("display size out of range");
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    Fuzz::EnterWorkFolder();
    // Made once per process, so all inputs share these managers.
    new AFileManager();
    new AConsoleManager();
    return 0;
}
