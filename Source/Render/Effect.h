// Named effect slots. No compiled effect exists behind them: loading never
// succeeds and parameters handed over are dropped, so drawing always uses
// the fixed-function states of the render-state cache.
#pragma once

#include <vector>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Object.h"
#include "Platform/Math/D3DXMath.h"
#include "Root/EventHook.h"
#include "Root/Manager.h"

class AEffect : public Gimbrel::TObject
{
    GIMBREL_CLASS(AEffect)
public:
    // The name is cut to 31 characters.
    explicit AEffect(const char* name = nullptr);
    ~AEffect() override;

    const char* GetName() const { return m_Name; }
    // True when a compiled effect exists (never); sets the load-attempted
    // flag otherwise.
    bool Load();
    bool IsLoaded() const { return m_pCompiled != nullptr; }
    bool WasLoadAttempted() const { return m_bLoadAttempted; }
    void ResetLoadAttempt() { m_bLoadAttempted = false; }

    // Parameter hand-over (kept so drawing code can call it unconditionally).
    void SetMatrix(const char* name, const D3DXMATRIX& value);
    void SetVector(const char* name, const D3DXVECTOR4& value);
    void SetFloat(const char* name, float value);

    // The effect with an empty name used whenever none is given.
    static AEffect* GetDefault();

protected:
    // Kinds that bring their own compiled form hand it over here.
    void SetCompiled(void* compiled) { m_pCompiled = compiled; }

private:
    char m_Name[32];
    void* m_pCompiled = nullptr;
    bool m_bLoadAttempted = false;
};

// Turns effect names into shared effects.
class AEffectManager : public AClientManager
{
    GIMBREL_CLASS(AEffectManager)
public:
    AEffectManager();
    ~AEffectManager() override;

    // Null for a null name; otherwise the effect of exactly that name (case
    // counts), made on first request.
    AEffect* GetEffect(const char* name);

    int GetEffectCount() const { return int(m_Effects.size()); }
    AEffect* GetEffectAt(int index) const { return m_Effects[size_t(index)]; }

private:
    static void OnRenderStart(void* owner, void* event);
    static void OnRenderStop(void* owner, void* event);
    static void OnReload(void* owner, void* event);

    std::vector<AEffect*, Gimbrel::TStdAllocator<AEffect*>> m_Effects;
    AEventHook m_RenderStartHook;
    AEventHook m_RenderStopHook;
    AEventHook m_ReloadHook;
};

extern AEffectManager* g_pEffectManager;
