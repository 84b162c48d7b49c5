// Surface pictures of the models: road and arena surfaces, props, the jeep's
// paint, frame and tyres with their appearance variants, pickups, missiles
// and crate wood. Opaque TGA, power-of-two sides, tileable.
#pragma once

#include <string>

// Writes every surface picture into the folder; the number that failed.
int WriteSurfacePictures(const std::string& folder);
