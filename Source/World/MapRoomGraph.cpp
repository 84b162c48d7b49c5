/*
 * Holds the rooms of a map with their links, spawn points and AI nodes, and works out shortest
 * ways from rooms to checkpoints. Rooms, links and checkpoints are added first; ComputeRoutes then
 * fills per-room tables indexed by checkpoint, which GetCheckpointLegLength reads. The graph owns
 * its rooms: checkpoints and the stream name them by index, links and routes by plain pointer.
 * Write and Read carry a reduced form, without links, routes, spawn points or AI nodes.
 */
#include "World/MapRoomGraph.h"

#include <algorithm>

#include <cmath>

#include "Gimbrel/BitStream.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/Random.h"
#include "Unit/Unit.h"
#include "World/MapArea.h"

namespace
{

constexpr float kFacingEpsilon = 0.0001f;

D3DXVECTOR3 Horizontal(const D3DXVECTOR3& v)
{
    return D3DXVECTOR3(v.x, v.y, 0.0f);
}

float Length(const D3DXVECTOR3& v)
{
    return std::sqrt(D3DXVec3Dot(&v, &v));
}

} // namespace

AMapRoomNode::AMapRoomNode()
    : m_Links(Gimbrel::TStdAllocator<AMapRoomLink>(GetMapAllocator())),
      m_Routes(Gimbrel::TStdAllocator<AMapRoomRoute>(GetMapAllocator()))
{
    for (AMapSpawnPoint& spawn : m_SpawnPoints)
    {
        spawn.m_Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        spawn.m_Rotation = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
    }
    for (AMapAINode& node : m_AINodes)
        node.m_Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

void AMapRoomNode::AddSpawnPoint(const D3DXVECTOR3& position, const D3DXQUATERNION& rotation)
{
    if (m_SpawnPointCount >= kMaxSpawnPoints)
        return;
    m_SpawnPoints[m_SpawnPointCount].m_Position = position;
    m_SpawnPoints[m_SpawnPointCount].m_Rotation = rotation;
    ++m_SpawnPointCount;
}

void AMapRoomNode::AddUnit(AUnit* unit)
{
    if (m_UnitCount < kMaxUnits && unit)
        m_Units[m_UnitCount++] = unit->GetId();
}

AUnit* AMapRoomNode::GetUnit(int i) const
{
    return i >= 0 && i < m_UnitCount ? FindUnit(m_Units[i]) : nullptr;
}

// The position in m_Links matters: it is the bit number tested in an AI node's link mask, and the
// last link added is the one GetFacingRotationToLastLink uses. Flags keep their low 8 bits, so
// 0x1FF is stored as 0xFF.
void AMapRoomNode::AddLink(AMapRoomNode* target, float length, std::uint32_t flags)
{
    m_Links.push_back(AMapRoomLink{target, length, flags & 0xFF});
}

int AMapRoomNode::FindLink(const AMapRoomNode* room) const
{
    for (std::size_t i = 0; i < m_Links.size(); ++i)
    {
        if (m_Links[i].m_pTarget == room)
            return int(i);
    }
    return -1;
}

std::uint32_t AMapRoomNode::GetLinkFlags(const AMapRoomNode* room) const
{
    const int link = FindLink(room);
    return link >= 0 ? m_Links[std::size_t(link)].m_Flags : 0;
}

void AMapRoomNode::AddAINode(const AMapAINode& node)
{
    if (m_AINodeCount < kMaxAINodes)
        m_AINodes[m_AINodeCount++] = node;
}

// A node is refused if its mask bit is clear for the link to either room. With mask 101, link 1
// refuses it and links 0 and 2 admit it. A null room, a room without a link and links from 32 up
// set no condition.
bool AMapRoomNode::AdmitsAINode(const AMapAINode& node, const AMapRoomNode* from, const AMapRoomNode* to) const
{
    for (const AMapRoomNode* room : {from, to})
    {
        const int link = room ? FindLink(room) : -1;
        if (link >= 0 && link < 32 && ((std::uint32_t(node.m_LinkMask) >> link) & 1) == 0)
            return false;
    }
    return true;
}

int AMapRoomNode::GetMaxAINodeStage(const AMapRoomNode* from, const AMapRoomNode* to) const
{
    int best = -1;
    for (int i = 0; i < m_AINodeCount; ++i)
    {
        if (AdmitsAINode(m_AINodes[i], from, to))
            best = std::max(best, m_AINodes[i].m_Stage);
    }
    return best;
}

// Draws one node by weight in a single pass: a candidate replaces the choice with the chance
// weight / sum so far. Three equal weights are taken with chances 1, 1/2 and 1/3, which leaves
// each with 1/3 in the end, given an even GetFloat from 0 to 1. Null means no node matched.
const AMapAINode* AMapRoomNode::PickAINode(Gimbrel::TRandom& random, int stage, const D3DXVECTOR3* position,
                                           const AMapRoomNode* from, const AMapRoomNode* to) const
{
    const AMapAINode* choice = nullptr;
    float sum = 0.0f;
    for (int i = 0; i < m_AINodeCount; ++i)
    {
        const AMapAINode& node = m_AINodes[i];
        if (node.m_Stage != stage || !AdmitsAINode(node, from, to))
            continue;
        float weight = 1.0f;
        if (position)
        {
            const float d = Length(node.m_Position - *position);
            const float d3 = d * d * d;
            // Falls with the sixth power of distance: about 1562 at 2 but 24 at 4, so near nodes
            // are strongly favoured. The 0.001 keeps the weight finite at distance 0, where it is
            // 1e8.
            weight = 1e5f / (d3 * d3 + 0.001f);
        }
        // Written this way round to skip NaN too. A zero weight in first place would give 0 / 0
        // below.
        if (!(weight > 0.0f))
            continue;
        const float previous = sum;
        sum += weight;
        if (random.GetFloat() >= previous / sum)
            choice = &node;
    }
    return sum > 0.0f ? choice : nullptr;
}

// Gives a unit vector in the horizontal plane from the spawn point to the other room, mixed with
// up to an equal share of the direction to this room's own centre as blend goes to 1. Straight
// above or below the other centre there is no such direction, so +y stands in.
void AMapRoomNode::GetFacingDirection(const AMapRoomNode* other, const AMapSpawnPoint& spawn,
                                      D3DXVECTOR3* direction, float blend) const
{
    const D3DXVECTOR3 toOther = Horizontal(other->m_Box.Centre - spawn.m_Position);
    const float length = Length(toOther);
    if (length < kFacingEpsilon)
    {
        *direction = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
        return;
    }
    D3DXVECTOR3 result = toOther / length;
    if (blend > 0.0f)
    {
        const D3DXVECTOR3 toOwn = Horizontal(m_Box.Centre - spawn.m_Position);
        const float ownLength = Length(toOwn);
        if (ownLength > 10.0f)
        {
            const D3DXVECTOR3 own = toOwn / ownLength;
            // Directions at right angles or opposed are not mixed, so the two cannot cancel out.
            if (D3DXVec3Dot(&own, &result) > 0.01f)
            {
                const float t = blend * 0.5f;
                D3DXVECTOR3 mixed = result + (own - result) * t;
                const float mixedLength = Length(mixed);
                if (mixedLength > 0.0f)
                    result = mixed / mixedLength;
            }
        }
    }
    *direction = result;
}

void AMapRoomNode::GetFacingRotation(const AMapRoomNode* other, const AMapSpawnPoint& spawn,
                                     D3DXQUATERNION* rotation) const
{
    D3DXVECTOR3 direction;
    GetFacingDirection(other, spawn, &direction, 0.0f);
    FacingRotationFromDirection(direction, rotation);
}

void AMapRoomNode::GetFacingRotationAway(const AMapRoomNode* other, const AMapSpawnPoint& spawn,
                                         D3DXQUATERNION* rotation) const
{
    D3DXVECTOR3 direction;
    GetFacingDirection(other, spawn, &direction, 0.0f);
    FacingRotationFromDirection(-direction, rotation);
}

void AMapRoomNode::GetFacingRotationToLastLink(const AMapSpawnPoint& spawn, D3DXQUATERNION* rotation) const
{
    if (m_Links.empty() || !m_Links.back().m_pTarget)
    {
        *rotation = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    GetFacingRotation(m_Links.back().m_pTarget, spawn, rotation);
}

AMapRoomGraph::AMapRoomGraph()
    : m_LevelShotPosition(0.0f, 0.0f, 0.0f), m_LevelShotDirection(0.0f, 1.0f, 0.0f),
      m_Rooms(Gimbrel::TStdAllocator<AMapRoomNode*>(GetMapAllocator())),
      m_Checkpoints(Gimbrel::TStdAllocator<AMapCheckpoint>(GetMapAllocator())),
      m_CameraNodes(Gimbrel::TStdAllocator<AMapCameraNode>(GetMapAllocator()))
{
}

AMapRoomGraph::~AMapRoomGraph()
{
    Clear();
}

// Frees the rooms, so pointers to them from GetRoom are dead afterwards. Camera nodes stay; Read
// empties them itself.
void AMapRoomGraph::Clear()
{
    for (AMapRoomNode* room : m_Rooms)
        delete room;
    m_Rooms.clear();
    m_Checkpoints.clear();
}

AMapRoomNode* AMapRoomGraph::AddRoom()
{
    AMapRoomNode* room = new AMapRoomNode;
    room->SetRoomIndex(int(m_Rooms.size()));
    m_Rooms.push_back(room);
    return room;
}

AMapRoomNode* AMapRoomGraph::GetRoom(int index) const
{
    return index >= 0 && index < int(m_Rooms.size()) ? m_Rooms[std::size_t(index)] : nullptr;
}

// Keeps the list sorted, with equal orders in the sequence they were added: into 10, 20, 20 a new
// 20 goes last and a 15 goes to index 1. Rooms of later checkpoints keep their old index until
// ComputeRoutes renumbers them.
void AMapRoomGraph::AddCheckpoint(int roomIndex, int order)
{
    auto position = m_Checkpoints.begin();
    while (position != m_Checkpoints.end() && position->m_Order <= order)
        ++position;
    position = m_Checkpoints.insert(position, AMapCheckpoint{roomIndex, order});
    if (AMapRoomNode* room = GetRoom(roomIndex))
        room->SetCheckpointIndex(int(position - m_Checkpoints.begin()));
}

int AMapRoomGraph::GetCheckpointRoomIndex(int i) const
{
    return i >= 0 && i < int(m_Checkpoints.size()) ? m_Checkpoints[std::size_t(i)].m_RoomIndex : -1;
}

int AMapRoomGraph::GetCheckpointOrder(int i) const
{
    return i >= 0 && i < int(m_Checkpoints.size()) ? m_Checkpoints[std::size_t(i)].m_Order : 0;
}

AMapRoomNode* AMapRoomGraph::GetCheckpointRoom(int i) const
{
    return GetRoom(GetCheckpointRoomIndex(i));
}

// Stores the next room and the distance left for each room and checkpoint. It must run again after
// rooms, links or checkpoints change.
void AMapRoomGraph::ComputeRoutes()
{
    const std::size_t checkpoints = m_Checkpoints.size();
    for (std::size_t i = 0; i < checkpoints; ++i)
    {
        if (AMapRoomNode* room = GetCheckpointRoom(int(i)))
            room->SetCheckpointIndex(int(i));
    }
    // The default route must carry a distance longer than real ones, or the compare below would
    // not replace it.
    for (AMapRoomNode* room : m_Rooms)
        room->GetRoutes().assign(checkpoints, AMapRoomRoute{});
    for (std::size_t i = 0; i < checkpoints; ++i)
    {
        if (AMapRoomNode* room = GetCheckpointRoom(int(i)))
            room->GetRoutes()[i] = AMapRoomRoute{room, 0.0f, 0};
    }
    // Bellman-Ford over the directed links; a pass without change ends it.
    for (std::size_t pass = 0; pass < m_Rooms.size(); ++pass)
    {
        bool changed = false;
        for (AMapRoomNode* room : m_Rooms)
        {
            for (const AMapRoomLink& link : room->GetLinks())
            {
                if (!link.m_pTarget)
                    continue;
                for (std::size_t k = 0; k < checkpoints; ++k)
                {
                    // Distances are pulled from a link's target back to its source, so a one-way
                    // link helps just its source. With rooms A, B, C, links A to B of 5 and B to C
                    // of 3, and a checkpoint in C, the first pass gives B 3, the second gives A 8
                    // through B, and the third changes nothing and stops.
                    const float through = link.m_pTarget->GetRoutes()[k].m_Distance + link.m_Length;
                    if (through < room->GetRoutes()[k].m_Distance)
                    {
                        room->GetRoutes()[k] = AMapRoomRoute{link.m_pTarget, through, 0};
                        changed = true;
                    }
                }
            }
        }
        if (!changed)
            break;
    }
}

// The way from checkpoint i to the next, with the last leading back to the first: of 3, i = 2
// gives next 0. Before ComputeRoutes has run, the table is empty and kNoRouteDistance comes back.
float AMapRoomGraph::GetCheckpointLegLength(int i) const
{
    const int count = GetCheckpointCount();
    const AMapRoomNode* room = GetCheckpointRoom(i);
    if (!room || count == 0)
        return kNoRouteDistance;
    const std::size_t next = std::size_t((i + 1) % count);
    return next < room->GetRoutes().size() ? room->GetRoutes()[next].m_Distance : kNoRouteDistance;
}

void AMapRoomGraph::SetLevelShot(const D3DXVECTOR3& position, const D3DXVECTOR3& direction)
{
    m_LevelShotPosition = position;
    m_LevelShotDirection = direction;
}

void AMapRoomGraph::SetDefaultLevelShot()
{
    if (m_Rooms.empty())
    {
        SetLevelShot(D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(0.0f, 1.0f, 0.0f));
        return;
    }
    const D3DXVECTOR3& min = m_Bounds.Min;
    const D3DXVECTOR3& max = m_Bounds.Max;
    // Looks from the low x, low y corner at the top towards the far corner at half height. For
    // bounds (0, 0, 0) to (30, 40, 20) that is (30, 40, -10), or about (0.59, 0.78, -0.20) at unit
    // length.
    D3DXVECTOR3 direction(max.x - min.x, max.y - min.y, (min.z + max.z) * 0.5f - max.z);
    const float length = Length(direction);
    if (length > 0.0f)
        direction /= length;
    SetLevelShot(D3DXVECTOR3(min.x, min.y, max.z), direction);
}

void AMapRoomGraph::AddCameraNode(const D3DXVECTOR3& position, const D3DXVECTOR3& direction)
{
    m_CameraNodes.push_back(AMapCameraNode{position, direction});
}

// i must be in range, as the index is not checked here or in GetCameraNode.
D3DXVECTOR4 AMapRoomGraph::GetCameraNodePosition(int i) const
{
    return D3DXVECTOR4(m_CameraNodes[std::size_t(i)].m_Position, 0.0f);
}

void AMapRoomGraph::GetCameraNode(int i, D3DXVECTOR4* position, D3DXVECTOR4* direction) const
{
    *position = D3DXVECTOR4(m_CameraNodes[std::size_t(i)].m_Position, 0.0f);
    *direction = D3DXVECTOR4(m_CameraNodes[std::size_t(i)].m_Direction, 0.0f);
}

namespace
{

void Normalise(D3DXVECTOR3& v)
{
    const float length = Length(v);
    if (length > 0.0f)
        v /= length;
}

} // namespace

// Returns false for counts or indices that do not fit their fields. Part of the graph may be
// written by then, so the caller must drop the stream.
bool AMapRoomGraph::Write(Gimbrel::TBitStream& stream) const
{
    if (int(m_Rooms.size()) > kMaxStreamRooms || int(m_Checkpoints.size()) > kMaxStreamCount ||
        int(m_CameraNodes.size()) > kMaxStreamCount)
        return false;
    stream.WriteUInt16(std::uint32_t(m_Rooms.size()));
    for (const AMapRoomNode* room : m_Rooms)
    {
        const int checkpoint = room->GetCheckpointIndex();
        const int section = room->GetSectionIndex();
        // Both are stored plus 1 so that -1 becomes 0, which is why 0xFFFE is the highest section
        // index that fits 16 bits.
        if (checkpoint > kMaxStreamCheckpointIndex || section >= 0xFFFF)
            return false;
        const bool tutorial = room->GetTutorial() != 0;
        stream.WriteUInt15WithFlag(std::uint32_t(std::max(checkpoint, -1) + 1), tutorial);
        stream.WriteUInt16(std::uint32_t(std::max(section, -1) + 1));
        if (tutorial)
            stream.WriteUInt8(std::uint32_t(room->GetTutorial()) & 0xFF);
        // The box is sent just for checkpoint rooms. Read tests the same condition, and the two
        // must stay alike or the rest of the stream shifts.
        if (checkpoint >= 0)
        {
            const AOrientedBox& box = room->GetBox();
            Gimbrel::WriteNetVector(stream, box.Centre);
            // An axis travels as direction times extent; Read takes the length as the extent and
            // divides it out, so (0, 3, 0) becomes extent 3 along y.
            for (const AOrientedBoxAxis& axis : box.Axes)
                Gimbrel::WriteNetVector(stream, axis.Dir * axis.Extent);
        }
    }
    stream.WriteUInt16(std::uint32_t(m_Checkpoints.size()));
    for (const AMapCheckpoint& checkpoint : m_Checkpoints)
    {
        if (checkpoint.m_RoomIndex < 0 || checkpoint.m_RoomIndex > 0xFFFF)
            return false;
        // The list is already sorted, so its sequence survives in the stream while the m_Order
        // values do not; Read sets them to 0.
        stream.WriteUInt16(std::uint32_t(checkpoint.m_RoomIndex));
    }
    Gimbrel::WriteNetVector(stream, m_Bounds.Min);
    Gimbrel::WriteNetVector(stream, m_Bounds.Max);
    Gimbrel::WriteNetVector(stream, m_LevelShotPosition);
    stream.WriteVector(m_LevelShotDirection, 1.0f);
    stream.WriteUInt16(std::uint32_t(m_CameraNodes.size()));
    for (const AMapCameraNode& node : m_CameraNodes)
    {
        Gimbrel::WriteNetVector(stream, node.m_Position);
        Gimbrel::WriteNetVector(stream, node.m_Direction);
    }
    return !stream.HasOverflowed();
}

// Replaces the graph, field by field in Write's order. On false it may be left partly filled, so
// it should not be used as it is.
bool AMapRoomGraph::Read(Gimbrel::TBitStream& stream)
{
    Clear();
    m_CameraNodes.clear();
    std::int32_t roomCount = 0;
    if (!stream.ReadUInt16ToInt(roomCount))
        return false;
    if (roomCount > kMaxStreamRooms)
    {
        LogWarning("Map room graph has %d rooms, more than %d\n", roomCount, kMaxStreamRooms);
        return false;
    }
    for (int i = 0; i < roomCount; ++i)
    {
        AMapRoomNode* room = AddRoom();
        std::int32_t checkpoint = 0, section = 0;
        bool tutorial = false;
        stream.ReadUInt15WithFlag(checkpoint, tutorial);
        stream.ReadUInt16ToInt(section);
        room->SetCheckpointIndex(checkpoint - 1);
        room->SetSectionIndex(section - 1);
        if (tutorial)
        {
            std::int32_t value = 0;
            stream.ReadUInt8ToInt(value);
            room->SetTutorial(value);
        }
        // The value is still one too high here, so above 0 means the same as Write's checkpoint >=
        // 0.
        if (checkpoint > 0)
        {
            AOrientedBox box;
            Gimbrel::ReadNetVector(stream, box.Centre);
            for (AOrientedBoxAxis& axis : box.Axes)
            {
                D3DXVECTOR3 v(0.0f, 0.0f, 0.0f);
                Gimbrel::ReadNetVector(stream, v);
                axis.Extent = Length(v);
                axis.Dir = axis.Extent > 0.0f ? v / axis.Extent : v;
            }
            room->SetBox(box);
        }
        // Checked per room, so a short stream does not go on making rooms up to the promised
        // count.
        if (stream.HasOverflowed())
            return false;
    }
    std::int32_t checkpointCount = 0;
    stream.ReadUInt16ToInt(checkpointCount);
    for (int i = 0; i < checkpointCount && !stream.HasOverflowed(); ++i)
    {
        std::int32_t roomIndex = 0;
        if (!stream.ReadUInt16ToInt(roomIndex))
            break;
        if (roomIndex >= roomCount)
        {
            LogWarning("Map checkpoint %d names room %d of %d\n", i, roomIndex, roomCount);
            return false;
        }
        m_Checkpoints.push_back(AMapCheckpoint{roomIndex, 0});
    }
    Gimbrel::ReadNetVector(stream, m_Bounds.Min);
    Gimbrel::ReadNetVector(stream, m_Bounds.Max);
    Gimbrel::ReadNetVector(stream, m_LevelShotPosition);
    stream.ReadVector(m_LevelShotDirection, 1.0f);
    // Restores unit length after the coded components are read; a zero vector is left alone.
    Normalise(m_LevelShotDirection);
    std::int32_t cameraCount = 0;
    stream.ReadUInt16ToInt(cameraCount);
    for (int i = 0; i < cameraCount && !stream.HasOverflowed(); ++i)
    {
        AMapCameraNode node{D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f)};
        Gimbrel::ReadNetVector(stream, node.m_Position);
        Gimbrel::ReadNetVector(stream, node.m_Direction);
        Normalise(node.m_Direction);
        m_CameraNodes.push_back(node);
    }
    return !stream.HasOverflowed();
}
