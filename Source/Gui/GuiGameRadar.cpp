/*
 * Polls the game on each Update call and mirrors it in CEGUI windows. The radar runs on two
 * timers: a slow one walks the map's units and rebuilds the blip list, a fast one moves, hides and
 * recolours the blips already listed. The arrow is worked out at every step: CanShow finds a
 * target, Place puts the window there and Recolour blinks it. Both classes remember what they last
 * wrote, so unchanged values are not sent to the windows again.
 */
#include "Gui/GuiGameRadar.h"

#include <CEGUI/CEGUI.h>

#include <cmath>

#include "Gimbrel/Helpers.h"
#include "Gui/GuiElement.h"
#include "Gui/GuiGameRulesHud.h"
#include "Gui/GuiHudWindows.h"
#include "Gui/GuiManager.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Render/RenderDimensions.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "State/CameraManager.h"
#include "Unit/Unit.h"
#include "Unit/UnitActiveGhost.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"
#include "World/WorldMapManager.h"

GIMBREL_REGISTER_CLASS_EX(AGuiGameRadar, Gimbrel::TObject, nullptr, 1, 0, nullptr, nullptr)
GIMBREL_REGISTER_CLASS_EX(AGuiGameRulesArrow, Gimbrel::TObject, nullptr, 1, 0, nullptr, nullptr)

namespace
{

constexpr float kPi = 3.14159265358979f;
constexpr int kGuiMemoryGroup = 17;

CEGUI::Window* CreateImageWindow(const char* image, CEGUI::Window* parent, float w, float h)
{
    CEGUI::Window* window = CreateHudWindow("TaharezLook/StaticImage", parent);
    SetGuiImageProperty(window, "Image", image);
    window->setSize(HudPixelSize(w, h));
    return window;
}

void SetImageColour(CEGUI::Window* window, std::uint32_t colour)
{
    window->setProperty("ImageColours", GuiColourRect(colour, colour));
}

AMapArea* ClientArea()
{
    return g_pClientWorldMapManager ? g_pClientWorldMapManager->GetMapArea() : nullptr;
}

// The local player's vehicle, or null.
AUnit* LocalUnit()
{
    if (!g_pClientPlayerManager)
        return nullptr;
    const int slot = g_pClientPlayerManager->GetLocalPlayerIndex();
    return slot < 0 ? nullptr : g_pClientPlayerManager->GetPlayerUnit(slot, GetLocalPlayerTable());
}

D3DXVECTOR3 UnitPosition(AUnit* unit)
{
    const ABoundingSphere* sphere = unit->GetPosition();
    return sphere ? sphere->Centre : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

// Only an ACLUnitActive is asked for its direction. Other units give a zero vector, which
// FlatDirection rejects, so Refresh keeps its default heading.
D3DXVECTOR3 UnitForward(AUnit* unit)
{
    D3DXVECTOR3 forward(0.0f, 0.0f, 0.0f);
    if (unit->IsKindOf<ACLUnitActive>())
        static_cast<ACLUnitActive*>(unit)->GetForwardVector(&forward);
    return forward;
}

} // namespace

bool FlatDirection(const D3DXVECTOR3& v, D3DXVECTOR2* out)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // The negated comparison also rejects a NaN length. Leaving out alone on failure lets Refresh
    // preset a fallback heading.
    if (!(length > 0.01f))
        return false;
    *out = D3DXVECTOR2(v.x / length, v.y / length);
    return true;
}

D3DXVECTOR2 GetRadarBlipPlace(const D3DXVECTOR3& d, const D3DXVECTOR2& c)
{
    // Splits the offset into parts along the camera direction and to its right. The forward part
    // is negated because window y grows downwards, so things ahead land in the upper half.
    const float forward = -(d.x * c.x + d.y * c.y);
    const float side = d.x * c.y - d.y * c.x;
    const float d2 = side * side + forward * forward;
    // Beyond the range, dividing by the distance itself pins the blip to the rim; a zero offset
    // takes the first branch and so avoids a division by zero. With c = (0, 1), an offset of (50,
    // 0) gives x = (54 + 128) / 2 - 5 = 86 and y = 59, while (0, 200) gives x = 59 and y = (-108 +
    // 128) / 2 - 5 = 5.
    const float scale = d2 < kRadarRange * kRadarRange ? 1.0f / kRadarRange : 1.0f / std::sqrt(d2);
    return D3DXVECTOR2((side * scale * kRadarScale + kRadarSize) * 0.5f - kRadarBlipSize * 0.5f,
                       (forward * scale * kRadarScale + kRadarSize) * 0.5f - kRadarBlipSize * 0.5f);
}

std::uint32_t GetRadarBlipColour(float s)
{
    // The input is squared, so a speed of 10 already reaches the end colour, and a speed of 5 is
    // 24 / 99, about a quarter of the way.
    if (s <= 1.0f)
        return kRadarStillColour;
    if (s >= 100.0f)
        return kRadarMovingColour;
    return LerpColour(kRadarStillColour, kRadarMovingColour, (s - 1.0f) / 99.0f);
}

float GetRadarArrowRotation(const D3DXVECTOR2& h, const D3DXVECTOR2& c)
{
    // Heading (0, 1) against camera (1, 0) gives pi / 2 - 0, a quarter turn counter-clockwise. The
    // difference is not wrapped to one turn, as it only feeds a rotation.
    return std::atan2(h.y, h.x) - std::atan2(c.y, c.x);
}

bool PlaceRulesArrow(const D3DXVECTOR3& offset, const D3DXVECTOR2& screen, float clientWidth,
                     ARulesArrowPlace* out)
{
    const float d2 = offset.x * offset.x + offset.y * offset.y;
    if (d2 < 1.0f)
        return false;
    const float dist = std::sqrt(d2);
    // t falls from 1 at 50 units to 0 at 400, and the size from 64 to 32 pixels with it. At 225
    // units t is 1 - 175 / 350 = 0.5, so the arrow is 48 wide.
    const float t = dist <= kArrowNear ? 1.0f : dist >= kArrowFar ? 0.0f : 1.0f - (dist - kArrowNear) / (kArrowFar - kArrowNear);
    const float w = 32.0f + 32.0f * t, half = w * 0.5f;
    if (screen.x <= half)
        out->X = 0.0f, out->Rotation = -kPi * 0.5f;
    else if (screen.x >= clientWidth - half)
        out->X = clientWidth - w, out->Rotation = kPi * 0.5f;
    else
        out->X = screen.x - half, out->Rotation = 0.0f;
    // Y follows a parabola, 10 pixels down where X is half the client width and lower towards the
    // sides: at the left edge across is 1 and Y is 10 + 90 = 100.
    const float across = clientWidth > 0.0f ? 1.0f - 2.0f * out->X / clientWidth : 0.0f;
    out->Y = 10.0f + 90.0f * across * across;
    out->Size = w;
    return true;
}

void SetGuiWindowRotation(CEGUI::Window* window, float radians)
{
    if (!window)
        return;
    // The library turns clockwise on screen for a positive angle (y down).
    window->setRotation(CEGUI::Quaternion::axisAngleRadians(CEGUI::Vector3f(0.0f, 0.0f, 1.0f), -radians));
}

// ---------------------------------------------------------------------------
// AGuiGameRadar

AGuiGameRadar::AGuiGameRadar() : m_Blips(Gimbrel::TStdAllocator<ABlip>(Gimbrel::GetAllocator(kGuiMemoryGroup)))
{
}

AGuiGameRadar::~AGuiGameRadar()
{
    Hide();
}

void AGuiGameRadar::Hide()
{
    // The blips are the radar's children.
    if (g_pGuiManager)
        g_pGuiManager->DestroyWindow(m_pRadar);
    // The list has to go with the windows, or its blips would point at destroyed ones. A null
    // m_pRadar lets CreateWindows build afresh.
    m_pRadar = m_pArrow = nullptr;
    m_Blips.clear();
    m_Blips.shrink_to_fit();
    m_BlipsInUse = 0;
}

void AGuiGameRadar::CreateWindows()
{
    if (m_pRadar || !IsGuiStarted())
        return;
    m_pRadar = CreateImageWindow("GameIcons/Radar", nullptr, kRadarSize, kRadarSize);
    // From the right edge, so that it follows a resized screen.
    m_pRadar->setPosition(CEGUI::UVector2(CEGUI::UDim(1.0f, -(kRadarMargin + kRadarSize)), CEGUI::UDim(0.0f, kRadarMargin)));
    m_pArrow = CreateImageWindow("GameIcons/RadarArrow", m_pRadar, kRadarArrowSize, kRadarArrowSize);
    m_pArrow->setPosition(HudPixels((kRadarSize - kRadarArrowSize) * 0.5f, (kRadarSize - kRadarArrowSize) * 0.5f));
    m_ArrowRotation = 0.0f;
}

void AGuiGameRadar::Update(float dt)
{
    const AGameRulesState* rules = GetLocalRulesState();
    if (!rules || !rules->HasFlag(AGameRulesState::FLAG_SHOW_COUNT))
    {
        if (m_pRadar || !m_Blips.empty())
            Hide();
        return;
    }
    CreateWindows();
    m_RebuildTimer -= dt;
    // Both timers start at zero, so the first step builds at once. Restarting the refresh timer
    // too keeps a short step from refreshing twice: after 0.016 s it still holds 0.034.
    if (m_RebuildTimer <= 0.0f)
    {
        m_RebuildTimer = kRadarRebuildTime;
        m_RefreshTimer = kRadarRefreshTime;
        RebuildBlips();
        Refresh();
    }
    m_RefreshTimer -= dt;
    if (m_RefreshTimer <= 0.0f)
    {
        m_RefreshTimer = kRadarRefreshTime;
        Refresh();
    }
}

// Static because ForEachUnit takes a plain function; context carries the radar passed in by
// RebuildBlips. During demo playback, units on the playback side get no blip.
bool AGuiGameRadar::CollectUnit(AUnit* unit, void* context)
{
    auto* radar = static_cast<AGuiGameRadar*>(context);
    if (!unit->IsDisposalObject())
        return true;
    if (IsDemoPlayback() && unit->GetId().GetSide() == UNIT_SIDE_PLAYBACK)
        return true;
    radar->AddBlip(unit->GetId());
    return true;
}

// Reuses entries of the previous build before creating windows. A reused window keeps the old
// unit's place and colour until the Refresh that Update calls right after the rebuild. A new
// entry's colour of 0 matches neither end of the blip colours, so it gets written.
void AGuiGameRadar::AddBlip(AUnitId unit)
{
    if (size_t(m_BlipsInUse) < m_Blips.size())
        m_Blips[size_t(m_BlipsInUse)].Unit = unit;
    else
    {
        CEGUI::Window* window =
            m_pRadar ? CreateImageWindow("GameIcons/Object", m_pRadar, kRadarBlipSize, kRadarBlipSize) : nullptr;
        m_Blips.push_back({unit, window, 0u});
    }
    ++m_BlipsInUse;
}

void AGuiGameRadar::RebuildBlips()
{
    // Only the count is reset, which keeps the windows for reuse. With five old blips and three
    // units found, three are reassigned and the last two destroyed.
    m_BlipsInUse = 0;
    if (AMapArea* area = ClientArea())
        if (AMapAreaSection* root = area->GetRootSection())
            root->ForEachUnit(&AGuiGameRadar::CollectUnit, this, true, false);
    while (m_Blips.size() > size_t(m_BlipsInUse))
    {
        if (g_pGuiManager)
            g_pGuiManager->DestroyWindow(m_Blips.back().Window);
        m_Blips.pop_back();
    }
}

void AGuiGameRadar::Refresh()
{
    if (!m_pRadar)
        return;
    AUnit* vehicle = LocalUnit();
    if (!vehicle)
    {
        if (m_pRadar->isVisible())
            m_pRadar->hide();
        return;
    }
    const D3DXVECTOR3 p = UnitPosition(vehicle);
    D3DXVECTOR2 h(0.0f, 1.0f), c;
    // The default heading stays if the vehicle has no usable flat direction. A camera looking
    // almost straight up or down has none either, and the heading then replaces it.
    FlatDirection(UnitForward(vehicle), &h);
    D3DXVECTOR3 view;
    GetCurrentCamera()->GetForward(&view);
    if (!FlatDirection(view, &c))
        c = h;
    if (!m_pRadar->isVisible())
        m_pRadar->show();
    if (!m_pArrow->isVisible())
        m_pArrow->show();
    const float rotation = GetRadarArrowRotation(h, c);
    if (rotation != m_ArrowRotation || m_pArrow->getRotation() == CEGUI::Quaternion::IDENTITY)
    {
        m_ArrowRotation = rotation;
        SetGuiWindowRotation(m_pArrow, rotation);
    }
    for (int i = 0; i < m_BlipsInUse; ++i)
    {
        ABlip& blip = m_Blips[size_t(i)];
        if (!blip.Window)
            continue;
        // Units can vanish between rebuilds, so the blip holds an id that is looked up each time.
        // A blip whose unit is gone is hidden until the next rebuild reassigns or drops it.
        AUnit* unit = FindUnit(blip.Unit);
        if (!unit)
        {
            if (blip.Window->isVisible())
                blip.Window->hide();
            continue;
        }
        if (!blip.Window->isVisible())
            blip.Window->show();
        const D3DXVECTOR3 d = UnitPosition(unit) - p;
        const D3DXVECTOR2 place = GetRadarBlipPlace(d, c);
        const CEGUI::UVector2 position = HudPixels(place.x, place.y);
        if (blip.Window->getPosition() != position)
            blip.Window->setPosition(position);
        const D3DXVECTOR3 v = unit->GetVelocity();
        const std::uint32_t colour = GetRadarBlipColour(v.x * v.x + v.y * v.y + v.z * v.z);
        if (colour != blip.Colour)
        {
            blip.Colour = colour;
            SetImageColour(blip.Window, colour);
        }
    }
}

// ---------------------------------------------------------------------------
// AGuiGameRulesArrow

AGuiGameRulesArrow::AGuiGameRulesArrow() = default;

AGuiGameRulesArrow::~AGuiGameRulesArrow()
{
    if (g_pGuiManager)
        g_pGuiManager->DestroyWindow(m_pWindow);
    m_pWindow = nullptr;
}

// Writes its outputs only once the whole chain of tests has passed. The local player must still be
// playing and have a vehicle, and the checkpoint index is checked against the room graph before
// use.
bool AGuiGameRulesArrow::CanShow(D3DXVECTOR3* target, bool* finishLine) const
{
    const AGameRulesState* rules = GetLocalRulesState();
    if (!rules || !rules->HasFlag(AGameRulesState::FLAG_SHOW_LAPS))
        return false;
    const APlayerInfo* player = FindHudPlayer(-1, 0);
    const APlayerRaceInfo* race = player ? player->GetRaceInfo() : nullptr;
    if (!race || race->GetResult() != APlayerRaceInfo::RESULT_PLAYING || !LocalUnit())
        return false;
    AMapArea* area = ClientArea();
    const AMapRoomGraph* graph = area ? area->GetRoomGraph() : nullptr;
    const int checkpoint = race->GetNextCheckpoint();
    if (!graph || checkpoint < 0 || checkpoint >= graph->GetCheckpointCount())
        return false;
    const AMapRoomNode* room = graph->GetCheckpointRoom(checkpoint);
    if (!room)
        return false;
    *target = room->GetBox().Centre;
    *finishLine = checkpoint == 0;
    return true;
}

bool AGuiGameRulesArrow::Place(const D3DXVECTOR3& target, bool finishLine)
{
    if (!g_pRenderDimensions)
        return false;
    D3DXVECTOR3 camera;
    GetCurrentCamera()->GetPosition(&camera);
    D3DXVECTOR3 offset = target - camera;
    offset.z = 0.0f;
    D3DXVECTOR2 screen;
    g_pRenderDimensions->WorldToScreen(offset, &screen);
    ARulesArrowPlace place;
    if (!PlaceRulesArrow(offset, screen, float(g_pRenderDimensions->m_ClientWidth), &place))
        return false;
    D3DXVECTOR2 corner(place.X, place.Y);
    g_pRenderDimensions->ClientToBackBuffer(&corner);
    if (m_pWindow)
    {
        const CEGUI::USize size = HudPixelSize(place.Size, place.Size);
        if (m_pWindow->getSize() != size)
            m_pWindow->setSize(size);
        const CEGUI::UVector2 position = HudPixels(corner.x, corner.y);
        if (m_pWindow->getPosition() != position)
            m_pWindow->setPosition(position);
        if (place.Rotation != m_Rotation)
        {
            m_Rotation = place.Rotation;
            SetGuiWindowRotation(m_pWindow, place.Rotation);
        }
    }
    m_bFinishLine = finishLine ? 1 : 0;
    return true;
}

void AGuiGameRulesArrow::Update(float dt)
{
    D3DXVECTOR3 target;
    bool finishLine = false;
    bool shown = false;
    if (CanShow(&target, &finishLine))
    {
        if (!m_pWindow && IsGuiStarted())
        {
            // The image is stretched because Place resizes the window between 32 and 64 pixels.
            // The stored colour of 0 is not in the colour table, so the first Recolour is sure to
            // write.
            m_pWindow = CreateImageWindow("GameIcons/GameArrow", nullptr, 64.0f, 64.0f);
            m_pWindow->setProperty("VertFormatting", "Stretched");
            m_pWindow->setProperty("HorzFormatting", "Stretched");
            m_pWindow->hide();
            m_Colour = 0;
        }
        shown = Place(target, finishLine);
    }
    if (m_pWindow && m_pWindow->isVisible() != shown)
        m_pWindow->setVisible(shown);
    // Has to follow the visibility change, since Recolour skips a hidden window; an arrow that has
    // just appeared is coloured in the same step. The phase flips every half second or so, shown
    // or not.
    Recolour();
    m_BlinkTimer -= dt;
    if (m_BlinkTimer <= 0.0f)
    {
        m_BlinkTimer = kArrowBlinkTime;
        m_BlinkPhase ^= 1;
        Recolour();
    }
}

void AGuiGameRulesArrow::Recolour()
{
    if (!m_pWindow || !m_pWindow->isVisible())
        return;
    const std::uint32_t colour = GetRulesArrowColour(m_bFinishLine != 0, m_BlinkPhase);
    if (colour == m_Colour)
        return;
    m_Colour = colour;
    SetImageColour(m_pWindow, colour);
}
