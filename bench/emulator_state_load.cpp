// Loading the emulator's state directory: the cost per document of a state
// of 100,000 documents in one box against that of 10,000, in interleaved
// rounds. A load linear in the documents gives a ratio near 1; the name
// check that compared each new document with every one before it gave ~10.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mfpemu/emulator.h"

namespace {

using Clock = std::chrono::steady_clock;

// A state directory holding `documents` generated documents.
std::string make_state(const std::string& root, std::size_t documents) {
    const std::string dir = root + "/state" + std::to_string(documents);
    mfpemu::EmulatorOptions options;
    options.bulk_documents = documents;
    options.state_directory = dir;
    mfpemu::Emulator seeded(options);  // saves the new state at once
    return dir;
}

// Seconds per document of one start from the state.
double load_cost(const std::string& dir, std::size_t documents) {
    mfpemu::EmulatorOptions options;
    options.state_directory = dir;
    const Clock::time_point start = Clock::now();
    mfpemu::Emulator loaded(options);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (loaded.device().documents(mfpemu::BoxKind::User, mfpemu::kBulkBoxNumber).size() !=
        documents) {
        std::fprintf(stderr, "the state did not load whole\n");
        std::exit(1);
    }
    return seconds / static_cast<double>(documents);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    char pattern[] = "/tmp/mfpemu-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const std::string root = pattern;
    constexpr std::size_t kSmall = 10000, kLarge = 100000;
    const std::string small = make_state(root, kSmall);
    const std::string large = make_state(root, kLarge);
    std::vector<double> ratios;
    for (int round = 0; round < 5; ++round) {
        const double anchor = load_cost(small, kSmall);
        ratios.push_back(load_cost(large, kLarge) / anchor);
    }
    std::printf(
        "state load, cost per document, %zu vs %zu documents: %.2fx (median of %zu rounds)\n",
        kLarge, kSmall, median(ratios), ratios.size());
    std::filesystem::remove_all(root);
    return 0;
}
