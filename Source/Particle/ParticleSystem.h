// What every particle system shares: the start description, the system base
// with its pool links, and the weak handle to one run of a system.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Gimbrel/Geometry.h"
#include "Gimbrel/OrientedBox.h"
#include "Gimbrel/List.h"
#include "Gimbrel/Object.h"
#include "Platform/Math/D3DXMath.h"
#include "Unit/UnitId.h"

class AParticleSystemType;
class ARenderSceneEvent;
class AMapArea;
class AUnit;
class AModelInstance;

// The memory group of particle types, systems and their arrays.
constexpr int kParticleMemoryGroup = 9;

// Start parameters; a short-lived value on the caller's stack.
class AParticleSystemCreateData : public Gimbrel::TObject
{
    GIMBREL_CLASS(AParticleSystemCreateData)
public:
    AParticleSystemCreateData();
    ~AParticleSystemCreateData() override;

    void SetPosition(const D3DXVECTOR3& v) { m_Position = v; }
    void SetTarget(const D3DXVECTOR3& v) { m_Target = v; }
    void SetDirection(const D3DXVECTOR3& v) { m_Direction = v; }
    // All sixteen values; the kinds that read it take it as an oriented box.
    void SetMatrix(const D3DXMATRIX& m) { m_Transform = m; }
    void SetOrientedBox(const AOrientedBox& box);
    void SetScale(float scale) { m_Scale = scale; }
    void SetMapArea(AMapArea* area) { m_pMapArea = area; }
    void SetUnit(AUnit* unit) { m_pUnit = unit; }
    void SetModelInstance(AModelInstance* instance) { m_pModelInstance = instance; }
    void SetColour(uint32_t colour) { m_Colour = colour; }
    void SetColour2(uint32_t colour) { m_Colour2 = colour; }
    // The transform read as centre, then three axes with their half extents.
    AOrientedBox GetOrientedBox() const;

    D3DXVECTOR3 m_Position;
    D3DXVECTOR3 m_Target;
    D3DXVECTOR3 m_Direction;
    D3DXVECTOR3 m_Spare;
    D3DXMATRIX m_Transform;
    float m_Scale;
    AMapArea* m_pMapArea;
    AUnit* m_pUnit;
    AModelInstance* m_pModelInstance;
    uint32_t m_Colour;
    uint32_t m_Colour2;
};

class AParticleSystem : public Gimbrel::TObject, public Gimbrel::TDList<AParticleSystem>::Node
{
    GIMBREL_CLASS(AParticleSystem)
public:
    AParticleSystem();
    ~AParticleSystem() override;

    // Once, after the system is made for a pool and its type is set.
    virtual bool Init();
    // One run of the effect; false sends the system back to the free list.
    virtual bool Start(const AParticleSystemCreateData& data);
    // Ends a run; every override calls this (it ends the run's handles).
    virtual void Stop();
    // One simulation step; a finished system calls Release from here.
    virtual void Update(float dt);
    // The world box of the current particles; false: nothing to draw.
    virtual bool GetBounds(ABoundingBox& box);
    // How willingly a running system is stolen for a new request; 0 never.
    virtual float GetReuseWeight();
    virtual void Render(ARenderSceneEvent* event);
    virtual void Command(const char* command);

    // Stop, then back to the end of the type's free list.
    void Release();

    AParticleSystemType* GetType() const { return m_pType; }
    void SetType(AParticleSystemType* type) { m_pType = type; }
    int32_t GetSerial() const { return m_Serial; }

protected:
    AParticleSystemType* m_pType;
    int32_t m_Serial;
};

using AParticleSystemList = Gimbrel::TDList<AParticleSystem>;

// A weak reference to one run of a system.
class AParticleSystemHandle
{
public:
    AParticleSystemHandle() = default;

    void Set(AParticleSystem* system);
    bool IsValid() const;
    AParticleSystem* Get() const { return IsValid() ? m_pSystem : nullptr; }
    // Ends the run at once.
    void Kill();

private:
    AParticleSystem* m_pSystem = nullptr;
    int32_t m_Serial = -1;
    int32_t m_Generation = -1;
};

// Room for count records of size bytes in the particle memory group; null
// when out of memory, or with a warning ("%i <what> are too many") when the
// records would pass maxBytes.
void* AllocateParticleArray(const AParticleSystemType* type, int count, size_t size, uint64_t maxBytes,
                            const char* what);

// Eye, view direction and up of a pass: its frustum's, else the current
// camera's.
void GetParticlePassView(const ARenderSceneEvent* event, D3DXVECTOR3* eye, D3DXVECTOR3* direction, D3DXVECTOR3* up);

// The position sphere of the unit of that id (with the unit in *unit); null
// when no unit has the id or the unit has no position.
const ABoundingSphere* FindUnitPosition(AUnitId id, AUnit** unit = nullptr);
// The unit a glow follows from the start: the create data's unit and its
// place (the create data's position when it has no unit or no position).
AUnitId StartFollowing(const AParticleSystemCreateData& data, D3DXVECTOR3* centre);
