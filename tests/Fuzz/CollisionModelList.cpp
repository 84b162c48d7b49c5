// The collision-model list: any text is read as a list, every entry is
// looked up by its name, and the models are deleted again.
#include <string>

#include "FuzzSupport.h"
#include "Gimbrel/Xml.h"
#include "Physics/CollisionModelManager.h"

namespace
{
ACollisionModelManager* g_pModels = nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = Fuzz::Text(data, size);
    Gimbrel::TXmlReader reader;
    if (!reader.Parse(text.c_str(), std::int32_t(text.size()) + 1))
        return 0;
    g_pModels->ReadList(reader);
    for (int i = g_pModels->GetModelCount() - 1; i >= 0; --i)
    {
        ACollisionModel* model = g_pModels->GetModelAt(i);
        if (g_pModels->GetModel(model->GetName()) == nullptr)
            __builtin_trap();
    }
    while (g_pModels->GetModelCount() > 0)
        g_pModels->DeleteModel(g_pModels->GetModelAt(0));
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    Fuzz::EnterWorkFolder();
    g_pModels = new ACollisionModelManager();
    return 0;
}
