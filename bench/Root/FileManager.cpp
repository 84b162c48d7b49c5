// File-manager costs: small reads spread over three packages (each read
// switches the open package) against minizip used directly, and listing a
// folder of 5000 packaged entries.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unzip.h>
#include <zip.h>

#include "Gimbrel/Log.h"
#include "Root/FileManager.h"

namespace
{

namespace fs = std::filesystem;

// Compares reading small packaged files through the file manager with reading them through
// minizip, and times a masked listing. A shared GameFolder writes the packages into a temporary
// folder, makes that the working directory and then creates the manager. Folder() builds it on
// first use and it lasts until the program exits. Package names are relative, so the benchmarks
// depend on that working directory.
constexpr int kFiles = 1000;
constexpr int kPackages = 3;
constexpr int kListed = 5000;

void Quiet(int, const char*, va_list) {}

// Four digits with leading zeros, as in file_0007.xml, cover both file counts, and the names fit
// the mask used by the listing.
std::string FileName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "file_%04d.xml", i);
    return name;
}

std::string PackageName(int p)
{
    return "pack_" + std::to_string(p) + ".pak";
}

// The length is passed on, so the contents need no terminator. The entry is compressed, which
// makes inflating part of both read benchmarks.
void AddFile(zipFile zip, const std::string& name, const std::string& contents)
{
    zip_fileinfo info = {};
    zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                        Z_DEFAULT_COMPRESSION);
    zipWriteInFileInZip(zip, contents.data(), unsigned(contents.size()));
    zipCloseFileInZip(zip);
}

// A game folder with three packages: file i lies in package i % 3; the
// first package also holds the folder "list" of 5000 entries.
struct GameFolder
{
    GameFolder()
    {
        previous = fs::current_path();
        // The random suffix keeps two runs at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("quill-bench-filemanager-" + std::to_string(std::random_device()()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::current_path(folder);
        // Comes to 204 bytes, which has to stay below the 1024-byte buffer of the direct reads.
        const std::string contents =
            "<Unit Name=\"jeep\" Mass=\"1200\" Position=\"1 2 3\">" + std::string(150, ' ') + "</Unit>";
        for (int p = 0; p < kPackages; ++p)
        {
            zipFile zip = zipOpen(PackageName(p).c_str(), APPEND_STATUS_CREATE);
            // Package 1 gets files 1, 4, 7 and so on; package 0 holds 334 files and the others
            // 333.
            for (int i = p; i < kFiles; i += kPackages)
                AddFile(zip, "data/" + FileName(i), contents);
            if (p == 0)
                for (int i = 0; i < kListed; ++i)
                    AddFile(zip, "list/" + FileName(i), "x");
            zipClose(zip, nullptr);
        }
        g_pLogWriter = Quiet;
        // Created only once the packages are closed on disk and the working directory points at
        // them.
        manager = std::make_unique<AFileManager>();
    }
    ~GameFolder()
    {
        // The manager goes first so that it is done with the packages before they are deleted, and
        // the working directory is moved out of the folder before its removal.
        manager.reset();
        fs::current_path(previous);
        fs::remove_all(folder);
    }

    fs::path previous;
    fs::path folder;
    std::unique_ptr<AFileManager> manager;
};

GameFolder& Folder()
{
    static GameFolder folder;
    return folder;
}

void BM_ReadFileSwitchingPackages(benchmark::State& state)
{
    AFileManager& manager = *Folder().manager;
    std::vector<std::string> names;
    // Names are made ahead of the loop so that formatting is not timed. Taken in this order,
    // neighbours lie in different packages: 0, 1, 2, then 0 again.
    for (int i = 0; i < kFiles; ++i)
        names.push_back(FileName(i));
    for (auto _ : state)
        for (const std::string& name : names)
        {
            char* data = nullptr;
            std::int32_t size = 0;
            if (!manager.ReadFile("data", name.c_str(), &data, &size, true))
            {
                state.SkipWithError("read failed");
                return;
            }
            benchmark::DoNotOptimize(data);
            // Each buffer goes back to the manager inside the loop, so its release is part of the
            // measured cost.
            manager.ReleaseBuffer(data);
        }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ReadFileSwitchingPackages)->Unit(benchmark::kMillisecond);

// The same reads with minizip alone, all three archives kept open.
void BM_ReadMinizipDirect(benchmark::State& state)
{
    // Called for its effect: the packages must exist and the working directory be set before the
    // relative names are opened.
    Folder();
    unzFile zips[kPackages];
    for (int p = 0; p < kPackages; ++p)
        zips[p] = unzOpen64(PackageName(p).c_str());
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i)
        paths.push_back("data/" + FileName(i));
    std::vector<char> buffer(1024);
    for (auto _ : state)
        for (int i = 0; i < kFiles; ++i)
        {
            // The same remainder that GameFolder used to spread the files finds the right archive.
            unzFile zip = zips[i % kPackages];
            unz_file_info64 info;
            // The 2 asks minizip for a comparison that ignores case.
            if (unzLocateFile(zip, paths[std::size_t(i)].c_str(), 2) != UNZ_OK ||
                unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
                unzOpenCurrentFile(zip) != UNZ_OK)
            {
                state.SkipWithError("read failed");
                break;
            }
            const int read = unzReadCurrentFile(zip, buffer.data(), unsigned(info.uncompressed_size));
            // Ends the data with a zero byte; a failed read returns a negative count, which is
            // taken as 0 to keep the index in range.
            buffer[std::size_t(read > 0 ? read : 0)] = 0;
            unzCloseCurrentFile(zip);
            benchmark::DoNotOptimize(buffer.data());
        }
    for (unzFile zip : zips)
        unzClose(zip);
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ReadMinizipDirect)->Unit(benchmark::kMillisecond);

void BM_ListFiles(benchmark::State& state)
{
    AFileManager& manager = *Folder().manager;
    std::size_t count = 0;
    for (auto _ : state)
        count = manager.ListFiles("list", "file_*.xml", true).size();
    // Checked once after the loop, on the last listing, so the check is not timed.
    if (count != kListed)
        state.SkipWithError("wrong count");
    state.SetItemsProcessed(state.iterations() * kListed);
}
BENCHMARK(BM_ListFiles)->Unit(benchmark::kMicrosecond);

} // namespace
