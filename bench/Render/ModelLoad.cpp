// Loading a model of 20000 triangles (a 100 x 100 grid of quads with
// normals and texture pairs): read, parse, build, optimise and copy the
// geometry, against a bare strtof pass over the numbers of the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ArtFolder.h"
#include "Render/ModelLoader.h"

namespace
{

// Generates a grid model as text, then times the loader's whole path over it and a plain number
// scan of the same text. Both benchmarks share one ModelFolder, built on first use, and report
// bytes of that text, so their rates compare directly. Quads per side: 100 gives 101 x 101 = 10201
// vertices and 10000 four-cornered faces.
constexpr int kQuads = 100;

std::string GridModel()
{
    const int side = kQuads + 1;
    std::string text = "xof 0303txt 0032\nMesh Grid {\n" + std::to_string(side * side) + ";\n";
    char line[96];
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x)
        {
            // Heights repeat in 17 steps from 0 to 0.16; x 1, z 2 gives 33 % 17 = 16, hence 0.16.
            // A comma separates entries and a semicolon ends the list.
            std::snprintf(line, sizeof line, "%f;%f;%f;%s\n", x * 0.5, 0.01 * ((x * 7 + z * 13) % 17), z * 0.5,
                          z * side + x + 1 < side * side ? "," : ";");
            text += line;
        }
    text += std::to_string(kQuads * kQuads) + ";\n";
    for (int z = 0; z < kQuads; ++z)
        for (int x = 0; x < kQuads; ++x)
        {
            const int a = z * side + x;
            // The first quad is 0, 101, 102, 1; the last starts at 10098 and reaches 10200, the
            // final vertex.
            std::snprintf(line, sizeof line, "4;%d,%d,%d,%d;%s\n", a, a + side, a + side + 1, a + 1,
                          z * kQuads + x + 1 < kQuads * kQuads ? "," : ";");
            text += line;
        }
    text += "MeshNormals { 1; 0.0;1.0;0.0;;\n" + std::to_string(kQuads * kQuads) + ";\n";
    for (int q = 0; q < kQuads * kQuads; ++q)
        text += std::string("4;0,0,0,0;") + (q + 1 < kQuads * kQuads ? ",\n" : ";\n");
    text += "}\nMeshTextureCoords {\n" + std::to_string(side * side) + ";\n";
    for (int i = 0; i < side * side; ++i)
    {
        // The double divisor keeps the fractions: integer division would give 0 for every column
        // below 100.
        std::snprintf(line, sizeof line, "%f;%f;%s\n", (i % side) / double(kQuads), (i / side) / double(kQuads),
                      i + 1 < side * side ? "," : ";");
        text += line;
    }
    text += "}\nMeshMaterialList { 2; " + std::to_string(kQuads * kQuads) + ";\n";
    // With 100 quads to a row, q % 2 equals x % 2, so the two materials form stripes one quad
    // wide.
    for (int q = 0; q < kQuads * kQuads; ++q)
        text += std::to_string(q % 2) + (q + 1 < kQuads * kQuads ? "," : ";;\n");
    text += "Material Material__1_Grass { 0.2;0.8;0.2;1;; 4; 0;0;0;; 0;0;0;; TextureFilename { \"grass.tga\"; } }\n"
            "Material Material__2_Mud__Slow { 0.5;0.4;0.2;1;; 4; 0;0;0;; 0;0;0;; TextureFilename { \"mud.tga\"; } }\n"
            "}\n}\n";
    return text;
}

struct ModelFolder
{
    // Must stay ahead of art, whose initialiser reads it.
    std::string text = GridModel();
    BenchArtFolder art{"model", {{"grid.x", text}}};
};

ModelFolder& Folder()
{
    static ModelFolder folder;
    return folder;
}

void BM_LoadOptimizeCopy(benchmark::State& state)
{
    // Builds the text and folder before timing starts.
    Folder();
    AModelLoader loader;
    for (auto _ : state)
    {
        loader.Load("grid", AModelLoader::FLAG_MATERIAL_NAMES);
        loader.Optimize();
        loader.ReadAttributeTable();
        uint8_t* vertices = nullptr;
        uint16_t* indices = nullptr;
        int vertexCount = 0, indexCount = 0;
        if (!loader.CopyGeometry(274, 32, &vertices, &vertexCount, &indices, &indexCount))
            state.SkipWithError("no geometry");
        benchmark::DoNotOptimize(vertices);
        // The caller owns both arrays; they start as null, which delete[] accepts.
        delete[] vertices;
        delete[] indices;
        loader.Release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Folder().text.size()));
}
BENCHMARK(BM_LoadOptimizeCopy)->Unit(benchmark::kMillisecond);

// Baseline: strtof over every number of the file.
void BM_StrtofPass(benchmark::State& state)
{
    const std::string& text = Folder().text;
    for (auto _ : state)
    {
        float sum = 0.0f;
        // Skips the 16 characters of the header line, whose digits are not model data.
        const char* at = text.c_str() + 16;
        while (*at)
        {
            if ((*at >= '0' && *at <= '9') || *at == '-')
            {
                char* end = nullptr;
                sum += std::strtof(at, &end);
                // Steps one character on when strtof consumed nothing, as for a lone minus, so the
                // scan cannot stall.
                at = end > at ? end : at + 1;
            }
            else
                ++at;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_StrtofPass)->Unit(benchmark::kMillisecond);

} // namespace
