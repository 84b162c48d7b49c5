// The game loader and the description of the game to start.
#pragma once

#include <string>

#include "Gimbrel/Allocator.h"
#include "Network/DirectPlayAddress.h"
#include "Player/Character/CharacterInfo.h"
#include "Root/Manager.h"

struct AGameResult;

typedef std::basic_string<char, std::char_traits<char>, Gimbrel::TStdAllocator<char>> AStateString;

class AGameStartSettings
{
public:
    AGameStartSettings();
    ~AGameStartSettings();
    AGameStartSettings(const AGameStartSettings&) = delete;
    AGameStartSettings& operator=(const AGameStartSettings&) = delete;

    ACharacterInfo m_Character;
    ADirectPlayAddress m_SessionAddress;
    char m_LevelName[32];
    AStateString m_RecordDemoName;
    AStateString m_PlaybackDemoName;
    int m_RulesVariant;
    bool m_bServer;
    bool m_bClient;
    bool m_bLocal;
    bool m_bCampaign;
    bool m_bLevelBuilder;
    bool m_bWatchDemo;
    bool m_bGhostDemo;
    bool m_bAutoRecord;
    int m_CampaignIndex;
    int m_CampaignLevel;
    // The computer players the level choice last had, by profile; a count
    // of -1 until it has had any say.
    static constexpr int kMaxComputers = 32;
    int m_ComputerProfiles[kMaxComputers];
    int m_ComputerCount;
};

class AGameLoader : public ACommonManager
{
    GIMBREL_CLASS(AGameLoader)
public:
    AGameLoader();
    ~AGameLoader() override;

    void UnloadGame(bool full);
    void RestartGame();
    // Ownership of the settings (may be null) passes to the loader.
    void ReturnToDemo(AGameStartSettings* settings);
    void ReturnFromGame(AGameResult result);
    // Deletes the stored settings and keeps the given ones (the same
    // pointer again is kept as it is).
    void SetStartSettings(AGameStartSettings* settings);
    void StartFrontEnd();

    AGameStartSettings* GetStartSettings() const { return m_pSettings; }
    // Hands the stored settings out; the loader keeps none.
    AGameStartSettings* TakeStartSettings();

private:
    AGameStartSettings* m_pSettings;
};

extern AGameLoader* g_pGameLoader;
