// The world-map managers: each side's single map area, the generator that
// fills it, and the per-step work on it. The server sends its area to every
// player and keeps every section visible to every connected player; the
// client receives the area, updates its units and draws them.
#pragma once

#include "Root/EventHook.h"
#include "Root/Manager.h"
#include "World/MapArea.h"

namespace Gimbrel
{
class TBitStream;
}

class AWorldMapAreaGenerator;
class RMLevel;

class AWorldMapManager : public ANetworkedManagerTask
{
    GIMBREL_CLASS(AWorldMapManager)
public:
    using AreaFn = bool (*)(AMapArea* area, void* context);

    AWorldMapManager();
    ~AWorldMapManager() override;

    void Run(float dt) override;

    void CreateMapArea();
    void Unload();
    AMapArea* GetMapArea() const { return m_pArea; }
    AMapArea* GetMapAreaAt(const AMapAreaCoord& coord) const;
    bool ForEachArea(AreaFn fn, void* context);
    AWorldMapAreaGenerator* GetGenerator() const { return m_pGenerator; }

    // Clear, then generate (a level of "levels" or a layout of that name) or
    // convert. False, the area cleared, when that fails or when the map
    // would not fit the load-map packet.
    bool LoadLevel(const char* name);
    bool LoadFromRMLevel(RMLevel* level);
    bool CreateEmptyContent();
    void ClearMapArea();

    bool IsMapAreaReady(const AMapAreaCoord& coord) const;
    bool SerialiseMapArea(const AMapAreaCoord& coord, Gimbrel::TBitStream& stream);
    bool DeserialiseMapArea(const AMapAreaCoord& coord, Gimbrel::TBitStream& stream);
    void OnUnloadMap(const AMapAreaCoord& coord);

private:
    static void OnRenderScene(void* owner, void* event);
    static void OnPlayerJoined(void* owner, void* event);
    static void OnPlayerLeft(void* owner, void* event);
    static void OnPlayersSwapped(void* owner, void* event);
    void DetachPlayerHooks();
    bool CheckMapFits(const char* name);

    bool m_AreaExists = false;
    AMapArea* m_pArea = nullptr;
    AWorldMapAreaGenerator* m_pGenerator = nullptr;
    AEventHook m_RenderSceneHook;
    AEventHook m_PlayerJoinedHook;
    AEventHook m_PlayerLeftHook;
    AEventHook m_PlayersSwappedHook;
};

extern AWorldMapManager* g_pServerWorldMapManager;
extern AWorldMapManager* g_pClientWorldMapManager;
