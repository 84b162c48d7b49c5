// Unit type files: any text is read as a type (every block kind, parent
// inheritance from the shipped types) and read again in place.
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "Gimbrel/Xml.h"
#include "Root/FileManager.h"
#include "Sound/SoundConVars.h"
#include "Sound/SoundManager.h"
#include "Unit/UnitType.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = Fuzz::Text(data, size);
    Gimbrel::TXmlReader reader;
    if (!reader.Parse(text.c_str(), std::int32_t(text.size()) + 1) || !reader.NextNode())
        return 0;
    AUnitType type;
    type.SetName("fuzz");
    type.Read(reader);
    reader.Parse(text.c_str(), std::int32_t(text.size()) + 1);
    reader.NextNode();
    type.Read(reader);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    std::filesystem::current_path(QUILL_GAME_DIR);
    g_SoundEnabled.SetBool(false);
    new AFileManager();
    new ASoundManager();
    new AUnitTypeManager();
    return 0;
}
