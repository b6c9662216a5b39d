// Writes generated photograph-like PNG files of several sizes into a folder,
// deflated at level 1 so that there is room to compress them.
#include "bench_images.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: make_bench_images FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const struct {
        uint32_t Width, Height, Count;
    } sizes[] = {{64, 64, 24}, {320, 240, 12}, {800, 600, 6}, {1920, 1080, 2}, {3000, 2000, 1}};
    uint32_t seed = 0;
    for (const auto& size : sizes)
        for (uint32_t i = 0; i < size.Count; ++i, ++seed)
            WriteBytes(folder + "/photo" + std::to_string(size.Width) + "x" +
                           std::to_string(size.Height) + "-" + std::to_string(i) + ".png",
                       MakePhotoPng(size.Width, size.Height, 1, seed));
    return 0;
}
