// The candidate space types of one generation step, with their weights,
// and the weighted random pick among them.
#pragma once

#include "Gimbrel/Object.h"
#include "Layout/RMAlloc.h"

#include <vector>

class RMSpaceType;

struct RMSpaceTypeCandidate
{
    RMSpaceType* type;
    float chance;
};

class RMSpaceTypeCollection : public Gimbrel::TObject
{
public:
    GIMBREL_CLASS(RMSpaceTypeCollection)

    // Empty, storage from the RM manager's allocator.
    RMSpaceTypeCollection();
    ~RMSpaceTypeCollection() override;

    RMSpaceTypeCollection(const RMSpaceTypeCollection&) = delete;
    RMSpaceTypeCollection& operator=(const RMSpaceTypeCollection&) = delete;

    // Appends the type with its current Chance.
    void Add(RMSpaceType* type);
    // One draw of the RM manager's generator per candidate with a positive
    // chance; null when there is none.
    RMSpaceType* PickRandom();

    int GetCount() const { return static_cast<int>(m_Candidates.size()); }
    const RMSpaceTypeCandidate& GetCandidate(int index) const { return m_Candidates[index]; }

private:
    Gimbrel::TAllocator* m_pAllocator;
    std::vector<RMSpaceTypeCandidate, RMStdAllocator<RMSpaceTypeCandidate>> m_Candidates;
};
