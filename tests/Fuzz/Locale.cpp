// Locale files: any text is read into the set, and its keys are looked up.
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "Gimbrel/Xml.h"
#include "Locale/LocaleManager.h"
#include "Root/ConsoleManager.h"
#include "Root/FileManager.h"

namespace
{

ALocaleManager* s_pLocale = nullptr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A fresh set now and then keeps the memory flat.
    if (s_pLocale->GetEntryCount() > 20000)
    {
        delete s_pLocale;
        s_pLocale = new ALocaleManager();
    }
    const std::string text = Fuzz::Text(data, size);
    Gimbrel::TXmlReader reader;
    if (!reader.Parse(text.c_str(), std::int32_t(text.size()) + 1))
        return 0;
    s_pLocale->ReadFile(reader);
    reader.Parse(text.c_str(), std::int32_t(text.size()) + 1);
    while (reader.NextNode())
    {
        if (const char* key = reader.GetAttribute("Name"))
            s_pLocale->GetText(key);
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    std::filesystem::current_path(QUILL_GAME_DIR);
    new AFileManager();
    new AConsoleManager();
    s_pLocale = new ALocaleManager();
    return 0;
}
