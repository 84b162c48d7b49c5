// The level list's pictures of the shipped levels: each level has one, and
// each shows its own level, so no two of them are nearly the same picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Render/TextureImage.h"

namespace fs = std::filesystem;

namespace
{

const fs::path kLevels = fs::path(QUILL_GAME_DIR) / "levels";
// Required width and height in pixels. Since all pictures share it, two of them can be compared
// pixel by pixel without scaling.
constexpr int kSize = 256;
// A pixel differs when its channels differ by this much in all.
constexpr int kPixelDifference = 60;
// Two pictures differ when this share of their pixels does.
constexpr double kLeastDifferentShare = 0.15;

// Holds kSize * kSize pixels of four bytes each. DifferentShare indexes without checking, so
// ShippedPictures adds a picture only after its size has been verified.
struct Picture
{
    std::string level;
    std::vector<uint8_t> pixels;
};

std::vector<Picture> ShippedPictures()
{
    std::vector<std::string> levels;
    for (const auto& entry : fs::directory_iterator(kLevels))
    {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".rlvl" && name.rfind("map_", 0) == 0)
            levels.push_back(entry.path().stem().string());
    }
    // Folder order is unspecified; sorting keeps the order of failures the same from run to run.
    std::sort(levels.begin(), levels.end());
    std::vector<Picture> pictures;
    for (const std::string& level : levels)
    {
        std::ifstream in(kLevels / (level + ".jpg"), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        ATextureImage image;
        const char* reason = "";
        // The empty test comes first, so no decoding is tried on a missing file. A bad picture is
        // reported and left out, and the rest are still compared.
        if (bytes.empty() || !DecodeTextureImage(bytes.data(), int(bytes.size()), &image, &reason))
        {
            ADD_FAILURE() << level << ": no level picture (" << (bytes.empty() ? "missing" : reason) << ")";
            continue;
        }
        if (image.width != kSize || image.height != kSize)
        {
            ADD_FAILURE() << level << ": picture of " << image.width << " x " << image.height;
            continue;
        }
        pictures.push_back({level, std::vector<uint8_t>(image.Pixels(), image.Pixels() + kSize * kSize * 4)});
    }
    return pictures;
}

double DifferentShare(const Picture& a, const Picture& b)
{
    int different = 0;
    for (int i = 0; i < kSize * kSize; ++i)
    {
        // Sums the three colour channels and ignores alpha. Differences of 20, 20 and 20 make 60
        // and count; 30, 20 and 9 make 59 and do not.
        int sum = 0;
        for (int c = 0; c < 3; ++c)
            sum += std::abs(int(a.pixels[size_t(i) * 4 + c]) - int(b.pixels[size_t(i) * 4 + c]));
        different += sum >= kPixelDifference;
    }
    // Of 65536 pixels, at least 9831 must differ to reach the share of 0.15.
    return double(different) / double(kSize * kSize);
}

TEST(LevelPictures, EveryShippedLevelHasAPictureOfItsOwn)
{
    const std::vector<Picture> pictures = ShippedPictures();
    // Without a minimum, an empty folder would pass, as there would be no pairs to compare.
    EXPECT_GE(pictures.size(), 5u) << "the race, arena and puzzle levels";
    for (size_t i = 0; i < pictures.size(); ++i)
        for (size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_GE(DifferentShare(pictures[i], pictures[j]), kLeastDifferentShare)
                << pictures[i].level << " and " << pictures[j].level << " are nearly the same picture";
}

} // namespace
