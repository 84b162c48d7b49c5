// The level builder's overlay in the 3D view: the fly-by path, the room
// graph's nodes and links, every section's portals and the links between
// sections, as debug lines queued for the frame being drawn.
#include "State/LevelBuilderState.h"

#include <algorithm>
#include <cmath>

#include "Gimbrel/Helpers.h"
#include "Layout/RMRoom.h"
#include "Layout/RMRoomType.h"
#include "Render/DebugShader.h"
#include "Render/RenderScene.h"
#include "State/CameraHelpers.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"

namespace
{

// Queues the level builder's debug drawing for one frame. OnRenderScene drives it: in a visible,
// non-shadow pass it draws the fly-by path once, then walks the section indices, drawing the room
// node and the portals for each, and finally sets the selection tint. The drawing methods look up
// their data again on every call, so nothing drawn is kept between frames. m_BlinkClock and
// m_SelectedPortal are read here but not changed.
constexpr std::uint32_t kFlybyNodeColour = 0xffff009b;
constexpr std::uint32_t kFlybyPathColour = 0xffff00b9;
constexpr std::uint32_t kNodeRecordColour = 0xff960096;
constexpr std::uint32_t kNodeLinkColour = 0xff005096;
constexpr std::uint32_t kSpawnPointColour = 0xff00ff00;
constexpr std::uint32_t kNodeBoxColour = 0xff0000ff;
constexpr std::uint32_t kFreePortalColour = 0xff009696;
constexpr std::uint32_t kLinkedPortalColour = 0xff964600;
constexpr std::uint32_t kSelectedFreeColours[2] = {0xff00ff00, 0xff006400};
constexpr std::uint32_t kSelectedLinkedColours[2] = {0xffff0000, 0xff640000};
constexpr std::uint32_t kSectionLinkColour = 0xff00ff32;

constexpr float kFlybyNodeRadius = 10.0f;
constexpr int kFlybyNodeSegments = 6;
constexpr float kFlybyRayLength = 1.0f;
constexpr int kFlybyPathSteps = 20;
constexpr int kNodeSegments = 4;
constexpr float kSpawnRadius = 2.0f;
// A join whose portals lie farther apart (squared) shows where the other is.
constexpr float kMisalignedJoin = 0.1f;
constexpr float kSectionLinkRaise = 5.0f;

// Lines live for the frame being drawn only.
constexpr float kOneFrame = 0.0f;

const AMapRoomGraph* GraphOf(AWorldMapManager* manager)
{
    const AMapArea* area = manager ? manager->GetMapArea() : nullptr;
    return area ? area->GetRoomGraph() : nullptr;
}

D3DXVECTOR3 BoundsCentre(const RMSpace* space)
{
    D3DXVECTOR3 centre;
    space->GetBounds().GetCentre(&centre);
    return centre;
}

} // namespace

void ALevelBuilderGameState::OnRenderScene(ARenderSceneEvent* event)
{
    // A pending rebuild skips the selection tint as well as the lines. A pass that carries the
    // shadow flag is refused even when it is flagged visible too.
    if (!event || !event->HasPassFlag(RENDER_PASS_SCENE_VISIBLE) || event->HasPassFlag(RENDER_PASS_SHADOW) ||
        m_bRebuildPending)
        return;
    if (m_pLevel && g_pDebugShader)
    {
        DrawFlybyPath();
        const int count = CountSections();
        for (int i = 0; i < count; ++i)
        {
            DrawRoomNode(i);
            DrawSectionPortals(i);
        }
    }
    // Stands outside the test above, so the tint is set even without a level or debug shader.
    SetSelectionTint(true);
}

void ALevelBuilderGameState::DrawFlybyPath()
{
    const AMapRoomGraph* graph = GraphOf(g_pClientWorldMapManager);
    if (!graph || !g_pDebugShader || graph->GetCameraNodeCount() <= 0)
        return;
    // The fly-by camera's own curve between the nodes.
    AFlybyCameraHelper curve;
    curve.Start(graph);
    for (int i = 0; i < graph->GetCameraNodeCount(); ++i)
    {
        D3DXVECTOR4 position, direction;
        graph->GetCameraNode(i, &position, &direction);
        const D3DXVECTOR3 at(position.x, position.y, position.z);
        g_pDebugShader->AddSphereCircles(at, kFlybyNodeRadius, kFlybyNodeColour, kFlybyNodeSegments, kOneFrame);
        g_pDebugShader->AddRay(at, D3DXVECTOR3(direction.x, direction.y, direction.z), kFlybyRayLength,
                               kFlybyNodeColour, kOneFrame);
        if (i == 0)
            continue;
        const D3DXVECTOR4 from = graph->GetCameraNodePosition(i - 1);
        D3DXVECTOR3 previous(from.x, from.y, from.z);
        // Both ends count, so a segment takes 21 lines: the first joins the earlier node to the
        // curve's point at 0, the rest advance by 0.05 up to 1. Without the float cast the
        // fraction would stay 0 until the last step.
        for (int j = 0; j <= kFlybyPathSteps; ++j)
        {
            D3DXVECTOR3 point;
            curve.SegmentPoint(i - 1, float(j) / kFlybyPathSteps, &point);
            g_pDebugShader->AddLineSingleColour(previous, point, kFlybyPathColour, kOneFrame);
            previous = point;
        }
    }
}

void ALevelBuilderGameState::DrawRoomNode(int index)
{
    // Room nodes come from the server's map manager, while the fly-by path uses the client's. The
    // section index serves as the room index, so one beyond the graph's rooms draws nothing.
    const AMapRoomGraph* graph = GraphOf(g_pServerWorldMapManager);
    const AMapRoomNode* node = graph && index >= 0 && index < graph->GetRoomCount() ? graph->GetRoom(index) : nullptr;
    if (!node || !g_pDebugShader)
        return;
    for (int i = 0; i < node->GetAINodeCount(); ++i)
    {
        const AMapAINode& record = node->GetAINode(i);
        g_pDebugShader->AddSphereCircles(record.m_Position, record.m_Radius, kNodeRecordColour, kNodeSegments,
                                         kOneFrame);
        // The inner sphere has half the record's radius, capped at 1: radius 1 gives 0.5, radius 6
        // gives 1.
        g_pDebugShader->AddSphere(record.m_Position, std::min(record.m_Radius / 2.0f, 1.0f), kNodeRecordColour,
                                  kNodeSegments, kOneFrame);
    }
    const D3DXVECTOR3& position = node->GetBox().Centre;
    // A link is drawn if it has a target and non-zero flags; two nodes that list each other can
    // get the line twice.
    for (const AMapRoomLink& link : node->GetLinks())
        if (link.m_pTarget && node->GetLinkFlags(link.m_pTarget) != 0)
            g_pDebugShader->AddLineSingleColour(position, link.m_pTarget->GetBox().Centre, kNodeLinkColour, kOneFrame);
    // The flag also hides the node's box, which is drawn after this return.
    if (!m_bShowSpawnPoints)
        return;
    for (int i = 0; i < node->GetSpawnPointCount(); ++i)
        g_pDebugShader->AddCircle(node->GetSpawnPoint(i).m_Position, kSpawnRadius, D3DXVECTOR3(0.0f, 0.0f, 1.0f),
                                  kSpawnPointColour, kNodeSegments, kOneFrame);
    g_pDebugShader->AddOrientedBox(node->GetBox(), kNodeBoxColour, kOneFrame);
}

void ALevelBuilderGameState::DrawSectionPortals(int index)
{
    const RMRoom* room = GetSection(index);
    const RMRoomType* type = room ? room->GetRoomType() : nullptr;
    if (!type || !g_pDebugShader)
        return;
    const bool selected = std::find(m_Selection.begin(), m_Selection.end(), index) != m_Selection.end();
    const RMTransform& transform = room->GetTransform();
    // The index is used on both the room and its type, so the smaller count bounds it: 4 and 3
    // portals draw 3.
    const int count = std::min<int>(room->GetPortalCount(), type->GetPortalCount());
    for (int i = 0; i < count; ++i)
    {
        const bool linked = room->GetLinkedRoom(i) != nullptr;
        std::uint32_t colour = linked ? kLinkedPortalColour : kFreePortalColour;
        if (selected && i == m_SelectedPortal)
        {
            // Maps the cosine from -1..1 to 0..1 as the blend weight: at clock 0 it is 1, half a
            // cycle later 0.
            const float b = (std::cos(kBlinkRate * m_BlinkClock) + 1.0f) / 2.0f;
            const std::uint32_t* blink = linked ? kSelectedLinkedColours : kSelectedFreeColours;
            colour = LerpColour(blink[0], blink[1], b);
        }
        const RMPortalSection& portal = type->GetPortal(i);
        D3DXVECTOR3 p, d, u, s;
        transform.TransformPoint(&p, portal.GetPosition());
        transform.TransformNormal(&d, portal.GetDirection(), portal.GetPosition());
        transform.TransformNormal(&u, portal.GetUp(), portal.GetPosition());
        D3DXVec3Cross(&s, &d, &u);
        const float halfWidth = portal.GetHalfWidth();
        const float height = 2.0f * portal.GetHalfHeight();
        // The portal's position is the middle of its bottom edge, so half the width goes to either
        // side and the full height goes up. With half width 2 and half height 1.5, a is p + 2s, b
        // is p + 2s + 3u, c is p - 2s + 3u and e is p - 2s.
        const D3DXVECTOR3 a = p + s * halfWidth;
        const D3DXVECTOR3 b = a + u * height;
        const D3DXVECTOR3 c = p - s * halfWidth + u * height;
        const D3DXVECTOR3 e = p - s * halfWidth;
        g_pDebugShader->AddLineSingleColour(a, b, colour, kOneFrame);
        g_pDebugShader->AddLineSingleColour(b, c, colour, kOneFrame);
        g_pDebugShader->AddLineSingleColour(c, e, colour, kOneFrame);
        g_pDebugShader->AddLineSingleColour(e, a, colour, kOneFrame);
        g_pDebugShader->AddLineSingleColour(p, b, colour, kOneFrame);
        g_pDebugShader->AddLineSingleColour(p, c, colour, kOneFrame);

        const RMPortalLink& join = room->GetPortalLink(i);
        const RMRoom* neighbour = join.portal != -1 ? room->GetLinkedRoom(i) : nullptr;
        if (neighbour && join.portal >= 0 && join.portal < neighbour->GetPortalCount())
        {
            D3DXVECTOR3 there;
            neighbour->GetPortalPosition(&there, join.portal);
            const D3DXVECTOR3 gap = there - p;
            // The limit applies to the squared length: a gap of 0.3 gives 0.09 and no line, 0.4
            // gives 0.16 and a line.
            if (D3DXVec3LengthSq(&gap) > kMisalignedJoin)
                g_pDebugShader->AddLineSingleColour(p, there, colour, kOneFrame);
        }
    }
    const D3DXVECTOR3 raise(0.0f, 0.0f, kSectionLinkRaise);
    // Links are drawn from this section's own list, so two sections that list each other get the
    // same line twice.
    for (int k = 0; k < room->GetLinkCount(); ++k)
        if (const RMSpace* other = room->GetLink(k))
            g_pDebugShader->AddLineSingleColour(BoundsCentre(room) + raise, BoundsCentre(other) + raise,
                                                kSectionLinkColour, kOneFrame);
}
