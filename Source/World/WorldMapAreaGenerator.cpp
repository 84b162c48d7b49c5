#include "World/WorldMapAreaGenerator.h"

#include "World/MapArea.h"
#include "World/MapRoomGraph.h"

GIMBREL_REGISTER_CREATABLE(AWorldMapAreaGenerator, Gimbrel::TObject)

AWorldMapAreaGenerator::AWorldMapAreaGenerator() = default;
AWorldMapAreaGenerator::~AWorldMapAreaGenerator() = default;

bool AWorldMapAreaGenerator::CreateEmptyContent(AMapArea* area)
{
    if (!area)
        return false;
    const D3DXVECTOR3 origin(0.0f, 0.0f, 0.0f);
    ABoundingBox box;
    box.SetCentreHalfExtents(origin, D3DXVECTOR3(kEmptyRootHalfExtent, kEmptyRootHalfExtent, kEmptyRootHalfExtent));
    AMapAreaSection* root = new AMapAreaSection(box);
    root->SetActive(true);
    root->AssignIndices(m_SectionCounter);
    root->BuildLinks();
    area->SetRootSection(root);
    area->SetHasContent(true);
    AMapRoomGraph* graph = new AMapRoomGraph;
    ABoundingBox bounds;
    bounds.SetCentreHalfExtents(
        origin, D3DXVECTOR3(kEmptyBoundsHalfExtent, kEmptyBoundsHalfExtent, kEmptyBoundsHalfExtent));
    graph->SetBounds(bounds);
    area->SetRoomGraph(graph);
    m_SectionCounter = 0;
    return true;
}

void AWorldMapAreaGenerator::Clear(AMapArea* area)
{
    if (!area)
        return;
    area->UnloadForAllPlayers();
    delete area->GetRootSection();
    area->SetRootSection(nullptr);
    area->SetHasContent(false);
    area->SetRoomGraph(nullptr);
}
