/*
 * Runs the vehicle trading menu over the still visible world. Refill builds the list from the
 * character's cash and the unit types, and Update rebuilds it when the player's update counter
 * moves, then turns a click into one packet. The state changes no cash itself; it only sends the
 * action and shows what the player data holds.
 */
#include "State/TradeVehicleState.h"

#include "Gui/TradeVehicleMenu.h"
#include "Input/InputManager.h"
#include "Network/Packets.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/Character/CharacterManager.h"
#include "Player/Character/CharacterUnitInfoType.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "World/WorldMapManager.h"

GIMBREL_REGISTER_CREATABLE(ATradeVehicleGameState, AGameState)

namespace
{

constexpr int KEY_B = 0x30;

APlayerInfo* LocalPlayer()
{
    if (!g_pClientPlayerManager || g_pClientPlayerManager->GetLocalPlayerIndex() < 0)
        return nullptr;
    return g_pClientPlayerManager->GetPlayer(g_pClientPlayerManager->GetLocalPlayerIndex(),
                                             g_pClientPlayerManager->GetLocalPlayerTable());
}

bool Pressed(int code)
{
    return g_pInputManager && g_pInputManager->WasKeyPressed(code);
}

} // namespace

ATradeVehicleGameState::ATradeVehicleGameState() : m_pMenu(new AGuiTradeVehicleMenu()), m_UpdateCounter(0)
{
    Refill();
}

ATradeVehicleGameState::~ATradeVehicleGameState()
{
    delete m_pMenu;
}

bool ATradeVehicleGameState::IsSceneVisible()
{
    return true;
}

AMapArea* ATradeVehicleGameState::GetSceneArea()
{
    // The area of the player's unit comes first; without one the world's own map area is used.
    if (g_pClientPlayerManager && g_pClientPlayerManager->GetLocalPlayerIndex() >= 0)
        if (AMapArea* area = g_pClientPlayerManager->GetPlayerUnitArea(g_pClientPlayerManager->GetLocalPlayerIndex(),
                                                                       g_pClientPlayerManager->GetLocalPlayerTable()))
            return area;
    return g_pClientWorldMapManager ? g_pClientWorldMapManager->GetMapArea() : nullptr;
}

void ATradeVehicleGameState::Refill()
{
    APlayerInfo* player = LocalPlayer();
    // Without a player the old list and counter stay as they are.
    if (!player)
        return;
    m_pMenu->ClearList();
    const ACharacterInfo* character = player->GetCharacterInfo();
    const int cash = character ? character->GetCash() : 0;
    // Owned vehicles would come from the character's unit slots 1 and up;
    // characters own no unit slot in this game (GetUnitCount is 0).
    if (g_pCharacterManager)
        for (int t = 0; t < g_pCharacterManager->GetUnitInfoTypeCount(); ++t)
        {
            const ACharacterUnitInfoType* type = g_pCharacterManager->GetUnitInfoType(t);
            // Types without a cost are not for sale. The last argument is the type's index in the
            // manager, which runs ahead of the row number once a type has been skipped.
            if (type && type->GetCost() > 0)
                m_pMenu->AddNewVehicle(type->GetName(), type->GetCost(), type->GetCost() <= cash, t);
        }
    m_pMenu->SetCash(cash);
    // Remembers which player data the list shows, so that Update rebuilds it only after a change.
    m_UpdateCounter = player->GetUpdateCounter();
}

void ATradeVehicleGameState::Update(float)
{
    if (APlayerInfo* player = LocalPlayer(); player && player->GetUpdateCounter() != m_UpdateCounter)
        Refill();
    m_pMenu->Update();
    if (m_pMenu->WasQuitClicked() || Pressed(KEY_B) || Pressed(KEY_ESCAPE))
    {
        // Leaves at once, so a click made in the same update sends no packet.
        PopSelf();
        return;
    }
    if (!m_pMenu->HasSelection())
        return;
    int action;
    // At most one action goes out per update; if several buttons report a click, the first in this
    // order wins.
    if (m_pMenu->WasChooseClicked())
        action = TRADE_CHOOSE;
    else if (m_pMenu->WasRespawnClicked())
        action = TRADE_RESPAWN;
    else if (m_pMenu->WasSellClicked())
        action = TRADE_SELL;
    else if (m_pMenu->WasBuyClicked())
        action = TRADE_BUY;
    else
        return;
    APacketTradeVehicle::Send(action, m_pMenu->GetSelectedIndex());
    Refill();
}
