// "settings.xml" load, save, load: whatever the file held, the file saved
// after loading it loads again, and every value reads back as it was saved.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "FuzzSupport.h"
#include "Root/ConVar.h"
#include "Root/ConsoleManager.h"
#include "Root/FileManager.h"

namespace
{

AFileManager* s_pFiles = nullptr;
AConsoleManager* s_pConsole = nullptr;

// What a save writes for each variable.
std::map<std::string, std::string> SavedValues()
{
    std::map<std::string, std::string> values;
    char text[600];
    for (AConBase* entry : s_pConsole->GetEntries())
        if (entry->GetValueText(text, 500))
            values[entry->GetName()] = text;
    return values;
}

// The value a variable holds now, as a save would write it (also at its
// default, which a save leaves out).
std::string CurrentValue(AConVar* var)
{
    char text[600];
    if (var->GetValueText(text, 500))
        return text;
    std::snprintf(text, sizeof text, "%g", double(var->GetFloat()));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Every variable starts from its default.
    for (AConBase* entry : s_pConsole->GetEntries())
        if (entry->IsKindOf(AConVar::StaticClassInfo()))
        {
            AConVar* var = static_cast<AConVar*>(entry);
            if (var->IsString())
                var->SetFromString("");
            else
                var->SetFloat(var->GetDefault());
        }
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        std::filesystem::remove_all(entry.path(), ignored);

    if (!Fuzz::WriteFile("settings.xml", data, size))
        return 0;
    s_pConsole->LoadSettings("settings.xml");
    if (!s_pConsole->SaveSettings())
        Fuzz::Fail("settings do not save");
    const std::map<std::string, std::string> saved = SavedValues();
    if (!s_pConsole->LoadSettings("settings.xml"))
        Fuzz::Fail("saved settings do not load");
    for (const auto& [name, value] : saved)
    {
        AConVar* var = s_pConsole->FindConVar(name.c_str());
        if (var && CurrentValue(var) != value)
        {
            std::fprintf(stderr, "%s: saved '%s', read back '%s'\n", name.c_str(), value.c_str(),
                         CurrentValue(var).c_str());
            Fuzz::Fail("a value does not read back as saved");
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    Fuzz::EnterWorkFolder();
    s_pFiles = new AFileManager();
    s_pConsole = new AConsoleManager();
    return 0;
}
