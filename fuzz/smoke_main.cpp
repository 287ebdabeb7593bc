// A short run of a fuzz target without libFuzzer, for the test suite: every
// seed of the corpus folders, then inputs mutated from them (bit flips,
// byte changes, insertions, deletions, cuts, splices) with a fixed seed for
// a few seconds. A target that finds a fault aborts, which fails the test.
//   NAME_smoke [--seconds S] [--max-len N] CORPUS_DIR...
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

void run(const Bytes& b) { LLVMFuzzerTestOneInput(b.data(), b.size()); }

Bytes mutate(Bytes b, const std::vector<Bytes>& pool, std::mt19937_64& rng, size_t max_len) {
  auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
  static const uint8_t kInteresting[] = {0, 1, 0x7F, 0x80, 0xFF, '\n', '"', '\\', '.', '*', ':', '+'};
  const int steps = 1 + static_cast<int>(rng() % 4);
  for (int s = 0; s < steps; ++s) {
    switch (rng() % 6) {
      case 0:
        if (!b.empty()) b[pick(b.size())] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
      case 1:
        if (!b.empty()) b[pick(b.size())] = kInteresting[pick(std::size(kInteresting))];
        break;
      case 2:
        b.insert(b.begin() + static_cast<long>(pick(b.size() + 1)), static_cast<uint8_t>(rng()));
        break;
      case 3:
        if (!b.empty()) b.erase(b.begin() + static_cast<long>(pick(b.size())));
        break;
      case 4:
        b.resize(pick(b.size() + 1));
        break;
      default: {
        const Bytes& other = pool[pick(pool.size())];
        const size_t from = pick(other.size() + 1);
        b.insert(b.begin() + static_cast<long>(pick(b.size() + 1)), other.begin() + static_cast<long>(from),
                 other.end());
        break;
      }
    }
  }
  if (b.size() > max_len) b.resize(max_len);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3;
  size_t max_len = 4096;
  std::vector<Bytes> pool;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (a == "--max-len" && i + 1 < argc) {
      max_len = static_cast<size_t>(std::atol(argv[++i]));
    } else {
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(a, ec)) {
        std::ifstream in(e.path(), std::ios::binary);
        pool.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    }
  }
  pool.emplace_back();  // the empty input
  for (const Bytes& b : pool) run(b);
  std::mt19937_64 rng(20240601);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long runs = static_cast<long>(pool.size());
  while (std::chrono::steady_clock::now() < end) {
    for (int k = 0; k < 64; ++k, ++runs) run(mutate(pool[rng() % pool.size()], pool, rng, max_len));
  }
  std::printf("%ld inputs, no fault\n", runs);
  return 0;
}
