// The vehicle trading dialog: the character's vehicles and the vehicles for
// sale in one list, the player's cash, and Choose, Respawn, Sell, Buy and
// Quit. An item's id tells what it is: -(i + 1) an owned vehicle i, j + 1 a
// vehicle type j for sale, 0 one that may not be chosen.
#pragma once

#include <cstdint>

#include "Gui/GuiElement.h"

namespace CEGUI
{
class Listbox;
}

class AGuiTradeVehicleMenu : public AGuiElement
{
    GIMBREL_CLASS(AGuiTradeVehicleMenu)
public:
    static constexpr std::uint32_t kBlockedColour = 0xFFFF0000;

    AGuiTradeVehicleMenu();
    ~AGuiTradeVehicleMenu() override;

    void ClearList();
    // "Existing <name> (<number>)" or "New ...": value when selectable, else 0.
    void AddItem(bool existing, const char* name, int number, bool selectable, int value);
    void AddExistingVehicle(const char* name, int number, bool selectable, int index);
    void AddNewVehicle(const char* name, int number, bool selectable, int index);
    void SetCash(int cash);
    // The selection's value; the buttons for its kind enabled.
    void Update();

    bool HasSelection() const { return m_Selection != 0; }
    int GetSelectedIndex() const;
    int GetSelection() const { return m_Selection; }

    bool WasQuitClicked();
    // The latch, and an owned vehicle selected.
    bool WasChooseClicked();
    bool WasRespawnClicked();
    bool WasSellClicked();
    // The latch, and a vehicle for sale selected.
    bool WasBuyClicked();

    CEGUI::Listbox* GetList() const { return m_pList; }
    CEGUI::Window* GetButton(const char* name) const;
    CEGUI::Window* GetCashText() const { return m_pCash; }

private:
    void EnableActions(bool existing, bool buy);

    CEGUI::Listbox* m_pList;
    CEGUI::Window* m_pChoose;
    CEGUI::Window* m_pRespawn;
    CEGUI::Window* m_pBuy;
    CEGUI::Window* m_pSell;
    CEGUI::Window* m_pQuit;
    CEGUI::Window* m_pCash;
    std::int32_t m_Selection;
};
