// Game states and the per-side game-state stack.
#pragma once

#include "Root/EventHook.h"
#include "Root/Manager.h"

class ARenderSceneEvent;
class AMapArea;

// A screen or mode of the game. Deleted only by its manager, when popped.
class AGameState : public Gimbrel::TObject
{
    GIMBREL_CLASS(AGameState)
public:
    AGameState();
    ~AGameState() override;

    virtual void Update(float dt);
    virtual void EarlyUpdate(float dt);
    virtual void OnChildPushed(AGameState* pushed);
    virtual void OnChildPopped(AGameState* popped);
    virtual void OnChatMessage(const char* text, int playerIndex);
    virtual void OnRenderScene(ARenderSceneEvent* event);
    virtual bool IsSceneVisible();
    // Whether the renderer draws the close-up detail (draw slot 1).
    virtual bool WantsCloseUpDetail();
    virtual AMapArea* GetSceneArea();

    // Pops this state when it is the top of the client stack, else of the
    // server stack; otherwise nothing.
    void PopSelf();
    // F2, F4, F6, Esc, F7 and F8.
    void HandleDebugKeys();
    void UpdateDebugFlyCamera(float dt);
};

// The fly camera's held keys: move D/A x, W/S y, Q/E z; turn left/right
// arrows x, up/down arrows y; each +1 or -1.
void GetDebugFlyMoveInput(float out[3]);
void GetDebugFlyTurnInput(float out[2]);

// One per side: a stack of states, the top one driven every step.
class AGameStateManager : public ANetworkedManagerTask
{
    GIMBREL_CLASS(AGameStateManager)
public:
    // Entries including the null sentinel at the bottom.
    static constexpr int MaxStackEntries = 16;

    AGameStateManager();
    ~AGameStateManager() override;

    int GetTaskCount() override;
    ATask* GetTask(int index) override;
    void Run(float dt) override;
    void RunEarly(float dt);
    // Does nothing; never called.
    virtual void Unused();

    void PushState(AGameState* state);
    void PopState();
    void SetState(AGameState* state);
    AGameState* GetStateBelow(AGameState* state) const;

    AGameState* GetTopState() const { return m_Stack[m_StackCount - 1]; }
    // Used entries, the sentinel included.
    int GetStackCount() const { return m_StackCount; }


private:
    static void ForwardRenderSceneToState(void* owner, void* event);

    int m_StackCount;
    AGameState* m_Stack[MaxStackEntries];
    AEventHook m_SceneHook;
    ATaskFunction<AGameStateManager> m_EarlyTask;
};

extern AGameStateManager* g_pServerStateManager;
extern AGameStateManager* g_pClientStateManager;
