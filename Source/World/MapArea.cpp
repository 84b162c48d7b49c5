/*
 * Owns a section tree and a room graph, and keeps one bit per player for who has been sent the
 * area. SendToPlayer sets that bit, RemovePlayer and UnloadForAllPlayers clear it, and SwapPlayers
 * exchanges two of them. Serialise and Deserialise must agree on the stream order: section tree,
 * presence byte, then the graph if there is one.
 */
#include "World/MapArea.h"

#include <algorithm>

#include "Gimbrel/BitStream.h"
#include "Gimbrel/Log.h"
#include "Network/NetworkManager.h"
#include "Network/Packets.h"
#include "World/MapRoomGraph.h"

GIMBREL_REGISTER_CLASS(AMapArea, Gimbrel::TObject)

AMapArea::AMapArea(const AMapAreaCoord& coord, bool serverSide)
    : m_Coord(coord), m_Flags(serverSide ? FLAG_SERVER : 0u)
{
}

AMapArea::~AMapArea()
{
    delete m_pRoot;
    delete m_pRoomGraph;
}

void AMapArea::SetRootSection(AMapAreaSection* section)
{
    m_pRoot = section;
    if (section)
        section->SetArea(this);
}

void AMapArea::SetRoomGraph(AMapRoomGraph* graph)
{
    // Passing the graph already held must not delete it, as the pointer is stored again below.
    if (graph != m_pRoomGraph)
        delete m_pRoomGraph;
    m_pRoomGraph = graph;
}

void AMapArea::SetHasContent(bool on)
{
    m_Flags = on ? (m_Flags | FLAG_HAS_CONTENT) : (m_Flags & ~FLAG_HAS_CONTENT);
    // A change of content makes an earlier send failure worth reporting again, so every player's
    // logged bit is cleared.
    m_SendFailureLogged = 0;
}

namespace
{

void UpdateSection(AMapAreaSection* section, float dt)
{
    ASectionUnitList& units = section->GetUnits();
    for (AUnit* unit = units.GetFirst(); unit;)
    {
        // The successor is taken before Update, so the walk goes on even if the unit leaves this
        // section's list during the call.
        AUnit* next = units.GetNext(unit);
        unit->Update(dt);
        unit = next;
    }
    for (AMapAreaSection* child : section->GetChildren())
    {
        // An inactive child cuts off its whole subtree, including active sections further down.
        if (child->IsActive())
            UpdateSection(child, dt);
    }
}

} // namespace

void AMapArea::UpdateUnits(float dt)
{
    if (m_pRoot && m_pRoot->IsActive())
        UpdateSection(m_pRoot, dt);
}

void AMapArea::RenderUnits(ARenderSceneEvent* event)
{
    if (m_pRoot)
        m_pRoot->RenderUnits(event);
}

bool AMapArea::SendToPlayer(int player)
{
    // The masks hold 32 bits, so a shift by an index outside 0 to 31 would be undefined.
    if (player < 0 || player >= 32)
        return false;
    const std::uint32_t bit = 1u << player;
    if (m_SentMask & bit)
        return true;
    if (!APacketLoadMap::Send(player))
    {
        // A failure is logged once per player, and only for a server area with content; later
        // attempts fail silently until SetHasContent resets the mask.
        if (IsServerSide() && HasContent() && !(m_SendFailureLogged & bit))
        {
            m_SendFailureLogged |= bit;
            LogError("The map area could not be sent to player %d\n", player);
        }
        return false;
    }
    // Set only after a successful send, so a failed one is tried again on the next call.
    m_SentMask |= bit;
    return true;
}

void AMapArea::RemovePlayer(int player)
{
    if (player < 0 || player >= 32)
        return;
    m_SentMask &= ~(1u << player);
    if (m_pRoot)
        m_pRoot->SetPlayerVisible(player, false);
}

namespace
{

struct ASwapContext
{
    int a, b;
};

bool SwapUnitPlayers(AUnit* unit, void* context)
{
    const ASwapContext* swap = static_cast<const ASwapContext*>(context);
    unit->SwapPlayers(swap->a, swap->b);
    return true;
}

} // namespace

void AMapArea::SwapPlayers(int a, int b)
{
    if (a < 0 || a >= 32 || b < 0 || b >= 32)
        return;
    // Both bits are read before either is cleared. With a = 1, b = 3 and mask 0010 in binary, bitA
    // is 1 and bitB is 0, which gives 1000. Equal indices leave the mask as it was.
    const std::uint32_t bitA = (m_SentMask >> a) & 1, bitB = (m_SentMask >> b) & 1;
    m_SentMask &= ~((1u << a) | (1u << b));
    m_SentMask |= (bitA << b) | (bitB << a);
    ASwapContext context{a, b};
    if (m_pRoot)
        m_pRoot->ForEachUnit(&SwapUnitPlayers, &context, true, false);
}

void AMapArea::UnloadForAllPlayers()
{
    const int count = g_pNetworkManager ? std::min(g_pNetworkManager->GetPlayerCount(), 32) : 0;
    for (int player = 0; player < count; ++player)
    {
        const std::uint32_t bit = 1u << player;
        if (!(m_SentMask & bit))
            continue;
        m_SentMask &= ~bit;
        APacketUnloadMap::Send(player);
        if (m_pRoot)
            m_pRoot->SetPlayerVisible(player, false);
    }
}

bool AMapArea::Serialise(Gimbrel::TBitStream& stream)
{
    if (m_pRoot && !m_pRoot->Write(stream))
        return false;
    stream.WriteUInt8(m_pRoomGraph ? 1 : 0);
    if (m_pRoomGraph && !m_pRoomGraph->Write(stream))
        return false;
    return !stream.HasOverflowed();
}

namespace
{

bool SetSectionArea(AMapAreaSection* section, void* area)
{
    section->SetArea(static_cast<AMapArea*>(area));
    return true;
}

} // namespace

bool AMapArea::Deserialise(Gimbrel::TBitStream& stream)
{
    // The old content goes before anything is read, so a failed read leaves the area empty and
    // without its content flag.
    delete m_pRoot;
    m_pRoot = nullptr;
    SetRoomGraph(nullptr);
    SetHasContent(false);

    AMapAreaSection* root = AMapAreaSection::Read(stream, nullptr);
    if (!root)
    {
        LogError("Map area stream: the section tree is cut off or malformed\n");
        return false;
    }
    root->BuildLinks();
    root->ForEachSection(&SetSectionArea, this);
    std::uint8_t present = 0;
    stream.ReadUInt8(present);
    AMapRoomGraph* graph = nullptr;
    // Any value other than 1 counts as no graph.
    if (present == 1)
    {
        graph = new AMapRoomGraph;
        if (!graph->Read(stream))
        {
            LogError("Map area stream: the room graph is cut off or malformed\n");
            delete graph;
            delete root;
            return false;
        }
    }
    // Also catches a stream that ended at the presence byte, where present could otherwise pass
    // for a missing graph.
    if (stream.HasOverflowed())
    {
        LogError("Map area stream: cut off after the section tree\n");
        delete graph;
        delete root;
        return false;
    }
    // Root and graph stay local until every check has passed, which is why each failure path above
    // deletes them itself.
    m_pRoot = root;
    m_pRoomGraph = graph;
    SetHasContent(true);
    return true;
}
