// A jeep ghost's update as the client reads it from the network or a demo:
// the first byte picks full or not, the rest is the update. Whatever the
// bytes, the jeep controller holds materials inside the table or "none",
// steer and throttle within -1..1, and after its update a spin within one
// turn, a finite skid measure and finite wheel models.
#include <cmath>

#include "FuzzSupport.h"
#include "GhostWorld.h"
#include "Physics/PhysicsNames.h"
#include "Unit/UnitControllable.h"
#include "Unit/UnitJeep.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitType.h"
#include "Unit/UnitTypeData.h"
#include "World/WorldMapManager.h"

namespace
{

AUnitType* s_pJeep = nullptr;

bool Finite(const D3DXVECTOR3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

ACLUnitJeepController* JeepOf(ACLUnitControllable& ghost)
{
    for (int i = 0; i < ghost.GetControllerCount(); ++i)
        if (ghost.GetBaseController(i)->IsKindOf(ACLUnitJeepController::StaticClassInfo()))
            return static_cast<ACLUnitJeepController*>(ghost.GetBaseController(i));
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    Fuzz::CreateGhostWorld();
    s_pJeep = Fuzz::NewControllableType("jeep", 1 + kJeepWheelCount);
    auto* control = new AUnitJeepControlTypeData;
    control->m_Floats[JEEP_WHEEL_RADIUS] = 0.45f;
    s_pJeep->AddTypeData(control);
    g_pUnitTypeManager->AddType(s_pJeep);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    ACLUnitControllable* ghost = Fuzz::ReadNewGhost(s_pJeep, data, size);
    ACLUnitJeepController* jeep = JeepOf(*ghost);
    if (!jeep)
        Fuzz::Fail("no jeep controller");
    for (int k = 0; k < kJeepWheelCount; ++k)
        if (jeep->GetWheel(k).m_Material < 0 || jeep->GetWheel(k).m_Material > GetSurfaceMaterialCount())
            Fuzz::Fail("a wheel material outside the table");
    if (std::fabs(jeep->GetSteer()) > 1.0f || std::fabs(jeep->GetThrottle()) > 1.0f)
        Fuzz::Fail("steer or throttle outside -1..1");
    ghost->Update(1.0f / 30);
    if (!(std::fabs(jeep->GetSpinAngle()) < 2.0f * D3DX_PI))
        Fuzz::Fail("the spin left its turn");
    if (!std::isfinite(jeep->GetSkidAmount()))
        Fuzz::Fail("no finite skid measure");
    for (int model = 1; model <= kJeepWheelCount; ++model)
    {
        D3DXVECTOR3 offset(0, 0, 0);
        D3DXQUATERNION rotation(0, 0, 0, 1);
        if (!jeep->AdjustModelRotation(model, &offset, &rotation))
            Fuzz::Fail("a wheel model is not adjusted");
        if (!Finite(offset) || !std::isfinite(rotation.x) || !std::isfinite(rotation.y) ||
            !std::isfinite(rotation.z) || !std::isfinite(rotation.w))
            Fuzz::Fail("a wheel model left the finite");
    }
    Fuzz::DestroyGhost(ghost);
    return 0;
}
