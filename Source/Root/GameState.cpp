/*
 * Runs the client's and the server's stacks of game states and gives states their shared debug
 * controls. The manager's two tasks and its scene hook pass each call to the top state alone. Slot
 * 0 holds a permanent null, so an empty stack simply has a null top. A pushed state belongs to the
 * manager, which takes it off the stack, tells the state below and then deletes it. A state may
 * therefore be deleted during its own update, and code that can pop must not use the state
 * afterwards.
 */
#include "Root/GameState.h"

#include "Gimbrel/Log.h"
#include "Input/InputManager.h"
#include "Physics/PhysicsManager.h"
#include "Render/RenderFrustum.h"
#include "Render/RenderManager.h"
#include "State/CameraManager.h"
#include "State/DebugFlyState.h"

AGameStateManager* g_pServerStateManager = nullptr;
AGameStateManager* g_pClientStateManager = nullptr;

GIMBREL_REGISTER_CREATABLE(AGameState, Gimbrel::TObject)
GIMBREL_REGISTER_CREATABLE(AGameStateManager, ANetworkedManagerTask)

namespace
{
// Without an input manager no key counts as pressed, so callers need no test of their own.
bool WasPressed(int key)
{
    return g_pInputManager && g_pInputManager->WasKeyPressed(key);
}

bool IsHeld(int key)
{
    return g_pInputManager && g_pInputManager->IsDown(key, g_pInputManager->GetCurrentSnapshot());
}
} // namespace

// Game state base: every operation does nothing.

AGameState::AGameState() = default;
AGameState::~AGameState() = default;
void AGameState::Update(float) {}
void AGameState::EarlyUpdate(float) {}
void AGameState::OnChildPushed(AGameState*) {}
void AGameState::OnChildPopped(AGameState*) {}
void AGameState::OnChatMessage(const char*, int) {}
void AGameState::OnRenderScene(ARenderSceneEvent*) {}
bool AGameState::IsSceneVisible()
{
    // A state that shows a scene must override this.
    return false;
}
bool AGameState::WantsCloseUpDetail()
{
    return false;
}
AMapArea* AGameState::GetSceneArea()
{
    return nullptr;
}

// The manager deletes the state inside PopState, so the caller must return without touching its
// members. A state covered by another one is left where it is.
void AGameState::PopSelf()
{
    if (g_pClientStateManager && g_pClientStateManager->GetTopState() == this)
        g_pClientStateManager->PopState();
    else if (g_pServerStateManager && g_pServerStateManager->GetTopState() == this)
        g_pServerStateManager->PopState();
}

// F6 or Esc may delete the very state this runs on, when that is the fly state. The lines after
// them therefore use only globals and locals, and new code there must do the same.
void AGameState::HandleDebugKeys()
{
    if (WasPressed(KEY_F2))
        SendReloadEvent();
    if (WasPressed(KEY_F4) && g_pRenderManager)
        g_pRenderManager->CycleViewMode();
    if (g_pClientStateManager)
    {
        AGameStateManager* client = g_pClientStateManager;
        // Looks at the top afresh on each call, since F6 may change the stack before Esc is
        // tested.
        auto flying = [client] {
            AGameState* top = client->GetTopState();
            return top && top->IsKindOf(ADebugFlyState::StaticClassInfo());
        };
        if (WasPressed(KEY_F6))
        {
            if (!flying())
                client->PushState(new ADebugFlyState());
            else if (client->GetStackCount() > 2)
                client->PopState();
        }
        // Esc sees the stack as F6 left it.
        if (WasPressed(KEY_ESCAPE) && flying() && client->GetStackCount() > 2)
            client->PopState();
    }
    if (WasPressed(KEY_F7) && g_pRenderManager && g_pRenderManager->GetFrustum())
        g_pRenderManager->GetFrustum()->SetFrozen(!g_pRenderManager->GetFrustum()->IsFrozen());
    if (WasPressed(KEY_F8) && g_pPhysicsManager)
        g_pPhysicsManager->SetDebugView(!g_pPhysicsManager->IsDebugView());
}

void GetDebugFlyMoveInput(float out[3])
{
    // Opposite keys cancel out: D and A held together give 1 - 1 = 0.
    out[0] = (IsHeld(KEY_D) ? 1.0f : 0.0f) - (IsHeld(KEY_A) ? 1.0f : 0.0f);
    out[1] = (IsHeld(KEY_W) ? 1.0f : 0.0f) - (IsHeld(KEY_S) ? 1.0f : 0.0f);
    out[2] = (IsHeld(KEY_Q) ? 1.0f : 0.0f) - (IsHeld(KEY_E) ? 1.0f : 0.0f);
}

void GetDebugFlyTurnInput(float out[2])
{
    // Left and up are the positive directions here, unlike the move input, where right (D) is
    // positive.
    out[0] = (IsHeld(KEY_LEFT) ? 1.0f : 0.0f) - (IsHeld(KEY_RIGHT) ? 1.0f : 0.0f);
    out[1] = (IsHeld(KEY_UP) ? 1.0f : 0.0f) - (IsHeld(KEY_DOWN) ? 1.0f : 0.0f);
}

void AGameState::UpdateDebugFlyCamera(float dt)
{
    if (!g_pCameraManager || !g_pCameraManager->GetActiveCamera())
        return;
    ACamera* camera = g_pCameraManager->GetActiveCamera();

    float move[3];
    float turn[2];
    GetDebugFlyMoveInput(move);
    GetDebugFlyTurnInput(turn);

    // Either Shift key selects the slow speeds for both moving and turning.
    const bool slow = IsHeld(KEY_LSHIFT) || IsHeld(KEY_RSHIFT);
    const float moveSpeed = slow ? 5.0f : 100.0f;
    const float upSpeed = slow ? 1.0f : 50.0f;
    const float yawSpeed = slow ? 0.3f : 0.75f;
    const float pitchSpeed = slow ? 0.2f : 0.5f;

    // Scaling by dt makes the distance depend on time, not on the frame rate. With W held and dt
    // 0.02 the camera moves 1 * 100 * 0.02 = 2 units, or 0.1 with Shift.
    camera->MoveForward(move[1] * moveSpeed * dt);
    camera->MoveRight(move[0] * moveSpeed * dt);
    camera->MoveUp(move[2] * upSpeed * dt);
    camera->Yaw(turn[0] * yawSpeed * dt);
    camera->Pitch(turn[1] * pitchSpeed * dt);
}

// The game-state manager.

AGameStateManager::AGameStateManager()
    : ANetworkedManagerTask(NetworkedTaskPriority(), g_NetworkedCreationMode == kCreatingClientSide),
      m_StackCount(1),
      // Only the client instance's tasks run while paused.
      m_EarlyTask(1500, g_NetworkedCreationMode == kCreatingClientSide, this, &AGameStateManager::RunEarly)
{
    // The count starts at 1, so GetTopState reads slot 0 before anything is pushed; that slot must
    // be null.
    for (AGameState*& entry : m_Stack)
        entry = nullptr;
    // The creation mode in force during construction decides the side. In any other mode the
    // manager registers in neither global.
    if (g_NetworkedCreationMode == kCreatingServerSide)
    {
        SetServerSide(true);
        g_pServerStateManager = this;
    }
    else if (g_NetworkedCreationMode == kCreatingClientSide)
    {
        SetServerSide(false);
        g_pClientStateManager = this;
    }
    // The hook holds a raw pointer to this manager, so the destructor has to detach it.
    m_SceneHook.AttachRenderScene(this, &AGameStateManager::ForwardRenderSceneToState, 10);
}

AGameStateManager::~AGameStateManager()
{
    // The states go first, while the global still points here, so that they can reach their
    // manager as they are torn down.
    SetState(nullptr);
    if (g_pServerStateManager == this)
        g_pServerStateManager = nullptr;
    if (g_pClientStateManager == this)
        g_pClientStateManager = nullptr;
    m_SceneHook.DetachRenderScene();
}

int AGameStateManager::GetTaskCount()
{
    return 2;
}

ATask* AGameStateManager::GetTask(int index)
{
    // Index 0 is the manager's own task, which calls Run; any other index gives the early task,
    // which calls RunEarly.
    if (index == 0)
        return static_cast<ANetworkedManagerTask*>(this);
    return &m_EarlyTask;
}

void AGameStateManager::Unused() {}

void AGameStateManager::Run(float dt)
{
    AGameState* top = GetTopState();
    if (!top)
        return;
    if (WasPressed(KEY_F11) && g_pRenderManager)
        g_pRenderManager->TakeScreenshot(0, ARenderManager::NoScreenshot, ARenderManager::NoScreenshot);
    // Update comes last because it may pop and delete the state that top points to.
    top->Update(dt);
}

void AGameStateManager::RunEarly(float dt)
{
    if (AGameState* top = GetTopState())
        top->EarlyUpdate(dt);
}

// Static because the hook takes a plain function; the owner pointer is the manager given at
// attachment.
void AGameStateManager::ForwardRenderSceneToState(void* owner, void* event)
{
    AGameStateManager* self = static_cast<AGameStateManager*>(owner);
    if (AGameState* top = self->GetTopState())
        top->OnRenderScene(static_cast<ARenderSceneEvent*>(event));
}

void AGameStateManager::PushState(AGameState* state)
{
    // The sentinel uses one of the 16 entries, so at most 15 states fit.
    if (m_StackCount >= MaxStackEntries)
    {
        GIMBREL_CRITICAL_ERROR("Game-state stack full (%i entries)", MaxStackEntries);
    }
    ++m_StackCount;
    m_Stack[m_StackCount - 1] = state;
    // Told after the push, so the covered state already sees the new one on top. For the first
    // state the slot below is the sentinel, and nobody is told.
    if (AGameState* below = m_Stack[m_StackCount - 2])
        below->OnChildPushed(state);
}

void AGameStateManager::PopState()
{
    // The sentinel is never popped.
    if (m_StackCount <= 1)
        return;
    AGameState* old = m_Stack[m_StackCount - 1];
    // The state leaves the stack before the one below is told, so that one finds itself on top
    // again. The popped state is deleted only after the call and can still be read in it, but its
    // pointer must not be kept.
    m_Stack[m_StackCount - 1] = nullptr;
    --m_StackCount;
    if (AGameState* top = m_Stack[m_StackCount - 1])
        top->OnChildPopped(old);
    delete old;
}

void AGameStateManager::SetState(AGameState* state)
{
    // Pops from the top down, so each lower state still gets OnChildPopped before its own turn.
    // Null just empties the stack.
    while (m_StackCount > 1)
        PopState();
    if (state)
        PushState(state);
}

AGameState* AGameStateManager::GetStateBelow(AGameState* state) const
{
    if (!state)
        return nullptr;
    // The search ends at slot 1, so i - 1 never goes below 0. The lowest state yields the null
    // sentinel, the same result as a state that is not on the stack.
    for (int i = m_StackCount - 1; i >= 1; --i)
    {
        if (m_Stack[i] == state)
            return m_Stack[i - 1];
    }
    return nullptr;
}
