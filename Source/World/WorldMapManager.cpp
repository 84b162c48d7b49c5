#include "World/WorldMapManager.h"

AWorldMapManager* g_pServerWorldMapManager = nullptr;
AWorldMapManager* g_pClientWorldMapManager = nullptr;

GIMBREL_REGISTER_CLASS_EX(AWorldMapManager, ANetworkedManagerTask, GIMBREL_FACTORY(AWorldMapManager),
                          1, 0, nullptr, nullptr)

AWorldMapManager::AWorldMapManager()
    : ANetworkedManagerTask(NetworkedTaskPriority(), false)
{
    if (g_NetworkedCreationMode == kCreatingServerSide)
    {
        SetServerSide(true);
        g_pServerWorldMapManager = this;
    }
    else if (g_NetworkedCreationMode == kCreatingClientSide)
    {
        SetServerSide(false);
        g_pClientWorldMapManager = this;
    }
}

AWorldMapManager::~AWorldMapManager()
{
    if (g_pServerWorldMapManager == this)
        g_pServerWorldMapManager = nullptr;
    if (g_pClientWorldMapManager == this)
        g_pClientWorldMapManager = nullptr;
}

void AWorldMapManager::Run(float) {}
void AWorldMapManager::Unload() {}
void AWorldMapManager::CreateMapArea() {}
