/*
 * Shows a single model that the user picks by typing its name, and lets the mouse turn and move
 * it. Each Update compares the name box with the current model and calls SelectModel when they
 * differ, then lets the animation menu and the mouse act. The mouse changes only m_Transform;
 * OnRenderScene copies it into the instance just before drawing. An instance exists only while its
 * model is loaded, so a null m_pInstance means there is nothing to draw.
 */
#include "State/ModelViewerState.h"

#include <cstring>
#include <string>

#include "Gui/GuiManager.h"
#include "Gui/ModelViewerMenus.h"
#include "Input/InputManager.h"
#include "Render/ModelInstance.h"
#include "Render/ModelManager.h"
#include "Render/RenderItem.h"
#include "Render/RenderScene.h"
#include "Root/FileManager.h"
#include "Root/GameLoader.h"
#include "State/CameraManager.h"

GIMBREL_REGISTER_CREATABLE(AModelViewerState, AGameState)

namespace
{

// Lower-cased (ASCII only) into out; false unless 1-99 of [a-z0-9_].
bool ModelNameFromText(const char* text, std::string& out)
{
    // On failure out may hold the part read so far, so callers use it only after a true result.
    out.clear();
    const std::size_t length = text ? std::strlen(text) : 0;
    if (length < 1 || length > std::size_t(AModelViewerState::kMaxNameLength))
        return false;
    for (std::size_t i = 0; i < length; ++i)
    {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
        out += c;
    }
    return true;
}

// Only the typed side is lower-cased: "Tree" matches a model called "tree", but a name holding
// capitals matches nothing. Neither pointer may be null. The loop stops at the first difference or
// at the shared end, so it never runs past the shorter string.
bool SameModelName(const char* typed, const char* name)
{
    for (;; ++typed, ++name)
    {
        char c = *typed;
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != *name)
            return false;
        if (!c)
            return true;
    }
}

// Whether "art/<name>.x" is there, loose or in a package.
bool ModelFileExists(const std::string& name)
{
    if (!g_pFileManager)
        return false;
    const std::string file = name + ".x";
    return !g_pFileManager->ListFiles("art", file.c_str(), true).empty();
}

} // namespace

AModelViewerState::AModelViewerState()
    : m_pModelMenu(new AGuiElementModelViewerMenu()), m_pAnimMenu(new AGuiElementModelViewerAnimMenu()),
      m_pModel(nullptr), m_pInstance(nullptr)
{
    D3DXMatrixIdentity(&m_Transform);
    m_pModelMenu->ClearModelNames();
    // Models made from keys ("name#shader#effect") cannot be typed: only
    // names that select are listed.
    std::string name;
    // A name is listed only if normalising it changes nothing, so one with a capital or a "#" is
    // left out.
    if (g_pModelManager)
        for (int i = 0; i < g_pModelManager->GetModelCount(); ++i)
            if (const char* model = g_pModelManager->GetModelAt(i)->GetName();
                ModelNameFromText(model, name) && name == model)
                m_pModelMenu->AddModelName(model);
    if (g_pGuiManager)
        g_pGuiManager->SetCursorMode(AGuiManager::CURSOR_OVER_GUI);
}

// The instance is deleted here but the model is not, since it came from the model manager.
AModelViewerState::~AModelViewerState()
{
    delete m_pModelMenu;
    delete m_pAnimMenu;
    delete m_pInstance;
}

bool AModelViewerState::IsSceneVisible()
{
    return true;
}

void AModelViewerState::Update(float)
{
    if (g_pCameraManager)
        g_pCameraManager->GetActiveCamera()->LookAt(D3DXVECTOR3(0.0f, -20.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    // Leaves at once, so nothing else in this step works on a state that is on its way out.
    if (g_pInputManager && g_pInputManager->WasKeyPressed(KEY_ESCAPE))
    {
        if (g_pGameLoader)
            g_pGameLoader->ReturnToDemo(nullptr);
        return;
    }
    // The name box is typed into.
    if (g_pGuiManager)
        g_pGuiManager->InjectKeyboard();
    // Compared as the model's name is made (ASCII lower case), so that a
    // name typed in capitals is not chosen afresh every step.
    const char* name = m_pModelMenu->GetModelName();
    // No model counts as the empty name, so an empty box with no model does nothing. Text that
    // names no model leaves m_pModel null and is therefore tried again on each Update.
    if (!SameModelName(name, m_pModel ? m_pModel->GetName() : ""))
        SelectModel(name);
    m_pAnimMenu->Update();
    // A click on the scene takes the keyboard from the name box, so that
    // the mouse turns the model again.
    if (g_pGuiManager && g_pInputManager && !g_pGuiManager->IsMouseOverGui() &&
        (g_pInputManager->WasKeyPressed(MOUSE_LEFT) || g_pInputManager->WasKeyPressed(MOUSE_RIGHT)))
        g_pGuiManager->DeactivateRootChildren();
    HandleMouse();
}

// Starts by dropping the old instance and resetting the transform, so a new model appears at the
// origin, unturned. If a model is found but does not load, m_pModel stays set without an instance;
// its name then matches the box and the load is not repeated each step.
void AModelViewerState::SelectModel(const char* name)
{
    delete m_pInstance;
    m_pInstance = nullptr;
    m_pModel = nullptr;
    D3DXMatrixIdentity(&m_Transform);

    std::string key;
    // The manager is asked first, so the file search runs only for names it does not hold yet.
    if (ModelNameFromText(name, key) && g_pModelManager &&
        (g_pModelManager->Find(key.c_str()) || ModelFileExists(key)))
        m_pModel = g_pModelManager->GetModel(key.c_str(), 1);
    AModelAnimation* animation = nullptr;
    if (m_pModel && m_pModel->Load())
    {
        m_pInstance = new AModelInstance();
        m_pInstance->CreateDefault(m_pModel, m_Transform);
        animation = m_pInstance->GetAnimation();
    }
    // Called even with null, so that the menu does not keep the animation of the instance deleted
    // above.
    m_pAnimMenu->SetModel(animation);
}

void AModelViewerState::TurnInPlace(const D3DXMATRIX& rotation)
{
    // D3DX matrices keep the position in the fourth row. It is set aside because multiplying by
    // the rotation would swing it round the world origin: a quarter turn about Y would carry a
    // model from (2, 0, 0) to (0, 0, -2).
    const float x = m_Transform._41, y = m_Transform._42, z = m_Transform._43;
    m_Transform._41 = m_Transform._42 = m_Transform._43 = 0.0f;
    D3DXMatrixMultiply(&m_Transform, &m_Transform, &rotation);
    m_Transform._41 = x;
    m_Transform._42 = y;
    m_Transform._43 = z;
}

void AModelViewerState::HandleMouse()
{
    // While a GUI element has the focus the mouse leaves the model alone.
    if (!g_pInputManager || (g_pGuiManager && g_pGuiManager->IsActiveChild()))
        return;
    float move[2];
    g_pInputManager->GetMouseMove(move);
    const uint8_t* now = g_pInputManager->GetCurrentSnapshot();
    const bool left = g_pInputManager->IsDown(MOUSE_LEFT, now);
    const bool right = g_pInputManager->IsDown(MOUSE_RIGHT, now);
    D3DXMATRIX rotation;
    // Both buttons must be tested before either one alone. A movement of 100 units turns the model
    // by 1 radian.
    if (left && right)
        TurnInPlace(*D3DXMatrixRotationY(&rotation, kTurn * move[0]));
    else if (left)
    {
        D3DXMATRIX second;
        D3DXMatrixRotationZ(&rotation, kTurn * move[0]);
        D3DXMatrixRotationX(&second, kTurn * move[1]);
        D3DXMatrixMultiply(&rotation, &rotation, &second);
        TurnInPlace(rotation);
    }
    else if (right)
    {
        m_Transform._41 += kMove * move[0];
        m_Transform._43 -= kMove * move[1];
    }
    // The camera stands at y = -20, so lowering y brings the model closer: a delta of 100 moves it
    // 1 unit. This works with or without a button held.
    if (const int wheel = g_pInputManager->GetWheelDelta(); wheel != 0)
        m_Transform._42 -= kMove * float(wheel);
}

void AModelViewerState::OnRenderScene(ARenderSceneEvent* event)
{
    if (!m_pInstance || !event || event->HasPassFlag(RENDER_PASS_SHADOW))
        return;
    // Other models stay at the identity transform that SelectModel created them with. m_pModel
    // needs no null test, as an instance is made only from a loaded model.
    if (m_pModel->CanMoveInstances())
    {
        m_pInstance->m_Transform = m_Transform;
        m_pInstance->OnTransformChanged();
    }
    AModelRenderItem item;
    m_pInstance->Draw(&item, 0.0f, AModelInstance::SLOT_VIEWER, true);
}
