/*
 * Hands out shared effect objects by name and keeps track of whether loading them was tried. The
 * manager makes an effect on the first request, returns the same one afterwards and deletes them
 * all in its destructor. Its render-stop and reload hooks walk the same list to clear the
 * load-attempted flags, and a reload then calls Load again.
 */
#include "Render/Effect.h"

#include <cstring>

#include "Gimbrel/String.h"
#include "Render/RenderMemory.h"

AEffectManager* g_pEffectManager = nullptr;

GIMBREL_REGISTER_CLASS(AEffect, Gimbrel::TObject)
GIMBREL_REGISTER_CLASS_EX(AEffectManager, AClientManager, GIMBREL_FACTORY(AEffectManager), 1, 10,
                          &g_pEffectManager, nullptr)

AEffect::AEffect(const char* name)
{
    Gimbrel::CopyString(m_Name, sizeof(m_Name), name);
}

AEffect::~AEffect() = default;

bool AEffect::Load()
{
    // A derived class may have handed over a compiled form through SetCompiled; the flag is then
    // left alone.
    if (m_pCompiled)
        return true;
    m_bLoadAttempted = true;
    return false;
}

void AEffect::SetMatrix(const char*, const D3DXMATRIX&) {}
void AEffect::SetVector(const char*, const D3DXVECTOR4&) {}
void AEffect::SetFloat(const char*, float) {}

AEffect* AEffect::GetDefault()
{
    // Shared by all callers and not part of the manager's list, so it must not be deleted.
    static AEffect s_default;
    return &s_default;
}

AEffectManager::AEffectManager()
    : m_Effects(Gimbrel::TStdAllocator<AEffect*>(Gimbrel::GetAllocator(kRenderMemoryGroup)))
{
    g_pEffectManager = this;
    m_RenderStartHook.AttachRenderStart(this, &AEffectManager::OnRenderStart, 0);
    m_RenderStopHook.AttachRenderStop(this, &AEffectManager::OnRenderStop, 0);
    m_ReloadHook.AttachReload(this, &AEffectManager::OnReload, 0);
}

AEffectManager::~AEffectManager()
{
    // The manager owns its effects, so pointers from GetEffect end with it.
    for (AEffect* effect : m_Effects)
        delete effect;
    m_Effects.clear();
    g_pEffectManager = nullptr;
    m_RenderStartHook.DetachRenderStart();
    m_RenderStopHook.DetachRenderStop();
    m_ReloadHook.DetachReload();
}

AEffect* AEffectManager::GetEffect(const char* name)
{
    if (!name)
        return nullptr;
    // Names are kept to 31 characters, so compare what is kept.
    char key[32];
    // A 40-character name is cut the same way as the stored one and so finds its effect again.
    // Names that share their first 31 characters share one effect.
    Gimbrel::CopyString(key, sizeof(key), name);
    for (AEffect* effect : m_Effects)
    {
        if (std::strcmp(effect->GetName(), key) == 0)
            return effect;
    }
    AEffect* effect = new AEffect(key);
    if (!effect)
        return nullptr;
    m_Effects.push_back(effect);
    return effect;
}

void AEffectManager::OnRenderStart(void*, void*) {}

// The hook functions are static, so the manager arrives as the owner given when attaching.
void AEffectManager::OnRenderStop(void* owner, void*)
{
    for (AEffect* effect : static_cast<AEffectManager*>(owner)->m_Effects)
        effect->ResetLoadAttempt();
}

void AEffectManager::OnReload(void* owner, void*)
{
    for (AEffect* effect : static_cast<AEffectManager*>(owner)->m_Effects)
    {
        effect->ResetLoadAttempt();
        effect->Load();
    }
}
