// A throw-away game folder with loose files and generated .pak packages,
// for the file-manager tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <zip.h>

#include "Gimbrel/Log.h"

namespace fixture
{

namespace fs = std::filesystem;

struct LogLine
{
    int level;
    std::string text;
};

inline std::vector<LogLine> g_Lines;

inline void CaptureLog(int level, const char* format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    g_Lines.push_back({level, text});
}

inline bool Logged(const std::string& text, int level = 0)
{
    for (const LogLine& line : g_Lines)
        if (line.text == text && (level == 0 || line.level == level))
            return true;
    return false;
}

using Files = std::vector<std::pair<std::string, std::string>>; // name, contents

// Writes a zip archive with minizip's own writer; stored (not deflated)
// entries when store is set, so their bytes can be found and patched.
inline void WritePackage(const fs::path& path, const Files& files, bool store = false)
{
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr) << path;
    for (const auto& [name, contents] : files)
    {
        zip_fileinfo info = {};
        ASSERT_EQ(zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                      store ? 0 : Z_DEFLATED, Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, contents.data(), unsigned(contents.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// Sets the uncompressed size that one entry's local header and the central
// directory give (both, so the zip reader still opens the entry).
inline void PatchEntrySize(const fs::path& path, const std::string& name, std::uint32_t size)
{
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Signature, offset of the name, offset of the uncompressed size.
    const struct
    {
        std::string signature;
        std::size_t nameAt, sizeAt;
    } records[] = {{std::string("PK\x03\x04", 4), 30, 22}, {std::string("PK\x01\x02", 4), 46, 24}};
    for (const auto& record : records)
    {
        bool patched = false;
        for (std::size_t at = bytes.find(record.signature); at != std::string::npos;
             at = bytes.find(record.signature, at + 4))
        {
            if (bytes.compare(at + record.nameAt, name.size(), name) != 0)
                continue;
            for (int i = 0; i < 4; ++i)
                bytes[at + record.sizeAt + std::size_t(i)] = char(size >> (8 * i));
            patched = true;
        }
        ASSERT_TRUE(patched) << name;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline void WriteLoose(const fs::path& path, const std::string& contents)
{
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

// Makes a fresh folder named after the test and works inside it; the log
// goes to g_Lines meanwhile.
class GameFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_Folder = fs::path(QUILL_TEST_TMP) / "Root_FileManager" / info->test_suite_name() /
                   info->name();
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder);
        m_Previous = fs::current_path();
        fs::current_path(m_Folder);
        m_PreviousWriter = g_pLogWriter;
        g_pLogWriter = CaptureLog;
        g_Lines.clear();
    }
    void TearDown() override
    {
        g_pLogWriter = m_PreviousWriter;
        fs::current_path(m_Previous);
    }

    fs::path m_Folder;
    fs::path m_Previous;
    TLogWriter m_PreviousWriter = nullptr;
};

} // namespace fixture
