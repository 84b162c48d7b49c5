/*
 * Runs the two character dialogs, whose owner polls them for clicks and values instead of
 * receiving callbacks. The select dialog keeps its state in the list box: each item's id is a
 * character index or the create item's value, and SelectedValue decodes it for the other methods.
 * The create dialog reads the name, colour and looks straight from its widgets, while Update
 * enables Start and remembers the name for HasNameChanged. Whether a name is taken is decided
 * outside and handed in through SetNameTaken. Both dialogs can be constructed without a started
 * GUI.
 */
#include "Gui/CharacterDialogs.h"

#include <CEGUI/CEGUI.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Gimbrel/Helpers.h"
#include "Gui/GuiManager.h"
#include "Locale/LocaleManager.h"
#include "Player/Character/CharacterInfo.h"

GIMBREL_REGISTER_CLASS_EX(AGuiFrontEndSelectCharacter, AGuiElement, GIMBREL_FACTORY(AGuiFrontEndSelectCharacter), 1,
                          0, nullptr, nullptr)
GIMBREL_REGISTER_CLASS_EX(AGuiFrontEndCreateCharacter, AGuiElement, GIMBREL_FACTORY(AGuiFrontEndCreateCharacter), 1,
                          0, nullptr, nullptr)

namespace
{
bool GuiStarted()
{
    return g_pGuiManager && g_pGuiManager->IsStarted();
}

void SetItemColour(CEGUI::ListboxTextItem* item, std::uint32_t argb)
{
    item->setTextColours(CEGUI::Colour(argb));
}

// The text from its first character that is not a blank.
const char* SkipBlanks(const char* text)
{
    // The terminating zero is no blank, so a text of blanks alone ends as an empty string.
    while (*text == ' ' || *text == '\t')
        ++text;
    return text;
}
} // namespace

// ---------------------------------------------------------------------------
// Select dialog

AGuiFrontEndSelectCharacter::AGuiFrontEndSelectCharacter()
    : m_pList(nullptr), m_pQuit(nullptr), m_pStart(nullptr), m_pDelete(nullptr), m_bDoubleClicked(false)
{
    if (!GuiStarted())
        return;
    m_pRootWindow = g_pGuiManager->LoadLayout("SelectCharacter", nullptr);
    m_pList = static_cast<CEGUI::Listbox*>(FindGuiWidget(m_pRootWindow, "SelectCharacter/CharacterList"));
    m_pQuit = FindGuiWidget(m_pRootWindow, "SelectCharacter/Quit");
    m_pStart = FindGuiWidget(m_pRootWindow, "SelectCharacter/Start");
    m_pDelete = FindGuiWidget(m_pRootWindow, "SelectCharacter/Delete");
    // Start stays off until Update has seen a selection.
    m_pStart->setEnabled(false);
    m_pList->setMultiselectEnabled(false);
    m_pList->subscribeEvent(CEGUI::Window::EventMouseDoubleClick,
                            CEGUI::Event::Subscriber(&AGuiFrontEndSelectCharacter::OnDoubleClick, this));
    ResetList();
}

AGuiFrontEndSelectCharacter::~AGuiFrontEndSelectCharacter() = default;

bool AGuiFrontEndSelectCharacter::OnDoubleClick(const CEGUI::EventArgs& args)
{
    // Double clicks are only noted here; WasStartClicked turns the note into a start. An event
    // that names another window than the list is ignored.
    if (static_cast<const CEGUI::WindowEventArgs&>(args).window == m_pList)
        m_bDoubleClicked = true;
    return true;
}

void AGuiFrontEndSelectCharacter::ResetList()
{
    if (!m_pList)
        return;
    m_pList->resetList();
    // The id is unsigned, so kCreateItem (-1) is stored as 4294967295 and becomes -1 again when
    // SelectedValue casts it back to int.
    CEGUI::ListboxTextItem* item =
        MakeGuiListItem(GetLocalisedText("create_character"), CEGUI::uint(kCreateItem), nullptr);
    m_pList->addItem(item);
    m_pList->setItemSelectState(item, true);
}

void AGuiFrontEndSelectCharacter::AddCharacter(const ACharacterInfo& character, int index, bool select)
{
    if (!m_pList)
        return;
    // The index becomes the item's id. It must not be negative, as SelectedValue's callers take
    // negative values for the create item or for no selection.
    CEGUI::ListboxTextItem* item = MakeGuiListItem(character.GetName(), CEGUI::uint(index), nullptr);
    SetItemColour(item, EnsureColourBrightness(character.GetColour()));
    m_pList->addItem(item);
    // With multiple selection off, this also deselects the create item that ResetList selected.
    if (select)
        m_pList->setItemSelectState(item, true);
}

int AGuiFrontEndSelectCharacter::SelectedValue() const
{
    const CEGUI::ListboxItem* item = m_pList ? m_pList->getFirstSelectedItem() : nullptr;
    // -2 is used for no selection because -1 already means the create item.
    return item ? int(item->getID()) : -2;
}

void AGuiFrontEndSelectCharacter::Update(float)
{
    if (!m_pList)
        return;
    const int value = SelectedValue();
    // Start works for the create item as well as for a character, and its caption tells which;
    // Delete needs a real character.
    m_pStart->setEnabled(value != -2);
    const bool character = value >= 0;
    m_pDelete->setEnabled(character);
    const CEGUI::String caption = GuiText(GetLocalisedText(character ? "selectcharacter" : "newcharacter"));
    // Setting a text raises a change event and a redraw even when it is the same, so it is set
    // only when it differs.
    if (m_pStart->getText() != caption)
        m_pStart->setText(caption);
}

bool AGuiFrontEndSelectCharacter::WasStartClicked()
{
    // Both sources are read before they are combined, so a double click and a button click in the
    // same call give one start and leave none behind. A double click is dropped when nothing is
    // selected.
    const bool doubleClicked = m_bDoubleClicked;
    m_bDoubleClicked = false;
    const bool clicked = m_pStart && WasGuiButtonClicked(m_pStart);
    return (doubleClicked || clicked) && SelectedValue() != -2;
}

bool AGuiFrontEndSelectCharacter::WasQuitClicked()
{
    return m_pQuit && WasGuiButtonClicked(m_pQuit);
}

bool AGuiFrontEndSelectCharacter::WasDeleteClicked()
{
    return m_pDelete && WasGuiButtonClicked(m_pDelete) && SelectedValue() >= 0;
}

int AGuiFrontEndSelectCharacter::GetSelectedCharacter() const
{
    // The create item (-1) and no selection (-2) both come out as -1 here; WasStartClicked is what
    // rules out the second.
    const int value = SelectedValue();
    return value >= 0 ? value : -1;
}

// ---------------------------------------------------------------------------
// Create dialog

void AGuiFrontEndCreateCharacter::ALookChooser::Build(CEGUI::Window* text, const char* name)
{
    // The text window needs a parent, which also receives the arrows. They are squares as high as
    // the text, 4 pixels off its sides: for a text from 200 to 400, 30 high, in a parent starting
    // at 100, Left goes to 200 - 100 - 4 - 30 = 66 and Right to 400 - 100 + 4 = 304.
    Text = text;
    text->setTextParsingEnabled(false);
    const CEGUI::Rectf rect = text->getUnclippedOuterRect().get();
    const CEGUI::Rectf parent = text->getParent()->getUnclippedInnerRect().get();
    const float side = rect.getHeight();
    const float top = rect.top() - parent.top();
    Left = CreateRoundArrowButton(2, side, side, rect.left() - parent.left() - 4.0f - side, top, text->getParent());
    Right = CreateRoundArrowButton(0, side, side, rect.right() - parent.left() + 4.0f, top, text->getParent());
    Left->setName(std::string(name) + "Prev");
    Right->setName(std::string(name) + "Next");
}

void AGuiFrontEndCreateCharacter::ALookChooser::Select(int index)
{
    // An index outside the list keeps the current item, so Update can pass Current - 1 or Current
    // + 1 unchecked. The arrows are refreshed in either case.
    if (index >= 0 && index < int(Items.size()))
    {
        Current = index;
        if (Text)
            Text->setText(GuiText(Items[std::size_t(index)].c_str()));
    }
    if (Left)
        Left->setEnabled(Current > 0);
    if (Right)
        Right->setEnabled(Current < int(Items.size()) - 1);
}

void AGuiFrontEndCreateCharacter::ALookChooser::Update()
{
    if (Left && WasGuiButtonClicked(Left))
        Select(Current - 1);
    if (Right && WasGuiButtonClicked(Right))
        Select(Current + 1);
}

AGuiFrontEndCreateCharacter::AGuiFrontEndCreateCharacter()
    : m_pNameBox(nullptr), m_pStart(nullptr), m_pQuit(nullptr), m_pBars{}, m_bNameTaken(false),
      m_pRotateRight(nullptr), m_pRotateLeft(nullptr)
{
    // The look names are loaded before the GUI is tested, so the Select calls at the end find
    // items and set a valid Current even without widgets. The keys run from mainlook_0 to
    // mainlook_3, and likewise for the wheels.
    for (int i = 0; i < kLookCount; ++i)
    {
        char key[32];
        std::snprintf(key, sizeof key, "mainlook_%i", i);
        m_MainLook.Items.push_back(GetLocalisedText(key));
        std::snprintf(key, sizeof key, "wheellook_%i", i);
        m_WheelLook.Items.push_back(GetLocalisedText(key));
    }
    if (GuiStarted())
    {
        m_pRootWindow = g_pGuiManager->LoadLayout("CreateCharacter", nullptr);
        m_pNameBox = FindGuiWidget(m_pRootWindow, "CreateCharacter/NameBox");
        m_pStart = FindGuiWidget(m_pRootWindow, "CreateCharacter/Start");
        m_pQuit = FindGuiWidget(m_pRootWindow, "CreateCharacter/Quit");
        const char* const bars[3] = {"CreateCharacter/Red", "CreateCharacter/Green", "CreateCharacter/Blue"};
        for (int i = 0; i < 3; ++i)
        {
            m_pBars[i] = static_cast<CEGUI::Scrollbar*>(FindGuiWidget(m_pRootWindow, bars[i]));
            // A document of 1 with a page of 0 lets the scroll position run from 0 to 1, so it
            // serves directly as the colour channel.
            m_pBars[i]->setDocumentSize(1.0f);
            m_pBars[i]->setPageSize(0.0f);
            m_pBars[i]->setStepSize(kColourStep);
            m_pBars[i]->subscribeEvent(CEGUI::Scrollbar::EventThumbTrackEnded,
                                       CEGUI::Event::Subscriber(&AGuiFrontEndCreateCharacter::OnThumbReleased, this));
        }
        static_cast<CEGUI::Editbox*>(m_pNameBox)->setMaxTextLength(kMaxTypedLength);
        m_pNameBox->setTextParsingEnabled(false);
        m_pNameBox->activate();
        m_MainLook.Build(FindGuiWidget(m_pRootWindow, "CreateCharacter/MainType"), "MainType");
        m_WheelLook.Build(FindGuiWidget(m_pRootWindow, "CreateCharacter/WheelType"), "WheelType");
        float display[2];
        g_pGuiManager->GetDisplaySize(display);
        const float half = kRotateButtonSize * 0.5f;
        // These buttons hang on the root sheet, centred at 65% and 85% of the display's width and
        // 80% of its height. On a display 1000 pixels wide the left one starts at 650 - 32 = 618.
        CEGUI::Window* sheet = g_pGuiManager->GetRootWindow();
        m_pRotateLeft = CreateRoundArrowButton(2, kRotateButtonSize, kRotateButtonSize, 0.65f * display[0] - half,
                                               0.8f * display[1] - half, sheet);
        m_pRotateRight = CreateRoundArrowButton(0, kRotateButtonSize, kRotateButtonSize, 0.85f * display[0] - half,
                                                0.8f * display[1] - half, sheet);
        m_pRotateLeft->setName("RotateLeft");
        m_pRotateRight->setName("RotateRight");
    }
    // Comes after Build, so the first item's text and the arrows' states reach the widgets.
    m_MainLook.Select(0);
    m_WheelLook.Select(0);
}

AGuiFrontEndCreateCharacter::~AGuiFrontEndCreateCharacter()
{
    // The rotate buttons sit on the root sheet, outside the dialog's root.
    if (g_pGuiManager)
    {
        g_pGuiManager->DestroyWindow(m_pRotateLeft);
        g_pGuiManager->DestroyWindow(m_pRotateRight);
    }
}

bool AGuiFrontEndCreateCharacter::OnThumbReleased(const CEGUI::EventArgs& args)
{
    // Snaps the released thumb to the nearest step: 0.37 / 0.1 = 3.7 rounds to 4 and gives 0.4.
    auto* bar = static_cast<CEGUI::Scrollbar*>(static_cast<const CEGUI::WindowEventArgs&>(args).window);
    bar->setScrollPosition(std::round(bar->getScrollPosition() / kColourStep) * kColourStep);
    return true;
}

const char* AGuiFrontEndCreateCharacter::GetName() const
{
    if (!m_pNameBox)
        return nullptr;
    // The result points into m_Name, which every call rewrites, also those made by IsNameValid and
    // HasNameChanged. Copy it to keep it.
    m_Name = SkipBlanks(m_pNameBox->getText().c_str());
    return m_Name.empty() ? nullptr : m_Name.c_str();
}

bool AGuiFrontEndCreateCharacter::IsNameValid() const
{
    const char* name = GetName();
    // The limit counts bytes of UTF-8 text: 20 plain letters pass and 21 fail, while accented
    // letters use up more than one each. The box accepts longer input, which then keeps Start
    // disabled.
    return name && std::strlen(name) <= std::size_t(kMaxNameLength);
}

// Compares with the name stored by the last Update, so it has to be asked before Update runs again
// to notice an edit.
bool AGuiFrontEndCreateCharacter::HasNameChanged() const
{
    const char* name = GetName();
    return m_LastName != (name ? name : "");
}

void AGuiFrontEndCreateCharacter::SetColour(std::uint32_t colour)
{
    float a, rgb[3];
    // The alpha is dropped, and GetColour always packs 1 in its place. Channels set here are not
    // rounded to kColourStep; that happens only when a thumb is released.
    UnpackColour(colour, &a, &rgb[0], &rgb[1], &rgb[2]);
    for (int i = 0; i < 3; ++i)
        if (m_pBars[i])
            m_pBars[i]->setScrollPosition(rgb[i]);
}

std::uint32_t AGuiFrontEndCreateCharacter::GetColour() const
{
    // The constructor fills all three bars or none, so the first one answers for the rest.
    if (!m_pBars[0])
        return 0;
    return PackColour(1.0f, m_pBars[0]->getScrollPosition(), m_pBars[1]->getScrollPosition(),
                      m_pBars[2]->getScrollPosition());
}

bool AGuiFrontEndCreateCharacter::IsRotateLeftPushed() const
{
    // Reports the button being held down, not a click, so it stays true for as long as the press
    // lasts.
    return m_pRotateLeft && static_cast<CEGUI::PushButton*>(m_pRotateLeft)->isPushed();
}

bool AGuiFrontEndCreateCharacter::IsRotateRightPushed() const
{
    return m_pRotateRight && static_cast<CEGUI::PushButton*>(m_pRotateRight)->isPushed();
}

bool AGuiFrontEndCreateCharacter::WasStartClicked()
{
    return m_pStart && WasGuiButtonClicked(m_pStart);
}

bool AGuiFrontEndCreateCharacter::WasQuitClicked()
{
    return m_pQuit && WasGuiButtonClicked(m_pQuit);
}

void AGuiFrontEndCreateCharacter::Update(float)
{
    m_MainLook.Update();
    m_WheelLook.Update();
    const char* name = GetName();
    // m_bNameTaken is not reset when the name changes; the owner has to update it, or Start stays
    // disabled for the new name too.
    if (m_pStart)
        m_pStart->setEnabled(IsNameValid() && !m_bNameTaken);
    m_LastName = name ? name : "";
    if (m_LastName.size() > std::size_t(kMaxTypedLength))
        m_LastName.resize(std::size_t(kMaxTypedLength));
    if (m_pNameBox)
    {
        // The typed name is shown in the colour the bars currently give, after
        // EnsureColourBrightness.
        const std::uint32_t colour = EnsureColourBrightness(GetColour());
        m_pNameBox->setProperty("NormalTextColour",
                                CEGUI::PropertyHelper<CEGUI::Colour>::toString(CEGUI::Colour(colour)));
    }
}
