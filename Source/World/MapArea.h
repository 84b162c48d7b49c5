// The map area: a tree of axis-aligned sections that holds the units of one
// side, and the room graph. Sections are the broad phase of every spatial
// query, the unit of per-player visibility and of update and render walks.
#pragma once

#include <cstdint>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Geometry.h"
#include "Gimbrel/List.h"
#include "Gimbrel/Object.h"
#include "Gimbrel/OrientedBox.h"
#include "Platform/Math/D3DXMath.h"
#include "Unit/Unit.h"

namespace Gimbrel
{
class TBitStream;
}

class AMapRoomGraph;
class ARenderSceneEvent;

// The allocator of section links and room-graph vectors (group 10).
Gimbrel::TAllocator* GetMapAllocator();

struct AMapAreaCoord
{
    std::uint8_t x = 0, y = 0, z = 0;

    bool IsOrigin() const { return x == 0 && y == 0 && z == 0; }
};

// The box with corners origin and origin + direction * length.
void SetBoxFromSegment(ABoundingBox* box, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                       float length);
void SetBoxMinMax(ABoundingBox* box, const float* min, const float* max);

class AMapAreaSection;
using AMapSectionList = Gimbrel::TDList<AMapAreaSection>;

class AMapArea;

class AMapAreaSection : public Gimbrel::TObject, public AMapSectionList::Node
{
    GIMBREL_CLASS(AMapAreaSection)
public:
    using SectionFn = bool (*)(AMapAreaSection* section, void* context);
    using UnitFn = bool (*)(AUnit* unit, void* context);
    using AcceptFn = bool (*)(AUnit* unit, void* context, float distance);

    enum : std::uint32_t
    {
        FLAG_ACTIVE = 1,
    };
    // Stream limits of a section record.
    static constexpr int kMaxStreamChildren = 255;
    static constexpr int kMaxStreamIndex = 32767;
    static constexpr float kStreamRange = 5000.0f;

    AMapAreaSection();
    explicit AMapAreaSection(const ABoundingBox& bounds);
    ~AMapAreaSection() override;

    AMapAreaSection* CreateChild(const ABoundingBox& bounds);
    void AttachChild(AMapAreaSection* section);
    void SetActive(bool active);
    void AssignIndices(int& counter);
    void BuildLinks();
    AMapAreaSection* FindByIndex(int index, bool recursive);
    AMapAreaSection* FindEnclosing(const ABoundingBox& box);

    void AddUnit(AUnit* unit);
    void RemoveUnit(AUnit* unit);
    void InsertUnitBySphere(AUnit* unit, const ABoundingSphere& sphere);
    void InsertUnitByBox(AUnit* unit, const ABoundingBox& box);
    void RelocateUnitBySphere(AUnit* unit, const ABoundingSphere& sphere);
    void RelocateUnitByBox(AUnit* unit, const ABoundingBox& box);

    void SetPlayerVisible(int player, bool visible);

    void ForEachSection(SectionFn fn, void* context);
    bool ForEachUnit(UnitFn fn, void* context, bool children, bool linked);
    bool ForEachUnitInBox(UnitFn fn, void* context, const ABoundingBox& box, bool children, bool linked);
    bool ForEachUnitInOrientedBox(UnitFn fn, void* context, const AOrientedBox& box, bool children,
                                  bool linked);
    void SweepUnits(AcceptFn accept, void* context, ABoundingBox& box, const D3DXVECTOR3& origin,
                    const D3DXVECTOR3& direction, float& distance, bool children, bool linked);
    void RenderUnits(ARenderSceneEvent* event);

    // False when the record cannot hold the section (too many children, an
    // index out of range) or the stream failed.
    bool Write(Gimbrel::TBitStream& stream) const;
    // The subtree read under parent (attached to it); null on a stream error.
    static AMapAreaSection* Read(Gimbrel::TBitStream& stream, AMapAreaSection* parent);

    const ABoundingBox& GetBounds() const { return m_Bounds; }
    void SetBounds(const ABoundingBox& bounds) { m_Bounds = bounds; }
    ASectionUnitList& GetUnits() { return m_Units; }
    AMapSectionList& GetChildren() { return m_Children; }
    const std::vector<AMapAreaSection*, Gimbrel::TStdAllocator<AMapAreaSection*>>& GetLinks() const
    {
        return m_Links;
    }
    AMapAreaSection* GetParent() const { return m_pParent; }
    AMapArea* GetArea() const { return m_pArea; }
    void SetArea(AMapArea* area) { m_pArea = area; }
    bool IsActive() const { return (m_Flags & FLAG_ACTIVE) != 0; }
    std::uint32_t GetPlayerMask() const { return m_PlayerMask; }
    int GetIndex() const { return m_Index; }
    void SetIndex(int index) { m_Index = index; }
    int GetUnitCount() const { return m_UnitCount; }
    int GetActiveUnitCount() const { return m_ActiveUnitCount; }
    int GetQueryableUnitCount() const { return m_QueryableUnitCount; }

private:
    void CountUnit(AUnit* unit, int delta);

    ABoundingBox m_Bounds;
    ASectionUnitList m_Units;
    AMapSectionList m_Children;
    std::vector<AMapAreaSection*, Gimbrel::TStdAllocator<AMapAreaSection*>> m_Links;
    AMapAreaSection* m_pParent = nullptr;
    AMapArea* m_pArea = nullptr;
    std::uint32_t m_Flags = 0;
    std::uint32_t m_PlayerMask = 0;
    int m_Index = -1;
    int m_UnitCount = 0;
    int m_ActiveUnitCount = 0;
    int m_QueryableUnitCount = 0;
};

// The nearest unit hit by the segment other than ignore; null when none or
// without a section. distance gets the hit's distance, else the length.
AUnit* RayCastUnits(AMapAreaSection* section, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                    float length, float* distance, AUnit* ignore);

class AMapArea : public Gimbrel::TObject, public Gimbrel::TDList<AMapArea>::Node
{
    GIMBREL_CLASS(AMapArea)
public:
    enum : std::uint32_t
    {
        FLAG_SERVER = 1,
        FLAG_HAS_CONTENT = 2,
    };

    AMapArea(const AMapAreaCoord& coord, bool serverSide);
    ~AMapArea() override;

    void SetRootSection(AMapAreaSection* section);
    AMapAreaSection* GetRootSection() const { return m_pRoot; }
    AMapRoomGraph* GetRoomGraph() const { return m_pRoomGraph; }
    void SetRoomGraph(AMapRoomGraph* graph);
    const AMapAreaCoord& GetCoord() const { return m_Coord; }
    bool IsServerSide() const { return (m_Flags & FLAG_SERVER) != 0; }
    bool HasContent() const { return (m_Flags & FLAG_HAS_CONTENT) != 0; }
    void SetHasContent(bool on);
    std::uint32_t GetSentMask() const { return m_SentMask; }

    void UpdateUnits(float dt);
    void RenderUnits(ARenderSceneEvent* event);
    bool SendToPlayer(int player);
    void RemovePlayer(int player);
    void SwapPlayers(int a, int b);
    void UnloadForAllPlayers();

    bool Serialise(Gimbrel::TBitStream& stream);
    bool Deserialise(Gimbrel::TBitStream& stream);

private:
    AMapAreaCoord m_Coord;
    AMapRoomGraph* m_pRoomGraph = nullptr;
    std::uint32_t m_Flags = 0;
    std::uint32_t m_SentMask = 0;
    AMapAreaSection* m_pRoot = nullptr;
    // Players already told once that the area does not fit its packet.
    std::uint32_t m_SendFailureLogged = 0;
};
