// The collision models that exist: the list of the game folder, models made
// on demand by name, and deformed copies of road pieces. One instance serves
// both sides.
#pragma once

#include <vector>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Xml.h"
#include "Physics/CollisionModel.h"
#include "Physics/OdeGuard.h"
#include "Root/Manager.h"

class ACollisionModelManager : public ACommonManager
{
    GIMBREL_CLASS(ACollisionModelManager)
public:
    // Reads the list: one unloaded model per entry.
    ACollisionModelManager();
    ~ACollisionModelManager() override;

    // The first model of exactly that name (case counts); made when absent.
    ACollisionModel* GetModel(const char* name);
    ACollisionModel* CreateModel(const char* name);
    // A loaded copy of base bent by the deformer; unloaded when base cannot
    // load.
    ACollisionModel* CreateDeformedModel(ACollisionModel* base, const ADeformer& deformer);
    void DeleteModel(ACollisionModel* model);

    int GetModelCount() const { return int(m_Models.size()); }
    ACollisionModel* GetModelAt(int index) const { return m_Models[size_t(index)]; }

    // One unloaded model per "Model" element with a name, in order.
    void ReadList(const char* folder, const char* name, const char* extension);
    void ReadList(Gimbrel::TXmlReader& reader);

private:
    // Held first, released last: trimesh data goes before ODE closes.
    AOdeGuard m_OdeGuard;
    std::vector<ACollisionModel*, Gimbrel::TStdAllocator<ACollisionModel*>> m_Models;
};

extern ACollisionModelManager* g_pCollisionModelManager;
