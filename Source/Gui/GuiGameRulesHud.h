// The rules HUD: a column of small items at the top left (place, time,
// lives, objects, laps, the held power-up) chosen by the rule flags, and the
// scoreboard of every player with the same items. Both follow the local
// player's replicated rules state and the players' race info. The choice of
// items, their texts, warnings and colours and the scoreboard's order are
// plain functions of those records; the classes keep the windows and set a
// text, colour or image only when it changed.
#pragma once

#include <cstdint>
#include <string>

#include "Gimbrel/Object.h"

namespace CEGUI
{
class Window;
}

class AGameRulesState;
class APlayerInfo;
class APlayerRaceInfo;

// Item kinds; 1 and 4 have an icon but nothing adds them.
enum : int
{
    HUD_ITEM_PLACE = 0,
    HUD_ITEM_CLOCK = 1,
    HUD_ITEM_TIME_LEFT = 2,
    HUD_ITEM_TIME = 3,
    HUD_ITEM_CLOCK_SPARE = 4,
    HUD_ITEM_OBJECTS = 5,
    HUD_ITEM_LIVES = 6,
    HUD_ITEM_LAPS = 7,
    HUD_ITEM_KIND_COUNT = 8,
};

constexpr std::uint32_t kHudTextColour = 0xFFFFFFFFu;
constexpr std::uint32_t kHudWarningColour = 0xFFFF0000u;
// A kind-2 item warns in the last seconds before its parameter.
constexpr float kHudTimeWarning = 15.0f;
// A blinking warning: red for the first half of the period, then white.
constexpr float kHudBlinkPeriod = 2.0f;

constexpr int kHudMaxItems = 14;
constexpr int kScoreboardMaxRows = 32;

struct AHudItemChoice
{
    int Kind;
    float Parameter;
};

// The stat items the rule flags select, in HUD order (without the power-up
// item); returns their count (at most 5).
int ChooseHudItems(std::uint32_t flags, AHudItemChoice out[kHudMaxItems]);
// The icon of a kind in "GameIcons" ("Rank", "Clock", ...); null outside
// the table.
const char* GetHudItemIcon(int kind);
// The item's text for the player (null race: no player, empty text) into
// the buffer, which it returns.
const char* FormatHudItemText(int kind, const APlayerRaceInfo* race, const AGameRulesState* rules, char* buffer,
                              int size);
// Whether the kind's warning condition holds now.
bool IsHudItemWarning(int kind, float parameter, const APlayerRaceInfo* race, const AGameRulesState* rules);
// The text colour of a step: with the warning raised and blinking, dt is
// added to the blink timer (red up to 1 s, white after, back to 0 at 2 s);
// raised without blinking: red; else white.
std::uint32_t StepHudItemColour(bool warning, bool blinks, float* blinkTimer, float dt);

// What the power-up item shows: false (both windows hidden) when no known
// power-up is held; else the icon "GameIcons/PU_<name>", the charges ("%i")
// for a kind that gives charges or the time left ("m:ss"), and the kind's
// colour at alpha 255.
struct AHudPowerUpView
{
    char Image[48];
    char Text[16];
    std::uint32_t Colour;
};
bool GetHudPowerUpView(const APlayerRaceInfo* race, AHudPowerUpView* out);

// One scoreboard place: the sort key (the place, 1000 for an empty slot)
// and the slot.
struct AScoreboardEntry
{
    int Key;
    int Slot;
};
constexpr int kScoreboardEmptyKey = 1000;
// Fills entries for the table's first count slots (at most 32) and sorts
// them by key; equal keys keep slot order. Returns the count used.
int SortScoreboard(int table, int count, AScoreboardEntry out[kScoreboardMaxRows]);
// The row name: the character's name, "Player" when empty, "..." for an
// empty slot; the colour the character's raised to a readable brightness,
// white for an empty slot.
const char* GetScoreboardRowName(const APlayerInfo* player, std::uint32_t* colour);
// Row pitch in a background of that height: 36 pixels while the rows fit
// below the 16-pixel top margin, else (height - 16) / rows.
float GetScoreboardRowPitch(float backgroundHeight, int rows);
// Scale of a row's x places (the name's width, the items at 260 + 150 x
// index): 1 while the name and that many 150-pixel item columns fit across
// the background, else what leaves the last column its whole 150 pixels
// before the right edge.
float GetScoreboardColumnScale(float backgroundWidth, int items);
// Item columns closer than this use the small font "Straight-10".
constexpr float kScoreboardSmallFontColumnPitch = 120.0f;
// Rows closer than this use the small font "Straight-10".
constexpr float kScoreboardSmallFontPitch = 24.0f;

// The player an item follows: slot -1 is the local player in the current
// table. Null for none or an empty slot.
APlayerInfo* FindHudPlayer(int slot, int table);
// The rules state of the local player's table; null without a client
// rules manager.
AGameRulesState* GetLocalRulesState();

// One HUD item: an icon and a text beside it.
class AGuiGameRulesElement : public Gimbrel::TObject
{
    GIMBREL_CLASS(AGuiGameRulesElement)
public:
    enum : std::uint32_t
    {
        FLAG_BLINKS = 1,
        FLAG_WARNING = 2,
    };

    AGuiGameRulesElement();
    ~AGuiGameRulesElement() override;
    AGuiGameRulesElement(const AGuiGameRulesElement&) = delete;
    AGuiGameRulesElement& operator=(const AGuiGameRulesElement&) = delete;

    // Old windows destroyed; the icon (size x size pixels) at the position
    // in the parent and the text beside it. The warning stays as it was.
    void Setup(int slot, int table, bool isPowerUp, int kind, float parameter, CEGUI::Window* parent, float x,
               float y, bool blinks, float size = 32.0f);
    void Update(float dt);
    void SetPlayer(int slot, int table);
    void DestroyWindows();

    std::uint32_t GetFlags() const { return m_Flags; }
    bool IsWarning() const { return (m_Flags & FLAG_WARNING) != 0; }
    int GetKind() const { return m_Kind; }
    bool IsPowerUp() const { return m_bPowerUp; }
    int GetSlot() const { return m_Slot; }
    float GetBlinkTimer() const { return m_BlinkTimer; }
    CEGUI::Window* GetIconWindow() const { return m_pIcon; }
    CEGUI::Window* GetTextWindow() const { return m_pText; }
    // Window writes since construction (text, colour, image, visibility).
    int GetWindowWrites() const { return m_WindowWrites; }

private:
    void UpdatePowerUp();
    void UpdateStat(float dt);
    void ShowText(const char* text);
    void ShowColour(std::uint32_t colour);
    void ShowImage(const char* image);
    void ShowWindows(bool visible);

    std::uint32_t m_Flags = 0;
    int m_Slot = -1;
    int m_Table = 0;
    bool m_bPowerUp = false;
    int m_Kind = 0;
    float m_Parameter = -1.0f;
    float m_BlinkTimer = 0.0f;
    CEGUI::Window* m_pIcon = nullptr;
    CEGUI::Window* m_pText = nullptr;
    // What the windows show, so that unchanged values are not set again.
    std::string m_Text;
    std::string m_Image;
    std::uint32_t m_Colour = 0;
    bool m_bColoured = false;
    bool m_bVisible = true;
    int m_WindowWrites = 0;
};

class AGuiGameRulesHud : public Gimbrel::TObject
{
    GIMBREL_CLASS(AGuiGameRulesHud)
public:
    AGuiGameRulesHud();
    ~AGuiGameRulesHud() override;
    AGuiGameRulesHud(const AGuiGameRulesHud&) = delete;
    AGuiGameRulesHud& operator=(const AGuiGameRulesHud&) = delete;

    void Update(float dt);

    int GetItemCount() const { return m_ItemCount; }
    const AGuiGameRulesElement& GetItem(int i) const { return m_Items[i]; }
    std::uint32_t GetCachedFlags() const { return m_Flags; }
    int GetRebuildCount() const { return m_Rebuilds; }
    CEGUI::Window* GetBackground() const { return m_pBackground; }

private:
    void Rebuild();

    std::uint32_t m_Flags = 0;
    bool m_bBuilt = false;
    CEGUI::Window* m_pBackground = nullptr;
    int m_ItemCount = 0;
    AGuiGameRulesElement m_Items[kHudMaxItems];
    int m_Rebuilds = 0;
};

class AGuiGameRulesScoreboard : public Gimbrel::TObject
{
    GIMBREL_CLASS(AGuiGameRulesScoreboard)
public:
    static constexpr std::uint32_t kBackdropColour = 0x80323232u;
    static constexpr int kMaxRowItems = kHudMaxItems;

    AGuiGameRulesScoreboard();
    ~AGuiGameRulesScoreboard() override;
    AGuiGameRulesScoreboard(const AGuiGameRulesScoreboard&) = delete;
    AGuiGameRulesScoreboard& operator=(const AGuiGameRulesScoreboard&) = delete;

    void SetVisible(bool visible);
    bool IsVisible() const { return m_bVisible; }
    void Update(float dt);

    int GetRowCount() const { return m_RowCount; }
    int GetRowSlot(int row) const { return row >= 0 && row < m_RowCount ? m_Rows[row].Slot : -1; }
    CEGUI::Window* GetRowNameWindow(int row) const
    {
        return row >= 0 && row < m_RowCount ? m_Rows[row].Name : nullptr;
    }
    int GetRowItemCount(int row) const { return row >= 0 && row < m_RowCount ? m_Rows[row].ItemCount : 0; }
    const AGuiGameRulesElement* GetRowItem(int row, int i) const
    {
        return row >= 0 && row < m_RowCount && i >= 0 && i < m_Rows[row].ItemCount ? &m_Rows[row].Items[i]
                                                                                    : nullptr;
    }
    float GetRowPitch() const { return m_RowPitch; }
    int GetRebuildCount() const { return m_Rebuilds; }
    int GetRefreshCount() const { return m_Refreshes; }
    CEGUI::Window* GetBackground() const { return m_pBackground; }

private:
    struct ARow
    {
        int Slot = -1;
        CEGUI::Window* Name = nullptr;
        std::string NameText;
        std::uint32_t NameColour = 0;
        int ItemCount = 0;
        AGuiGameRulesElement Items[kMaxRowItems];
    };

    void Sort();
    void Rebuild();
    void Refresh();
    void ShowRowName(ARow& row);
    void DestroyRows();

    std::uint32_t m_Flags = 0;
    bool m_bBuilt = false;
    CEGUI::Window* m_pBackground = nullptr;
    bool m_bVisible = false;
    int m_Table = 0;
    int m_SortCount = 0;
    AScoreboardEntry m_Sort[kScoreboardMaxRows] = {};
    int m_RowCount = 0;
    ARow m_Rows[kScoreboardMaxRows];
    float m_RowPitch = 36.0f;
    int m_Rebuilds = 0;
    int m_Refreshes = 0;
};
