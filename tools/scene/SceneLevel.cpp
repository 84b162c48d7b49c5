/*
 * Turns model names and placements into welded units, either for a fixed test grid or by walking a
 * loaded level, and records the border lines where pieces meet. Whatever the source, a piece is
 * made by AddPiece, which stores the unit and any deformer it needs. Seams are gathered separately
 * and draw nothing; they are pairs of end points for callers to read.
 */
#include "tools/scene/SceneLevel.h"

#include <cstdio>
#include <cstring>

#include "Layout/RMEntity.h"
#include "Layout/RMLevel.h"
#include "Layout/RMRoom.h"
#include "Layout/RMSpaceType.h"
#include "Render/ModelManager.h"
#include "Render/Shader.h"
#include "Render/WeldedShader.h"

// "weld_floor" becomes "weld_floor#aweldedshader#". A key of more than 99 characters is cut to
// fit.
void WeldedModelKey(const char* modelName, char (&key)[100])
{
    std::snprintf(key, sizeof(key), "%s#aweldedshader#", modelName);
}

ASceneUnit* ASceneLevel::AddPiece(AModelManager& models, const char* modelName, const D3DXMATRIX& placement,
                                  uint32_t tagMask, std::unique_ptr<ADeformer> deformer)
{
    char key[100];
    WeldedModelKey(modelName, key);
    AModel* model = models.GetModel(key, 0);
    if (!model)
        return nullptr;
    auto unit = std::make_unique<ASceneUnit>(ASceneUnit::KIND_MODEL);
    unit->SetPlacement(placement);
    AShaderModelInstanceCreateData data;
    // The instance gets a bare pointer, so the deformer has to outlive the unit; m_Deformers takes
    // ownership below.
    data.m_Words[AWeldedInstanceWords::DEFORMER] = deformer.get();
    data.m_Words[AWeldedInstanceWords::TAG_MASK] = reinterpret_cast<void*>(uintptr_t(tagMask));
    unit->AddPart(model, g_IdentityMatrix, &data);
    if (deformer)
    {
        // A bent piece leaves the bounds of its straight model, so its sphere is fixed around the
        // deformer's box, with half the box's diagonal as radius. A later SetPlacement does not
        // move that sphere.
        AOrientedBox box;
        deformer->GetBounds(model->GetBounds(), &box);
        const D3DXVECTOR3 half(box.GetExtent(0), box.GetExtent(1), box.GetExtent(2));
        unit->SetBoundingSphere(ABoundingSphere(box.Centre, D3DXVec3Length(&half)));
        m_Deformers.push_back(std::move(deformer));
    }
    m_Units.push_back(std::move(unit));
    return m_Units.back().get();
}

void ASceneLevel::BuildTestGrid(AModelManager& models, int cols, int rows)
{
    // With cols = 4, halfX is 8 and the tile centres fall at x = -6, -2, 2 and 6.
    const float halfX = kTileSize * float(cols) / 2.0f, halfY = kTileSize * float(rows) / 2.0f;
    const float t = kTileSize / 2.0f;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i)
            AddPiece(models, "weld_floor",
                     ScenePlacement(D3DXVECTOR3(-halfX + t + kTileSize * float(i), -halfY + t + kTileSize * float(j), 0)));
    // Inner borders only: four columns give three lines, at x = -4, 0 and 4.
    for (int i = 1; i < cols; ++i)
        m_Seams.push_back({D3DXVECTOR3(-halfX + kTileSize * float(i), -halfY, 0), D3DXVECTOR3(-halfX + kTileSize * float(i), halfY, 0)});
    for (int j = 1; j < rows; ++j)
        m_Seams.push_back({D3DXVECTOR3(-halfX, -halfY + kTileSize * float(j), 0), D3DXVECTOR3(halfX, -halfY + kTileSize * float(j), 0)});

    // A wall along the -x border, a ramp rising from the +y border.
    AddPiece(models, "weld_wall", ScenePlacement(D3DXVECTOR3(-halfX - 0.25f, 0, 0), D3DXToRadian(90.0f)));
    AddPiece(models, "weld_ramp", ScenePlacement(D3DXVECTOR3(0, halfY + t, 0)));
    m_Seams.push_back({D3DXVECTOR3(-t, halfY, 0), D3DXVECTOR3(t, halfY, 0)});

    // The road (along +y in model space, 16 long) leaves the +x border at
    // y = 0 heading +x and ends heading +y.
    auto road = std::make_unique<ADeformer>();
    road->FirstEnd = ADeformEnd(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 16, 0));
    road->SecondEnd = ADeformEnd(D3DXVECTOR3(0, 16, 0), D3DXVECTOR3(0, 16, 0));
    D3DXQUATERNION turn;
    D3DXQuaternionRotationAxis(&turn, &g_UnitZ, D3DXToRadian(-90.0f));
    road->FirstPlacement = ADeformPlacement(D3DXVECTOR3(halfX, 0, 0), turn);
    // Applied to the strip's far end (0, 16, 0), this gives (halfX + 10, 10, 0). A quarter turn of
    // radius 10 between the two ends is about 15.7 long, so the strip of 16 nearly keeps its
    // length.
    road->SecondPlacement = ADeformPlacement(D3DXVECTOR3(halfX + 10.0f, -6.0f, 0), g_IdentityQuaternion);
    // The deformer's placements are already in world space, so the piece itself stays at the
    // identity.
    AddPiece(models, "weld_road", g_IdentityMatrix, 0, std::move(road));
    m_Seams.push_back({D3DXVECTOR3(halfX, -t, 0), D3DXVECTOR3(halfX, t, 0)});
}

int ASceneLevel::AddLevelModels(AModelManager& models, RMLevel* level)
{
    if (!level)
        return 0;
    struct Walk
    {
        ASceneLevel* scene;
        AModelManager* models;
        int added;
    } walk{this, &models, 0};
    VisitRMSpaces(
        level->GetRoot(),
        [](RMSpace* space, void* user) {
            Walk& w = *static_cast<Walk*>(user);
            const RMSpaceType* type = space->GetSpaceType();
            const char* model = space->GetUserData().GetStringOrEmpty("Model");
            if (!type || std::strcmp(type->GetName(), "model") != 0 || !*model)
                return 0;
            // An entity whose model is missing is not counted, and the walk goes on.
            if (w.scene->AddPiece(*w.models, model, space->GetTransform().GetStartMatrix()))
                ++w.added;
            return 0;
        },
        &walk, RMEntity::StaticClassInfo());
    return walk.added;
}

int ASceneLevel::AddLevelSeams(RMLevel* level)
{
    if (!level)
        return 0;
    // Earlier seams stay in the list, so the result is its growth, not its size.
    const size_t before = m_Seams.size();
    VisitRMSpaces(
        level->GetRoot(),
        [](RMSpace* space, void* user) {
            auto& seams = *static_cast<std::vector<std::pair<D3DXVECTOR3, D3DXVECTOR3>>*>(user);
            const RMRoom* room = static_cast<const RMRoom*>(space);
            for (int i = 0; i < room->GetPortalCount(); ++i)
            {
                const RMRoom* other = room->GetLinkedRoom(i);
                // Each join once, from the room of the lower id.
                if (!other || other->GetSpaceId() < room->GetSpaceId())
                    continue;
                D3DXVECTOR3 at, direction, up, across;
                room->GetPortalPosition(&at, i);
                room->GetPortalDirection(&direction, i);
                room->GetPortalUp(&up, i);
                // For a portal at (10, 0, 0) facing +x with up +z, across is -y; a half width of 2
                // gives the seam from (10, 2, 0) to (10, -2, 0).
                D3DXVec3Cross(&across, &direction, &up);
                D3DXVec3Normalize(&across, &across);
                const float half = room->GetPortal(i).GetHalfWidth();
                seams.push_back({at - across * half, at + across * half});
            }
            return 0;
        },
        &m_Seams, RMRoom::StaticClassInfo());
    return int(m_Seams.size() - before);
}

void ASceneLevel::Clear()
{
    // Units go before the deformers their parts point to.
    m_Units.clear();
    m_Deformers.clear();
    m_Seams.clear();
}
