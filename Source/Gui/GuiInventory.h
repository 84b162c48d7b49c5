// The inventory elements, the item info overlay and the player health
// bars. The box, equip and equip set are registered for their factories
// only: nothing in the game fills them, they hold the windows they are
// given and free them.
#pragma once

#include <cstdint>
#include <vector>

#include "Gui/GuiElement.h"

class AInventoryItem;

// An item's title and description over the screen (layout
// "ItemInfoOverlay"), hidden at first.
class AGuiElementItemInfoOverlay : public AGuiElement
{
    GIMBREL_CLASS(AGuiElementItemInfoOverlay)
public:
    AGuiElementItemInfoOverlay();
    ~AGuiElementItemInfoOverlay() override;

    // Forgets the shown item and hides the overlay.
    void Hide();

    AInventoryItem* GetItem() const { return m_pItem; }
    CEGUI::Window* GetTitleWindow() const { return m_pTitle; }
    CEGUI::Window* GetInfoWindow() const { return m_pInfo; }

private:
    AInventoryItem* m_pItem = nullptr;
    std::int32_t m_Value = -1;
    CEGUI::Window* m_pTitle = nullptr;
    CEGUI::Window* m_pInfo = nullptr;
};

// A grid of cells, two windows each.
class AGuiElementInventoryBox : public AGuiElement
{
    GIMBREL_CLASS(AGuiElementInventoryBox)
public:
    AGuiElementInventoryBox();
    ~AGuiElementInventoryBox() override;

    // The element's own window is the root window (the third pointer).
    CEGUI::Window* m_pWindows[2] = {nullptr, nullptr};
    std::vector<CEGUI::Window*> m_Cells; // two per cell
    int m_GridWidth = 0;
    int m_GridHeight = 0;
    std::uint8_t m_Flags = 0;
    std::int32_t m_CellX = 0;
    std::int32_t m_CellY = 0;
    std::int32_t m_Value = 0;
};

// A row of equip slots, two windows each.
class AGuiElementInventoryEquip : public AGuiElement
{
    GIMBREL_CLASS(AGuiElementInventoryEquip)
public:
    AGuiElementInventoryEquip();
    ~AGuiElementInventoryEquip() override;

    CEGUI::Window* m_pWindows[2] = {nullptr, nullptr};
    std::vector<CEGUI::Window*> m_Slots; // two per slot
    std::int32_t m_Value = 0;
    std::int32_t m_SlotIndex = -1;
    std::int32_t m_SecondValue = 0;
};

// Up to six equip elements and an object, all owned.
class AGuiElementInventoryEquipSet : public AGuiElement
{
    GIMBREL_CLASS(AGuiElementInventoryEquipSet)
public:
    static constexpr int kMaxEquips = 6;

    AGuiElementInventoryEquipSet();
    ~AGuiElementInventoryEquipSet() override;

    int m_Count = 0;
    AGuiElementInventoryEquip* m_pEquips[kMaxEquips] = {};
    Gimbrel::TObject* m_pObject = nullptr;
    CEGUI::Window* m_pWindows[2] = {nullptr, nullptr};
};

// Health, armour and shield bars at the bottom left.
class AGuiElementPlayerHealth : public AGuiElement
{
    GIMBREL_CLASS(AGuiElementPlayerHealth)
public:
    static constexpr int kBarCount = 3;
    struct ABar
    {
        const char* Name;
        float X, Y, Width, Height;
        float Progress;
    };
    static const ABar s_Bars[kBarCount];

    AGuiElementPlayerHealth();
    ~AGuiElementPlayerHealth() override;

    CEGUI::Window* GetBar(int i) const { return i >= 0 && i < kBarCount ? m_pBars[i] : nullptr; }

private:
    CEGUI::Window* m_pBars[kBarCount] = {};
};
