/*
 * Fills a scene with level models, props, disposal objects, power-ups and a ring of circling
 * jeeps. The first three go into m_Level, while jeeps and power-ups are units of their own.
 * AddJeeps reads models and wheel offsets from a unit file, spaces the jeeps round a circle and
 * places them; after that Drive moves them for a given time. AddDisposalObjects looks up the unit
 * file of each entity's type to find the model to add.
 */
#include "tools/scene/SceneArena.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "Gimbrel/Log.h"
#include "Layout/RMEntity.h"
#include "Layout/RMLevel.h"
#include "Render/ModelManager.h"
#include "Root/XmlFileReader.h"

namespace
{

// The jeep's body sits this high above the floor (wheel radius less the
// wheels' offset below the body).
const float kJeepRideHeight = 0.9f;
// Loop speed in radians per second.
const float kLoopRate = 0.35f;
const uint32_t kColours[] = {0xFFE02020u, 0xFF2040E0u, 0xFF20C040u, 0xFFE0C020u,
                             0xFFC020C0u, 0xFF20C0C0u, 0xFFE08020u, 0xFFF0F0F0u};

// A wheel lies this far from the body's centre at most.
const float kMaxWheelOffset = 100.0f;

// Writes to out only when all three numbers pass; otherwise the reason is reported and out keeps
// its old value.
bool ReadOffset(Gimbrel::TXmlReader& reader, const char* name, D3DXVECTOR3* out)
{
    const char* text = reader.GetAttribute(name);
    D3DXVECTOR3 offset;
    const bool numbers = text && std::sscanf(text, "%f %f %f", &offset.x, &offset.y, &offset.z) == 3;
    // A NaN fails each comparison and an infinity exceeds the limit, so these tests keep both out.
    const bool fits = numbers && std::fabs(offset.x) <= kMaxWheelOffset && std::fabs(offset.y) <= kMaxWheelOffset &&
                      std::fabs(offset.z) <= kMaxWheelOffset;
    if (!fits)
    {
        reader.ReportError("<Model> attribute '%s' is '%s': %s\n", name, text ? text : "",
                           !text      ? "missing"
                           : !numbers ? "not three numbers"
                                      : "not three finite numbers within 100");
        return false;
    }
    *out = offset;
    return true;
}

// The model of a disposal object's unit type; empty for any other type.
std::string DisposalModel(const char* unitType)
{
    AXmlFileReader reader;
    if (!reader.Open("units", unitType, "xml"))
        return {};
    bool disposal = false;
    while (reader.NextNode())
    {
        if (reader.IsElementNamed("Unit"))
        {
            // The flag has to come from the Unit element before a Model element counts; a unit
            // without it ends the search here.
            if (!reader.ReadOptionalBool(disposal, "DisposalObject") || !disposal)
                return {};
        }
        else if (reader.IsElementNamed("Model") && disposal)
        {
            const char* name = reader.GetAttribute("Name");
            return name ? name : "";
        }
    }
    return {};
}

} // namespace

// The first Model element decides the result. On false, out may be partly filled and must not be
// used.
bool ReadSceneJeepModels(ASceneJeepModels* out)
{
    AXmlFileReader reader;
    if (!reader.Open("units", "porsche", "xml"))
    {
        LogError("Scene jeeps: 'units/porsche.xml' could not be read; no jeeps\n");
        return false;
    }
    while (reader.NextNode())
    {
        if (!reader.IsElementNamed("Model"))
            continue;
        bool found = reader.ReadString(out->body, sizeof(out->body), "Name", true) &&
                     reader.ReadString(out->wheel, sizeof(out->wheel), "Name2", true);
        // The attributes are numbered from 2: wheel 0 reads Offset2 and wheel 3 reads Offset5. The
        // loop ends at the first that fails.
        for (int i = 0; i < 4 && found; ++i)
            found = ReadOffset(reader, ("Offset" + std::to_string(i + 2)).c_str(), &out->wheelOffsets[i]);
        if (!found)
            LogError("Scene jeeps: the <Model> of 'units/porsche.xml' cannot be used; no jeeps\n");
        return found;
    }
    LogError("Scene jeeps: 'units/porsche.xml' holds no <Model>; no jeeps\n");
    return false;
}

uint32_t ASceneArena::JeepColour(int i)
{
    // The table's eight colours repeat, so jeep 8 looks like jeep 0.
    return kColours[size_t(i) % (sizeof(kColours) / sizeof(kColours[0]))];
}

int ASceneArena::AddLevel(AModelManager& models, RMLevel* level)
{
    return m_Level.AddLevelModels(models, level);
}

// On false no jeep has been added and the circle is unchanged. All jeeps share one centre and
// radius, so a second call moves the earlier ones too.
bool ASceneArena::AddJeeps(AModelManager& models, int count, const D3DXVECTOR3& centre, float radius)
{
    ASceneJeepModels jeep;
    if (!ReadSceneJeepModels(&jeep))
        return false;
    m_Centre = centre;
    m_Radius = radius;
    for (int i = 0; i < count; ++i)
    {
        Jeep entry;
        entry.unit = std::make_unique<ASceneVehicle>(models.GetModel(jeep.body, 0), models.GetModel(jeep.wheel, 0),
                                                     jeep.wheelOffsets);
        entry.unit->m_Item.m_TintColour = JeepColour(i);
        // Appearance: the body's paint (subset 1) takes the high variant,
        // the wheels' tyres (subset 0) the low one.
        entry.unit->m_Item.SetTextureVariant(i % 4, 1);
        // Paint changes with every jeep and tyres with every second one: jeep 5 gets paint 1 and
        // tyres 2. The pairs repeat after eight jeeps.
        entry.unit->m_Item.SetTextureVariant((i / 2) % 4, 0);
        // Four jeeps start at 0, a quarter, a half and three quarters of a turn. With a count of 0
        // the loop does not run, so nothing is divided by it.
        entry.phase = 6.2831853f * float(i) / float(count);
        m_Jeeps.push_back(std::move(entry));
    }
    Drive(0.0f);
    return true;
}

// Worked out from the absolute time, not the last position, so calls may come with times in any
// order. A full circle takes 6.283 / 0.35, about 18 seconds.
D3DXVECTOR3 ASceneArena::JeepPosition(int i, float seconds) const
{
    const float a = m_Jeeps[size_t(i)].phase + kLoopRate * seconds;
    return D3DXVECTOR3(m_Centre.x + m_Radius * std::cos(a), m_Centre.y + m_Radius * std::sin(a),
                       m_Centre.z + kJeepRideHeight);
}

void ASceneArena::Drive(float seconds)
{
    for (int i = 0; i < GetJeepCount(); ++i)
    {
        // Counter-clockwise seen from above; forward is the body's -y.
        const float a = m_Jeeps[size_t(i)].phase + kLoopRate * seconds;
        m_Jeeps[size_t(i)].unit->SetPlacement(ScenePlacement(JeepPosition(i, seconds), a));
    }
}

void ASceneArena::AddPowerUp(AModelManager& models, const D3DXVECTOR3& position)
{
    auto unit = std::make_unique<ASceneUnit>(ASceneUnit::KIND_ACTIVE);
    unit->AddPart(models.GetModel("powerup", 0), g_IdentityMatrix);
    unit->SetPlacement(ScenePlacement(position));
    m_PowerUps.push_back(std::move(unit));
}

void ASceneArena::AddProp(AModelManager& models, const char* name, const D3DXVECTOR3& position)
{
    m_Level.AddPiece(models, name, ScenePlacement(position));
}

int ASceneArena::AddDisposalObjects(AModelManager& models, RMLevel* level)
{
    if (!level)
        return 0;
    struct Walk
    {
        ASceneArena* arena;
        AModelManager* models;
        // Remembers the answer for each type name, empty ones included, so a type's unit file is
        // looked up once per walk however many entities share it.
        std::map<std::string, std::string> modelOfType;
        int added;
    } walk{this, &models, {}, 0};
    VisitRMSpaces(
        level->GetRoot(),
        [](RMSpace* space, void* user) {
            Walk& w = *static_cast<Walk*>(user);
            const RMSpaceType* type = space->GetSpaceType();
            if (!type)
                return 0;
            auto found = w.modelOfType.find(type->GetName());
            if (found == w.modelOfType.end())
                found = w.modelOfType.emplace(type->GetName(), DisposalModel(type->GetName())).first;
            const D3DXMATRIX& placement = space->GetTransform().GetStartMatrix();
            if (!found->second.empty() && w.arena->m_Level.AddPiece(*w.models, found->second.c_str(), placement))
            {
                // The translation is in the matrix's fourth row. A position is recorded only once
                // its piece is added, so the list grows by the number returned.
                w.arena->m_DisposalPositions.emplace_back(placement._41, placement._42, placement._43);
                ++w.added;
            }
            return 0;
        },
        &walk, RMEntity::StaticClassInfo());
    return walk.added;
}
