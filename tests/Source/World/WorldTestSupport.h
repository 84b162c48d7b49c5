// A unit with a position sphere that records what its section tells it, a
// manager maker and small box helpers for the map-area tests.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "Unit/Unit.h"
#include "Network/NetworkEvents.h"
#include "World/MapArea.h"
#include "World/WorldMapManager.h"

namespace WorldTest
{

inline ABoundingBox Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return ABoundingBox(D3DXVECTOR3(x0, y0, z0), D3DXVECTOR3(x1, y1, z1));
}

// A world-map manager of the given side.
inline AWorldMapManager* MakeManager(int mode)
{
    g_NetworkedCreationMode = mode;
    AWorldMapManager* manager = new AWorldMapManager;
    g_NetworkedCreationMode = kCreatingNoSide;
    return manager;
}

class AProbeUnit : public ASVUnit
{
public:
    explicit AProbeUnit(const D3DXVECTOR3& centre = D3DXVECTOR3(0.0f, 0.0f, 0.0f), float radius = 1.0f)
        : m_Sphere(centre, radius)
    {
        SetQueryable(true);
    }
    const ABoundingSphere* GetPosition() override { return &m_Sphere; }
    void SetPlayerScope(int player, bool inScope) override
    {
        m_Calls.push_back("scope " + std::to_string(player) + (inScope ? " on" : " off"));
    }
    void SetSectionActive(bool active) override { m_Calls.push_back(active ? "active" : "inactive"); }
    void Update(float) override { ++m_Updates; }
    void SwapPlayers(int a, int b) override
    {
        m_Calls.push_back("swap " + std::to_string(a) + " " + std::to_string(b));
    }
    // The distance to where the ray enters the sphere.
    bool RayTest(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float length, float* distance,
                 ARayTestSurface*) override
    {
        const D3DXVECTOR3 m = origin - m_Sphere.Centre;
        const float b = D3DXVec3Dot(&m, &direction);
        const float c = D3DXVec3Dot(&m, &m) - m_Sphere.Radius * m_Sphere.Radius;
        const float disc = b * b - c;
        if (disc < 0.0f)
            return false;
        const float t = std::max(0.0f, -b - std::sqrt(disc));
        if (t > length)
            return false;
        *distance = t;
        return true;
    }

    ABoundingSphere m_Sphere;
    std::vector<std::string> m_Calls;
    int m_Updates = 0;
};

} // namespace WorldTest
