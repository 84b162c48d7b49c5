// Height images of a terrain: its heights sampled over its bounds, and
// written as a greyscale PGM picture.
#pragma once

#include <vector>

class RMTerrain;

// width x height samples at the pixel centres of the terrain's bounds, row
// by row from the north edge (largest y) down, each row from the west edge
// (smallest x). False, and nothing filled, for sizes outside 1..8192.
bool SampleRMTerrainHeights(RMTerrain& terrain, int width, int height, std::vector<float>& samples);

// The samples as an 8-bit binary PGM, black the lowest and white the
// highest sample (all black when the terrain is flat). Saved through
// "<path>.tmp" and a rename, so a failure leaves any old file as it was.
bool WriteRMTerrainHeightImage(RMTerrain& terrain, const char* path, int width, int height);
