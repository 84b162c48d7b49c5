// The model viewer: one model, named in the model menu, in front of a fixed
// camera; the mouse turns and moves it, the wheel brings it closer, Escape
// returns to the attract mode.
#pragma once

#include "Platform/Math/D3DXMath.h"
#include "Root/GameState.h"

class AGuiElementModelViewerAnimMenu;
class AGuiElementModelViewerMenu;
class AModel;
class AModelInstance;

class AModelViewerState : public AGameState
{
    GIMBREL_CLASS(AModelViewerState)
public:
    // Radians and world units per mouse unit.
    static constexpr float kTurn = 0.01f;
    static constexpr float kMove = 0.01f;
    static constexpr int kMaxNameLength = 99;

    AModelViewerState();
    ~AModelViewerState() override;

    void Update(float dt) override;
    void OnRenderScene(ARenderSceneEvent* event) override;
    bool IsSceneVisible() override;

    // Empties the viewer, then shows the model of that name when it is one
    // (1-99 of a-z, 0-9 and "_" after ASCII lower-casing) that the model
    // manager holds or whose "art/<name>.x" exists; other names add no
    // model entry.
    void SelectModel(const char* name);
    // Turns and moves the model by this step's mouse.
    void HandleMouse();

    AModel* GetModel() const { return m_pModel; }
    AModelInstance* GetInstance() const { return m_pInstance; }
    const D3DXMATRIX& GetTransform() const { return m_Transform; }
    void SetTransform(const D3DXMATRIX& transform) { m_Transform = transform; }
    AGuiElementModelViewerMenu* GetModelMenu() const { return m_pModelMenu; }
    AGuiElementModelViewerAnimMenu* GetAnimMenu() const { return m_pAnimMenu; }

private:
    // The rotation after the transform's own, about the model's position.
    void TurnInPlace(const D3DXMATRIX& rotation);

    AGuiElementModelViewerMenu* m_pModelMenu;
    AGuiElementModelViewerAnimMenu* m_pAnimMenu;
    AModel* m_pModel;
    AModelInstance* m_pInstance;
    D3DXMATRIX m_Transform;
};
