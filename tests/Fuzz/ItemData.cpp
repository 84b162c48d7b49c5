// Item files and unit info types (users edit them): the text is read as an
// item category file, as an item type file and for its unit info elements,
// each through the readers over fresh managers with the shipped data; never
// the fatal path.
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "Gimbrel/Xml.h"
#include "Inventory/InventoryEquipType.h"
#include "Inventory/ItemCategoryManager.h"
#include "Inventory/ItemTypeManager.h"
#include "Player/Character/CharacterUnitInfoType.h"
#include "Root/FileManager.h"

namespace
{

template <typename Read>
void ReadText(const std::string& text, Read read)
{
    Gimbrel::TXmlReader reader;
    if (reader.Parse(text.c_str(), std::int32_t(text.size()) + 1))
        read(reader);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = Fuzz::Text(data, size);
    AItemCategoryManager* categories = new AItemCategoryManager();
    ReadText(text, [&](Gimbrel::TXmlReader& reader) { categories->Read(reader); });
    AItemTypeManager* types = new AItemTypeManager();
    ReadText(text, [&](Gimbrel::TXmlReader& reader) { types->Read(reader); });
    for (int i = 0; i < types->GetTypeCount(); ++i)
    {
        for (int p = 0; p < ITEM_PROPERTY_COUNT; ++p)
            types->GetType(i)->GetPropertyValue(p);
        types->GetType(i)->GetRankDistance(10);
    }
    types->PickRandomType(10);
    AInventoryEquipTypeManager* equips = new AInventoryEquipTypeManager();
    ReadText(text, [&](Gimbrel::TXmlReader& reader) {
        while (reader.NextNode())
        {
            if (!reader.IsElementNamed("CharacterUnitInfoType"))
                continue;
            ACharacterUnitInfoType type;
            type.ReadXml(reader);
        }
    });
    delete equips;
    delete types;
    delete categories;
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    std::filesystem::current_path(QUILL_GAME_DIR);
    new AFileManager();
    return 0;
}
