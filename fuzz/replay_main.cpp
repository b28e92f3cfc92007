// SPDX-License-Identifier: BSD-3-Clause
// Runs a fuzz target's entry point without libFuzzer, so any build (plain,
// under valgrind, with the sanitizers of another compiler) can replay it:
// first every file named or found in a named directory, then `--random N`
// inputs made by mutating those files with a fixed seed. Exits 0 when every
// input ran; a finding aborts, as under the fuzzer.
//
// usage: replay [--random N] [--seed S] FILE|DIR...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void run(const Bytes& input) { LLVMFuzzerTestOneInput(input.data(), input.size()); }

// A copy of `base` with a few bytes changed, inserted or dropped; now and
// then plain random bytes instead.
Bytes mutate(const Bytes& base, std::mt19937_64& rng) {
    std::uniform_int_distribution<int> byte(0, 255);
    if (base.empty() || rng() % 5 == 0) {
        Bytes b(rng() % 1024);
        for (uint8_t& v : b) v = static_cast<uint8_t>(byte(rng));
        return b;
    }
    Bytes b = base;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
        const size_t at = b.empty() ? 0 : rng() % b.size();
        switch (rng() % 3) {
            case 0: if (!b.empty()) b[at] = static_cast<uint8_t>(byte(rng)); break;
            case 1: b.insert(b.begin() + static_cast<long>(at), static_cast<uint8_t>(byte(rng))); break;
            default: if (!b.empty()) b.erase(b.begin() + static_cast<long>(at)); break;
        }
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    long random_inputs = 0;
    uint64_t seed = 1;
    std::vector<Bytes> corpus;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--random" && a + 1 < argc) {
            random_inputs = std::strtol(argv[++a], nullptr, 10);
        } else if (arg == "--seed" && a + 1 < argc) {
            seed = std::strtoull(argv[++a], nullptr, 10);
        } else if (std::filesystem::is_directory(arg)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(arg))
                if (entry.is_regular_file()) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto& f : files) corpus.push_back(read_file(f));
        } else if (std::filesystem::is_regular_file(arg)) {
            corpus.push_back(read_file(arg));
        } else {
            std::fprintf(stderr, "replay: no such file or directory: %s\n", arg.c_str());
            return 2;
        }
    }
    for (const Bytes& input : corpus) run(input);
    std::mt19937_64 rng(seed);
    for (long k = 0; k < random_inputs; ++k)
        run(mutate(corpus.empty() ? Bytes{} : corpus[rng() % corpus.size()], rng));
    std::printf("replay: %zu corpus inputs and %ld mutated ones ran\n", corpus.size(), random_inputs);
    return 0;
}
