// A game folder of the running test's own under QUILL_TEST_TMP: links to
// every entry of the built game folder but those the test writes (its
// characters, demos, settings and, when given, its campaign file), which
// start empty. Tests that run side by side then share no writable file.
#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "Support/TestFolder.h"

namespace TestSupport
{

inline std::filesystem::path MakeOwnGameFolder(const char* area, const std::string& campaignXml = "")
{
    namespace fs = std::filesystem;
    const fs::path folder = TestFolders::TestFolder(area);
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::set<std::string> own = {"characters", "demos", "settings.xml", "screenshots"};
    if (!campaignXml.empty())
        own.insert("campaign");
    for (const fs::directory_entry& entry : fs::directory_iterator(QUILL_GAME_DIR))
    {
        const std::string name = entry.path().filename().string();
        if (!own.count(name))
            fs::create_symlink(entry.path(), folder / name);
    }
    fs::create_directories(folder / "characters");
    fs::create_directories(folder / "demos");
    if (!campaignXml.empty())
    {
        fs::create_directories(folder / "campaign");
        std::ofstream(folder / "campaign" / "campaigns.xml") << campaignXml;
    }
    return folder;
}

// Stage 1 "puzzle01", stage 2 "race01" against one computer opponent.
inline const char* kFixtureCampaign = R"(<?xml version="1.0" encoding="utf-8"?>
<Campaigns>
  <Campaign Name="fixture">
    <Stage>
      <Level LevelName="puzzle01"/>
    </Stage>
    <Stage>
      <Level LevelName="race01">
        <AI Name="easy_0"/>
      </Level>
    </Stage>
  </Campaign>
</Campaigns>
)";

} // namespace TestSupport
