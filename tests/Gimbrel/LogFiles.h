// Helpers of the log tests: a fresh folder per test and whole-file reads.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace LogFiles
{

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// QUILL_TEST_TMP/<suite>/<current test name>
inline std::filesystem::path TestPath(const char* suite)
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::filesystem::path(QUILL_TEST_TMP) / suite / info->name();
}

} // namespace LogFiles
