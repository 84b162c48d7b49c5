// The model viewer's menus on the started GUI: the editable name box, and
// the animation lists over a scripted animation interface.
#include "GuiTestSupport.h"

#include <vector>

#include "Gui/ModelViewerMenus.h"
#include "Render/Shader.h"

namespace
{

// Tests the two menus without a real model. The fake keeps two animations and two tracks in plain
// public vectors, so a test can change them behind the menu's back and read what the menu wrote. A
// choice in a CEGUI list reaches the fake's setters during the selection call itself, and the
// tests run Update before they read the list texts again.
class FakeAnimation : public AModelAnimation
{
public:
    int GetTrackAnimation(int track) override { return m_TrackAnimations[size_t(track)]; }
    // Indices are not range-checked. The -1 of an empty track must not be passed on to here, as
    // size_t(-1) would index far outside m_Names.
    const char* GetAnimationName(int animation) override { return m_Names[size_t(animation)]; }
    // The two weights differ, so a list text shows which track its weight was read from.
    float GetTrackWeight(int track) override { return track == 1 ? 0.5f : 1.0f; }
    int GetAnimationCount() override { return int(m_Names.size()); }
    int GetTrackCount() override { return int(m_TrackAnimations.size()); }
    int GetSelectedTrack() override { return m_Selected; }
    void SetTrackAnimation(int track, int animation) override { m_TrackAnimations[size_t(track)] = animation; }
    bool IsTrackEnabled(int track) override { return m_Enabled[size_t(track)]; }
    void SetTrackEnabled(int track, bool on) override { m_Enabled[size_t(track)] = on; }

    std::vector<const char*> m_Names = {"idle", "drive"};
    std::vector<int> m_TrackAnimations = {0, -1};
    std::vector<bool> m_Enabled = {true, false};
    // The selected track starts empty and disabled, so an assignment to it can be told from its
    // initial state.
    int m_Selected = 1;
};

using ModelViewerMenusTest = GuiTest::StartedGuiTest;

// Copies the texts into std::string, so they compare by content and stay valid when the menu
// changes its list.
std::vector<std::string> Texts(CEGUI::Listbox* list)
{
    std::vector<std::string> texts;
    for (size_t i = 0; i < list->getItemCount(); ++i)
        texts.push_back(list->getListboxItemFromIndex(i)->getText().c_str());
    return texts;
}

TEST_F(ModelViewerMenusTest, NameBoxIsEditableAndListsNames)
{
    AGuiElementModelViewerMenu menu;
    ASSERT_NE(menu.GetNameBox(), nullptr);
    EXPECT_FALSE(menu.GetNameBox()->isReadOnly());
    menu.AddModelName("jeep_body");
    menu.AddModelName("crate");
    EXPECT_EQ(menu.GetNameBox()->getItemCount(), 2u);
    menu.ClearModelNames();
    EXPECT_EQ(menu.GetNameBox()->getItemCount(), 0u);
    EXPECT_STREQ(menu.GetModelName(), "");
    // The bytes C3 A9 are one accented letter in UTF-8. They must come back unchanged, not as two
    // separate characters.
    menu.GetNameBox()->setText(GuiText("J\xC3\xA9"));
    EXPECT_STREQ(menu.GetModelName(), "J\xC3\xA9");
}

TEST_F(ModelViewerMenusTest, AnimationMenuListsAndEditsTheInterface)
{
    AGuiElementModelViewerAnimMenu menu;
    EXPECT_FALSE(menu.GetRootWindow()->isVisible());
    FakeAnimation animation;
    menu.SetModel(&animation);
    EXPECT_TRUE(menu.GetRootWindow()->isVisible());
    EXPECT_EQ(Texts(menu.GetAnimList()), (std::vector<std::string>{"A0] idle", "A1] drive"}));
    EXPECT_EQ(Texts(menu.GetTrackList()), (std::vector<std::string>{"T0] idle [E] 1.0", "T1] <empty> [D] 0.5"}));

    // An animation goes to the selected track; the choice is cleared.
    menu.GetAnimList()->setItemSelectState(size_t(1), true);
    EXPECT_EQ(animation.m_TrackAnimations[1], 1);
    EXPECT_EQ(menu.GetAnimList()->getSelectedCount(), 0u);
    menu.Update();
    EXPECT_EQ(Texts(menu.GetTrackList())[1], "T1] drive [D] 0.5");

    // A track choice toggles it.
    menu.GetTrackList()->setItemSelectState(size_t(0), true);
    EXPECT_FALSE(animation.m_Enabled[0]);
    EXPECT_EQ(menu.GetTrackList()->getSelectedCount(), 0u);
    menu.Update();
    EXPECT_EQ(Texts(menu.GetTrackList())[0], "T0] idle [D] 1.0");

    // Without a selected track an animation choice assigns nothing.
    animation.m_Selected = -1;
    // The size_t cast selects CEGUI's overload by index, since a plain 0 could also mean a null
    // item pointer. Track 1 holds animation 1 from the step above, so a wrong assignment of
    // animation 0 would show.
    menu.GetAnimList()->setItemSelectState(size_t(0), true);
    EXPECT_EQ(animation.m_TrackAnimations[1], 1);

    menu.SetModel(nullptr);
    EXPECT_FALSE(menu.GetRootWindow()->isVisible());
    EXPECT_EQ(menu.GetAnimList()->getItemCount(), 0u);
    EXPECT_EQ(menu.GetTrackList()->getItemCount(), 0u);
}

TEST_F(ModelViewerMenusTest, TheDefaultInterfaceListsNothing)
{
    AGuiElementModelViewerAnimMenu menu;
    // The base class can be instantiated, so a model may leave its functions at their defaults.
    AModelAnimation none;
    menu.SetModel(&none);
    EXPECT_EQ(menu.GetAnimList()->getItemCount(), 0u);
    EXPECT_EQ(menu.GetTrackList()->getItemCount(), 0u);
}

} // namespace
