// The GUI library reads its data files (schemes, imagesets, fonts, looks,
// layouts) through the game's file manager, loose files before packages.
// A name is lower-cased and split at its last separator ("/" or "\"); a
// bare name with a resource group reads "gui/<group>/<name>", a bare name
// without one is looked up with an empty folder.
#pragma once

#include <CEGUI/DefaultResourceProvider.h>

#include <string>

class AGuiResourceProvider : public CEGUI::DefaultResourceProvider
{
public:
    // Longest name read; a longer one is refused as missing.
    static constexpr size_t kMaxNameLength = 255;

    void loadRawDataContainer(const CEGUI::String& filename, CEGUI::RawDataContainer& output,
                              const CEGUI::String& resourceGroup) override;
    void unloadRawDataContainer(CEGUI::RawDataContainer& data) override;

    // The folder and file name a request reads; false for a refused name.
    static bool Resolve(const char* filename, const char* resourceGroup, std::string& folder, std::string& name);
};

extern AGuiResourceProvider g_GuiResourceProvider;
