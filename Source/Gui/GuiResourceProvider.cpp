/*
 * Serves the GUI library's file requests from the game's file manager. A load turns the request
 * into a lower-case folder and name, reads the bytes into a new buffer and hands that buffer to
 * the library's container; the unload call frees it again. A failed load ends in an exception,
 * which leaves the container untouched.
 */
#include "Gui/GuiResourceProvider.h"

#include <CEGUI/Exceptions.h>

#include <cctype>
#include <cstring>

#include "Gimbrel/Log.h"
#include "Locale/LocaleManager.h"
#include "Root/FileManager.h"

AGuiResourceProvider g_GuiResourceProvider;

namespace
{
std::string Lower(const char* text)
{
    std::string out = text ? text : "";
    // The cast matters for UTF-8 bytes above 127: tolower is undefined for a negative char.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
} // namespace

bool AGuiResourceProvider::Resolve(const char* filename, const char* resourceGroup, std::string& folder,
                                   std::string& name)
{
    if (!filename || !*filename || std::strlen(filename) > kMaxNameLength)
        return false;
    const std::string path = Lower(filename);
    // "Looks/Main.XML" gives folder "looks" and name "main.xml". A trailing separator leaves the
    // name empty, so the request is refused.
    const size_t split = path.find_last_of("/\\");
    if (split == std::string::npos)
    {
        const std::string group = Lower(resourceGroup);
        folder = group.empty() ? std::string() : "gui/" + group;
        name = path;
    }
    else
    {
        folder = path.substr(0, split);
        name = path.substr(split + 1);
    }
    return !name.empty();
}

void AGuiResourceProvider::loadRawDataContainer(const CEGUI::String& filename, CEGUI::RawDataContainer& output,
                                                const CEGUI::String& resourceGroup)
{
    std::string folder, name;
    char* data = nullptr;
    std::int32_t size = 0;
    if (!Resolve(filename.c_str(), resourceGroup.c_str(), folder, name) || !g_pFileManager ||
        !g_pFileManager->ReadFile(folder.c_str(), name.c_str(), &data, &size, false))
    {
        LogError("Failed to load gui file '%s'\n", filename.c_str());
        const char* pattern = GetLocalisedText("error_nofile");
        const char* text = FormatLocalisedText(pattern ? pattern : "error_nofile %1", filename.c_str());
        throw CEGUI::InvalidRequestException(text);
    }
    output.setData(reinterpret_cast<CEGUI::uint8*>(data));
    output.setSize(size_t(size));
}

void AGuiResourceProvider::unloadRawDataContainer(CEGUI::RawDataContainer& data)
{
    // The cast back to char* makes the delete[] match the char buffer the load stored; null data
    // is harmless here.
    delete[] reinterpret_cast<char*>(data.getDataPtr());
    data.setData(nullptr);
    data.setSize(0);
}
