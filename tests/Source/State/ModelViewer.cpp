// The model viewer over the headless GUI in the game folder: names typed in
// any case, refused names that leave no model entry behind, the mouse and
// wheel moves about the model's own position, the focus of the name box,
// and the passes it draws in.
#include "Source/Gui/GuiTestSupport.h"

#include "Gui/ModelViewerMenus.h"
#include "Render/ModelInstance.h"
#include "Render/ModelManager.h"
#include "Render/RenderScene.h"
#include "State/ModelViewerState.h"

namespace
{

// The viewer runs here without a state manager. Step runs the game's input and GUI first and
// updates the viewer after them, so a key, click or text set before a step is seen by the viewer
// within that same step. The tests drive it through the scripted source and the name box, then
// read back its model, instance and transform.
class ModelViewerTest : public GuiTest::StartedGuiTest
{
protected:
    ModelViewerTest() : StartedGuiTest(false) {}
    void SetUp() override
    {
        StartedGuiTest::SetUp();
        // The manager must exist before the viewer, because the viewer's menu takes its list of
        // names from it.
        m_models = std::make_unique<AModelManager>();
        m_viewer = std::make_unique<AModelViewerState>();
    }
    void TearDown() override
    {
        // The reverse order of SetUp: the viewer goes while the model manager and the GUI still
        // exist.
        m_viewer.reset();
        m_models.reset();
        StartedGuiTest::TearDown();
    }
    void Step()
    {
        m_game->Step();
        m_viewer->Update(1.0f / 30.0f);
    }
    void Type(const std::string& name)
    {
        // The text is set directly, without focus or keys, and the step lets the viewer react to
        // it.
        m_viewer->GetModelMenu()->GetNameBox()->setText(GuiText(name.c_str()));
        Step();
    }
    // One step of mouse movement with the buttons held.
    void Drag(int dx, int dy, int wheel, bool left, bool right)
    {
        // The buttons go down in a step of their own while the mouse stands still, so the movement
        // step finds them already held. A third step releases them, and the next drag starts with
        // no button down.
        m_game->m_source.SetButton(0, left);
        m_game->m_source.SetButton(1, right);
        Step();
        // SetAxes is given running totals, not movements, so the sums are kept from one drag to
        // the next. A drag of (10, -20) followed by one of (30, 50) sends (10, -20) and then (40,
        // 30).
        m_x += dx;
        m_y += dy;
        m_wheel += wheel;
        m_game->m_source.SetAxes(m_x, m_y, m_wheel);
        Step();
        m_game->m_source.SetButton(0, false);
        m_game->m_source.SetButton(1, false);
        Step();
    }
    static D3DXMATRIX Placed(float x, float y, float z)
    {
        D3DXMATRIX m;
        // The slight turn about X makes a lost or reset rotation show up in the comparison. The
        // position is in the fourth row, _41 to _43.
        D3DXMatrixRotationX(&m, 0.3f);
        m._41 = x;
        m._42 = y;
        m._43 = z;
        return m;
    }
    static void ExpectNear(const D3DXMATRIX& a, const D3DXMATRIX& b)
    {
        // Walks the sixteen floats in memory order from _11 on. The tolerance leaves room for
        // rounding in the rotations.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR((&a._11)[i], (&b._11)[i], 1e-5f) << "element " << i;
    }

    std::unique_ptr<AModelManager> m_models;
    std::unique_ptr<AModelViewerState> m_viewer;
    int m_x = 0, m_y = 0, m_wheel = 0;
};

TEST_F(ModelViewerTest, ListsTheModelManagersModelsAndShowsTheCursorOverTheGui)
{
    CEGUI::Combobox* box = m_viewer->GetModelMenu()->GetNameBox();
    // An empty list would make the look at item 0 below meaningless, so the test stops here. Items
    // keep the manager's order: item 0 is model 0.
    ASSERT_GT(m_models->GetModelCount(), 0);
    ASSERT_EQ(box->getItemCount(), size_t(m_models->GetModelCount()));
    EXPECT_EQ(box->getListboxItemFromIndex(0)->getText(), m_models->GetModelAt(0)->GetName());
    EXPECT_EQ(m_game->m_gui->GetCursorMode(), AGuiManager::CURSOR_OVER_GUI);
    EXPECT_TRUE(m_viewer->IsSceneVisible());
    EXPECT_EQ(m_viewer->GetModel(), nullptr);
}

// Models made from keys ("name#shader#effect", as the level's pieces ask for
// them) cannot be chosen by name: the list leaves them out.
TEST_F(ModelViewerTest, TheListLeavesOutModelsMadeFromKeys)
{
    // Counted before the keyed model is added, so this is the number of names the list should
    // still show afterwards.
    const int listed = m_models->GetModelCount();
    m_models->GetModel("cube#aweldedshader#", 0);
    // The viewer is rebuilt so that its list is filled while the keyed model exists.
    m_viewer.reset();
    m_viewer = std::make_unique<AModelViewerState>();
    CEGUI::Combobox* box = m_viewer->GetModelMenu()->GetNameBox();
    ASSERT_EQ(box->getItemCount(), size_t(listed));
    for (size_t i = 0; i < box->getItemCount(); ++i)
        EXPECT_EQ(box->getListboxItemFromIndex(i)->getText().find('#'), CEGUI::String::npos) << i;
}

TEST_F(ModelViewerTest, NamesAreLowerCasedAndOnlyModelNamesSelect)
{
    Type("JEEP_BODY");
    ASSERT_NE(m_viewer->GetModel(), nullptr);
    EXPECT_STREQ(m_viewer->GetModel()->GetName(), "jeep_body");
    ASSERT_NE(m_viewer->GetInstance(), nullptr);
    // Kept while the text stays: the transform is not reset each step.
    m_viewer->SetTransform(Placed(1, 2, 3));
    // The same text must not build a new instance: the pointer is compared after another step, and
    // _41 still being 1 shows that the transform set by hand survived.
    const AModelInstance* instance = m_viewer->GetInstance();
    Step();
    EXPECT_EQ(m_viewer->GetInstance(), instance);
    EXPECT_EQ(m_viewer->GetTransform()._41, 1.0f);

    // Counted once jeep_body is loaded. The first refused name follows a selected model and so
    // shows that it is dropped; the others start from no model.
    const int models = m_models->GetModelCount();
    for (const std::string& name : {std::string("jeep body"), std::string("jeep-body"), std::string(100, 'a'),
                                    std::string("jeep_bod"), std::string("j"), std::string("je"),
                                    std::string("jeep_b\xC3\xB6" "dy"), std::string()})
    {
        SCOPED_TRACE(name);
        Type(name);
        EXPECT_EQ(m_viewer->GetModel(), nullptr);
        EXPECT_EQ(m_viewer->GetInstance(), nullptr);
    }
    EXPECT_EQ(m_models->GetModelCount(), models) << "refused names make no model entry";
    EXPECT_EQ(m_models->Find("jeep_bod"), nullptr);
    // One character shorter than the 100 refused above, so the two names stand on either side of
    // the length limit. This one fails only for want of a file, and must not leave an entry
    // either.
    Type(std::string(99, 'a'));
    EXPECT_EQ(m_viewer->GetModel(), nullptr) << "a fitting name without a file";
    EXPECT_EQ(m_models->GetModelCount(), models);
}

TEST_F(ModelViewerTest, MouseTurnsAboutTheModelAndMovesIt)
{
    Type("jeep_body");
    struct Case
    {
        int dx, dy, wheel;
        bool left, right;
        D3DXMATRIX expected;
    };
    const D3DXMATRIX start = Placed(1, 2, 3);
    auto turned = [&](const D3DXMATRIX& rotation) {
        D3DXMATRIX m = start;
        // Turning about the model's own position: the position is cleared, the rotation multiplied
        // on the right, and the position put back. Without the clearing, the product would swing
        // the model round the origin.
        m._41 = m._42 = m._43 = 0;
        D3DXMatrixMultiply(&m, &m, &rotation);
        m._41 = 1;
        m._42 = 2;
        m._43 = 3;
        return m;
    };
    D3DXMATRIX rz, rx, ry, zx;
    D3DXMatrixRotationZ(&rz, 0.1f);
    D3DXMatrixRotationX(&rx, -0.2f);
    D3DXMatrixMultiply(&zx, &rz, &rx);
    D3DXMatrixRotationY(&ry, 0.3f);
    // Each unit of movement counts 0.01. The left button turns by dx about Z and then by dy about
    // X (10, -20 gives 0.1 and -0.2); both buttons turn by dx about Y and ignore dy; the right
    // button moves x by +0.4 for 40 and z by -0.2 for 20. The wheel needs no button: 120 lowers y
    // by 1.2, from 2 to 0.8. Movement alone does nothing.
    const Case cases[] = {
        {10, -20, 0, true, false, turned(zx)},
        {30, 50, 0, true, true, turned(ry)},
        {40, 20, 0, false, true, Placed(1.4f, 2, 2.8f)},
        {0, 0, 120, false, false, Placed(1, 0.8f, 3)},
        {5, 5, 0, false, false, start},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dx << " " << c.dy << " " << c.wheel << " " << c.left << c.right);
        // Each case starts from the same placement, so the cases do not build on each other.
        m_viewer->SetTransform(start);
        Drag(c.dx, c.dy, c.wheel, c.left, c.right);
        ExpectNear(m_viewer->GetTransform(), c.expected);
    }
}

TEST_F(ModelViewerTest, TypingInTheNameBoxHoldsTheModelUntilTheSceneIsClicked)
{
    Type("jeep_body");
    CEGUI::Combobox* box = m_viewer->GetModelMenu()->GetNameBox();
    m_game->ClickAt(box->getEditbox());
    ASSERT_TRUE(m_game->m_gui->IsActiveChild());
    // Keys reach the name box through the viewer.
    m_game->m_source.SetKey(KEY_E, true);
    Step();
    m_game->m_source.SetKey(KEY_E, false);
    Step();
    // Nine letters and the typed one. Checking the length keeps the test independent of where the
    // click put the caret.
    EXPECT_EQ(box->getText().length(), 10u) << box->getText();
    box->setText("jeep_body");
    Step();

    const D3DXMATRIX start = Placed(1, 2, 3);
    m_viewer->SetTransform(start);
    // While the name box has the focus, the wheel must not move the model. The same 120 units are
    // sent again after the scene click, and there they lower y to 0.8, so the stillness here comes
    // from the focus alone.
    Drag(0, 0, 120, false, false);
    ExpectNear(m_viewer->GetTransform(), start);

    // A click on the scene (the middle of the screen) gives the mouse back.
    m_game->MoveTo(kWidth / 2, kHeight / 2);
    Drag(0, 0, 0, true, false);
    Step();
    EXPECT_FALSE(m_game->m_gui->IsActiveChild());
    Drag(0, 0, 120, false, false);
    ExpectNear(m_viewer->GetTransform(), Placed(1, 0.8f, 3));
}

TEST_F(ModelViewerTest, DrawsInScenePassesButNotTheShadowPass)
{
    Type("jeep_body");
    ASSERT_NE(m_viewer->GetInstance(), nullptr);
    m_viewer->SetTransform(Placed(1, 2, 3));
    // The main bit is set as well: the shadow bit alone must be enough to keep the viewer out of
    // the pass.
    ARenderSceneEvent shadow(nullptr, nullptr, RENDER_PASS_SHADOW | RENDER_PASS_MAIN, nullptr);
    m_viewer->OnRenderScene(&shadow);
    // The viewer's transform reaches the instance only when the viewer draws, so an untouched 0
    // here and a 1 after the main pass tell the two cases apart.
    EXPECT_EQ(m_viewer->GetInstance()->m_Transform._41, 0.0f);
    ARenderSceneEvent main(nullptr, nullptr, RENDER_PASS_MAIN, nullptr);
    m_viewer->OnRenderScene(&main);
    EXPECT_EQ(m_viewer->GetInstance()->m_Transform._41, 1.0f);
}

} // namespace
