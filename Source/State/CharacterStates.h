// The character choice of the front end: the list of saved characters and
// the creation of a new one over a turning preview of its vehicle.
#pragma once

#include <cstdint>

#include "Gimbrel/Geometry.h"
#include "State/FrontEndStates.h"
#include "Unit/UnitId.h"

class AGuiFrontEndCreateCharacter;
class AGuiFrontEndSelectCharacter;

// After-choice targets of both screens.
enum
{
    AFTER_CHOICE_CAMPAIGN = 0,
    AFTER_CHOICE_ATTRACT = -1,
};

// The list of saved characters.
class AFrontEndSelectCharacterState : public AFrontEndBaseState
{
    GIMBREL_CLASS(AFrontEndSelectCharacterState)
public:
    explicit AFrontEndSelectCharacterState(AGameStartSettings* settings = nullptr,
                                           int afterChoice = AFTER_CHOICE_ATTRACT);
    ~AFrontEndSelectCharacterState() override;
    void Update(float dt) override;
    void OnChildPopped(AGameState* popped) override;

    // The list again from the saved characters; the character of that name
    // (exact) selected.
    void FillList(const char* selectName);

    int GetAfterChoice() const { return m_AfterChoice; }
    int GetPendingDeletion() const { return m_PendingDeletion; }
    AGuiFrontEndSelectCharacter* GetDialog() const { return m_pDialog; }

private:
    AGuiFrontEndSelectCharacter* m_pDialog;
    int m_PendingDeletion;
    int m_AfterChoice;
};

// A new character: name, colour and looks over its turning vehicle.
class AFrontEndCreateCharacterState : public AFrontEndBaseState
{
    GIMBREL_CLASS(AFrontEndCreateCharacterState)
public:
    static constexpr std::uint32_t kDefaultColour = 0xFF00C800;
    // The colour used when the dialog reports 0.
    static constexpr std::uint32_t kBlackColour = 0xFF010000;
    static constexpr const char* kPreviewType = "porsche";
    static constexpr const char* kPedestalModel = "basick_pod";
    static constexpr float kPreviewHeight = 1.5f;
    static constexpr float kTurnSpeed = 1.0f;

    explicit AFrontEndCreateCharacterState(AGameStartSettings* settings = nullptr,
                                           int afterChoice = AFTER_CHOICE_ATTRACT);
    ~AFrontEndCreateCharacterState() override;
    void Update(float dt) override;
    bool WantsCloseUpDetail() override;
    AMapArea* GetSceneArea() override;

    void CreatePreview();
    void EndPreviewSession();

    int GetAfterChoice() const { return m_AfterChoice; }
    bool IsSessionRunning() const { return m_bSessionRunning; }
    AUnitId GetPreviewUnit() const { return m_PreviewUnit; }
    const D3DXQUATERNION& GetPreviewRotation() const { return m_Rotation; }
    AGuiFrontEndCreateCharacter* GetDialog() const { return m_pDialog; }

private:
    void UpdatePreview(float dt, std::uint32_t colour);

    D3DXQUATERNION m_Rotation;
    AGuiFrontEndCreateCharacter* m_pDialog;
    bool m_bPreviewCreated;
    bool m_bSessionRunning;
    AUnitId m_PreviewUnit;
    float m_Elapsed;
    int m_AfterChoice;
};

// Loads every saved character; with none the creation comes first, else the
// list. Null settings become fresh default ones.
void StartCharacterChoice(AGameStartSettings* settings, int afterChoice);
// On to the campaign lobby when chosen, with a character, after-choice 0 and
// an in-process session that starts; else back to the attract mode.
void FinishCharacterChoice(AGameStartSettings* settings, bool chosen, int afterChoice);
