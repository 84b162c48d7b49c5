// A temporary game folder with an "art" folder of given files, the working
// directory (with a quiet log and a file manager) while it lives.
#pragma once

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Gimbrel/Log.h"
#include "Root/FileManager.h"

// Points the whole process at a throwaway directory holding the caller's files, then builds the
// file manager there; destruction deletes the manager, restores the directory and removes the
// tree, so copies are barred.
class BenchArtFolder
{
public:
    BenchArtFolder(const char* tag, const std::vector<std::pair<std::string, std::string>>& files)
    {
        namespace fs = std::filesystem;
        m_previous = fs::current_path();
        // The random suffix keeps runs with the same tag apart.
        m_folder = fs::temp_directory_path() / (std::string("quill-bench-") + tag + "-" +
                                                std::to_string(std::random_device()()));
        fs::create_directories(m_folder / "art");
        fs::current_path(m_folder);
        // Each temporary stream closes within its own statement, so the files are complete before
        // the file manager is constructed.
        for (const auto& [name, bytes] : files)
            std::ofstream(m_folder / "art" / name, std::ios::binary) << bytes;
        g_pLogWriter = &Quiet;
        m_files = new AFileManager();
    }
    ~BenchArtFolder()
    {
        delete m_files;
        // Leave the folder before removing it, since Windows won't delete a process's current
        // directory.
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_folder);
    }

    BenchArtFolder(const BenchArtFolder&) = delete;
    BenchArtFolder& operator=(const BenchArtFolder&) = delete;

private:
    static void Quiet(int, const char*, va_list) {}

    std::filesystem::path m_previous, m_folder;
    AFileManager* m_files = nullptr;
};
