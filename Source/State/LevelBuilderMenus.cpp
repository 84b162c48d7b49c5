// The level builder's four context menus: the section menu, the menu for
// several sections (or none), the entity menu and its model menu.
#include "State/LevelBuilderState.h"

#include <cctype>
#include <cstring>

#include "Gimbrel/Helpers.h"
#include "Layout/RMEditorHelper.h"
#include "Layout/RMEntity.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Locale/LocaleManager.h"
#include "Render/ModelManager.h"

namespace
{

// One growth of the section menus: from the selection, current group
// only, linear.
struct AGrowth
{
    bool currentGroupOnly;
    bool linear;
};

// An entry's place here is the item number that OnSectionMenuChoice switches on, so the order of
// the two has to change together.
const char* const kSectionMenuItems[] = {
    "lvlbld_triggerunit",          "lvlbld_adduserdata",
    "lvlbld_rand_linear_allgp",    "lvlbld_rand_linear_thisgp",
    "lvlbld_rand_tree_allgp",      "lvlbld_rand_tree_thisgp",
    "lvlbld_addroom_parentportal", "lvlbld_addroom_parentcentre_rel",
    "lvlbld_addroom_parentcentre_abs", "lvlbld_addroom_origin",
};
// Items 2-5 of the section menu and 4-7 of the other grow in this order.
constexpr AGrowth kGrowths[] = {{false, true}, {true, true}, {false, false}, {true, false}};
// Item 3 takes growth 3 - 2 = 1, which is {true, true}: current group only, linear, as its
// "linear_thisgp" key says.
constexpr int kSectionGrowthFirst = 2;

// OnMultiSectionMenuChoice switches on the places in this list. The numbers differ from the
// section menu's even where the keys are the same.
const char* const kMultiSectionMenuItems[] = {
    "lvlbld_copyprops",         "lvlbld_copyents",           "lvlbld_link_sections",
    "lvlbld_offset_join",       "lvlbld_rand_linear_allgp",  "lvlbld_rand_linear_thisgp",
    "lvlbld_rand_tree_allgp",   "lvlbld_rand_tree_thisgp",   "lvlbld_addroom_origin",
};
constexpr int kMultiGrowthFirst = 4;

const char kModelSeparator[] = "-----------";
// Words of a model list are cut to this many characters.
constexpr int kModelWordLength = 99;

// Falls back to the key itself, so an item without a translation still shows up and keeps the
// numbers of those after it.
const char* Localised(const char* key)
{
    const char* text = GetLocalisedText(key);
    return text ? text : key;
}

template <std::size_t N>
void AddItems(ALevelBuilderContextMenuView* menu, const char* const (&keys)[N])
{
    for (const char* key : keys)
        menu->AddItem(Localised(key), nullptr);
}

// Calls the visitor with every entity type of the manager, in name order.
template <class Visit>
void ForEachEntityType(Visit visit)
{
    if (!g_pRMManager)
        return;
    for (const auto& entry : g_pRMManager->GetSpaceTypes())
        if (entry.second && entry.second->IsKindOf(RMEntityType::StaticClassInfo()))
            visit(static_cast<RMEntityType*>(entry.second));
}

// Carries the wanted type into the VisitRMSpaces callback and the answer back out, as the callback
// gets only one untyped pointer.
struct AEntityTypeSearch
{
    const RMSpaceType* type;
    bool found;
};

int FindEntityOfType(RMSpace* space, void* user)
{
    auto* search = static_cast<AEntityTypeSearch*>(user);
    // Compares the type objects by address, so only entities of exactly this type count.
    if (space->GetSpaceType() == search->type)
    {
        search->found = true;
        return 1;
    }
    return 0;
}

bool LevelHoldsEntityOf(const RMLevel* level, const RMEntityType* type)
{
    AEntityTypeSearch search = {type, false};
    if (level && level->GetRoot())
        VisitRMSpaces(level->GetRoot(), &FindEntityOfType, &search, RMEntity::StaticClassInfo());
    return search.found;
}

} // namespace

// Splits the list at white space and adds each model that loads, under its lowered name: "Rock
// TREE" asks for "rock" and "tree". Words whose model is missing or fails to load are left out
// without a message.
void AddModelListToContextMenu(ALevelBuilderContextMenuView* menu, const char* list)
{
    if (!menu || !list || !g_pModelManager)
        return;
    const char* at = list;
    while (*at)
    {
        while (*at && std::isspace(static_cast<unsigned char>(*at)))
            ++at;
        const char* end = at;
        while (*end && !std::isspace(static_cast<unsigned char>(*end)))
            ++end;
        // Reached with an empty word when the list ends in white space.
        if (end == at)
            break;
        char word[kModelWordLength + 1];
        const int length = int(end - at) < kModelWordLength ? int(end - at) : kModelWordLength;
        for (int i = 0; i < length; ++i)
            word[i] = char(std::tolower(static_cast<unsigned char>(at[i])));
        word[length] = '\0';
        // Moves past the whole word even if the copy was cut, so the tail of a long word is not
        // taken for another model.
        at = end;
        AModel* model = g_pModelManager->GetModel(word, 0);
        if (model && model->Load())
            menu->AddItem(word, model);
    }
}

void ALevelBuilderGameState::ShowSectionMenu()
{
    m_ContextMenuKind = MENU_SECTION;
    m_pContextMenu->ShowAtCursor(Localised("lvlbld_context_sectionaction"));
    AddItems(m_pContextMenu, kSectionMenuItems);
}

void ALevelBuilderGameState::ShowMultiSectionMenu()
{
    m_ContextMenuKind = MENU_MULTI_SECTION;
    m_pContextMenu->ShowAtCursor(Localised("lvlbld_context_multisectionaction"));
    AddItems(m_pContextMenu, kMultiSectionMenuItems);
}

// Fills the menu in three passes whose conditions exclude one another, so each type appears once.
// The type goes along as the item's data.
void ALevelBuilderGameState::ShowAddEntityMenu()
{
    m_ContextMenuKind = MENU_ENTITY;
    m_pContextMenu->ShowAtCursor(Localised("lvlbld_context_add"));
    // Types that take a model first, then the types the level uses, then
    // the rest.
    ForEachEntityType([&](RMEntityType* type) {
        if (!type->FindUserDataInfo("Model"))
            return;
        char text[100];
        // The dots mark types that still need a model. The buffer holds 100 characters to match
        // FormatString100.
        FormatString100(text, "%s...", type->GetName());
        m_pContextMenu->AddItem(text, type);
    });
    ForEachEntityType([&](RMEntityType* type) {
        if (!type->FindUserDataInfo("Model") && LevelHoldsEntityOf(m_pLevel, type))
            m_pContextMenu->AddItem(type->GetName(), type);
    });
    ForEachEntityType([&](RMEntityType* type) {
        if (!type->FindUserDataInfo("Model") && !LevelHoldsEntityOf(m_pLevel, type))
            m_pContextMenu->AddItem(type->GetName(), type);
    });
}

// Keeps the entity type in m_pModelMenuEntityType, because the items of this menu carry only
// models.
void ALevelBuilderGameState::ShowAddModelMenu(RMEntityType* type)
{
    m_ContextMenuKind = MENU_MODEL;
    m_pModelMenuEntityType = type;
    const char* title = Localised("lvlbld_context_addmodel");
    if (m_pContextMenu->IsOpen())
    {
        float position[2];
        // Read before Show opens the menu anew, so the model menu appears where the open menu
        // stood.
        m_pContextMenu->GetPosition(position);
        m_pContextMenu->Show(title, position);
    }
    else
        m_pContextMenu->ShowAtCursor(title);
    // Models named by the editor helper types come first, above the separator. They are not taken
    // out of the full list below, so a model can appear in both.
    if (g_pRMManager)
        for (const auto& entry : g_pRMManager->GetSpaceTypes())
            if (entry.second && entry.second->IsKindOf(RMEditorHelper::StaticClassInfo()))
                if (const char* list = entry.second->GetUserData().GetString("ExtraModelList"))
                    AddModelListToContextMenu(m_pContextMenu, list);
    m_pContextMenu->AddItem(kModelSeparator, nullptr);
    if (!g_pModelManager)
        return;
    for (int i = 0; i < g_pModelManager->GetModelCount(); ++i)
    {
        AModel* model = g_pModelManager->GetModelAt(i);
        // Leaves out models that have already failed and those with '#' in their name. Nothing is
        // loaded here, so a model not tried yet is still offered.
        if (model && !model->IsFailed() && !std::strchr(model->GetName(), '#'))
            m_pContextMenu->AddItem(model->GetName(), model);
    }
}

void ALevelBuilderGameState::OnSectionMenuChoice(int item)
{
    // Handled before the Hide below, which would close the menu that ShowAddEntityMenu has just
    // filled.
    if (item == 1)
    {
        // The menu stays open as the entity menu.
        ShowAddEntityMenu();
        return;
    }
    m_pContextMenu->Hide();
    m_ContextMenuKind = MENU_NONE;
    // May be null when no piece is selected. The growth items do without it, while the items that
    // add a section then do nothing.
    ALevelBuilderPiece* piece = m_pPanel->GetSelectedPiece();
    switch (item)
    {
    case 0:
        TriggerSelectedUnits();
        break;
    case 2:
    case 3:
    case 4:
    case 5:
    {
        const AGrowth& growth = kGrowths[item - kSectionGrowthFirst];
        GenerateRandomSections(true, growth.currentGroupOnly, growth.linear);
        break;
    }
    // Items 6 to 9 differ only in the three flags given to AddSection: portal sets the first two,
    // relative centre the first, absolute centre the first and third, and origin none.
    case 6:
        if (piece)
            AddSection(piece->type, true, true, false);
        break;
    case 7:
        if (piece)
            AddSection(piece->type, true, false, false);
        break;
    case 8:
        if (piece)
            AddSection(piece->type, true, false, true);
        break;
    case 9:
        if (piece)
            AddSection(piece->type, false, false, false);
        break;
    default:
        break;
    }
}

// Every choice closes this menu, even a number with no case, which then does nothing else.
void ALevelBuilderGameState::OnMultiSectionMenuChoice(int item)
{
    m_pContextMenu->Hide();
    m_ContextMenuKind = MENU_NONE;
    switch (item)
    {
    case 0:
        CopyEntityProperties();
        break;
    case 1:
        CopyEntities();
        break;
    case 2:
        ToggleSectionLink();
        break;
    case 3:
        OffsetJoinSections();
        break;
    case 4:
    case 5:
    case 6:
    case 7:
    {
        // Item 6 takes growth 6 - 4 = 2, which is {false, false}: all groups, as a tree.
        const AGrowth& growth = kGrowths[item - kMultiGrowthFirst];
        GenerateRandomSections(true, growth.currentGroupOnly, growth.linear);
        break;
    }
    // The same call as item 9 of the section menu. It needs a selected piece but no selected
    // section, so it also serves when nothing is selected in the level.
    case 8:
        if (ALevelBuilderPiece* piece = m_pPanel->GetSelectedPiece())
            AddSection(piece->type, false, false, false);
        break;
    default:
        break;
    }
}
