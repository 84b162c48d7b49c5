// Level definitions that the layout tests and the generation benchmarks
// share, and reading definitions from text.
#pragma once

#include <cstdint>
#include <cstring>

#include "Gimbrel/Xml.h"
#include "Layout/RMDefinitions.h"

namespace TestSupport
{

// Reads every definition of the text; false when one failed.
inline bool ReadDefinitionText(const char* text)
{
    // The reader lives only for this call and must outlast ReadRMDefinitions, which takes the
    // parsed document from it.
    Gimbrel::TXmlReader reader;
    // The text comes from memory, so this name opens no file here; it only labels the reader's
    // input.
    reader.SetFileName("test.rdef");
    // The length passed counts the terminating zero: a text of 4 characters such as "<a/>" is
    // passed as 5. The text must therefore be a zero-terminated string and not null. When parsing
    // fails the function stops here and no definition of the text is read.
    if (!reader.Parse(text, static_cast<std::int32_t>(std::strlen(text)) + 1))
        return false;
    // The definitions go to the shared layout manager rather than back to the caller, who gets
    // only success or failure. The manager must therefore exist first, as GameFolder arranges.
    // LoadGeneratedRace looks its layout up before it calls this, so a second race does not read
    // the same text again, and it numbers the space types afterwards.
    return ReadRMDefinitions(&reader);
}

// Frozen: the golden files depend on every number here.
inline const char* const kGrowthDefinitions = R"(<Definitions>
  <EntityType Name="model"><UserDataInfo Name="Model"/></EntityType>
  <EntityType Name="prop"/>
  <RoomType Name="g_straight">
    <Chance Value="3"/>
    <Obstruction Type="AABox" Min="-20 -20 -2" Max="20 20 14"/>
    <Portal Pos="0 -20 0" Dir="0 -1 0" Up="0 0 1" Type="road"/>
    <Portal Pos="0 20 0" Dir="0 1 0" Up="0 0 1" Type="road"/>
    <Contents><Content Type="model" Name="model" Model="g_straight"/></Contents>
  </RoomType>
  <RoomType Name="g_left">
    <Obstruction Type="AABox" Min="-20 -20 -2" Max="20 20 14"/>
    <Portal Pos="0 -20 0" Dir="0 -1 0" Up="0 0 1" Type="road"/>
    <Portal Pos="-20 0 0" Dir="-1 0 0" Up="0 0 1" Type="road"/>
  </RoomType>
  <RoomType Name="g_right">
    <Obstruction Type="AABox" Min="-20 -20 -2" Max="20 20 14"/>
    <Portal Pos="0 -20 0" Dir="0 -1 0" Up="0 0 1" Type="road"/>
    <Portal Pos="20 0 0" Dir="1 0 0" Up="0 0 1" Type="road"/>
  </RoomType>
  <RoomType Name="g_ramp">
    <Chance Value="0.5"/>
    <Obstruction Type="AABox" Min="-20 -20 -2" Max="20 20 22"/>
    <Portal Pos="0 -20 0" Dir="0 -1 0" Up="0 0 1" Type="road"/>
    <Portal Pos="0 20 10" Dir="0 1 0" Up="0 0 1" Type="road"/>
  </RoomType>
  <RoomType Name="g_cross">
    <Chance Value="0.5"/>
    <Obstruction Type="AABox" Min="-40 -40 -2" Max="40 40 14"/>
    <Region Type="AABox" Min="-30 -30 0" Max="30 30 2"/>
    <Portal Pos="0 -40 0" Dir="0 -1 0" Up="0 0 1" Type="road"/>
    <Portal Pos="0 40 0" Dir="0 1 0" Up="0 0 1" Type="road"/>
    <Portal Pos="40 0 0" Dir="1 0 0" Up="0 0 1" Type="road"/>
    <Portal Pos="-40 0 0" Dir="-1 0 0" Up="0 0 1" Type="rail"/>
  </RoomType>
  <RoomType Name="g_meld" Meld="true">
    <Obstruction Type="AABox" Min="-20 -20 -2" Max="20 20 14"/>
    <Portal Pos="0 -20 0" Dir="0 -1 0" Up="0 0 1" Type="road"/>
    <Portal Pos="0 20 0" Dir="0 1 0" Up="0 0 1" Type="road"/>
    <Meld Axis="0 1 0" Dist="40"/>
  </RoomType>
  <RoomType Name="g_end">
    <Chance Value="0.25"/>
    <Obstruction Type="AABox" Min="-20 -20 -2" Max="20 20 14"/>
    <Portal Pos="0 -20 0" Dir="0 -1 0" Up="0 0 1" Type="road"/>
    <UserData Type="EndPiece" Value="1"/>
  </RoomType>
  <RoomType Name="r_straight">
    <Obstruction Type="AABox" Min="-20 -20 -2" Max="20 20 14"/>
    <Portal Pos="0 -20 0" Dir="0 -1 0" Up="0 0 1" Type="rail"/>
    <Portal Pos="0 20 0" Dir="0 1 0" Up="0 0 1" Type="rail"/>
  </RoomType>
</Definitions>
)";

} // namespace TestSupport
