/*
 * Client side of a unit driven by controllers. Create makes the controllers from the type's data
 * blocks, ReadGhost passes them the network stream, Update steps them, and ApplyState lets them
 * adjust each model before its transform is set. Questions such as being overturned or mounted are
 * answered by asking the controllers in order.
 */
#include <cstdint>

#include "Gimbrel/Log.h"
#include "Gimbrel/Random.h"
#include "Network/NetworkBitStream.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Render/RenderItem.h"
#include "Root/SystemManager.h"
#include "Unit/UnitControllable.h"
#include "Render/ModelInstance.h"
#include "Unit/UnitType.h"
#include "Unit/UnitTypeData.h"

GIMBREL_REGISTER_CREATABLE(ACLUnitControllable, ACLUnitActive)

ACLUnitControllable::~ACLUnitControllable() = default;

bool ACLUnitControllable::Create(AUnitCreateData* data)
{
    m_PlayerIndex = data->m_PlayerIndex;
    AUnitType* type = GetType();
    const int blocks = type ? type->CountTypeData<AUnitBaseControlTypeData>() : 0;
    // The controllers are appended before the base Create runs and initialised after it, so their
    // Init finds the base part of the unit set up.
    for (int i = 0; i < blocks; ++i)
        AppendController(type->GetTypeData<AUnitBaseControlTypeData>(i)->CreateClientController());
    const bool result = ACLUnitActive::Create(data);
    InitControllers();
    SetFadeMode(GHOST_FADE_IN);

    // Playback ghosts look up their player in table 1, other units in table 0.
    APlayerInfo* player = m_PlayerIndex >= 0 && g_pClientPlayerManager
                              ? g_pClientPlayerManager->GetPlayer(m_PlayerIndex, IsPlaybackGhost() ? 1 : 0)
                              : nullptr;
    if (!player)
    {
        // A unit without a player gets a random opaque colour. Adding 0.5 rounds to the nearest
        // step: 0.5 gives 128.
        const float r = g_Random.GetFloat();
        const float g = g_Random.GetFloat();
        const float b = g_Random.GetFloat();
        SetColour(0xFF000000u | (std::uint32_t(r * 255.0f + 0.5f) << 16) | (std::uint32_t(g * 255.0f + 0.5f) << 8) |
                  std::uint32_t(b * 255.0f + 0.5f));
    }
    else if (player->GetCharacterInfo())
    {
        // The appearance holds two texture variants, 16 bits each: 0x00020005 gives high 2 and low
        // 5. SetupModelRender hands them out.
        const std::uint32_t appearance = player->GetCharacterInfo()->GetAppearance();
        m_AppearanceHigh = int(appearance >> 16);
        m_AppearanceLow = int(appearance & 0xFFFFu);
    }
    return result;
}

void ACLUnitControllable::Update(float dt)
{
    ACLUnitActive::Update(dt);
    // The base update can mark the unit removed; its controllers must not run after that.
    if (IsMarkedRemoved())
        return;
    for (int i = 0; i < m_ControllerCount; ++i)
        m_pControllers[i]->Update(dt);
}

void ACLUnitControllable::ReadGhost(ANetworkBitStream& stream, bool full, int extra)
{
    AGhostState state;
    // On false the state is still pushed, but the dead mark and the controller data are not read.
    if (!ReadState(stream, state))
    {
        PushState(state);
        return;
    }
    std::uint8_t dead = 0;
    // Only a full update carries the dead mark; in other updates it stays 0. A failed read leaves
    // without pushing the state.
    if (full && (!stream.ReadUInt8(dead) || stream.HasOverflowed()))
    {
        LogWarning("Ghost '%s': the dead mark does not read\n", GetType() ? GetType()->GetName() : "");
        return;
    }
    // A dead or fading unit reads no controller data. Otherwise the controllers read in their list
    // order, each starting where the one before stopped, so the order must match the sender's.
    if (m_FadeMode != GHOST_FADE_OUT && dead == 0)
    {
        for (int i = 0; i < m_ControllerCount; ++i)
        {
            GetController(i)->ReadGhost(stream, full, extra);
            if (stream.HasOverflowed())
            {
                LogWarning("Ghost '%s': controller %i state does not read\n", GetType() ? GetType()->GetName() : "",
                           i);
                return;
            }
        }
    }
    if (dead != 0)
    {
        m_DeadValue = dead;
        SetFadeMode(GHOST_FADE_OUT);
    }
    PushState(state);
}

void ACLUnitControllable::SetupModelRender(AModelRenderItem* item, int model)
{
    // Model 0 takes the high half in texture slot 1, the other models take the low half in slot 0.
    if (model == 0)
    {
        item->SetTextureVariant(0, 0);
        item->SetTextureVariant(m_AppearanceHigh, 1);
    }
    else
    {
        item->SetTextureVariant(m_AppearanceLow, 0);
        item->SetTextureVariant(0, 1);
    }
}

void ACLUnitControllable::ApplyState(const AGhostState& state, const D3DXQUATERNION& rotation)
{
    if (!m_Models.HasItems())
        return;
    const AUnitModelTypeData* model = GetType() ? GetType()->GetTypeData<AUnitModelTypeData>() : nullptr;
    D3DXMATRIX turn;
    D3DXMatrixRotationQuaternion(&turn, &rotation);
    for (int i = 0; i < m_Models.GetCount(); ++i)
    {
        D3DXVECTOR3 offset(0.0f, 0.0f, 0.0f);
        D3DXQUATERNION entry = g_IdentityQuaternion;
        if (model && i < model->m_ModelCount)
        {
            offset = model->m_Models[i].m_Offset;
            entry = model->m_Models[i].m_Rotation;
        }
        D3DXQUATERNION q;
        // The model's own rotation applies first, then the unit's.
        D3DXQuaternionMultiply(&q, &entry, &rotation);
        // Controllers change the offset while it is still in the unit's frame; only afterwards is
        // it turned by the unit's rotation and moved to its position.
        for (int c = 0; c < m_ControllerCount; ++c)
            GetController(c)->AdjustModelRotation(i, &offset, &q);
        D3DXMATRIX transform;
        D3DXMatrixRotationQuaternion(&transform, &q);
        D3DXVECTOR3 moved;
        D3DXVec3TransformCoord(&moved, &offset, &turn);
        transform._41 = state.m_Position.x + moved.x;
        transform._42 = state.m_Position.y + moved.y;
        transform._43 = state.m_Position.z + moved.z;
        m_Models[i].m_Transform = transform;
        m_Models[i].OnTransformChanged();
    }
}

bool ACLUnitControllable::IsOverturned()
{
    for (int i = 0; i < m_ControllerCount; ++i)
        if (m_pControllers[i]->IsOverturned())
            return true;
    return false;
}

AUnit* ACLUnitControllable::GetMountedUnit()
{
    for (int i = 0; i < m_ControllerCount; ++i)
        if (AUnit* unit = GetController(i)->GetMountedUnit())
            return unit;
    return nullptr;
}

bool ACLUnitControllable::IsInVehicle()
{
    // Follows the mounts outward and asks the outermost unit: for a rider on a jeep that is the
    // jeep. The walk ends at a unit of another class or on coming back to the start, and the guard
    // bounds any other loop.
    ACLUnitControllable* outer = this;
    // A chain never holds more units than there are controllers to ride.
    for (int guard = 0; guard < 64; ++guard)
    {
        AUnit* next = outer->GetMountedUnit();
        if (!next || !next->GetClassInfo()->IsKindOf(ACLUnitControllable::StaticClassInfo()) || next == this)
            break;
        outer = static_cast<ACLUnitControllable*>(next);
    }
    // A unit without controllers counts as a vehicle; otherwise the first controller decides.
    return outer->m_ControllerCount == 0 || outer->GetController(0)->IsVehicle();
}

void ACLUnitControllable::TurnByModel(const D3DXVECTOR3& axis, D3DXVECTOR3* out)
{
    if (!m_Models.HasItems())
    {
        *out = axis;
        return;
    }
    // Transforms as a normal, so the model's position does not enter. Model 0's transform is the
    // one ApplyState set last, and without models the axis comes back unturned.
    D3DXVec3TransformNormal(out, &axis, &m_Models[0].m_Transform);
}

void ACLUnitControllable::GetSideVector(D3DXVECTOR3* out)
{
    TurnByModel(D3DXVECTOR3(-1.0f, 0.0f, 0.0f), out);
}

void ACLUnitControllable::GetUpVector(D3DXVECTOR3* out)
{
    TurnByModel(g_UnitZ, out);
}
