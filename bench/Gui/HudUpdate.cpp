// One step of the rules HUD and an open scoreboard of 32 players (a lap
// race: place, time and laps for everyone, times changing every step) on
// the GUI library's null renderer, against the same windows set again every
// step without the elements' change cache: the price the cache saves. The
// radar's blips need a world map and are not part of this step.
#include <benchmark/benchmark.h>

#include <CEGUI/CEGUI.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "Gui/GuiElement.h"
#include "Gui/GuiGameRulesHud.h"
#include "Gui/GuiManager.h"
#include "Locale/LocaleManager.h"
#include "Platform/GuiRenderer/GuiRenderer.h"
#include "Player/PlayerInfo.h"
#include "Player/PlayerManager.h"
#include "Player/PlayerRaceInfo.h"
#include "Root/FileManager.h"
#include "Rules/GameRulesManager.h"
#include "Rules/GameRulesState.h"

namespace
{

constexpr float kStep = 1.0f / 30.0f;
constexpr int kPlayers = 32;
double g_CachedMicros = 0.0;

struct HudScene
{
    HudScene()
    {
        std::filesystem::current_path(QUILL_GAME_DIR);
        files = std::make_unique<AFileManager>();
        locale = std::make_unique<ALocaleManager>();
        gui = std::make_unique<AGuiManager>();
        gui->SetLogFileName("CEGUI-HudUpdate.log");
        gui->Start(Platform::CreateNullGuiRenderer(1024.0f, 768.0f), &Platform::DestroyNullGuiRenderer);
        players = std::make_unique<AClientPlayerManager>();
        rules = std::make_unique<AClientGameRulesManager>();
        for (int slot = 0; slot < kPlayers; ++slot)
        {
            players->AddHumanSlot(slot, 0);
            APlayerRaceInfo* race = players->GetPlayer(slot, 0)->GetRaceInfo();
            race->SetResult(APlayerRaceInfo::RESULT_PLAYING);
            race->SetPosition(slot + 1);
        }
        players->SetLocalPlayer(0, 0);
        AGameRulesState* state = rules->GetState(0);
        for (int bit : {AGameRulesState::FLAG_SHOW_POSITION, AGameRulesState::FLAG_CLOCK_UP,
                        AGameRulesState::FLAG_SHOW_LAPS, AGameRulesState::FLAG_RACE})
            state->SetFlag(bit, true);
        state->SetTargetLaps(3);
    }
    ~HudScene()
    {
        rules.reset();
        players.reset();
        gui.reset();
        locale.reset();
        files.reset();
    }
    // Every player's time runs on; the clock shows a new second every 30
    // steps, as in a game.
    void Advance()
    {
        time += kStep;
        for (int slot = 0; slot < kPlayers; ++slot)
            players->GetPlayer(slot, 0)->GetRaceInfo()->SetTime(time + float(slot));
    }

    std::unique_ptr<AFileManager> files;
    std::unique_ptr<ALocaleManager> locale;
    std::unique_ptr<AGuiManager> gui;
    std::unique_ptr<AClientPlayerManager> players;
    std::unique_ptr<AClientGameRulesManager> rules;
    float time = 0.0f;
};

// What an element without the cache does after its update: the text, the
// colour and the icon set again.
void SetAgain(const AGuiGameRulesElement& item)
{
    if (CEGUI::Window* text = item.GetTextWindow())
    {
        text->setText(text->getText());
        text->setProperty("TextColours", GuiColourRect(kHudTextColour, kHudTextColour));
    }
    if (CEGUI::Window* icon = item.GetIconWindow())
        icon->setProperty("Image", icon->getProperty("Image"));
}

double RunSteps(benchmark::State& state, bool cached)
{
    HudScene scene;
    AGuiGameRulesHud hud;
    AGuiGameRulesScoreboard board;
    board.SetVisible(true);
    hud.Update(kStep);
    board.Update(kStep);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        scene.Advance();
        hud.Update(kStep);
        board.Update(kStep);
        if (!cached)
        {
            for (int i = 0; i < hud.GetItemCount(); ++i)
                SetAgain(hud.GetItem(i));
            for (int r = 0; r < board.GetRowCount(); ++r)
                for (int i = 0; i < board.GetRowItemCount(r); ++i)
                    SetAgain(*board.GetRowItem(r, i));
        }
    }
    const double micros =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
        double(state.iterations());
    state.counters["us_per_step"] = micros;
    return micros;
}

void BM_HudUpdateCached(benchmark::State& state)
{
    g_CachedMicros = RunSteps(state, true);
}
BENCHMARK(BM_HudUpdateCached)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Baseline: every window set every step.
void BM_HudUpdateUncached(benchmark::State& state)
{
    const double micros = RunSteps(state, false);
    if (micros > 0.0 && g_CachedMicros > 0.0)
        state.counters["uncached_over_cached"] = micros / g_CachedMicros;
}
BENCHMARK(BM_HudUpdateUncached)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
