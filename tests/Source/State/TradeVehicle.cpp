// Vehicle trading in the whole headless game with an in-process session and
// a headless GUI: made through its class factory above the client's state,
// it lists the character's vehicle types, sends Buy to a server that refuses
// it, refills when the player's data changes and pops itself.
#include "Source/Gui/GuiTestSupport.h"
#include "Support/HeadlessGame.h"

#include "Gui/TradeVehicleMenu.h"
#include "Inventory/InventoryEquipType.h"
#include "Inventory/ItemCategoryManager.h"
#include "Network/NetworkManager.h"
#include "Platform/GuiRenderer/GuiRenderer.h"
#include "Player/Character/CharacterInfo.h"
#include "Player/Character/CharacterManager.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Root/GameState.h"
#include "State/TradeVehicleState.h"

namespace
{

// Only index 0 holds a character, and LoadActiveCharacter() names that same index, so the session
// finds exactly one character to play with.
class StandInCharacters : public ACharacterManager
{
public:
    int LoadActiveCharacter() override { return 0; }
    ACharacterInfo* GetCharacter(int index) override { return index == 0 ? &m_Character : nullptr; }
    ACharacterInfo m_Character;
};

// The managers are raw pointers that live until the teardown callback deletes them, in the reverse
// of the order the constructor made them: GUI, characters, equip types, categories.
class TradeGame : public TestSupport::HeadlessSystem
{
public:
    TradeGame()
    {
        auto* categories = new AItemCategoryManager();
        auto* equipTypes = new AInventoryEquipTypeManager();
        auto* characters = new StandInCharacters();
        characters->m_Character.SetName("Trader");
        m_pCharacters = characters;
        m_pGui = new AGuiManager();
        m_pGui->Start(Platform::CreateNullGuiRenderer(1024, 768), &Platform::DestroyNullGuiRenderer);
        // The local pointers are captured by value because the constructor has returned by the
        // time this runs; m_pGui is read through this, so the game object must still be alive
        // then.
        AtTeardown([this, characters, equipTypes, categories] {
            delete m_pGui;
            delete characters;
            delete equipTypes;
            delete categories;
        });
    }
    StandInCharacters* m_pCharacters = nullptr;
    AGuiManager* m_pGui = nullptr;
};

// A negative index means no local player yet and gives null, so SetUp() can poll this while the
// session is still joining.
APlayerInfo* LocalPlayer()
{
    const int index = g_pClientPlayerManager->GetLocalPlayerIndex();
    return index >= 0 ? g_pClientPlayerManager->GetPlayer(index, g_pClientPlayerManager->GetLocalPlayerTable())
                      : nullptr;
}

// Null until the server's player in slot 0 has a character, so a non-null result can be followed
// by GetCharacterInfo() without another check.
APlayerInfo* ServerPlayer()
{
    APlayerInfo* player = g_pServerPlayerManager ? g_pServerPlayerManager->GetPlayer(0, 0) : nullptr;
    return player && player->GetCharacterInfo() ? player : nullptr;
}

// Copies the texts in list order, so the result stays valid when the menu later throws its items
// away.
std::vector<std::string> Texts(CEGUI::Listbox* list)
{
    std::vector<std::string> texts;
    for (size_t i = 0; i < list->getItemCount(); ++i)
        texts.push_back(list->getListboxItemFromIndex(i)->getText().c_str());
    return texts;
}

class TradeVehicleTest : public ::testing::Test
{
protected:
    // The order matters: the GUI must have started, the session must run and the local player must
    // have a character before the trade state is pushed on top of the game state. A failed ASSERT
    // leaves SetUp() early with m_state still null, and the test body is then not run.
    void SetUp() override
    {
        m_game = std::make_unique<TradeGame>();
        ASSERT_TRUE(m_game->m_pGui->IsStarted());
        ASSERT_TRUE(g_pNetworkManager->StartLocalSession());
        ASSERT_TRUE(m_game->StepUntil([] { return LocalPlayer() && LocalPlayer()->GetCharacterInfo(); }, 300));
        ASSERT_NE(ServerPlayer(), nullptr);
        g_pClientStateManager->SetState(new AGameState());
        // The factory returns the base type, so the cast below rests on the class info being that
        // of the trade state.
        Gimbrel::TObject* made = ATradeVehicleGameState::StaticClassInfo()->GetFactory()(Gimbrel::GetAllocator(5));
        ASSERT_NE(made, nullptr);
        m_state = static_cast<ATradeVehicleGameState*>(made);
        g_pClientStateManager->PushState(m_state);
        m_game->Step();
    }
    void TearDown() override { m_game.reset(); }

    bool TradeOnTop() const { return g_pClientStateManager->GetTopState() == m_state; }
    CEGUI::Listbox* List() const { return m_state->GetMenu()->GetList(); }

    std::unique_ptr<TradeGame> m_game;
    // The fixture never deletes it. Once the state has been popped the pointer must not be
    // followed.
    ATradeVehicleGameState* m_state = nullptr;
};

TEST_F(TradeVehicleTest, ListsTheTypesForSaleAndTheServerRefusesBuying)
{
    // A new character: every type listed, none affordable.
    EXPECT_EQ(Texts(List()), (std::vector<std::string>{"New jeep (1000)", "New jeep_heavy (2500)"}));
    // An item's ID is 0 when the type is too dear, otherwise the type's index plus one. With $1500
    // the jeep at 1000 gets 1 and the heavy one at 2500 gets 0; with $3000 the heavy one gets 2.
    EXPECT_EQ(List()->getListboxItemFromIndex(0)->getID(), 0u);
    EXPECT_EQ(m_state->GetMenu()->GetCashText()->getText(), "$0");

    LocalPlayer()->GetCharacterInfo()->SetCash(1500);
    LocalPlayer()->CountUpdate();
    // The server keeps its own cash value. Giving it the same 1500 means a refusal of the 1000
    // jeep cannot come from a lack of money there.
    ServerPlayer()->GetCharacterInfo()->SetCash(1500);
    m_game->Step();
    EXPECT_EQ(Texts(List()), (std::vector<std::string>{"New jeep (1000)", "New jeep_heavy (2500)"}));
    EXPECT_EQ(List()->getListboxItemFromIndex(0)->getID(), 1u) << "type 0, affordable";
    EXPECT_EQ(List()->getListboxItemFromIndex(1)->getID(), 0u) << "too dear";
    EXPECT_EQ(m_state->GetMenu()->GetCashText()->getText(), "$1500");
    EXPECT_TRUE(m_state->IsSceneVisible());

    // The size_t cast picks the overload taking an index; a plain 0 could also be a null item
    // pointer.
    List()->setItemSelectState(size_t(0), true);
    m_game->Step();
    EXPECT_FALSE(m_state->GetMenu()->GetButton("Buy")->isDisabled());
    LatchGuiButton(m_state->GetMenu()->GetButton("Buy"));
    // Several steps leave time for the request to reach the server and for any answer to come
    // back.
    m_game->Steps(10);
    EXPECT_TRUE(TradeOnTop());
    EXPECT_EQ(LocalPlayer()->GetCharacterInfo()->GetCash(), 1500);
    EXPECT_EQ(ServerPlayer()->GetCharacterInfo()->GetCash(), 1500) << "the server bought nothing";
    EXPECT_EQ(g_pNetworkManager->GetClientState(), 4) << "still connected";
    EXPECT_EQ(Texts(List()).size(), 2u);
}

TEST_F(TradeVehicleTest, RefillsWhenThePlayersDataChanges)
{
    LocalPlayer()->GetCharacterInfo()->SetCash(1500);
    LocalPlayer()->CountUpdate();
    m_game->Step();
    List()->setItemSelectState(size_t(0), true);
    m_game->Step();
    EXPECT_TRUE(m_state->GetMenu()->HasSelection());
    LocalPlayer()->GetCharacterInfo()->SetCash(3000);
    LocalPlayer()->CountUpdate();
    m_game->Step();
    // The selection serves as the marker of a refill: new items start unselected, so losing it
    // shows the old ones were replaced.
    EXPECT_FALSE(m_state->GetMenu()->HasSelection()) << "the list was made anew";
    EXPECT_EQ(List()->getListboxItemFromIndex(1)->getID(), 2u) << "now affordable";
    EXPECT_EQ(m_state->GetMenu()->GetCashText()->getText(), "$3000");
}

TEST_F(TradeVehicleTest, QuitBAndEscapePopIt)
{
    // Round 0 presses Quit on the state SetUp() pushed; rounds 1 and 2 push a fresh one, since the
    // round before popped it, and use the keys 0x30 and Escape.
    for (int way = 0; way < 3; ++way)
    {
        SCOPED_TRACE(way);
        if (way > 0)
        {
            m_state = static_cast<ATradeVehicleGameState*>(
                ATradeVehicleGameState::StaticClassInfo()->GetFactory()(Gimbrel::GetAllocator(5)));
            g_pClientStateManager->PushState(m_state);
            m_game->Step();
        }
        ASSERT_TRUE(TradeOnTop());
        if (way == 0)
            LatchGuiButton(m_state->GetMenu()->GetButton("Quit"));
        else
            m_game->Input().SetKey(way == 1 ? 0x30 : KEY_ESCAPE, true);
        m_game->Step();
        // Releases the key so that it is not still down when the next round pushes its state.
        m_game->Input().Clear();
        m_game->Step();
        // Asks for the class instead of comparing with m_state, which would not notice another
        // trade state on top.
        EXPECT_FALSE(g_pClientStateManager->GetTopState()->IsKindOf(ATradeVehicleGameState::StaticClassInfo()));
    }
}

} // namespace
