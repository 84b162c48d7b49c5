// The radar in the top right corner (the objects still to dispose of around
// the player's vehicle, up being the camera's view) and the checkpoint
// arrow near the top of the screen (towards the next checkpoint, pinned to
// the screen edge when it is off screen). The places, turns and colours are
// plain functions; the classes keep the windows.
#pragma once

#include <cstdint>
#include <vector>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Object.h"
#include "Platform/Math/D3DXMath.h"
#include "Unit/UnitId.h"

namespace CEGUI
{
class Window;
}

constexpr float kRadarRange = 100.0f;
constexpr float kRadarScale = 108.0f;
constexpr float kRadarSize = 128.0f;
constexpr float kRadarMargin = 10.0f;
constexpr float kRadarBlipSize = 10.0f;
constexpr float kRadarArrowSize = 20.0f;
constexpr float kRadarRebuildTime = 3.0f;
constexpr float kRadarRefreshTime = 0.05f;
constexpr std::uint32_t kRadarStillColour = 0xFFFFFFFFu;
constexpr std::uint32_t kRadarMovingColour = 0xFFFFCCBBu;

constexpr float kArrowNear = 50.0f;
constexpr float kArrowFar = 400.0f;
constexpr float kArrowBlinkTime = 0.5f;
constexpr std::uint32_t kArrowColours[2][2] = {{0xFFA000A0u, 0xFF640000u}, {0xFFFEFEFEu, 0xFF010101u}};

// v with z dropped, normalised; false (out untouched) when that is 0.01
// long or less.
bool FlatDirection(const D3DXVECTOR3& v, D3DXVECTOR2* out);
// A blip's top-left corner in the radar for an offset from the vehicle,
// up being the camera's flat direction c; out of range it sits on the rim.
D3DXVECTOR2 GetRadarBlipPlace(const D3DXVECTOR3& offset, const D3DXVECTOR2& c);
// White standing (squared speed 1 or less), FFFFCCBB from 100, blended.
std::uint32_t GetRadarBlipColour(float speedSquared);
// The radar arrow's turn (radians, counter-clockwise as seen) for the
// vehicle's heading h against the camera's c.
float GetRadarArrowRotation(const D3DXVECTOR2& h, const D3DXVECTOR2& c);

// The checkpoint arrow's place for a flat offset from the camera and its
// screen point: size w = h, top-left (x, y) in client pixels and the turn
// (radians, counter-clockwise as seen). False within 1 unit.
struct ARulesArrowPlace
{
    float Size;
    float X, Y;
    float Rotation;
};
bool PlaceRulesArrow(const D3DXVECTOR3& offset, const D3DXVECTOR2& screen, float clientWidth,
                     ARulesArrowPlace* out);
inline std::uint32_t GetRulesArrowColour(bool finishLine, int phase)
{
    return kArrowColours[finishLine ? 1 : 0][phase & 1];
}

// Turns a window's drawing about its centre; counter-clockwise as seen for
// a positive angle.
void SetGuiWindowRotation(CEGUI::Window* window, float radians);

class AGuiGameRadar : public Gimbrel::TObject
{
    GIMBREL_CLASS(AGuiGameRadar)
public:
    AGuiGameRadar();
    ~AGuiGameRadar() override;
    AGuiGameRadar(const AGuiGameRadar&) = delete;
    AGuiGameRadar& operator=(const AGuiGameRadar&) = delete;

    void Update(float dt);

    CEGUI::Window* GetRadarWindow() const { return m_pRadar; }
    CEGUI::Window* GetArrowWindow() const { return m_pArrow; }
    int GetBlipCount() const { return m_BlipsInUse; }
    CEGUI::Window* GetBlipWindow(int i) const
    {
        return i >= 0 && i < m_BlipsInUse ? m_Blips[size_t(i)].Window : nullptr;
    }
    AUnitId GetBlipUnit(int i) const { return i >= 0 && i < m_BlipsInUse ? m_Blips[size_t(i)].Unit : AUnitId(); }
    float GetRebuildTimer() const { return m_RebuildTimer; }

private:
    struct ABlip
    {
        AUnitId Unit;
        CEGUI::Window* Window;
        std::uint32_t Colour;
    };
    using ABlipList = std::vector<ABlip, Gimbrel::TStdAllocator<ABlip>>;

    void Hide();
    void CreateWindows();
    void RebuildBlips();
    void AddBlip(AUnitId unit);
    void Refresh();

    ABlipList m_Blips;
    int m_BlipsInUse = 0;
    CEGUI::Window* m_pRadar = nullptr;
    CEGUI::Window* m_pArrow = nullptr;
    float m_ArrowRotation = 0.0f;
    float m_RebuildTimer = 0.0f;
    float m_RefreshTimer = 0.0f;

    static bool CollectUnit(class AUnit* unit, void* context);
};

class AGuiGameRulesArrow : public Gimbrel::TObject
{
    GIMBREL_CLASS(AGuiGameRulesArrow)
public:
    AGuiGameRulesArrow();
    ~AGuiGameRulesArrow() override;
    AGuiGameRulesArrow(const AGuiGameRulesArrow&) = delete;
    AGuiGameRulesArrow& operator=(const AGuiGameRulesArrow&) = delete;

    void Update(float dt);
    // Places the arrow towards the target from the current camera; false
    // (nothing changed) when it cannot be placed.
    bool Place(const D3DXVECTOR3& target, bool finishLine);

    CEGUI::Window* GetWindow() const { return m_pWindow; }
    bool IsFinishLine() const { return m_bFinishLine != 0; }
    int GetBlinkPhase() const { return m_BlinkPhase; }

private:
    bool CanShow(D3DXVECTOR3* target, bool* finishLine) const;
    void Recolour();

    CEGUI::Window* m_pWindow = nullptr;
    std::uint8_t m_bFinishLine = 0;
    float m_RefreshTimer = 0.0f;
    float m_BlinkTimer = 0.0f;
    int m_BlinkPhase = 0;
    float m_Rotation = 0.0f;
    std::uint32_t m_Colour = 0;
};
