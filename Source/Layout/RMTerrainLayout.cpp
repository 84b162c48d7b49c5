/*
 * Reads terrain definitions from XML and builds them into a level. The terrain layout creates the
 * terrain, sets its extent and noise layers, and then generates its children, each of which looks
 * up that terrain through the context's space and adds affectors to it. Reading fills plain
 * members and fixed node arrays; generating only reads them, so ReadXml has to come before
 * Generate. The helpers at the top hold what the layouts share: finding the terrain, creating an
 * affector, and parsing names and node lists.
 */
#include "Layout/RMTerrainLayout.h"

#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMLevel.h"
#include "Layout/RMTerrain.h"

#include <climits>
#include <cmath>

RM_REGISTER_CREATABLE(RMTerrainLayout, RMLayout)
RM_REGISTER_CREATABLE(RMTerrainAffectorLayout, RMLayout)
RM_REGISTER_CREATABLE(RMTerrainBorderLayout, RMLayout)
RM_REGISTER_CREATABLE(RMTerrainRoadLayout, RMLayout)

namespace
{

// The terrain the layout builds on, or null (logged) when its space is
// none.
RMTerrain* ContextTerrain(const RMLayoutContext* context, const RMLayout* layout)
{
    // A missing context is treated like a missing space. The kind check is what makes the
    // static_cast below valid, since the context may hold some other space.
    RMSpace* space = context ? context->space : nullptr;
    if (space && space->IsKindOf(RMTerrain::StaticClassInfo()))
        return static_cast<RMTerrain*>(space);
    LogWarning("Layout '%s' must lie under a terrain\n", layout->GetName());
    return nullptr;
}

// A new affector of the context's terrain with its height, range and action;
// null (reported) when the layout lies under no terrain or memory runs out.
RMTerrainAffector* AddTerrainAffector(const RMLayoutContext* context, const RMLayout* layout, float height,
                                      float range, std::int32_t action, RMTerrain** terrainOut = nullptr)
{
    // The caller still has to set the shape and nodes. terrainOut is written only on success, so
    // it must not be used after a null return.
    RMTerrain* terrain = ContextTerrain(context, layout);
    if (!terrain)
        return nullptr;
    RMTerrainAffector* affector = terrain->AddAffector();
    if (!affector)
        return nullptr;
    affector->SetHeight(height);
    affector->SetRange(range);
    affector->SetAction(action);
    if (terrainOut)
        *terrainOut = terrain;
    return affector;
}

// Reads one text attribute that must be one of a list of names; false
// (reported) when it is missing or unknown.
bool ReadName(Gimbrel::TXmlReader* reader, const char* field, std::int32_t (*parse)(const char*),
              std::int32_t none, std::int32_t* out)
{
    char text[32];
    if (!reader->ReadString(text, sizeof(text), field, true))
        return false;
    // The parser answers with the none value for a name it doesn't know, so none doubles as the
    // error mark and out keeps its old value.
    const std::int32_t value = parse(text);
    if (value == none)
    {
        reader->ReportError("Unknown %s '%s'", field, text);
        return false;
    }
    *out = value;
    return true;
}

// Walks the "Node" children of the layout's element (leaving the reader on
// its last node); read fills a node from the current element and says
// whether it is taken. At most max nodes are kept; later ones are reported
// and ignored. Returns the count kept.
template <class ReadNode>
std::int32_t ReadNodes(Gimbrel::TXmlReader* reader, RMTerrainLayoutNode* nodes, std::int32_t max, ReadNode read)
{
    std::int32_t count = 0;
    // The depth is taken before the walk starts, because the reader moves with every step. The
    // walk visits deeper descendants too, so the test below lets through only elements exactly one
    // level down.
    const std::int32_t depth = reader->GetDepth();
    while (reader->NextNodeBelow(depth))
    {
        if (reader->GetDepth() != depth + 1 || !reader->IsElementNamed("Node"))
            continue;
        if (count >= max)
        {
            reader->ReportWarning("More than %i nodes; the rest are ignored", max);
            continue;
        }
        // A refused node doesn't advance the count, so the next one overwrites its slot and the
        // kept nodes stay contiguous. If the second of three is refused, the third lands in index
        // 1.
        if (read(&nodes[count]))
            ++count;
    }
    return count;
}

// Seeds travel as float parameters; to the nearest integer, held in range.
std::int32_t SeedFromParameter(float value)
{
    // The comparison is negated so that NaN, which fails every comparison, also ends here instead
    // of reaching the conversion.
    if (!(value > static_cast<float>(INT_MIN)))
        return INT_MIN;
    // INT_MAX becomes 2147483648 as a float. The largest float below that is 2147483520, which
    // fits an int, so the cast below can't overflow.
    if (!(value < static_cast<float>(INT_MAX)))
        return INT_MAX;
    return static_cast<std::int32_t>(std::lround(value));
}

} // namespace

// ---------------------------------------------------------------------------
// RMTerrainLayout

RMTerrainLayout::RMTerrainLayout(Gimbrel::TAllocator* allocator)
    : RMLayout(allocator), m_Offset{0.0f, 0.0f}, m_Size{0.0f, 0.0f}, m_MinHeight(0.0f), m_HeightRange(0.0f)
{
}

bool RMTerrainLayout::ReadXml(Gimbrel::TXmlReader* reader)
{
    // Each field is read even after an earlier one has failed, since &= doesn't short-circuit; one
    // pass therefore tries all four. Fields that were read stay set when the result is false.
    RMLayout::ReadXml(reader);
    bool ok = reader->ReadVector2(m_Offset, "Offset", true);
    ok &= reader->ReadVector2(m_Size, "Size", true);
    ok &= reader->ReadFloat(m_MinHeight, "MinHeight", true);
    ok &= reader->ReadFloat(m_HeightRange, "HeightRange", true);
    return ok;
}

bool RMTerrainLayout::Generate(RMLayoutContext* context)
{
    // The context and its level must exist here, unlike the space that the child layouts look for.
    RMSpace* space = context->level->CreateSpace(RMTerrain::StaticClassInfo(), nullptr, nullptr);
    if (!space)
    {
        LogError("Layout '%s' could not create its terrain\n", GetName());
        return false;
    }
    RMTerrain* terrain = static_cast<RMTerrain*>(space);
    // The extent must be set before the children are generated: borders and roads place their
    // nodes from the terrain's bounds.
    terrain->SetExtent(m_Offset[0], m_Offset[1], m_Size[0], m_Size[1], m_MinHeight, m_HeightRange);

    static const char* const kFields[] = {"seed", "height", "scalex", "scaley", "offsetx", "offsety"};
    for (int i = 1; i <= RMTerrain::LAYER_COUNT; ++i)
    {
        // In the order of kFields: seed 0, height 0, scales 1 and offsets 0. These are the layer's
        // values when there is no entry.
        float values[6] = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f};
        if (context->entry)
        {
            for (int f = 0; f < 6; ++f)
            {
                char name[30];
                // Parameter names count layers from 1 while SetLayer counts from 0, so
                // "perlin1seed" belongs to layer 0.
                FormatString30(name, "perlin%i%s", i, kFields[f]);
                context->entry->GetParameter(name, &values[f]);
            }
        }
        const RMTerrainLayer layer{SeedFromParameter(values[0]), values[1], values[2], values[3], values[4], values[5]};
        terrain->SetLayer(i - 1, layer);
    }

    // The terrain has to be complete by now. The outcome of the children isn't looked at, so the
    // layout succeeds once its terrain exists.
    GenerateChildren(context, terrain, 0);
    return true;
}

// ---------------------------------------------------------------------------
// RMTerrainAffectorLayout

RMTerrainAffectorLayout::RMTerrainAffectorLayout(Gimbrel::TAllocator* allocator)
    : RMLayout(allocator), m_Action(RM_AFFECTOR_ACTION_NONE), m_Style(RM_AFFECTOR_STYLE_NONE),
      m_NodeType(RM_AFFECTOR_NODE_NONE), m_NodeCount(0), m_Nodes{}, m_Range(10.0f), m_Height(0.0f), m_Radius(0.0f),
      m_Min{0.0f, 0.0f}, m_Max{0.0f, 0.0f}
{
}

bool RMTerrainAffectorLayout::AddChild(RMLayout*) { return false; }

// The three names are read first and any bad one ends the read. The numbers are optional, and the
// nodes come last because walking them moves the reader off this element.
bool RMTerrainAffectorLayout::ReadXml(Gimbrel::TXmlReader* reader)
{
    RMLayout::ReadXml(reader);
    if (!ReadName(reader, "Style", RMParseAffectorStyle, RM_AFFECTOR_STYLE_NONE, &m_Style))
        return false;
    // A box is described by its two corners, so it needs no "NodeType" and gets a fixed one.
    if (m_Style == RM_AFFECTOR_BOX)
        m_NodeType = RM_AFFECTOR_NODE_2D;
    else if (!ReadName(reader, "NodeType", RMParseAffectorNodeType, RM_AFFECTOR_NODE_NONE, &m_NodeType))
        return false;
    if (!ReadName(reader, "Action", RMParseAffectorAction, RM_AFFECTOR_ACTION_NONE, &m_Action))
        return false;
    // Radius and height must be read before the nodes, which start from them. With a layout height
    // of 5, a node begins at 5 and its own "Height" of 8 replaces that.
    reader->ReadFloat(m_Radius, "Radius", false);
    reader->ReadFloat(m_Range, "Range", false);
    reader->ReadFloat(m_Height, "Height", false);
    reader->ReadVector2(m_Min, "Min", false);
    reader->ReadVector2(m_Max, "Max", false);

    m_NodeCount = ReadNodes(reader, m_Nodes, MAX_NODES, [&](RMTerrainLayoutNode* node) {
        float position[2];
        // A node without a position is dropped, but the layout itself still reads successfully.
        if (!reader->ReadVector2(position, "Position", true))
            return false;
        *node = RMTerrainLayoutNode{position[0], position[1], m_Height, m_Radius};
        reader->ReadFloat(node->radius, "Radius", false);
        reader->ReadFloat(node->height, "Height", false);
        return true;
    });
    return true;
}

bool RMTerrainAffectorLayout::Generate(RMLayoutContext* context)
{
    RMTerrainAffector* affector = AddTerrainAffector(context, this, m_Height, m_Range, m_Action);
    if (!affector)
        return false;
    affector->SetRadius(m_Radius);
    // A box is done once its corners are set; nodes that were read for it are not passed on.
    if (m_Style == RM_AFFECTOR_BOX)
    {
        affector->SetBox(D3DXVECTOR2(m_Min[0], m_Min[1]), D3DXVECTOR2(m_Max[0], m_Max[1]));
        return true;
    }
    affector->SetShape(m_Style, m_NodeType, m_NodeCount);
    for (int i = 0; i < m_NodeCount; ++i)
    {
        const RMTerrainLayoutNode& node = m_Nodes[i];
        const D3DXVECTOR2 position(node.x, node.y);
        // The node type decides how much of a node is handed over: the position alone, the
        // position and height, or all three values. For 2D nodes the height set on the affector as
        // a whole is the one given.
        if (m_NodeType == RM_AFFECTOR_NODE_2D)
            affector->SetNode(i, position);
        else if (m_NodeType == RM_AFFECTOR_NODE_3D)
            affector->SetNode(i, position, node.height);
        else
            affector->SetNode(i, position, node.height, node.radius);
    }
    return true;
}

// ---------------------------------------------------------------------------
// RMTerrainBorderLayout

RMTerrainBorderLayout::RMTerrainBorderLayout(Gimbrel::TAllocator* allocator)
    : RMLayout(allocator), m_BlockFlags(0), m_Height(1.0f), m_Range(1.0f)
{
}

bool RMTerrainBorderLayout::AddChild(RMLayout*) { return false; }

bool RMTerrainBorderLayout::ReadXml(Gimbrel::TXmlReader* reader)
{
    RMLayout::ReadXml(reader);
    // The order must match the BLOCK_ values, as the index is used as the bit number: "BlockWest"
    // is index 2 and BLOCK_WEST is 4, which is bit 2.
    static const char* const kFlags[] = {"BlockEast", "BlockNorth", "BlockWest", "BlockSouth"};
    for (int bit = 0; bit < 4; ++bit)
    {
        bool set = false;
        reader->ReadBool(set, kFlags[bit], false);
        SetBitFlag(&m_BlockFlags, bit, set);
    }
    reader->ReadFloat(m_Height, "Height", false);
    reader->ReadFloat(m_Range, "Range", false);
    return true;
}

bool RMTerrainBorderLayout::Generate(RMLayoutContext* context)
{
    RMTerrain* terrain = nullptr;
    // The terrain is asked for as well, because the nodes are placed from its bounds.
    RMTerrainAffector* affector = AddTerrainAffector(context, this, m_Height, m_Range, RM_AFFECTOR_ADD, &terrain);
    if (!affector)
        return false;
    affector->SetShape(RM_AFFECTOR_CHAINLIST, RM_AFFECTOR_NODE_2D, 4);
    const ABoundingBox& bounds = terrain->GetBounds();
    // The chain runs from the south-west corner over north-west and north-east to south-east,
    // leaving the south side open. Bounds of 0..100 give (0,0), (0,100), (100,100), (100,0).
    affector->SetNode(0, D3DXVECTOR2(bounds.Min.x, bounds.Min.y));
    affector->SetNode(1, D3DXVECTOR2(bounds.Min.x, bounds.Max.y));
    affector->SetNode(2, D3DXVECTOR2(bounds.Max.x, bounds.Max.y));
    affector->SetNode(3, D3DXVECTOR2(bounds.Max.x, bounds.Min.y));
    return true;
}

// ---------------------------------------------------------------------------
// RMTerrainRoadLayout

RMTerrainRoadLayout::RMTerrainRoadLayout(Gimbrel::TAllocator* allocator)
    : RMLayout(allocator), m_NodeCount(0), m_Nodes{}, m_Width(20.0f), m_Range(50.0f)
{
}

bool RMTerrainRoadLayout::AddChild(RMLayout*) { return false; }

bool RMTerrainRoadLayout::ReadXml(Gimbrel::TXmlReader* reader)
{
    RMLayout::ReadXml(reader);
    // The width has to be known before the nodes are read, since it is the radius of each node
    // that gives no "Width" of its own.
    reader->ReadFloat(m_Width, "Width", false);
    reader->ReadFloat(m_Range, "Range", false);

    m_NodeCount = ReadNodes(reader, m_Nodes, MAX_NODES, [&](RMTerrainLayoutNode* node) {
        float position[2];
        float height = 0.0f;
        // Both fields are read before either result is tested, so a node lacking both has both
        // looked up. A road node needs its height too, as the road sets the ground to it.
        const bool hasPosition = reader->ReadVector2(position, "Position", true);
        const bool hasHeight = reader->ReadFloat(height, "Height", true);
        if (!hasPosition || !hasHeight)
            return false;
        *node = RMTerrainLayoutNode{position[0], position[1], height, m_Width};
        reader->ReadFloat(node->radius, "Width", false);
        return true;
    });
    return true;
}

bool RMTerrainRoadLayout::Generate(RMLayoutContext* context)
{
    RMTerrain* terrain = ContextTerrain(context, this);
    if (!terrain)
        return false;

    // Without an entry the road follows the nodes from the XML. With one, those nodes play no part
    // and the path is worked out from the entry's parameters.
    if (!context->entry)
    {
        RMTerrainAffector* affector = terrain->AddAffector();
        if (!affector)
            return false;
        affector->SetRange(m_Range);
        affector->SetAction(RM_AFFECTOR_SET);
        affector->SetShape(RM_AFFECTOR_CHAINLIST, RM_AFFECTOR_NODE_3DR, m_NodeCount);
        for (int i = 0; i < m_NodeCount; ++i)
        {
            const RMTerrainLayoutNode& node = m_Nodes[i];
            affector->SetNode(i, D3DXVECTOR2(node.x, node.y), node.height, node.radius);
        }
        return true;
    }

    float centreHeight = 0.0f, centreOffset = 0.0f, borderHeight = 0.0f;
    context->entry->GetParameter("centreheight", &centreHeight);
    context->entry->GetParameter("centreoffset", &centreOffset);
    context->entry->GetParameter("borderheight", &borderHeight);

    // The two tables share their index, so they must be kept in the same order. That order also
    // decides which directions win when more than two are named.
    static const char* const kDirectionNames[] = {"east", "north", "west", "south"};
    static const float kDirections[4][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}};
    int noted[4];
    int count = 0;
    for (int i = 0; i < 4; ++i)
    {
        float value = 0.0f;
        // A direction counts only if its parameter is present and not zero. An entry with "north"
        // 1 and "south" 1 gives noted 1, 3 and a count of 2.
        if (context->entry->GetParameter(kDirectionNames[i], &value) && value != 0.0f)
            noted[count++] = i;
    }
    // No road is wanted here, which is a success. The test comes before AddAffector so that no
    // empty affector is left on the terrain.
    if (count == 0)
        return true;

    D3DXVECTOR3 centre, extents;
    terrain->GetBounds().GetCentre(&centre);
    terrain->GetBounds().GetHalfExtents(&extents);
    RMTerrainAffector* affector = terrain->AddAffector();
    if (!affector)
        return false;
    affector->SetRange(m_Range);
    affector->SetAction(RM_AFFECTOR_SET);
    // One direction gives two nodes, edge and centre; two give three. With three or four
    // directions the path still has three nodes and uses the first two noted.
    const int nodes = count + 1 < 3 ? count + 1 : 3;
    affector->SetShape(RM_AFFECTOR_CHAINLIST, RM_AFFECTOR_NODE_3DR, nodes);
    // Each direction has one zero component, so a node moves from the centre along one axis only.
    // For bounds 0..100, "east" puts node 0 at (100,50), the middle of that edge.
    const float* d = kDirections[noted[0]];
    affector->SetNode(0, D3DXVECTOR2(centre.x + d[0] * extents.x, centre.y + d[1] * extents.y), borderHeight, m_Width);
    // The middle node is shifted towards the first direction. With the same bounds and an offset
    // of 10 it lies at (60,50).
    affector->SetNode(1, D3DXVECTOR2(centre.x + d[0] * centreOffset, centre.y + d[1] * centreOffset), centreHeight,
                      m_Width);
    if (nodes == 3)
    {
        // The path leaves through the second direction. For "east" and "north" it runs (100,50),
        // (60,50), (50,100).
        const float* d2 = kDirections[noted[1]];
        affector->SetNode(2, D3DXVECTOR2(centre.x + d2[0] * extents.x, centre.y + d2[1] * extents.y), borderHeight,
                          m_Width);
    }
    return true;
}
