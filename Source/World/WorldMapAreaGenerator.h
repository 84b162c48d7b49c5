// Fills a map area with content and clears it again.
#pragma once

#include "Gimbrel/Object.h"

class AMapArea;
class AWorldMapManager;

class AWorldMapAreaGenerator : public Gimbrel::TObject
{
    GIMBREL_CLASS(AWorldMapAreaGenerator)
public:
    static constexpr float kEmptyRootHalfExtent = 2000.0f;
    static constexpr float kEmptyBoundsHalfExtent = 1000.0f;

    AWorldMapAreaGenerator();
    ~AWorldMapAreaGenerator() override;

    // One active root section around the origin and an empty room graph.
    bool CreateEmptyContent(AMapArea* area);
    // Tells the players to unload, then deletes the tree and the graph.
    void Clear(AMapArea* area);

    int GetSectionCounter() const { return m_SectionCounter; }

private:
    int m_SectionCounter = 0;
};
