// The world-map managers (placeholder: the calls the core makes do
// nothing).
#pragma once

#include "Root/Manager.h"

class AWorldMapManager : public ANetworkedManagerTask
{
    GIMBREL_CLASS(AWorldMapManager)
public:
    AWorldMapManager();
    ~AWorldMapManager() override;

    void Run(float dt) override;
    void Unload();
    // An empty map area.
    void CreateMapArea();
};

extern AWorldMapManager* g_pServerWorldMapManager;
extern AWorldMapManager* g_pClientWorldMapManager;
