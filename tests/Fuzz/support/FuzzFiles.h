// Shared by the fuzz targets that read through the file manager: the quiet
// log, a private work folder with one game folder in it, and a file manager
// over it that lives as long as the process.
#pragma once

#include <filesystem>

#include "FuzzSupport.h"
#include "Root/FileManager.h"

namespace Fuzz
{

inline void StartFileManager(const char* folder)
{
    QuietLog();
    EnterWorkFolder();
    std::filesystem::create_directories(folder);
    static AFileManager* files = new AFileManager();
    (void)files;
}

} // namespace Fuzz
