// Vehicle trading: the local player's character's vehicles and the vehicle
// types for sale; the chosen action goes to the server as a trade-vehicle
// packet. Made only through its class factory, pushed above play; Quit, B
// or Escape pops it.
#pragma once

#include <cstdint>

#include "Root/GameState.h"

class AGuiTradeVehicleMenu;

class ATradeVehicleGameState : public AGameState
{
    GIMBREL_CLASS(ATradeVehicleGameState)
public:
    // The action byte of the trade-vehicle packet.
    enum
    {
        TRADE_SELL = 0,
        TRADE_BUY = 1,
        TRADE_RESPAWN = 2,
        TRADE_CHOOSE = 4,
    };

    ATradeVehicleGameState();
    ~ATradeVehicleGameState() override;

    // The list from the local player's character; nothing without one.
    void Refill();
    void Update(float dt) override;
    bool IsSceneVisible() override;
    AMapArea* GetSceneArea() override;

    AGuiTradeVehicleMenu* GetMenu() const { return m_pMenu; }

private:
    AGuiTradeVehicleMenu* m_pMenu;
    std::int32_t m_UpdateCounter;
};
