// The level builder's piece pictures: every palette piece of the piece
// table (tools/leveldata/pieces.tsv) as rendered from its model (a square
// bitmap "<piece>.bmp" in the pictures folder, drawn by rendershot) and
// "piece_unk", one PNG atlas with its imageset "LevelBuilder".
#pragma once

#include <string>

// Writes LevelBuilder.png/.imageset into the folder; false on failure (a
// piece without its picture fails).
bool WriteLevelBuilderImages(const std::string& piecesTable, const std::string& pictures, const std::string& folder);
