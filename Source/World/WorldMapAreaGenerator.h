// Fills a map area with content and clears it again: turns a level (a file
// of "levels", or one generated from the layout of that name) into the
// section tree, the room graph and the units of the area.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "Gimbrel/Geometry.h"
#include "Gimbrel/Object.h"
#include "Gimbrel/OrientedBox.h"
#include "World/MapRoomGraph.h"

class AMapArea;
class AMapAreaSection;
class AMapRoomNode;
class AUnit;
class AUnitCreateData;
class AUnitManager;
class RMEntity;
class RMEntityChain;
class RMEntityType;
class RMLevel;
class RMRoom;
class RMSpace;
class RMVolume;

class AWorldMapAreaGenerator : public Gimbrel::TObject
{
    GIMBREL_CLASS(AWorldMapAreaGenerator)
public:
    static constexpr float kEmptyRootHalfExtent = 2000.0f;
    static constexpr float kEmptyBoundsHalfExtent = 1000.0f;
    // The root section reaches this far beyond the level; its cells are
    // split from it along axes longer than kSplitExtent.
    static constexpr float kRootMargin = 2000.0f;
    static constexpr float kSplitExtent = 3 * 400.0f;
    static constexpr int kSplitCells = 3;
    // Spawn probes around a candidate and the ground they need.
    static constexpr float kProbeOffset = 5.0f;
    static constexpr float kProbeRise = 2.0f;
    static constexpr float kProbeLength = 100.0f;
    static constexpr float kProbeTooClose = 4.0f;
    static constexpr float kTrackTriggerMinHalfHeight = 10.0f;
    static constexpr int kMaxMaskPortals = 32;

    using SeedSource = std::int32_t (*)();

    AWorldMapAreaGenerator();
    ~AWorldMapAreaGenerator() override;

    // Loads "levels/map_<name>.rlvl" (a name beginning with "map_", in any
    // case, is the stem itself), else generates the layout of that name,
    // and converts the level. False for a refused name, a level that is
    // neither, or a failed conversion.
    bool Generate(AMapArea* area, const char* name);
    // Converts a level the caller keeps.
    bool ConvertLevel(AMapArea* area, RMLevel* level);
    // One active root section around the origin and an empty room graph.
    bool CreateEmptyContent(AMapArea* area);
    // Tells the players to unload, then deletes the tree and the graph.
    void Clear(AMapArea* area);

    int GetSectionCounter() const { return m_SectionCounter; }

    // The seed of levels generated from a layout: the calendar time in
    // seconds unless a source is set (null restores it).
    static void SetSeedSource(SeedSource source);
    static std::int32_t NextSeed();

    // 1 when crossing from room a to room b needs a jump.
    static std::uint32_t ClassifyLink(const RMRoom* a, const RMRoom* b);
    // Per axis the gap between the boxes, 0 where they overlap.
    static D3DXVECTOR3 BoxSeparation(const ABoundingBox& a, const ABoundingBox& b);
    // Bit i (or its "PortalRemap<i+1>" value - 1) for each of the first 32
    // portals joined to a room of the same kind whose joined portal meets
    // it: the same place, opposite directions and the same up vector. The
    // second mask only where the two portal types are the same. modelRoom
    // tells whether a room holds a model; both rooms must.
    struct PortalMasks
    {
        std::uint32_t m_Mask = 0;
        std::uint32_t m_Second = 0;
    };
    static PortalMasks ComputePortalMasks(const RMRoom* room,
                                          const std::function<bool(const RMRoom*)>& modelRoom);
    // Where spawn points are tried in a room, in order: rows every 10 units
    // from above the room's centre toward its attached portal, seven across.
    static void SpawnCandidates(const RMRoom* room, AMapVector<D3DXVECTOR3>* out);
    // The room node's box after a "tracktrigger" volume: its oriented box
    // with the third half extent raised to the minimum, the negative face
    // kept.
    static AOrientedBox TrackTriggerBox(const AOrientedBox& volumeBox);

private:
    bool Convert(AMapArea* area, RMLevel* level);
    bool BuildRoomGraph(AMapArea* area);
    void CreateRootSection(AMapArea* area);
    void SubdivideSection(AMapAreaSection* section, int depth);
    void CreateRoomSection(AMapArea* area, RMRoom* room, AMapRoomNode* node);
    void ConvertRoom(AMapArea* area, RMRoom* room);
    AUnit* CreateEntityUnit(AMapArea* area, RMEntity* entity, RMRoom* room, AMapRoomNode* node);
    AUnit* CreateTypedUnit(AMapArea* area, const char* typeName, AUnitCreateData& data);
    AUnit* CreateModelOrMeld(AMapArea* area, RMEntity* entity, RMRoom* room, AMapRoomNode* node, bool meld);
    AUnit* CreateSpawner(AMapArea* area, RMEntity* entity, const char* userType, AUnitCreateData& data);
    AUnit* CreatePowerUp(AMapArea* area, const char* userType, const AUnitCreateData& placement);
    void ApplyUserValues(AUnit* unit, RMEntity* entity);
    void CreateChainUnits(AMapArea* area, RMEntityChain* chain);
    void LaySpawnPoints(RMRoom* room, AMapRoomNode* node);
    void TryAddSpawnPoint(AMapRoomNode* node, const D3DXVECTOR3& candidate, const D3DXQUATERNION& rotation);
    void AddCameraNode(AMapArea* area, RMEntity* entity);
    void AddAINode(RMEntity* entity, AMapRoomNode* node);
    AMapAreaSection* RoomSection(AMapArea* area, AMapRoomNode* node) const;
    AUnitManager* UnitManagerOf(AMapArea* area) const;
    // The graph index of a room of the level's root, -1 for any other.
    int RoomIndexOf(const RMRoom* room) const;

    int m_SectionCounter = 0;
    int m_CurrentRoom = -1;
    RMLevel* m_pLevel = nullptr;
    std::uint32_t m_PortalMask = 0;
    std::uint32_t m_SecondPortalMask = 0;
    bool m_bSpawnBlocked = false;
    std::unordered_map<const RMRoom*, int> m_RoomIndices;
};
