/*
 * Supplies the base effect, whose hooks do nothing, a factory that finds concrete kinds by name,
 * and a fixed pool of effect states. A kind is looked up in the class registry and built with the
 * render allocator; a state pairs such an effect with flags while it is lent out. The pool makes
 * its 512 states once and passes pointers back and forth, so lending one allocates nothing.
 */
#include "Render/TextureEffect.h"

#include <string>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Log.h"
#include "Render/RenderItem.h"
#include "Render/RenderMemory.h"

GIMBREL_REGISTER_CLASS(AModelTextureEffect, Gimbrel::TObject)
GIMBREL_REGISTER_CLASS_EX(AModelTextureEffectPool, AClientManager, GIMBREL_FACTORY(AModelTextureEffectPool), 1, 100,
                          &g_pModelTextureEffectPool, nullptr)

AModelTextureEffectPool* g_pModelTextureEffectPool = nullptr;

AModelTextureEffect::AModelTextureEffect() = default;
AModelTextureEffect::~AModelTextureEffect() = default;

bool AModelTextureEffect::Load(Gimbrel::TXmlReader&)
{
    return true;
}

void AModelTextureEffect::BuildPass(ARenderItem*, int, ATextureEffectPassInfo*) {}

void AModelTextureEffect::ApplyStageStates(ARenderItem*, ARenderSceneEvent*, int, int, int) {}

AModelTextureEffect* AModelTextureEffect::CreateByType(const char* type)
{
    if (!type)
        return nullptr;
    std::string name = std::string("AModelTextureEffect_") + type;
    Gimbrel::TClassInfo* info = StaticClassInfo()->FindByName(name.c_str());
    // The base class itself and a class without a factory count as unknown. "Pattern", say, looks
    // up AModelTextureEffect_Pattern.
    if (!info || info == StaticClassInfo() || !info->GetFactory())
        return nullptr;
    Gimbrel::TObject* object = info->GetFactory()(Gimbrel::GetAllocator(kRenderMemoryGroup));
    return static_cast<AModelTextureEffect*>(object);
}

AModelTextureEffectPool::AModelTextureEffectPool() : m_pNodes(new ATextureEffectState[NODE_COUNT])
{
    m_Free.reserve(NODE_COUNT);
    for (int i = 0; i < NODE_COUNT; ++i)
        m_Free.push_back(&m_pNodes[i]);
    g_pModelTextureEffectPool = this;
}

AModelTextureEffectPool::~AModelTextureEffectPool()
{
    if (g_pModelTextureEffectPool == this)
        g_pModelTextureEffectPool = nullptr;
    m_Free.clear();
    // States still lent out die with this array, so their holders must let go of them first.
    delete[] m_pNodes;
}

ATextureEffectState* AModelTextureEffectPool::Allocate(AModelTextureEffect* effect, uint8_t flags)
{
    if (m_Free.empty())
        return nullptr;
    // Last in, first out: a fresh pool lends m_pNodes[511] first.
    ATextureEffectState* node = m_Free.back();
    m_Free.pop_back();
    node->m_pPrev = node->m_pNext = nullptr;
    node->m_pEffect = effect;
    node->m_Flags = flags;
    return node;
}

void AModelTextureEffectPool::Free(ATextureEffectState* node)
{
    if (!node)
        return;
    // Neighbours are not relinked here, so the node must already be out of its list, and it may
    // come back only once per Allocate.
    node->m_pPrev = node->m_pNext = nullptr;
    node->m_pEffect = nullptr;
    node->m_Flags = 0;
    m_Free.push_back(node);
}

void AModelTextureEffectPool::WarnEmpty()
{
    if (m_bWarnedThisFrame)
        return;
    m_bWarnedThisFrame = true;
    LogWarning("Texture effect pool is empty (%i states in use)\n", int(NODE_COUNT));
}
