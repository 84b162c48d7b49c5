/*
 * Scatters entities under the context space from a list of nodes. ReadXml resolves the type of
 * each node and fills in defaults. Generate takes the node's placement from the space's frame into
 * the world, adds the random offset, snaps to the surface if asked, and creates the entity. Child
 * layouts then run under each entity that could be initialised.
 */
#include "Layout/RMEntityLayout.h"

#include "Gimbrel/Geometry.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/Xml.h"
#include "Layout/RMEntity.h"
#include "Layout/RMLevel.h"
#include "Layout/RMManager.h"
#include "Layout/RMSpace.h"

RM_REGISTER_CREATABLE(RMEntityLayout, RMLayout)

namespace
{

constexpr float kDegreesToRadians = 0.017453292f;

} // namespace

RMEntityLayout::RMEntityLayout(Gimbrel::TAllocator* allocator)
    : RMLayout(allocator), m_Nodes(RMStdAllocator<RMEntityNode>(allocator))
{
}

bool RMEntityLayout::ReadXml(Gimbrel::TXmlReader* reader)
{
    const int depth = reader->GetDepth();
    while (reader->NextNodeBelow(depth))
    {
        if (!reader->IsElementNamed("Node"))
            continue;
        RMEntityNode node;
        // Stays null for a missing or unknown type, and the test at the end of the loop then drops
        // the node.
        node.pEntityType = nullptr;
        if (const char* typeName = reader->GetAttribute("Entity"))
        {
            RMSpaceType* type =
                g_pRMManager ? g_pRMManager->FindSpaceType(typeName, RMEntityType::StaticClassInfo(), false) : nullptr;
            if (!type)
                LogError("Have unknown entity type '%s'\n", typeName);
            node.pEntityType = static_cast<RMEntityType*>(type);
        }
        float degrees = 0.0f;
        reader->ReadFloat(degrees, "Rotation", false);
        // The file gives degrees about the z axis: 90 becomes 90 * 0.017453292 = 1.5708 radians.
        QuatSetAxisAngle(&node.Rotation, g_UnitZ, degrees * kDegreesToRadians);
        node.Extents = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
        reader->ReadVector3(node.Extents, "Extents", false);
        node.SnapToSurface = false;
        reader->ReadBool(node.SnapToSurface, "SnapToSurface", false);
        node.RandomOffset = 0.0f;
        reader->ReadFloat(node.RandomOffset, "RandomOffset", false);
        node.Repeat = 1;
        reader->ReadInt(node.Repeat, "Repeat", false);
        const bool hasPosition = reader->ReadVector3(node.Position, "Position", false);
        // A node without a position is dropped without a message; only an unknown type is logged.
        if (node.pEntityType && hasPosition)
            m_Nodes.push_back(node);
    }
    return true;
}

bool RMEntityLayout::Generate(RMLayoutContext* context)
{
    RMSpace* space = context->space;
    RMLevel* level = context->level;
    if (!space || !level)
        return false;
    const RMTransform& transform = space->GetTransform();
    for (const RMEntityNode& node : m_Nodes)
    {
        // A Repeat of 0 or less makes nothing.
        for (int i = 0; i < node.Repeat; ++i)
        {
            D3DXVECTOR3 position;
            transform.TransformPoint(&position, node.Position);
            D3DXQUATERNION rotation;
            transform.RotateOrientation(&rotation, node.Rotation, node.Position);
            // Random numbers are drawn only for a positive offset, so giving a node an offset, or
            // changing its Repeat, shifts the draws of everything generated later.
            if (node.RandomOffset > 0.0f && g_pRMManager)
            {
                Gimbrel::TRandom& random = g_pRMManager->m_Random;
                // Drawn one statement at a time to fix the order x, y, z; C++ leaves the order of
                // evaluating function arguments open.
                const float x = random.GetSignedFloat();
                const float y = random.GetSignedFloat();
                const float z = random.GetSignedFloat();
                // Added after the transform, so the offset lies along the world axes, not those of
                // the space.
                position += D3DXVECTOR3(x, y, z) * node.RandomOffset;
            }
            // Must follow the offset, so that the height is asked for at the scattered point.
            if (node.SnapToSurface)
                space->QueryHeight(&position);

            RMSpace* entity = level->CreateSpace(RMEntity::StaticClassInfo(), node.pEntityType, space);
            // Without storage nothing more can be made from this node.
            if (!entity)
                break;
            // The entity already has its parent from CreateSpace, which it needs to turn this
            // world placement into a local one.
            entity->SetWorldPlacement(position, rotation, node.Extents);
            // The result of the child layouts is not used, so a failing child does not stop the
            // remaining entities.
            if (level->InitialiseSpace(entity))
                GenerateChildren(context, entity, 0);
        }
    }
    return true;
}
