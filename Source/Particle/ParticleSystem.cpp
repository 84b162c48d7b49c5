/*
 * Holds what particle effects share: start parameters, the pooled base class, the handle to a run
 * and a few helpers. Release ends a run by calling Stop and moving the system to its type's free
 * list. Stop raises m_Serial, and a handle compares that with the number it stored, so a reused
 * object does not answer to a handle from an earlier run.
 */
#include "Particle/ParticleSystem.h"

#include <cstring>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/OrientedBox.h"
#include "Particle/ParticleSystemManager.h"
#include "Particle/ParticleSystemType.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderScene.h"
#include "State/CameraManager.h"
#include "Unit/Unit.h"

GIMBREL_REGISTER_CLASS_EX(AParticleSystemCreateData, Gimbrel::TObject, GIMBREL_FACTORY(AParticleSystemCreateData), 1,
                          0, nullptr, nullptr)
GIMBREL_REGISTER_CLASS_EX(AParticleSystem, Gimbrel::TObject, GIMBREL_FACTORY(AParticleSystem), 1, 0, nullptr,
                          nullptr)

static_assert(sizeof(D3DXMATRIX) == sizeof(AOrientedBox), "the transform doubles as an oriented box");

AParticleSystemCreateData::AParticleSystemCreateData()
    : m_Position(0.0f, 0.0f, 0.0f), m_Target(0.0f, 0.0f, 0.0f), m_Direction(0.0f, 0.0f, 0.0f),
      m_Spare(0.0f, 0.0f, 0.0f), m_Scale(1.0f), m_pMapArea(nullptr), m_pUnit(nullptr), m_pModelInstance(nullptr),
      m_Colour(0xFFFFFFFFu), m_Colour2(0xFFFFFFFFu)
{
    // Only the kinds whose callers always set it read the transform; it
    // starts as an empty box at the origin rather than stack garbage.
    const AOrientedBox empty;
    SetOrientedBox(empty);
}

AParticleSystemCreateData::~AParticleSystemCreateData() = default;

void AParticleSystemCreateData::SetOrientedBox(const AOrientedBox& box)
{
    // Copied as raw bytes, since the matrix is just storage for the box; the static_assert above
    // keeps the sizes equal.
    std::memcpy(&m_Transform, &box, sizeof(m_Transform));
}

AOrientedBox AParticleSystemCreateData::GetOrientedBox() const
{
    AOrientedBox box;
    std::memcpy(static_cast<void*>(&box), &m_Transform, sizeof(box));
    return box;
}

AParticleSystem::AParticleSystem() : m_pType(nullptr), m_Serial(0) {}

AParticleSystem::~AParticleSystem()
{
    // The list would otherwise keep a link to a destroyed node.
    if (IsLinked())
        AParticleSystemList::Remove(this);
}

bool AParticleSystem::Init()
{
    return true;
}

bool AParticleSystem::Start(const AParticleSystemCreateData&)
{
    return true;
}

void AParticleSystem::Stop()
{
    ++m_Serial;
}

void AParticleSystem::Update(float) {}

bool AParticleSystem::GetBounds(ABoundingBox&)
{
    return false;
}

float AParticleSystem::GetReuseWeight()
{
    return 0.0f;
}

void AParticleSystem::Render(ARenderSceneEvent*) {}

void AParticleSystem::Command(const char*) {}

void AParticleSystem::Release()
{
    // Stop is virtual, so an override can drop its own state first. The node has to leave its
    // current list before it joins the free list; without a type it ends up in no list.
    Stop();
    if (IsLinked())
        AParticleSystemList::Remove(this);
    if (m_pType)
        m_pType->GetFreeList().Append(this);
}

void AParticleSystemHandle::Set(AParticleSystem* system)
{
    m_pSystem = system;
    m_Serial = system ? system->GetSerial() : -1;
    m_Generation = AParticleSystemManager::GetCurrentGeneration();
}

bool AParticleSystemHandle::IsValid() const
{
    // A handle set at serial 4 fails once Stop has made it 5, even if the same object is running
    // again.
    return m_pSystem && m_pSystem->GetSerial() == m_Serial &&
           m_Generation == AParticleSystemManager::GetCurrentGeneration();
}

void AParticleSystemHandle::Kill()
{
    // A second Kill does nothing, because Release has changed the serial.
    if (IsValid())
        m_pSystem->Release();
}

void GetParticlePassView(const ARenderSceneEvent* event, D3DXVECTOR3* eye, D3DXVECTOR3* direction, D3DXVECTOR3* up)
{
    if (event && event->m_pFrustum)
    {
        D3DXVECTOR4 d, u;
        event->m_pFrustum->GetViewDirection(&d);
        event->m_pFrustum->GetUp(&u);
        *eye = event->m_pFrustum->GetEyePosition();
        *direction = D3DXVECTOR3(d.x, d.y, d.z);
        *up = D3DXVECTOR3(u.x, u.y, u.z);
        return;
    }
    *eye = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    *direction = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    *up = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
    // With neither a frustum nor a camera the defaults above stand: at the origin, looking along
    // +y with z up.
    if (const ACamera* camera = GetCurrentCamera())
    {
        camera->GetPosition(eye);
        camera->GetForward(direction);
        camera->GetUp(up);
    }
}

void* AllocateParticleArray(const AParticleSystemType* type, int count, size_t size, uint64_t maxBytes,
                            const char* what)
{
    // Multiplied in 64 bits so that a large count cannot wrap round and pass the limit; a negative
    // count asks for 0 bytes. 500000 smoke segments of 36 bytes are 18000000, above the trail's
    // 16777216, so it gets null. maxBytes has to fit in 32 bits for the cast below.
    const uint64_t bytes = uint64_t(count < 0 ? 0 : count) * size;
    if (bytes > maxBytes)
    {
        LogWarning("Particle type '%s': %i %s are too many\n", type->GetName(), count, what);
        return nullptr;
    }
    return Gimbrel::GetAllocator(kParticleMemoryGroup)->TryAllocate(uint32_t(bytes));
}

const ABoundingSphere* FindUnitPosition(AUnitId id, AUnit** unit)
{
    AUnit* found = FindUnit(id);
    // Written even when the result is null, so *unit can hold a unit that has no position.
    if (unit)
        *unit = found;
    return found ? found->GetPosition() : nullptr;
}

AUnitId StartFollowing(const AParticleSystemCreateData& data, D3DXVECTOR3* centre)
{
    *centre = data.m_Position;
    if (!data.m_pUnit)
        return AUnitId();
    if (const ABoundingSphere* position = data.m_pUnit->GetPosition())
        *centre = position->Centre;
    // Returns the id, not the pointer, so later look-ups can notice that the unit is gone. A unit
    // without a position still gives its id.
    return data.m_pUnit->GetId();
}
