// Shared by the fuzz targets: a quiet log, a private working folder, and
// the entry points libFuzzer (or the seed replay) calls.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "Gimbrel/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace Fuzz
{

// Formats every message (so bad formats still show) and writes none: bad
// input is logged a lot, and the log would slow the run to a crawl.
inline void DiscardLog(int, const char* format, va_list args)
{
    char text[600];
    std::vsnprintf(text, sizeof text, format ? format : "", args);
}

inline void QuietLog()
{
    SetLogFileName("");
    g_pLogWriter = DiscardLog;
}

// A fresh folder of this process's own below QUILL_FUZZ_TMP, made the
// current folder.
inline std::filesystem::path EnterWorkFolder()
{
    const std::filesystem::path folder =
        std::filesystem::path(QUILL_FUZZ_TMP) / std::to_string(static_cast<long>(::getpid()));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    return folder;
}

inline std::string Text(const std::uint8_t* data, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Writes the bytes to a file of the current folder.
inline bool WriteFile(const char* name, const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(name, "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

// A property of the reader that does not hold: reported like a crash.
[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace Fuzz
