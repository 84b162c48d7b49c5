// The room graph of a map area: rooms, race checkpoints in order, routes to
// each checkpoint, computer-driver nodes, spawn points, bounds, the level
// shot and the fly-by camera nodes. Clients get a reduced copy in the map
// stream; spawn points, links, routes and AI nodes stay on the server.
#pragma once

#include <cstdint>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Geometry.h"
#include "Gimbrel/OrientedBox.h"
#include "Platform/Math/D3DXMath.h"
#include "Unit/UnitId.h"

namespace Gimbrel
{
class TBitStream;
class TRandom;
}

class AUnit;
class AMapRoomNode;

// Each vector carries an allocator instance, which is how the generator builds its temporary lists
// on GetMapAllocator().
template <class T>
using AMapVector = std::vector<T, Gimbrel::TStdAllocator<T>>;

// The largest finite float, so a real route length compares lower and the value can stand for no
// route at all.
constexpr float kNoRouteDistance = 3.4028235e38f;

struct AMapSpawnPoint
{
    D3DXVECTOR3 m_Position;
    float m_PositionW = 0.0f;
    D3DXQUATERNION m_Rotation;
};

// The link flag of a link the driver jumps across.
constexpr std::uint32_t kMapRoomLinkJump = 0x1;

struct AMapRoomLink
{
    AMapRoomNode* m_pTarget = nullptr;
    // For a portal link the generator measures from centre to portal to the neighbour's centre, so
    // the value can exceed the straight distance between the rooms.
    float m_Length = 0.0f;
    std::uint32_t m_Flags = 0; // kMapRoomLinkJump
};

// A fresh entry has no next room and kNoRouteDistance, which reads as unreachable until a route is
// worked out.
struct AMapRoomRoute
{
    AMapRoomNode* m_pNext = nullptr;
    float m_Distance = kNoRouteDistance;
    std::uint32_t m_Reserved = 0;
};

struct AMapAINode
{
    D3DXVECTOR3 m_Position;
    D3DXVECTOR3 m_Up = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    std::int32_t m_Jump = 0;
    std::int32_t m_LinkMask = -1;
    std::int32_t m_SecondLinkMask = -1;
    // Kept whenever the level entity gives no radius, or one of zero or less.
    float m_Radius = 4.0f;
    std::int32_t m_Stage = 0;
};

struct AMapCheckpoint
{
    std::int32_t m_RoomIndex;
    // Has to be signed, because the generator moves start lines down by 10000: a start line of
    // order 2 is stored as -9998.
    std::int32_t m_Order;
};

struct AMapCameraNode
{
    D3DXVECTOR3 m_Position;
    D3DXVECTOR3 m_Direction;
};

class AMapRoomNode
{
public:
    static constexpr int kMaxSpawnPoints = 16;
    static constexpr int kMaxUnits = 16;
    static constexpr int kMaxAINodes = 16;

    AMapRoomNode();

    void SetRoomIndex(int index) { m_RoomIndex = index; }
    void SetSectionIndex(int index) { m_SectionIndex = index; }
    void SetCheckpointIndex(int index) { m_CheckpointIndex = index; }
    void SetBox(const AOrientedBox& box) { m_Box = box; }
    void SetHasModel(bool on) { m_HasModel = on ? 1 : 0; }
    void SetTutorial(int value) { m_Tutorial = value; }
    int GetRoomIndex() const { return m_RoomIndex; }
    int GetSectionIndex() const { return m_SectionIndex; }
    int GetCheckpointIndex() const { return m_CheckpointIndex; }
    const AOrientedBox& GetBox() const { return m_Box; }
    bool HasModel() const { return m_HasModel != 0; }
    int GetTutorial() const { return m_Tutorial; }

    void AddSpawnPoint(const D3DXVECTOR3& position, const D3DXQUATERNION& rotation);
    int GetSpawnPointCount() const { return m_SpawnPointCount; }
    // The index wraps, so a caller can hand in a running number: with 3 points, index 4 gives
    // point 1. At least one point must exist, as the count is the divisor.
    const AMapSpawnPoint& GetSpawnPoint(int i) const { return m_SpawnPoints[i % m_SpawnPointCount]; }

    void AddUnit(AUnit* unit);
    int GetUnitCount() const { return m_UnitCount; }
    // Units are stored by id, so the result can be null and the caller has to check, as the
    // generator's spawn probes do.
    AUnit* GetUnit(int i) const;

    void AddLink(AMapRoomNode* target, float length, std::uint32_t flags);
    int FindLink(const AMapRoomNode* room) const;
    bool IsLinkedTo(const AMapRoomNode* room) const { return FindLink(room) >= 0; }
    std::uint32_t GetLinkFlags(const AMapRoomNode* room) const;
    const AMapVector<AMapRoomLink>& GetLinks() const { return m_Links; }
    AMapVector<AMapRoomRoute>& GetRoutes() { return m_Routes; }
    const AMapVector<AMapRoomRoute>& GetRoutes() const { return m_Routes; }

    void AddAINode(const AMapAINode& node);
    int GetAINodeCount() const { return m_AINodeCount; }
    const AMapAINode& GetAINode(int i) const { return m_AINodes[i]; }
    int GetMaxAINodeStage(const AMapRoomNode* from, const AMapRoomNode* to) const;
    const AMapAINode* PickAINode(Gimbrel::TRandom& random, int stage, const D3DXVECTOR3* position,
                                 const AMapRoomNode* from, const AMapRoomNode* to) const;

    void GetFacingDirection(const AMapRoomNode* other, const AMapSpawnPoint& spawn, D3DXVECTOR3* direction,
                            float blend) const;
    void GetFacingRotation(const AMapRoomNode* other, const AMapSpawnPoint& spawn,
                           D3DXQUATERNION* rotation) const;
    void GetFacingRotationAway(const AMapRoomNode* other, const AMapSpawnPoint& spawn,
                               D3DXQUATERNION* rotation) const;
    void GetFacingRotationToLastLink(const AMapSpawnPoint& spawn, D3DXQUATERNION* rotation) const;

private:
    bool AdmitsAINode(const AMapAINode& node, const AMapRoomNode* from, const AMapRoomNode* to) const;

    // Starts as the room's shrunk obstruction box; a tracktrigger volume in the room replaces it
    // during conversion.
    AOrientedBox m_Box;
    int m_SpawnPointCount = 0;
    AMapSpawnPoint m_SpawnPoints[kMaxSpawnPoints];
    int m_UnitCount = 0;
    AUnitId m_Units[kMaxUnits];
    AMapVector<AMapRoomLink> m_Links;
    AMapVector<AMapRoomRoute> m_Routes;
    int m_AINodeCount = 0;
    AMapAINode m_AINodes[kMaxAINodes];
    // The generator sets this for each room before it works out portal masks, since the masks skip
    // portals to rooms without a model.
    std::uint8_t m_HasModel = 1;
    int m_Tutorial = 0;
    int m_RoomIndex = -1;
    // The number of the area section made for this room; the generator looks the section up by it
    // instead of keeping a pointer.
    int m_SectionIndex = -1;
    // Zero or more marks a checkpoint room, which gets spawn points even where they are blocked.
    int m_CheckpointIndex = -1;
};

class AMapRoomGraph
{
public:
    // Stream limits.
    static constexpr int kMaxStreamRooms = 4000;
    static constexpr int kMaxStreamCount = 65535;
    static constexpr int kMaxStreamCheckpointIndex = 32766;

    AMapRoomGraph();
    ~AMapRoomGraph();
    // Links and routes hold node addresses, so a copied graph would still point at the nodes of
    // its source.
    AMapRoomGraph(const AMapRoomGraph&) = delete;
    AMapRoomGraph& operator=(const AMapRoomGraph&) = delete;

    AMapRoomNode* AddRoom();
    AMapRoomNode* GetRoom(int index) const;
    int GetRoomCount() const { return int(m_Rooms.size()); }

    void AddCheckpoint(int roomIndex, int order);
    int GetCheckpointCount() const { return int(m_Checkpoints.size()); }
    int GetCheckpointRoomIndex(int i) const;
    int GetCheckpointOrder(int i) const;
    AMapRoomNode* GetCheckpointRoom(int i) const;

    // Run this after the last room, checkpoint and link is in; the generator does so once both of
    // its passes are done.
    void ComputeRoutes();
    float GetCheckpointLegLength(int i) const;

    void SetBounds(const ABoundingBox& box) { m_Bounds = box; }
    const ABoundingBox& GetBounds() const { return m_Bounds; }
    // The generator passes a direction of length one, and takes the default shot instead when the
    // level's direction has too little horizontal part.
    void SetLevelShot(const D3DXVECTOR3& position, const D3DXVECTOR3& direction);
    void SetDefaultLevelShot();
    const D3DXVECTOR3& GetLevelShotPosition() const { return m_LevelShotPosition; }
    const D3DXVECTOR3& GetLevelShotDirection() const { return m_LevelShotDirection; }

    void AddCameraNode(const D3DXVECTOR3& position, const D3DXVECTOR3& direction);
    int GetCameraNodeCount() const { return int(m_CameraNodes.size()); }
    D3DXVECTOR4 GetCameraNodePosition(int i) const;
    void GetCameraNode(int i, D3DXVECTOR4* position, D3DXVECTOR4* direction) const;

    // False when a count or index does not fit its field, or the stream failed.
    bool Write(Gimbrel::TBitStream& stream) const;
    bool Read(Gimbrel::TBitStream& stream);

private:
    void Clear();

    ABoundingBox m_Bounds;
    D3DXVECTOR3 m_LevelShotPosition;
    float m_LevelShotPositionW = 0.0f;
    D3DXVECTOR3 m_LevelShotDirection;
    float m_LevelShotDirectionW = 0.0f;
    // Pointers, not nodes by value: growing the vector moves only the pointers, so the addresses
    // held by links and routes stay valid.
    AMapVector<AMapRoomNode*> m_Rooms;
    AMapVector<AMapCheckpoint> m_Checkpoints;
    AMapVector<AMapCameraNode> m_CameraNodes;
};
