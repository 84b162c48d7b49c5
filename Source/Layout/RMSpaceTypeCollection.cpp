/*
 * Gathers space types with their chances and draws one at random, weighted by chance.
 */
#include "Layout/RMSpaceTypeCollection.h"

#include "Layout/RMManager.h"
#include "Layout/RMSpaceType.h"

RM_REGISTER_CLASS(RMSpaceTypeCollection, Gimbrel::TObject)

RMSpaceTypeCollection::RMSpaceTypeCollection()
    : m_pAllocator(RMGetManagerAllocator()), m_Candidates(RMStdAllocator<RMSpaceTypeCandidate>(m_pAllocator))
{
}

RMSpaceTypeCollection::~RMSpaceTypeCollection()
{
    decltype(m_Candidates)(RMStdAllocator<RMSpaceTypeCandidate>(m_pAllocator)).swap(m_Candidates);
}

void RMSpaceTypeCollection::Add(RMSpaceType* type)
{
    if (type)
        m_Candidates.push_back(RMSpaceTypeCandidate{type, type->GetChance()});
}

RMSpaceType* RMSpaceTypeCollection::PickRandom()
{
    if (!g_pRMManager)
        return nullptr;
    Gimbrel::TRandom& random = g_pRMManager->m_Random;
    RMSpaceType* pick = nullptr;
    float total = 0.0f;
    for (const RMSpaceTypeCandidate& candidate : m_Candidates)
    {
        if (!(candidate.chance > 0.0f))
            continue;
        // Each candidate replaces the pick with probability chance / newTotal, which gives a
        // weighted draw in one pass: with chances 1 and 3, the first is taken at r >= 0 and the
        // second replaces it at r >= 0.25. Candidates without a positive chance are skipped, so
        // the result can be null.
        const float newTotal = total + candidate.chance;
        const float r = random.GetFloat();
        if (r >= total / newTotal)
            pick = candidate.type;
        total = newTotal;
    }
    return pick;
}
