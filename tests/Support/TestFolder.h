// A folder of the running test's own, QUILL_TEST_TMP/<area>/<suite>.<test>:
// CTest runs the tests of one file side by side, so a fixture's files never
// go into a folder that its other tests share.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace TestFolders
{

inline std::filesystem::path TestFolder(const char* area)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::filesystem::path(QUILL_TEST_TMP) / area /
           (std::string(info->test_suite_name()) + "." + info->name());
}

} // namespace TestFolders
