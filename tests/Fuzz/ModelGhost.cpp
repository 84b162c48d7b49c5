// A model unit's ghost update as a client reads it: the first byte picks
// the vector encoding, whether the update is full, and a model or a meld
// ghost; the rest is the update. A ghost that did not get its model info
// from a failed full update is removed, and the special material it keeps
// names one of the thirteen types.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "Network/NetworkBitStream.h"
#include "Root/Manager.h"
#include "Unit/UnitManager.h"
#include "Unit/UnitModel.h"
#include "World/MapArea.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static AMapArea* area = [] {
        Fuzz::QuietLog();
        g_NetworkedCreationMode = kCreatingClientSide;
        new AUnitManager();
        g_NetworkedCreationMode = kCreatingNoSide;
        AMapArea* made = new AMapArea(AMapAreaCoord{}, false);
        AMapAreaSection* root = new AMapAreaSection(ABoundingBox(D3DXVECTOR3(-2000, -2000, -2000),
                                                                 D3DXVECTOR3(2000, 2000, 2000)));
        root->CreateChild(ABoundingBox(D3DXVECTOR3(-50, -50, -50), D3DXVECTOR3(50, 50, 50)));
        int counter = 0;
        root->AssignIndices(counter);
        made->SetRootSection(root);
        made->SetHasContent(true);
        return made;
    }();
    if (size < 1)
        return 0;
    const bool full = (data[0] & 2) != 0;
    const Gimbrel::TClassInfo* ghostClass =
        (data[0] & 4) ? ACLUnitMeld::StaticClassInfo() : ACLUnitModel::StaticClassInfo();
    AUnitCreateData create;
    create.m_pStartSection = area->GetRootSection();
    auto* ghost = static_cast<ACLUnitModel*>(
        g_pClientUnitManager->CreateUnitOfClass(nullptr, const_cast<Gimbrel::TClassInfo*>(ghostClass), &create));
    if (!ghost)
        Fuzz::Fail("no ghost");
    std::vector<std::uint8_t> payload(data + 1, data + size);
    ANetworkBitStream encoding;
    encoding.SetVectorEncoding(data[0] & 1 ? Gimbrel::TVectorEncoding::Raw : Gimbrel::TVectorEncoding::Compact);
    ANetworkBitStream stream(encoding, payload.data(), std::int32_t(payload.size()), 0);
    ghost->ReadGhost(stream, full, 0);
    if (ghost->GetSpcMatType() >= SPCMAT_TYPE_COUNT)
        Fuzz::Fail("special material out of range");
    if (stream.HasOverflowed() && full && !(ghost->GetClientFlags() & ACLUnitModel::CLIENT_MODEL_INFO) &&
        !ghost->IsMarkedRemoved())
        Fuzz::Fail("a failed first update left the ghost");
    if (!ghost->GetSection())
        Fuzz::Fail("a ghost outside the map");
    g_pClientUnitManager->DestroyUnit(ghost);
    return 0;
}
