// Writes the fuzzer's seeds into the directory given: for every colour space
// the reader takes, a stream of two frames at an odd size.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/cli/y4m_samples.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: varnel_y4m_seeds DIRECTORY\n");
        return 2;
    }
    for (const SAMPLE_FORMAT& format : sample_formats()) {
        const std::string path = std::string(argv[1]) + "/" + format.colour_space + ".y4m";
        std::ofstream out(path, std::ios::binary);
        out << sample_stream(format, 5, 3, 2, 1);
        if (!out) {
            std::fprintf(stderr, "varnel_y4m_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
