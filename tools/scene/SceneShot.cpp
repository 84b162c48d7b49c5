/*
 * Loads or builds a level by scene name, fills an arena with its pieces, jeeps and power-ups, and
 * advances it in small time steps. Build settles the centre before adding anything that moves or
 * glows, because jeeps, power-ups, explosions and the ordinary camera are all placed from it. The
 * level is held by a raw pointer that the destructor gives back. The cameras only read what Build
 * has set up, so they come after it.
 */
#include "tools/scene/SceneShot.h"

#include <cmath>

#include "Layout/RMLevel.h"
#include "Layout/RMLevelFile.h"
#include "Layout/RMManager.h"
#include "Layout/RMRoom.h"
#include "Layout/RMRoomType.h"
#include "Root/SystemManager.h"
#include "State/FrontEndDemoState.h"
#include "State/LevelBuilderState.h"

namespace
{

// The view of the disposal objects: this far from their centre for each
// unit of their spread, and this much beyond.
constexpr float kObjectsViewScale = 2.0f;
// A spread of 10 puts the eye 2 * 10 + 20 = 40 units back; a single object has no spread and
// leaves just the 20.
constexpr float kObjectsViewMargin = 20.0f;

// The centre of the room nearest the point, seen from above.
D3DXVECTOR3 RoomBelow(RMLevel* level, const D3DXVECTOR3& point)
{
    // best starts as the point itself, which is the answer for a level without rooms.
    struct Walk
    {
        D3DXVECTOR3 point, best;
        float bestDistance;
    } walk{point, point, 1e30f};
    VisitRMSpaces(
        level->GetRoot(),
        [](RMSpace* space, void* user) {
            Walk& w = *static_cast<Walk*>(user);
            // Rooms are compared by their origins in x and y; height plays no part in the choice.
            const D3DXMATRIX& m = space->GetTransform().GetStartMatrix();
            const float dx = m._41 - w.point.x, dy = m._42 - w.point.y;
            if (dx * dx + dy * dy < w.bestDistance)
            {
                w.bestDistance = dx * dx + dy * dy;
                w.best = D3DXVECTOR3(m._41, m._42, m._43);
            }
            return 0;
        },
        &walk, RMRoom::StaticClassInfo());
    return walk.best;
}

constexpr char kPiecePrefix[] = "piece:";
// A piece's camera stands this many times its bounds' radius away.
constexpr float kPieceDistance = 2.4f;

// A level of one room of the named type at the origin, or null.
RMLevel* BuildPieceLevel(const std::string& typeName, Gimbrel::TAllocator* allocator)
{
    if (!g_pRMManager)
        return nullptr;
    // Looked up before the level is made, so an unknown name leaves nothing to destroy.
    RMSpaceType* type = g_pRMManager->FindSpaceType(typeName.c_str(), RMRoomType::StaticClassInfo(), false);
    RMLevel* level = type ? CreateRMLevel(allocator) : nullptr;
    if (!level)
        return nullptr;
    RMSpace* room = level->CreateSpace(RMRoom::StaticClassInfo(), type, nullptr);
    if (!room || !level->InitialiseSpace(room))
    {
        DestroyRMLevel(level);
        return nullptr;
    }
    level->Update();
    return level;
}

} // namespace

ASceneShot::ASceneShot() : m_pArena(std::make_unique<ASceneArena>()) {}

ASceneShot::~ASceneShot()
{
    // Effects and arena go while the level still exists; the level goes before m_Allocator, which
    // it was made with and which is destroyed after this body.
    m_pEffects.reset();
    m_pArena.reset();
    if (m_pLevel)
        DestroyRMLevel(m_pLevel);
}

bool ASceneShot::Build(AModelManager& models, const std::string& scene, const ASceneShotOptions& options)
{
    m_bAttract = scene == "attract";
    // True only for a match at position 0. "piece:basick_s" then leaves "basick_s", since sizeof
    // minus one is the prefix without its terminator.
    m_bPiece = scene.rfind(kPiecePrefix, 0) == 0;
    if (m_bPiece)
        m_pLevel = BuildPieceLevel(scene.substr(sizeof(kPiecePrefix) - 1), &m_Allocator);
    else if (!m_bAttract)
        m_pLevel = LoadRMLevel("levels", (scene + ".rlvl").c_str(), &m_Allocator);
    else if ((m_pLevel = CreateRMLevel(&m_Allocator)) != nullptr)
    {
        // Restarts the shared generator, so the arena's random choices begin from the same point
        // on every build.
        ResetGlobalRandom();
        if (!AFrontEndDemoState::BuildAttractLevel(m_pLevel, 0))
        {
            // The failed build may have left rooms behind, so the level is dropped and the null
            // check below reports it.
            DestroyRMLevel(m_pLevel);
            m_pLevel = nullptr;
        }
    }
    if (!m_pLevel)
    {
        m_Error = "no level '" + scene + "'";
        return false;
    }
    if (m_pArena->AddLevel(models, m_pLevel) == 0)
    {
        m_Error = "level '" + scene + "' has no pieces";
        return false;
    }
    if (options.disposalObjects)
        m_pArena->AddDisposalObjects(models, m_pLevel);
    const D3DXMATRIX& first = m_pArena->GetLevel().GetPiece(0)->GetPlacement();
    m_Centre = D3DXVECTOR3(first._41, first._42, first._43);
    if (m_bAttract)
        m_Centre = RoomBelow(m_pLevel, AFrontEndDemoState::kCameraTarget);
    if (m_bPiece)
    {
        const RMSpace* room = m_pLevel->GetRoot()->GetFirstChild();
        const ABoundingBox& bounds = room->GetBounds();
        bounds.GetCentre(&m_Centre);
        const D3DXVECTOR3 half = (bounds.Max - bounds.Min) * 0.5f;
        m_Radius = D3DXVec3Length(&half);
    }
    if (options.jeeps > 0 && !m_pArena->AddJeeps(models, options.jeeps, m_Centre, kLoopRadius))
    {
        m_Error = "no jeeps (see the lines about 'units/porsche.xml')";
        return false;
    }
    for (int i = 0; i < options.powerUps; ++i)
    {
        // The first at the centre, the rest on a ring.
        const float a = 6.2831853f * float(i) / float(options.powerUps > 1 ? options.powerUps - 1 : 1);
        // With four power-ups the divisor is 3, so the outer three stand 120 degrees apart; with
        // one it is 1, to avoid dividing by zero.
        const float r = i == 0 ? 0.0f : kPowerUpRing;
        m_pArena->AddPowerUp(models, m_Centre + D3DXVECTOR3(r * std::cos(a), r * std::sin(a), 1.5f));
    }
    if (options.smoke || options.explosions > 0)
        m_pEffects = std::make_unique<ASceneEffects>();
    if (m_pEffects)
    {
        m_pEffects->SetSmoke(options.smoke);
        for (int i = 0; i < options.explosions; ++i)
        {
            // Off the centre, between the power-ups and the loop.
            const float a = 0.7853982f + 1.5707964f * float(i);
            // Steps of 90 degrees starting at 45, so a fifth explosion would land on the first.
            m_pEffects->AddExplosion(m_Centre + D3DXVECTOR3(10.0f * std::cos(a), 10.0f * std::sin(a), 2.0f));
        }
    }
    // A pass of zero length puts the jeeps on their loops and gives the effects their first
    // exhaust points.
    RunTo(0.0f);
    return true;
}

void ASceneShot::RunTo(float seconds)
{
    // Runs at least once, so asking for the current time still refreshes the jeeps. From 0 to 0.05
    // takes a step of 1/30 and one of about 0.0167; a time already passed gives dt = 0 and the
    // clock stays put.
    do
    {
        const float dt = std::fmin(kStep, std::fmax(seconds - m_Time, 0.0f));
        m_Time += dt;
        if (m_pEffects)
            m_pEffects->Step(*m_pArena, m_Time, dt);
        else
            m_pArena->Drive(m_Time);
    } while (m_Time < seconds);
}

void ASceneShot::GetCamera(float distance, float height, D3DXVECTOR3* eye, D3DXVECTOR3* target) const
{
    if (m_bAttract)
    {
        *eye = AFrontEndDemoState::kCameraPosition;
        *target = AFrontEndDemoState::kCameraTarget;
        return;
    }
    if (m_bPiece)
    {
        // From the south-west, a little more than the bounds' sphere away.
        D3DXVECTOR3 from(-0.3f, -0.55f, 1.0f);
        D3DXVec3Normalize(&from, &from);
        *eye = m_Centre + from * (m_Radius * kPieceDistance);
        *target = m_Centre;
        return;
    }
    *eye = m_Centre + D3DXVECTOR3(0.0f, -distance, height);
    *target = m_Centre;
}

bool ASceneShot::GetLevelShotCamera(D3DXVECTOR3* eye, D3DXVECTOR3* target) const
{
    if (m_bAttract || !m_pLevel)
        return false;
    D3DXVECTOR3 direction;
    if (ALevelBuilderGameState::ReadLevelShotView(*m_pLevel, eye, &direction))
        *target = *eye + direction;
    else
    {
        ALevelBuilderGameState::ChooseLevelShotView(*m_pLevel, eye, target);
        // Kept for the disposal objects, whose view looks the same way from another spot.
        direction = *target - *eye;
        D3DXVec3Normalize(&direction, &direction);
    }
    const std::vector<D3DXVECTOR3>& objects = m_pArena->GetDisposalPositions();
    if (objects.empty())
        return true;
    D3DXVECTOR3 centre(0.0f, 0.0f, 0.0f);
    for (const D3DXVECTOR3& p : objects)
        centre += p;
    centre /= float(objects.size());
    // The spread is the distance from the mean position to the farthest object.
    float spread = 0.0f;
    for (const D3DXVECTOR3& p : objects)
    {
        const D3DXVECTOR3 d = p - centre;
        spread = std::fmax(spread, D3DXVec3Length(&d));
    }
    *target = centre;
    *eye = centre - direction * (kObjectsViewScale * spread + kObjectsViewMargin);
    return true;
}
