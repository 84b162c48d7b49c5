// GUI layouts: any bytes are loaded as a layout over the null renderer with
// the game's skin (a window or the library's exception, never a crash), and
// pass through the text conversion.
#include <CEGUI/CEGUI.h>

#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "Gui/GuiElement.h"
#include "Gui/GuiManager.h"
#include "Locale/LocaleManager.h"
#include "Platform/GuiRenderer/GuiRenderer.h"
#include "Root/ConsoleManager.h"
#include "Root/FileManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = Fuzz::Text(data, size);
    const CEGUI::String converted = GuiText(text.c_str());
    (void)converted;
    CEGUI::RawDataContainer bytes;
    bytes.setData(const_cast<CEGUI::uint8*>(reinterpret_cast<const CEGUI::uint8*>(text.data())));
    bytes.setSize(text.size());
    try
    {
        CEGUI::Window* window = CEGUI::WindowManager::getSingleton().loadLayoutFromContainer(bytes);
        if (window)
            CEGUI::WindowManager::getSingleton().destroyWindow(window);
    }
    catch (const CEGUI::Exception&)
    {
    }
    CEGUI::WindowManager::getSingleton().cleanDeadPool();
    bytes.setData(nullptr);
    bytes.setSize(0);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    std::filesystem::current_path(QUILL_GAME_DIR);
    new AFileManager();
    new AConsoleManager();
    new ALocaleManager();
    AGuiManager* gui = new AGuiManager();
    gui->Start(Platform::CreateNullGuiRenderer(1024.0f, 768.0f), &Platform::DestroyNullGuiRenderer);
    return 0;
}
