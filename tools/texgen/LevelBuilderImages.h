// The level builder's piece pictures: a 32 x 32 top view of every palette
// piece of the piece table (tools/leveldata/pieces.tsv) and "piece_unk",
// one PNG atlas with its imageset "LevelBuilder".
#pragma once

#include <string>

// Writes LevelBuilder.png/.imageset into the folder; false on failure.
bool WriteLevelBuilderImages(const std::string& piecesTable, const std::string& folder);
