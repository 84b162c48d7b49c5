// ".pak" packages: any file loads or is refused, and every entry of one that
// loads reads or is refused.
#include <filesystem>

#include "FuzzSupport.h"
#include "Root/FileManager.h"

namespace
{

// Set once at start and kept for all runs; the entry loop releases its buffers through it.
AFileManager* s_pFiles = nullptr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!Fuzz::WriteFile("fuzz.pak", data, size))
        return 0;
    AFilePackage package;
    if (!package.Load("fuzz.pak") || !package.Open())
        return 0;
    int read = 0;
    for (AFilePackageFolder* folder : package.m_Folders)
        for (const auto& [name, entry] : folder->m_Files)
        {
            char* buffer = nullptr;
            std::int32_t bytes = 0;
            // The count rises before the read, so refused entries use up the limit too: after 64
            // tries the rest are only looked up by name.
            if (read++ < 64 && package.ReadEntry(entry, &buffer, &bytes, true))
            {
                // The terminator sits just past the content, at buffer[10] for a 10-byte entry.
                // Testing for a negative size first keeps the index inside the buffer.
                if (bytes < 0 || buffer[bytes] != 0)
                    Fuzz::Fail("entry not terminated");
                s_pFiles->ReleaseBuffer(buffer);
            }
            package.FindEntry(folder->m_Name.c_str(), name.c_str());
        }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    Fuzz::EnterWorkFolder();
    s_pFiles = new AFileManager();
    return 0;
}
