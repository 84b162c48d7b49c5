// A level file as the level builder opens it ("levels/map_fuzz.rlvl"), with
// the shipped definitions and no world: every section's user-data groups
// are filled and applied back, so the builder's readers of a level's rooms,
// entities and user data meet any file.
#include <filesystem>
#include <string>

#include "../Support/LevelBuilderFakeViews.h"
#include "FuzzSupport.h"
#include "Gimbrel/Allocator.h"
#include "Layout/RMManager.h"
#include "Root/FileManager.h"
#include "State/LevelBuilderState.h"

namespace
{

constexpr int kLayoutGroup = 12;
// Enough sections to meet every kind of room; a long file is not slower.
constexpr int kMaxSections = 64;

TestSupport::FakeLevelBuilderViews g_Views;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!Fuzz::WriteFile("levels/map_fuzz.rlvl", data, size))
        Fuzz::Fail("the level file cannot be written");
    auto* builder = new ALevelBuilderGameState(nullptr);
    if (builder->OpenLevel("fuzz"))
    {
        const int sections = builder->CountSections();
        for (int i = 0; i < sections && i < kMaxSections; ++i)
        {
            builder->SelectSection(i, -1);
            builder->FillUserDataPanel();
            builder->ApplyUserDataPanel();
            builder->FillUserDataPanel();
            builder->RebuildWorld();
        }
        if (builder->CountSections() != sections)
            Fuzz::Fail("applying user data changed the sections");
    }
    delete builder;
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    std::filesystem::current_path(QUILL_GAME_DIR);
    CreateRMManager(Gimbrel::GetAllocator(kLayoutGroup));
    LoadRMDefinitionFiles("levels");
    g_pRMManager->NumberSpaceTypes();
    Fuzz::EnterWorkFolder();
    std::filesystem::create_directories("levels");
    new AFileManager();
    SetLevelBuilderViewFactory(&g_Views);
    return 0;
}
