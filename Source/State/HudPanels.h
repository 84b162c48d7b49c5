// Registered helper classes that only their registry factories create: a
// set of player info elements and the inventory panel with its item info
// overlay.
#pragma once

#include "Gimbrel/Object.h"

class AGuiElement;
class AGuiElementItemInfoOverlay;
class AInventoryItem;

class AHudPlayerInfoSet : public Gimbrel::TObject
{
    GIMBREL_CLASS(AHudPlayerInfoSet)
public:
    static constexpr int kMaxElements = 7;

    AHudPlayerInfoSet();
    ~AHudPlayerInfoSet() override;
    AHudPlayerInfoSet(const AHudPlayerInfoSet&) = delete;
    AHudPlayerInfoSet& operator=(const AHudPlayerInfoSet&) = delete;

    // Takes the element; false (not taken) when the set is full.
    bool AddElement(AGuiElement* element);
    int GetCount() const { return m_Count; }

private:
    int m_Count = 0;
    AGuiElement* m_pElements[kMaxElements] = {};
};

class AInventoryPanel : public Gimbrel::TObject
{
    GIMBREL_CLASS(AInventoryPanel)
public:
    AInventoryPanel();
    // Ends a running drag, hides a shown overlay (its item deleted) and
    // deletes the overlay.
    ~AInventoryPanel() override;
    AInventoryPanel(const AInventoryPanel&) = delete;
    AInventoryPanel& operator=(const AInventoryPanel&) = delete;

    // A drag of an item runs (the GUI manager holds its drag icon).
    void SetDragging(bool dragging) { m_bDragging = dragging; }
    // Takes the item and shows the overlay.
    void ShowItem(AInventoryItem* item);

    bool IsDragging() const { return m_bDragging; }
    bool IsOverlayShown() const { return m_bOverlayShown; }
    AGuiElementItemInfoOverlay* GetOverlay() const { return m_pOverlay; }

private:
    bool m_bOverlayShown = false;
    bool m_bDragging = false;
    AInventoryItem* m_pShownItem = nullptr;
    AGuiElementItemInfoOverlay* m_pOverlay = nullptr;
};
