// The model manager (placeholder: the calls the core makes do nothing).
#pragma once

#include "Root/Manager.h"

class AModelManager : public ACommonManager
{
    GIMBREL_CLASS(AModelManager)
public:
    AModelManager();
    ~AModelManager() override;

    // Unloads every model (meshes and textures); the records stay.
    void UnloadAll();
};

extern AModelManager* g_pModelManager;
