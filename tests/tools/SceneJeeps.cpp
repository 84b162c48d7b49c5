// The attract scene's jeep models: a "units/porsche.xml" that is missing or
// holds no usable model gives no jeeps and a line that says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "LogCapture.h"
#include "Root/FileManager.h"
#include "Support/TestFolder.h"
#include "tools/scene/SceneArena.h"

namespace
{

// Each case writes its variant of the unit file into a folder of its own, makes that folder
// current and lets ReadSceneJeepModels find the file through a fresh AFileManager. Unit supplies
// three good wheel offsets, so most variants differ in the last offset alone. A successful read is
// judged by the values filled in, a failed one by the captured log.
const char* const kWheels = R"(Offset2="-0.9 -1.3 -0.45" Offset3="0.9 -1.3 -0.45" Offset4="-0.9 1.3 -0.45")";

// An empty lastOffset leaves the Offset5 attribute out altogether, which is how the "no last
// wheel" case is made.
std::string Unit(const std::string& lastOffset)
{
    return std::string("<UnitType><Model Name=\"jeep_body\" Name2=\"jeep_wheel\" ") + kWheels + " " + lastOffset +
           "/></UnitType>";
}

TEST(SceneJeeps, ADamagedJeepFileGivesNoJeepsAndALine)
{
    const struct
    {
        const char* what;
        const char* contents; // null: no file
        bool read;
        const char* line;
    } cases[] = {
        {"whole", nullptr, true, ""},
        {"missing", nullptr, false, "'units/porsche.xml' could not be read; no jeeps"},
        {"words", "Offset5=\"right back up\"", false, "attribute 'Offset5' is 'right back up': not three numbers"},
        {"huge", "Offset5=\"0.9 1e30 -0.45\"", false, "attribute 'Offset5' is '0.9 1e30 -0.45': not three finite"},
        {"NaN", "Offset5=\"nan 1.3 -0.45\"", false, "attribute 'Offset5' is 'nan 1.3 -0.45': not three finite"},
        {"no last wheel", "", false, "attribute 'Offset5' is '': missing"},
        {"no model", "<UnitType/>", false, "'units/porsche.xml' holds no <Model>; no jeeps"},
    };
    const std::filesystem::path before = std::filesystem::current_path();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::filesystem::path folder = TestFolders::TestFolder("SceneJeeps") / c.what;
        // A file left by an earlier run would give the "missing" case something to read.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "units");
        const std::string what = c.what;
        // "whole" has null contents just like "missing", so it must be picked by name before the
        // contents are tested.
        if (what == "whole")
            std::ofstream(folder / "units" / "porsche.xml") << Unit("Offset5=\"0.9 1.3 -0.45\"");
        else if (what == "no model")
            std::ofstream(folder / "units" / "porsche.xml") << c.contents;
        else if (c.contents)
            std::ofstream(folder / "units" / "porsche.xml") << Unit(c.contents);
        std::filesystem::current_path(folder);
        QuillTest::LogCapture log;
        ASceneJeepModels jeep;
        {
            AFileManager files;
            EXPECT_EQ(ReadSceneJeepModels(&jeep), c.read);
        }
        std::filesystem::current_path(before);
        if (c.read)
        {
            EXPECT_STREQ(jeep.body, "jeep_body");
            // Offset2 to Offset5 fill indices 0 to 3, so index 3 is the wheel that the other cases
            // damage.
            EXPECT_FLOAT_EQ(jeep.wheelOffsets[3].y, 1.3f);
            continue;
        }
        EXPECT_GE(log.CountContaining(0, c.line), 1) << c.line;
        // Checked apart from c.line, because the expected Offset5 lines do not hold these words.
        EXPECT_GE(log.CountContaining(0, "no jeeps"), 1);
    }
}

} // namespace
