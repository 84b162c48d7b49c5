// A hand-built world map for the tests and tools that send one over a
// session: root, 3x3 cells, two overlapping room sections in the centre cell
// and one in each corner cell, and a room graph over those six rooms. And a
// comparison of a received map with the one sent, naming the first
// difference.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Gimbrel/BitStream.h"
#include "World/MapArea.h"
#include "World/MapRoomGraph.h"

namespace MapFixture
{

inline ABoundingBox Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return ABoundingBox(D3DXVECTOR3(x0, y0, z0), D3DXVECTOR3(x1, y1, z1));
}

// Numbers the tree, links its siblings and makes it the area's.
inline void SetTree(AMapArea& area, AMapAreaSection* root)
{
    int counter = 0;
    root->AssignIndices(counter);
    root->BuildLinks();
    area.SetRootSection(root);
}

// A room of the section, its box centred on the section's with the
// half extents along the axes.
inline AMapRoomNode* AddRoom(AMapRoomGraph& graph, const AMapAreaSection& section, const D3DXVECTOR3& extents)
{
    AMapRoomNode* room = graph.AddRoom();
    room->SetSectionIndex(section.GetIndex());
    AOrientedBox box;
    section.GetBounds().GetCentre(&box.Centre);
    box.Axes[0] = {D3DXVECTOR3(1, 0, 0), extents.x};
    box.Axes[1] = {D3DXVECTOR3(0, 1, 0), extents.y};
    box.Axes[2] = {D3DXVECTOR3(0, 0, 1), extents.z};
    room->SetBox(box);
    return room;
}

// Fills the area with the fixture tree and a graph of `rooms` rooms spread
// over the six room sections; returns the room sections.
inline std::vector<AMapAreaSection*> Build(AMapArea& area, int rooms)
{
    AMapAreaSection* root = new AMapAreaSection(Box(-300, -300, -50, 300, 300, 50));
    root->SetActive(true);
    AMapAreaSection* cells[9];
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            cells[y * 3 + x] = root->CreateChild(
                Box(-300 + x * 200.0f, -300 + y * 200.0f, -50, -100 + x * 200.0f, -100 + y * 200.0f, 50));
    std::vector<AMapAreaSection*> roomSections = {
        cells[4]->CreateChild(Box(-90, -90, -10, 10, 90, 10)),
        cells[4]->CreateChild(Box(0, -90, -10, 90, 90, 10)),
        cells[0]->CreateChild(Box(-290, -290, -10, -110, -110, 10)),
        cells[2]->CreateChild(Box(110, -290, -10, 290, -110, 10)),
        cells[6]->CreateChild(Box(-290, 110, -10, -110, 290, 10)),
        cells[8]->CreateChild(Box(110.37f, 110.11f, -10, 290.5f, 290, 10)),
    };
    SetTree(area, root);

    AMapRoomGraph* graph = new AMapRoomGraph;
    for (int i = 0; i < rooms; ++i)
        AddRoom(*graph, *roomSections[i % roomSections.size()], D3DXVECTOR3(40.3f, 30.7f, 9.0f));
    for (int i = 0; i < rooms; i += 2)
        graph->AddCheckpoint(i, rooms - i);
    graph->GetRoom(1)->SetTutorial(3);
    graph->SetBounds(Box(-300, -300, -50, 300, 300, 50));
    graph->SetDefaultLevelShot();
    graph->AddCameraNode(D3DXVECTOR3(12.5f, -7.25f, 30), D3DXVECTOR3(0, 0.6f, 0.8f));
    area.SetRoomGraph(graph);
    area.SetHasContent(true);
    return roomSections;
}

// What a vector sent with the encoding reads back as.
inline D3DXVECTOR3 ThroughEncoding(const D3DXVECTOR3& vector, Gimbrel::TVectorEncoding encoding)
{
    std::uint8_t bytes[16] = {};
    Gimbrel::TBitStream out;
    out.SetVectorEncoding(encoding);
    out.SetBuffer(bytes, sizeof bytes, 1);
    Gimbrel::WriteNetVector(out, vector);
    Gimbrel::TBitStream in;
    in.SetVectorEncoding(encoding);
    in.SetBuffer(bytes, sizeof bytes, 0);
    D3DXVECTOR3 back(0, 0, 0);
    Gimbrel::ReadNetVector(in, back);
    return back;
}

inline std::string SectionDifference(AMapAreaSection* sent, AMapAreaSection* got)
{
    if (!got)
        return "section " + std::to_string(sent->GetIndex()) + " missing";
    const std::string name = "section " + std::to_string(sent->GetIndex());
    if (got->GetIndex() != sent->GetIndex())
        return name + " arrived as " + std::to_string(got->GetIndex());
    const float step = 10000.0f / 65535.0f;
    for (int axis = 0; axis < 3; ++axis)
        if (!(std::fabs(got->GetBounds().Min[axis] - sent->GetBounds().Min[axis]) <= step) ||
            !(std::fabs(got->GetBounds().Max[axis] - sent->GetBounds().Max[axis]) <= step))
            return name + " box off by more than the quantisation step on axis " + std::to_string(axis);
    if (got->GetLinks().size() != sent->GetLinks().size())
        return name + " has " + std::to_string(got->GetLinks().size()) + " links instead of " +
               std::to_string(sent->GetLinks().size());
    for (std::size_t i = 0; i < sent->GetLinks().size(); ++i)
        if (got->GetLinks()[i]->GetIndex() != sent->GetLinks()[i]->GetIndex())
            return name + " link " + std::to_string(i) + " differs";
    std::vector<AMapAreaSection*> sentChildren, gotChildren;
    for (AMapAreaSection* child : sent->GetChildren())
        sentChildren.push_back(child);
    for (AMapAreaSection* child : got->GetChildren())
        gotChildren.push_back(child);
    if (gotChildren.size() != sentChildren.size())
        return name + " has " + std::to_string(gotChildren.size()) + " children instead of " +
               std::to_string(sentChildren.size());
    for (std::size_t i = 0; i < sentChildren.size(); ++i)
    {
        const std::string difference = SectionDifference(sentChildren[i], gotChildren[i]);
        if (!difference.empty())
            return difference;
    }
    return "";
}

// Empty when the received area holds what the server's holds: the same
// section indices, boxes within the quantisation step and links, and the
// reduced room graph (section indices, checkpoint rooms, tutorials, the
// boxes of checkpoint rooms as the link's vector encoding gives them back,
// the camera nodes).
inline std::string Difference(const AMapArea& sent, const AMapArea& got, Gimbrel::TVectorEncoding encoding)
{
    if (!got.HasContent())
        return "no content";
    if (!sent.GetRootSection() || !got.GetRootSection())
        return "no section tree";
    const std::string tree = SectionDifference(sent.GetRootSection(), got.GetRootSection());
    if (!tree.empty())
        return tree;
    const AMapRoomGraph* sentGraph = sent.GetRoomGraph();
    const AMapRoomGraph* gotGraph = got.GetRoomGraph();
    if (!sentGraph || !gotGraph)
        return "no room graph";
    if (gotGraph->GetRoomCount() != sentGraph->GetRoomCount())
        return std::to_string(gotGraph->GetRoomCount()) + " rooms instead of " +
               std::to_string(sentGraph->GetRoomCount());
    if (gotGraph->GetCheckpointCount() != sentGraph->GetCheckpointCount())
        return std::to_string(gotGraph->GetCheckpointCount()) + " checkpoints instead of " +
               std::to_string(sentGraph->GetCheckpointCount());
    for (int i = 0; i < sentGraph->GetCheckpointCount(); ++i)
        if (gotGraph->GetCheckpointRoomIndex(i) != sentGraph->GetCheckpointRoomIndex(i))
            return "checkpoint " + std::to_string(i) + " names another room";
    for (int i = 0; i < sentGraph->GetRoomCount(); ++i)
    {
        const AMapRoomNode* sentRoom = sentGraph->GetRoom(i);
        const AMapRoomNode* gotRoom = gotGraph->GetRoom(i);
        const std::string name = "room " + std::to_string(i);
        if (gotRoom->GetSectionIndex() != sentRoom->GetSectionIndex())
            return name + " section index differs";
        if (gotRoom->GetCheckpointIndex() != sentRoom->GetCheckpointIndex())
            return name + " checkpoint index differs";
        if (gotRoom->GetTutorial() != sentRoom->GetTutorial())
            return name + " tutorial differs";
        if (sentRoom->GetCheckpointIndex() >= 0 &&
            !(gotRoom->GetBox().Centre == ThroughEncoding(sentRoom->GetBox().Centre, encoding)))
            return name + " box centre differs";
    }
    if (gotGraph->GetCameraNodeCount() != sentGraph->GetCameraNodeCount())
        return "camera node count differs";
    return "";
}

} // namespace MapFixture
