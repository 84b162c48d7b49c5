/*
 * Turns the rules flags and the players' race data into the in-game status column and the
 * scoreboard. ChooseHudItems maps the flags to a list of items, and both displays build one
 * element per item, which then reads its player afresh on each Update. A change of flags rebuilds
 * the windows; a mere change of order on the scoreboard only points the existing rows at other
 * players. The elements remember the text, image, colour and visibility last shown, and those
 * memories must be reset whenever the windows are destroyed.
 */
#include "Gui/GuiGameRulesHud.h"

#include <CEGUI/CEGUI.h>

#include <algorithm>
#include <cstdio>

#include "Gimbrel/Helpers.h"
#include "Gui/GuiElement.h"
#include "Gui/GuiHudWindows.h"
#include "Gui/GuiManager.h"
#include "Locale/LocaleManager.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"
#include "Rules/PowerUpTypes.h"

GIMBREL_REGISTER_CLASS_EX(AGuiGameRulesElement, Gimbrel::TObject, nullptr, 1, 0, nullptr, nullptr)
GIMBREL_REGISTER_CLASS_EX(AGuiGameRulesHud, Gimbrel::TObject, nullptr, 1, 0, nullptr, nullptr)
GIMBREL_REGISTER_CLASS_EX(AGuiGameRulesScoreboard, Gimbrel::TObject, nullptr, 1, 0, nullptr, nullptr)

namespace
{

// Indexed by item kind, so the order must match the kinds' values. An entry left out at the end
// would be null, and Setup then sets no image.
const char* const kItemIcons[HUD_ITEM_KIND_COUNT] = {"Rank", "Clock", "Clock", "Clock",
                                                      "Clock", "Object", "Lives", "Laps"};

constexpr float kItemX = 10.0f;
constexpr float kItemTop = 16.0f;
constexpr float kItemPitch = 36.0f;
constexpr float kTextWidth = 180.0f;
// Equals kItemX plus kRowNameWidth, 10 + 250, so at full scale the first column starts where the
// name ends.
constexpr float kScoreboardItemX = 260.0f;
constexpr float kScoreboardItemPitch = 150.0f;
constexpr float kRowNameWidth = 250.0f;
// The scoreboard's backdrop, shares of the display.
constexpr float kBackdropLeft = 0.1f;
constexpr float kBackdropTop = 0.2f;
constexpr float kBackdropWidth = 0.8f;
constexpr float kBackdropHeight = 0.6f;

} // namespace

// The flags are bit numbers, not masks. The order of the tests is the order on screen, and a clock
// counting down wins over one counting up, so at most five items come out. The parameter matters
// only to the time-left warning, which subtracts it from the time.
int ChooseHudItems(std::uint32_t flags, AHudItemChoice out[kHudMaxItems])
{
    int count = 0;
    auto has = [flags](int bit) { return ((flags >> bit) & 1u) != 0; };
    if (has(AGameRulesState::FLAG_SHOW_POSITION))
        out[count++] = {HUD_ITEM_PLACE, 0.0f};
    if (has(AGameRulesState::FLAG_CLOCK_DOWN))
        out[count++] = {HUD_ITEM_TIME_LEFT, 0.0f};
    else if (has(AGameRulesState::FLAG_CLOCK_UP))
        out[count++] = {HUD_ITEM_TIME, -1.0f};
    if (has(AGameRulesState::FLAG_SHOW_LIVES))
        out[count++] = {HUD_ITEM_LIVES, 0.0f};
    if (has(AGameRulesState::FLAG_SHOW_COUNT))
        out[count++] = {HUD_ITEM_OBJECTS, 0.0f};
    if (has(AGameRulesState::FLAG_SHOW_LAPS))
        out[count++] = {HUD_ITEM_LAPS, 0.0f};
    return count;
}

const char* GetHudItemIcon(int kind)
{
    return kind >= 0 && kind < HUD_ITEM_KIND_COUNT ? kItemIcons[kind] : nullptr;
}

namespace
{
// A spectator takes no part in the game and has no time of its own: it is
// shown the game's clock.
float HudItemTime(const APlayerRaceInfo* race, const AGameRulesState* rules)
{
    return race->GetResult() == APlayerRaceInfo::RESULT_WATCHING && rules ? rules->GetClock() : race->GetTime();
}
} // namespace

// Hands back the caller's buffer so that the call can be passed straight to ShowText. The text is
// empty when there is no race data or the kind is unknown.
const char* FormatHudItemText(int kind, const APlayerRaceInfo* race, const AGameRulesState* rules, char* buffer,
                              int size)
{
    if (!buffer || size <= 0)
        return buffer;
    buffer[0] = '\0';
    if (!race)
        return buffer;
    char number[32];
    switch (kind)
    {
    case HUD_ITEM_PLACE:
        FormatOrdinalText(race->GetPosition(), buffer, size);
        break;
    case HUD_ITEM_TIME:
        // A player who is out gets the localised text in place of a time; otherwise the case falls
        // through to share the time formatting below.
        if (race->GetResult() == APlayerRaceInfo::RESULT_OUT)
        {
            std::snprintf(buffer, std::size_t(size), "%s", GetLocalisedText("game_dnf"));
            break;
        }
        [[fallthrough]];
    case HUD_ITEM_TIME_LEFT:
        FormatTimeText(HudItemTime(race, rules), buffer, size);
        break;
    case HUD_ITEM_OBJECTS:
        std::snprintf(buffer, std::size_t(size), "%i", rules ? rules->GetCount() : 0);
        break;
    case HUD_ITEM_LIVES:
        std::snprintf(buffer, std::size_t(size), "%i", race->GetLives());
        break;
    case HUD_ITEM_LAPS:
        // Shows the lap being driven, not the laps done: with 1 of 3 laps complete, the ordinal
        // for 2 goes into the localised pattern.
        if (rules && race->GetLaps() < rules->GetTargetLaps())
        {
            FormatOrdinalText(race->GetLaps() + 1, number, int(sizeof number));
            std::snprintf(buffer, std::size_t(size), "%s",
                          FormatLocalisedText(GetLocalisedText("game_lap_num"), number));
        }
        else
            std::snprintf(buffer, std::size_t(size), "%s", GetLocalisedText("game_lap_finished"));
        break;
    default:
        break;
    }
    return buffer;
}

// Time left warns when less than kHudTimeWarning remains above the parameter, and a negative
// parameter turns that off. Elapsed time warns under FLAG_LIMIT until the player has a result from
// RESULT_FINISHED to RESULT_GOLD, a test that relies on the order of those values. Lives warn at
// the last one.
bool IsHudItemWarning(int kind, float parameter, const APlayerRaceInfo* race, const AGameRulesState* rules)
{
    if (!race)
        return false;
    switch (kind)
    {
    case HUD_ITEM_TIME_LEFT:
        return parameter >= 0.0f && HudItemTime(race, rules) - parameter < kHudTimeWarning;
    case HUD_ITEM_TIME: {
        const int result = race->GetResult();
        return rules && rules->HasFlag(AGameRulesState::FLAG_LIMIT) &&
               !(result >= APlayerRaceInfo::RESULT_FINISHED && result <= APlayerRaceInfo::RESULT_GOLD);
    }
    case HUD_ITEM_LIVES:
        return race->GetLives() <= 1;
    default:
        return false;
    }
}

// The timer advances only for a blinking warning. The first half of each period shows the warning
// colour and the second half the normal one; on reaching the period the timer restarts from zero
// and drops any excess.
std::uint32_t StepHudItemColour(bool warning, bool blinks, float* blinkTimer, float dt)
{
    if (!warning)
        return kHudTextColour;
    if (!blinks)
        return kHudWarningColour;
    *blinkTimer += dt;
    if (*blinkTimer >= kHudBlinkPeriod)
    {
        *blinkTimer = 0.0f;
        return kHudTextColour;
    }
    return *blinkTimer <= kHudBlinkPeriod * 0.5f ? kHudWarningColour : kHudTextColour;
}

bool GetHudPowerUpView(const APlayerRaceInfo* race, AHudPowerUpView* out)
{
    const int kind = race ? race->GetPowerUpKind() : -1;
    // Checked before indexing the type table; on failure out is left untouched and the caller
    // hides the element.
    if (kind < 0 || kind >= POWERUP_TYPE_COUNT)
        return false;
    const APowerUpType& type = PowerUpTypeTable[kind];
    std::snprintf(out->Image, sizeof out->Image, "GameIcons/PU_%s", type.Name);
    // The type, not the player's remaining count, decides between charges and time, so a
    // charge-based kind that is used up shows 0 and not a clock.
    if (type.Charges > 0)
        std::snprintf(out->Text, sizeof out->Text, "%i", race->GetCharges());
    else
        FormatTimeText(race->GetPowerUpTime(), out->Text, int(sizeof out->Text));
    out->Colour = type.Colour | 0xFF000000u;
    return true;
}

int SortScoreboard(int table, int count, AScoreboardEntry out[kScoreboardMaxRows])
{
    // Keeps the writes inside the caller's array. Slots without race data still get an entry, so
    // the result has one row for each slot counted.
    count = std::clamp(count, 0, kScoreboardMaxRows);
    for (int slot = 0; slot < count; ++slot)
    {
        const APlayerInfo* player =
            g_pClientPlayerManager ? g_pClientPlayerManager->GetPlayer(slot, table) : nullptr;
        const APlayerRaceInfo* race = player ? player->GetRaceInfo() : nullptr;
        out[slot] = {race ? race->GetPosition() : kScoreboardEmptyKey, slot};
    }
    // Ties by slot, so equal places never swap rows between steps.
    std::stable_sort(out, out + count,
                     [](const AScoreboardEntry& a, const AScoreboardEntry& b) { return a.Key < b.Key; });
    return count;
}

// Sets the colour on every path. An empty slot reads as dots, while a player whose character or
// name is missing gets a generic name. ShowRowName copies the returned text before keeping it.
const char* GetScoreboardRowName(const APlayerInfo* player, std::uint32_t* colour)
{
    const ACharacterInfo* character = player ? player->GetCharacterInfo() : nullptr;
    if (!player)
    {
        *colour = kHudTextColour;
        return "...";
    }
    *colour = EnsureColourBrightness(character ? character->GetColour() : 0);
    const char* name = character ? character->GetName() : nullptr;
    return name && *name ? name : "Player";
}

// Rows keep the normal pitch while they fit and otherwise share the height below the top margin.
// With a height of 360, eight rows need 16 + 288 = 304 and stay at 36; ten would need 376, so each
// gets 344 / 10 = 34.4.
float GetScoreboardRowPitch(float backgroundHeight, int rows)
{
    if (rows <= 0 || kItemTop + kItemPitch * float(rows) <= backgroundHeight)
        return kItemPitch;
    return std::max(0.0f, backgroundHeight - kItemTop) / float(rows);
}

// Scales the column positions so that the last one starts 150 pixels before the right edge. For
// width 640 and three items, 260 + 450 = 710 is too wide; the last column sits at 560, the scale
// is 490 / 560 = 0.875, and 560 * 0.875 = 490. A width below 150 gives 0.
float GetScoreboardColumnScale(float backgroundWidth, int items)
{
    if (items <= 0 || kScoreboardItemX + kScoreboardItemPitch * float(items) <= backgroundWidth)
        return 1.0f;
    const float lastColumn = kScoreboardItemX + kScoreboardItemPitch * float(items - 1);
    return std::max(0.0f, backgroundWidth - kScoreboardItemPitch) / lastColumn;
}

APlayerInfo* FindHudPlayer(int slot, int table)
{
    if (!g_pClientPlayerManager)
        return nullptr;
    // A negative slot stands for the local player, and the table passed in is then ignored.
    if (slot < 0)
    {
        slot = g_pClientPlayerManager->GetLocalPlayerIndex();
        table = GetLocalPlayerTable();
    }
    return slot < 0 ? nullptr : g_pClientPlayerManager->GetPlayer(slot, table);
}

AGameRulesState* GetLocalRulesState()
{
    return g_pClientGameRulesManager ? g_pClientGameRulesManager->GetState(GetLocalPlayerTable()) : nullptr;
}

// ---------------------------------------------------------------------------
// AGuiGameRulesElement

AGuiGameRulesElement::AGuiGameRulesElement() = default;

AGuiGameRulesElement::~AGuiGameRulesElement()
{
    DestroyWindows();
}

void AGuiGameRulesElement::DestroyWindows()
{
    if (g_pGuiManager)
    {
        g_pGuiManager->DestroyWindow(m_pIcon);
        g_pGuiManager->DestroyWindow(m_pText);
    }
    // New windows start blank and visible, so the memories must match that; otherwise the Show
    // methods would take old values as already shown and skip the write.
    m_pIcon = m_pText = nullptr;
    m_Text.clear();
    m_Image.clear();
    m_bColoured = false;
    m_bVisible = true;
}

void AGuiGameRulesElement::Setup(int slot, int table, bool isPowerUp, int kind, float parameter,
                                 CEGUI::Window* parent, float x, float y, bool blinks, float size)
{
    DestroyWindows();
    m_Slot = slot;
    m_Table = table;
    m_bPowerUp = isPowerUp;
    m_Kind = kind;
    m_Parameter = parameter;
    // The warning bit is carried over from before, while the blink bit is set anew. Without a
    // running GUI the element keeps its settings but has no windows, which the Show methods check
    // for.
    m_Flags = (m_Flags & FLAG_WARNING) | (blinks ? FLAG_BLINKS : 0u);
    if (!IsGuiStarted())
        return;
    m_pIcon = CreateHudWindow("TaharezLook/StaticImage", parent);
    m_pIcon->setPosition(HudPixels(x, y));
    m_pIcon->setSize(HudPixelSize(size, size));
    m_pText = CreateHudWindow("TaharezLook/StaticText", parent);
    m_pText->setPosition(HudPixels(x + size, y));
    m_pText->setSize(HudPixelSize(kTextWidth, size));
    m_pText->setProperty("VertFormatting", "CentreAligned");
    m_pText->setProperty("HorzFormatting", "LeftAligned");
    // Makes CEGUI show square brackets as they are instead of reading them as formatting tags.
    m_pText->setTextParsingEnabled(false);
    if (!isPowerUp)
        if (const char* icon = GetHudItemIcon(kind))
            ShowImage((std::string("GameIcons/") + icon).c_str());
    ShowColour(kHudTextColour);
}

void AGuiGameRulesElement::SetPlayer(int slot, int table)
{
    m_Slot = slot;
    m_Table = table;
}

void AGuiGameRulesElement::Update(float dt)
{
    if (m_bPowerUp)
        UpdatePowerUp();
    else
        UpdateStat(dt);
}

void AGuiGameRulesElement::UpdatePowerUp()
{
    const APlayerInfo* player = FindHudPlayer(m_Slot, m_Table);
    AHudPowerUpView view;
    if (!GetHudPowerUpView(player ? player->GetRaceInfo() : nullptr, &view))
    {
        ShowWindows(false);
        return;
    }
    ShowWindows(true);
    ShowImage(view.Image);
    ShowText(view.Text);
    ShowColour(view.Colour);
}

void AGuiGameRulesElement::UpdateStat(float dt)
{
    const APlayerInfo* player = FindHudPlayer(m_Slot, m_Table);
    const APlayerRaceInfo* race = player ? player->GetRaceInfo() : nullptr;
    const AGameRulesState* rules = GetLocalRulesState();
    char text[128];
    ShowText(FormatHudItemText(m_Kind, race, rules, text, int(sizeof text)));
    // Once raised the warning stays for the item's life.
    if (IsHudItemWarning(m_Kind, m_Parameter, race, rules))
        m_Flags |= FLAG_WARNING;
    ShowColour(StepHudItemColour(IsWarning(), (m_Flags & FLAG_BLINKS) != 0, &m_BlinkTimer, dt));
}

void AGuiGameRulesElement::ShowText(const char* text)
{
    if (!m_pText || m_Text == text)
        return;
    m_Text = text;
    m_pText->setText(GuiText(text));
    ++m_WindowWrites;
}

void AGuiGameRulesElement::ShowColour(std::uint32_t colour)
{
    // The separate flag is needed because m_Colour keeps its old value when the windows are
    // destroyed, so equality alone would leave a new window uncoloured.
    if (!m_pText || (m_bColoured && m_Colour == colour))
        return;
    m_Colour = colour;
    m_bColoured = true;
    m_pText->setProperty("TextColours", GuiColourRect(colour, colour));
    ++m_WindowWrites;
}

void AGuiGameRulesElement::ShowImage(const char* image)
{
    if (!m_pIcon || m_Image == image)
        return;
    // An image the imageset lacks keeps the previous one.
    if (SetGuiImageProperty(m_pIcon, "Image", image))
        ++m_WindowWrites;
    // Remembered even when setting it failed, so a missing image is not tried again on each step.
    m_Image = image;
}

void AGuiGameRulesElement::ShowWindows(bool visible)
{
    if (!m_pIcon || m_bVisible == visible)
        return;
    m_bVisible = visible;
    m_pIcon->setVisible(visible);
    m_pText->setVisible(visible);
    ++m_WindowWrites;
}

// ---------------------------------------------------------------------------
// AGuiGameRulesHud

AGuiGameRulesHud::AGuiGameRulesHud()
{
    if (!IsGuiStarted())
        return;
    m_pBackground = CreateHudWindow("TaharezLook/StaticImage", nullptr);
    m_pBackground->setPosition(HudPixels(0.0f, 0.0f));
    m_pBackground->setSize(HudPixelSize(200.0f, 360.0f));
}

AGuiGameRulesHud::~AGuiGameRulesHud()
{
    // The elements go first, because destroying the background would take its child windows with
    // it and leave them holding dead pointers.
    for (AGuiGameRulesElement& item : m_Items)
        item.DestroyWindows();
    if (g_pGuiManager)
        g_pGuiManager->DestroyWindow(m_pBackground);
    m_pBackground = nullptr;
}

void AGuiGameRulesHud::Update(float dt)
{
    const AGameRulesState* rules = GetLocalRulesState();
    const std::uint32_t flags = rules ? rules->GetFlags() : 0u;
    // m_bBuilt forces the first build even if the flags happen to equal the stored ones.
    if (!m_bBuilt || flags != m_Flags)
    {
        m_Flags = flags;
        Rebuild();
    }
    for (int i = 0; i < m_ItemCount; ++i)
        m_Items[i].Update(dt);
}

void AGuiGameRulesHud::Rebuild()
{
    m_bBuilt = true;
    ++m_Rebuilds;
    // The new set may be shorter than the old one, and Setup clears only the elements it reuses,
    // so the old windows are removed up front.
    for (int i = 0; i < m_ItemCount; ++i)
        m_Items[i].DestroyWindows();
    AHudItemChoice choices[kHudMaxItems];
    const int count = ChooseHudItems(m_Flags, choices);
    m_ItemCount = 0;
    for (int i = 0; i < count; ++i, ++m_ItemCount)
        m_Items[i].Setup(-1, 0, false, choices[i].Kind, choices[i].Parameter, m_pBackground, kItemX,
                         kItemTop + kItemPitch * float(i), true);
    // The power-up takes the row after the last stat, so m_Items needs room for one more than the
    // chosen items. With three stats at 16, 52 and 88, it sits at 124.
    m_Items[m_ItemCount].Setup(-1, 0, true, 0, 0.0f, m_pBackground, kItemX, kItemTop + kItemPitch * float(count),
                               true);
    ++m_ItemCount;
}

// ---------------------------------------------------------------------------
// AGuiGameRulesScoreboard

AGuiGameRulesScoreboard::AGuiGameRulesScoreboard()
{
    m_Table = GetLocalPlayerTable();
    if (!IsGuiStarted())
        return;
    // The skin draws a static image's own background opaque: the backdrop
    // is a white image tinted through its image colours.
    m_pBackground = CreateHudWindow("TaharezLook/StaticImage", nullptr);
    // Given as shares of the display, not pixels, so the backdrop scales with it.
    m_pBackground->setPosition(CEGUI::UVector2(CEGUI::UDim(kBackdropLeft, 0.0f), CEGUI::UDim(kBackdropTop, 0.0f)));
    m_pBackground->setSize(CEGUI::USize(CEGUI::UDim(kBackdropWidth, 0.0f), CEGUI::UDim(kBackdropHeight, 0.0f)));
    SetGuiImageProperty(m_pBackground, "Image", "GameIcons/White");
    m_pBackground->setProperty("ImageColours", GuiColourRect(kBackdropColour, kBackdropColour));
    m_pBackground->setProperty("VertFormatting", "Stretched");
    m_pBackground->setProperty("HorzFormatting", "Stretched");
    m_pBackground->hide();
}

AGuiGameRulesScoreboard::~AGuiGameRulesScoreboard()
{
    DestroyRows();
    if (g_pGuiManager)
        g_pGuiManager->DestroyWindow(m_pBackground);
    m_pBackground = nullptr;
}

void AGuiGameRulesScoreboard::SetVisible(bool visible)
{
    m_bVisible = visible;
    if (m_pBackground && m_pBackground->isVisible() != visible)
        m_pBackground->setVisible(visible);
}

void AGuiGameRulesScoreboard::Sort()
{
    const int count = g_pClientPlayerManager ? g_pClientPlayerManager->GetPlayerCount(m_Table) : 0;
    m_SortCount = SortScoreboard(m_Table, count, m_Sort);
}

void AGuiGameRulesScoreboard::Update(float dt)
{
    // A hidden board does no work; the first Update after it is shown again sorts and catches up.
    if (!m_bVisible)
        return;
    Sort();
    const AGameRulesState* rules = GetLocalRulesState();
    const std::uint32_t flags = rules ? rules->GetFlags() : 0u;
    if (!m_bBuilt || flags != m_Flags)
    {
        m_Flags = flags;
        Rebuild();
    }
    else if (m_Flags & (1u << AGameRulesState::FLAG_SHOW_POSITION))
    {
        // The counts must be compared first, as both the loop and Refresh read m_Sort by row and
        // rely on one entry for each. A single row with another slot is enough to refresh them
        // all.
        if (m_SortCount != m_RowCount)
            Rebuild();
        else
            for (int r = 0; r < m_RowCount; ++r)
                if (m_Rows[r].Slot != m_Sort[r].Slot)
                {
                    Refresh();
                    break;
                }
    }
    for (int r = 0; r < m_RowCount; ++r)
        for (int i = 0; i < m_Rows[r].ItemCount; ++i)
            m_Rows[r].Items[i].Update(dt);
}

void AGuiGameRulesScoreboard::DestroyRows()
{
    // Goes over the whole array rather than m_RowCount, and clears NameText so that ShowRowName
    // writes the name into the next window.
    for (ARow& row : m_Rows)
    {
        for (int i = 0; i < row.ItemCount; ++i)
            row.Items[i].DestroyWindows();
        row.ItemCount = 0;
        if (g_pGuiManager)
            g_pGuiManager->DestroyWindow(row.Name);
        row.Name = nullptr;
        row.NameText.clear();
        row.Slot = -1;
    }
    m_RowCount = 0;
}

void AGuiGameRulesScoreboard::Rebuild()
{
    m_bBuilt = true;
    ++m_Rebuilds;
    DestroyRows();
    // The local table may have changed since the last build, so the sort made by Update could
    // belong to another table and is redone.
    m_Table = GetLocalPlayerTable();
    Sort();
    const bool byPlace = (m_Flags & (1u << AGameRulesState::FLAG_SHOW_POSITION)) != 0;
    float width = 0.0f;
    float height = 0.0f;
    if (m_pBackground)
    {
        float display[2] = {0.0f, 0.0f};
        g_pGuiManager->GetDisplaySize(display);
        width = display[0] * kBackdropWidth;
        height = display[1] * kBackdropHeight;
    }
    m_RowPitch = GetScoreboardRowPitch(height, m_SortCount);
    // Icons are at most 32 pixels and shrink with the pitch, so that neighbouring rows do not
    // overlap. Tight rows switch both names and items to the smaller font; tight columns switch
    // only the items.
    const float itemSize = std::min(32.0f, m_RowPitch);
    AHudItemChoice choices[kHudMaxItems];
    const int itemCount = ChooseHudItems(m_Flags, choices);
    // On a narrow display the columns close up so the last one stays inside.
    const float columnScale = m_pBackground ? GetScoreboardColumnScale(width, itemCount) : 1.0f;
    const bool smallRows = m_RowPitch < kScoreboardSmallFontPitch;
    const bool smallItems = smallRows || kScoreboardItemPitch * columnScale < kScoreboardSmallFontColumnPitch;
    for (int r = 0; r < m_SortCount; ++r)
    {
        ARow& row = m_Rows[r];
        row.Slot = byPlace ? m_Sort[r].Slot : r;
        const float y = kItemTop + m_RowPitch * float(r);
        if (m_pBackground)
        {
            row.Name = CreateHudWindow("TaharezLook/StaticText", m_pBackground);
            row.Name->setPosition(HudPixels(kItemX, y));
            row.Name->setSize(HudPixelSize(kRowNameWidth * columnScale, m_RowPitch));
            row.Name->setProperty("VertFormatting", "CentreAligned");
            // Names are other players' text: shown as typed.
            row.Name->setTextParsingEnabled(false);
            if (smallRows)
                row.Name->setFont(g_GuiFontNames[5]);
        }
        ShowRowName(row);
        for (int i = 0; i < itemCount; ++i)
        {
            // The column's x is scaled but y is not, as the row pitch already fits the height.
            // Blinking is off here, so a warning shows as a steady colour.
            row.Items[i].Setup(row.Slot, m_Table, false, choices[i].Kind, choices[i].Parameter, m_pBackground,
                               (kScoreboardItemX + kScoreboardItemPitch * float(i)) * columnScale, y, false,
                               itemSize);
            if (smallItems && row.Items[i].GetTextWindow())
                row.Items[i].GetTextWindow()->setFont(g_GuiFontNames[5]);
        }
        row.ItemCount = itemCount;
    }
    m_RowCount = m_SortCount;
}

// Reassigns players to the rows in sorted order without touching the layout. It needs m_SortCount
// to equal m_RowCount. The items only take the new slot here; their text follows in the Update
// loop of the same step.
void AGuiGameRulesScoreboard::Refresh()
{
    ++m_Refreshes;
    for (int r = 0; r < m_RowCount; ++r)
    {
        ARow& row = m_Rows[r];
        row.Slot = m_Sort[r].Slot;
        ShowRowName(row);
        for (int i = 0; i < row.ItemCount; ++i)
            row.Items[i].SetPlayer(row.Slot, m_Table);
    }
}

void AGuiGameRulesScoreboard::ShowRowName(ARow& row)
{
    std::uint32_t colour = kHudTextColour;
    const char* name = GetScoreboardRowName(
        g_pClientPlayerManager ? g_pClientPlayerManager->GetPlayer(row.Slot, m_Table) : nullptr, &colour);
    if (!row.Name)
        return;
    if (row.NameText != name)
    {
        row.NameText = name;
        row.Name->setText(GuiText(name));
    }
    if (row.NameColour != colour)
    {
        row.NameColour = colour;
        row.Name->setProperty("TextColours", GuiColourRect(colour, colour));
    }
}
