/*
 * Reads figures about a process from its text files and folders under /proc, and sets its
 * descriptor limit by a system call. Each call looks afresh and keeps nothing, so a process that
 * ends between two calls shows up in the result of the second.
 */
#include "process_readings.h"

#include <dirent.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace {

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* directory = opendir(folder.c_str())) {
        // Skipping names with a leading dot drops "." and "..". A folder that cannot be opened
        // gives an empty list.
        while (dirent* entry = readdir(directory))
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        closedir(directory);
    }
    return names;
}

std::string procPath(pid_t pid, const char* what) { return "/proc/" + std::to_string(pid) + "/" + what; }

}   // namespace

long long processorTime(pid_t pid) {
    const std::string tasks = procPath(pid, "task");
    std::vector<std::string> ids = entriesOf(tasks);
    if (ids.empty()) return -1;
    long long total = 0;
    for (const std::string& task : ids) {
        std::ifstream stat(tasks + "/" + task + "/schedstat");
        long long onCpu = 0;
        // A thread that ended after the listing has no file any more and adds nothing.
        if (stat >> onCpu) total += onCpu;
    }
    return total;
}

long peakMemoryKiB(pid_t pid) {
    std::ifstream status(procPath(pid, "status"));
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kib = -1;
            status >> kib;
            return kib;
        }
        // Skips the rest of the line, so that the next word read is again a key.
        status.ignore(1 << 20, '\n');
    }
    return -1;
}

int openDescriptors(pid_t pid) {
    std::ifstream exists(procPath(pid, "status"));
    if (!exists) return -1;
    return static_cast<int>(entriesOf(procPath(pid, "fd")).size());
}

bool limitDescriptors(pid_t pid, int count) {
    // The hard limit drops too, so an unprivileged process cannot raise it again. Descriptors
    // already open stay open.
    rlimit limit{static_cast<rlim_t>(count), static_cast<rlim_t>(count)};
    return prlimit(pid, RLIMIT_NOFILE, &limit, nullptr) == 0;
}

std::string processState(pid_t pid) {
    // The state is the field after the command's closing parenthesis.
    std::ifstream stat(procPath(pid, "stat"));
    std::string line;
    std::getline(stat, line);
    // The command may itself contain a parenthesis, so the last one counts. In "42 (my prog) S 1"
    // it is at 11 and the state at 13.
    std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line.substr(close + 2, 1) : "?";
}
