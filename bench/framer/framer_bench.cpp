// Times a full framer run (22 icons in, 44 frames out, process start included) against the
// floor of the same file traffic: cp of the 22 icons into two folders, 44 files. Both are
// run in turns in the same temporary folder so that they meet the same machine state;
// the medians and their ratio are printed.
//
//   framer_bench [ROUNDS]
#include "program_run.h"
#include "temp_folder.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int ICON_COUNT = 22;
constexpr int DEFAULT_ROUNDS = 60;
constexpr int WARM_UP_ROUNDS = 3;

// Runs the command in `folder` and waits; the wall time in microseconds, or -1 on failure.
double timedRun(const std::string& folder, const std::vector<std::string>& command) {
    RunOptions options;
    options.folder = folder;
    auto start = std::chrono::steady_clock::now();
    const ProgramRun run = runProgram(command, options);
    if (!run.finished || run.exitStatus != 0) return -1;
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

}   // namespace

int main(int argc, char** argv) {
    int rounds = DEFAULT_ROUNDS;
    if (argc > 1) {
        std::string_view text(argv[1]);
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rounds);
        if (error != std::errc() || end != text.data() + text.size() || rounds < 1) {
            std::fprintf(stderr, "usage: %s [ROUNDS]\n", argv[0]);
            return 2;
        }
    }

    const TempFolder temp("framer-bench-");
    if (!temp.made()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const std::string& folder = temp.path();
    std::vector<std::string> copyOne = {"cp"}, copyTwo = {"cp"};
    for (int n = 1; n <= ICON_COUNT; ++n) {
        std::string name = "icon" + std::to_string(n) + ".bmp";
        fs::copy_file(fs::path(FRAMER_SAMPLE_DIR) / name, fs::path(folder) / name);
        copyOne.push_back(name);
        copyTwo.push_back(name);
    }
    for (const char* sub : {"ready", "floor1", "floor2"}) fs::create_directory(fs::path(folder) / sub);
    copyOne.push_back("floor1/");
    copyTwo.push_back("floor2/");
    const std::vector<std::string> framer = {FRAMER_BINARY};

    std::vector<double> framerTimes, floorTimes;
    for (int round = 0; round < WARM_UP_ROUNDS + rounds; ++round) {
        double framerTime = timedRun(folder, framer);
        double first = timedRun(folder, copyOne);
        double second = timedRun(folder, copyTwo);
        if (framerTime < 0 || first < 0 || second < 0) {
            std::fprintf(stderr, "a run failed (framer %.0f us, cp %.0f us, cp %.0f us)\n", framerTime, first, second);
            return 1;
        }
        if (round < WARM_UP_ROUNDS) continue;
        framerTimes.push_back(framerTime);
        floorTimes.push_back(first + second);
    }
    int frames = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(folder) / "ready")) frames += entry.is_regular_file();

    double framerMedian = median(framerTimes), floorMedian = median(floorTimes);
    std::printf("framer full run (%d frames written), median of %d: %8.2f ms  (min %.2f ms)\n", frames, rounds,
                framerMedian / 1000, *std::min_element(framerTimes.begin(), framerTimes.end()) / 1000);
    std::printf("cp floor (22 icons to 44 files, 2 cp), median:  %8.2f ms  (min %.2f ms)\n", floorMedian / 1000,
                *std::min_element(floorTimes.begin(), floorTimes.end()) / 1000);
    std::printf("ratio framer / floor: %.2fx (goal: within 5x)\n", framerMedian / floorMedian);
    return frames == 2 * ICON_COUNT ? 0 : 1;
}
