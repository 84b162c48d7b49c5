/*
 * Owns the collision models through one list of pointers, which the constructor fills with named
 * but unloaded models from an XML file. GetModel searches that list and adds what it does not
 * find, so a lookup can grow it. A growing list does not move the models themselves, so a pointer
 * handed out stays valid until DeleteModel or the destructor frees its model.
 */
#include "Physics/CollisionModelManager.h"

#include <algorithm>
#include <cstring>

#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Render/RenderMemory.h"
#include "Root/XmlFileReader.h"

ACollisionModelManager* g_pCollisionModelManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(ACollisionModelManager, ACommonManager, GIMBREL_FACTORY(ACollisionModelManager), 1, 0,
                          &g_pCollisionModelManager, nullptr)

namespace
{
const char* const kListFolder = "game";
const char* const kListName = "collisionmodels";
const char* const kListExtension = "xml";
constexpr int kListNameSize = 101;
} // namespace

ACollisionModelManager::ACollisionModelManager()
    : m_Models(Gimbrel::TStdAllocator<ACollisionModel*>(Gimbrel::GetAllocator(kRenderMemoryGroup)))
{
    g_pCollisionModelManager = this;
    ReadList(kListFolder, kListName, kListExtension);
}

ACollisionModelManager::~ACollisionModelManager()
{
    // The models go in the destructor's body, before any member is destroyed, so m_OdeGuard still
    // holds ODE open at this point.
    for (ACollisionModel* model : m_Models)
        delete model;
    m_Models.clear();
    m_Models.shrink_to_fit();
    if (g_pCollisionModelManager == this)
        g_pCollisionModelManager = nullptr;
}

void ACollisionModelManager::ReadList(const char* folder, const char* name, const char* extension)
{
    AXmlFileReader reader;
    // A list that cannot be opened is only logged: the manager starts empty and GetModel still
    // makes models on demand.
    if (!reader.Open(folder, name, extension))
    {
        LogError("Failed to read '%s'\n", name);
        return;
    }
    ReadList(reader);
}

void ACollisionModelManager::ReadList(Gimbrel::TXmlReader& reader)
{
    while (reader.NextNode())
    {
        if (!reader.IsElementNamed("Model"))
            continue;
        char modelName[kListNameSize] = "";
        if (reader.ReadString(modelName, sizeof(modelName), "Name", true) && modelName[0])
            CreateModel(modelName);
    }
}

ACollisionModel* ACollisionModelManager::GetModel(const char* name)
{
    // Names are kept cut to the model's name size.
    char wanted[ACollisionModel::NAME_SIZE];
    // Cut before comparing, or a name of 32 or more characters would match no stored name and each
    // call would add another model.
    Gimbrel::CopyString(wanted, sizeof(wanted), name ? name : "");
    for (ACollisionModel* model : m_Models)
        if (std::strcmp(model->GetName(), wanted) == 0)
            return model;
    return CreateModel(wanted);
}

ACollisionModel* ACollisionModelManager::CreateModel(const char* name)
{
    ACollisionModel* model = new ACollisionModel();
    model->SetName(name);
    m_Models.push_back(model);
    return model;
}

ACollisionModel* ACollisionModelManager::CreateDeformedModel(ACollisionModel* base, const ADeformer& deformer)
{
    ACollisionModel* model = new ACollisionModel();
    model->CloneDeformed(base, deformer);
    m_Models.push_back(model);
    return model;
}

void ACollisionModelManager::DeleteModel(ACollisionModel* model)
{
    if (!model)
        return;
    // Taken off the list before the delete, or the destructor would delete the model a second
    // time.
    auto it = std::find(m_Models.begin(), m_Models.end(), model);
    if (it != m_Models.end())
        m_Models.erase(it);
    delete model;
}
