/*
 * Runs a relay as a child process, drives it through its console and counts its system calls. The
 * process pointer in RelayProcess is the shared state: it is set only after a successful start,
 * and typing and stopping do nothing without it. Counting is a separate pair of calls placed
 * around the traffic: the first opens a kernel counter for each thread, the second sums and closes
 * them.
 */
#include "relay_process.h"

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>

namespace {

// A process whose /proc entry cannot be opened gives an empty list; the count then ends as -1, not
// as 0.
std::vector<std::string> taskIds(pid_t pid) {
    std::vector<std::string> ids;
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* tasks = opendir(dir.c_str())) {
        while (dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ids.emplace_back(entry->d_name);
        closedir(tasks);
    }
    return ids;
}

}   // namespace

bool startRelay(RelayProcess& relay, const std::vector<std::string>& command, Console console) {
    relay.console = console;
    ChildOptions options;
    options.console = console;
    options.errors = Errors::WithOutput;
    options.terminalRows = 24;   // as in a terminal window
    options.terminalColumns = 80;
    options.keepOutput = false;   // a run prints far more than anyone reads
    relay.process = std::make_unique<ChildProcess>(command, options);
    if (!relay.process->started()) {
        // stopRelay can still be called after a failed start, since it returns at once on a null
        // process.
        relay.process.reset();
        return false;
    }
    relay.pid = relay.process->pid();
    return true;
}

bool typeKeys(RelayProcess& relay, const char* keys) {
    if (!relay.process || relay.console == Console::None) return false;
    return relay.process->type(std::string_view(keys, std::strlen(keys)));
}

void stopRelay(RelayProcess& relay) {
    using namespace std::chrono;
    if (!relay.process) return;
    if (relay.console != Console::None) typeKeys(relay, "\x1b");   // Esc ends the chat
    // The end of the input ends the closing pause of a pipe.
    if (relay.console == Console::Pipe) relay.process->closeInput();
    auto deadline = steady_clock::now() + seconds(10);
    while (relay.process->waitExit(milliseconds(50)) == -1) {
        if (steady_clock::now() > deadline) break;   // killed below, when the process goes
        // A key for the closing pause; one that comes before it is not counted, so repeat.
        if (relay.console == Console::Terminal) typeKeys(relay, " ");
    }
    relay.process.reset();
    relay.pid = -1;
}

bool startSyscallCount(SyscallCount& count, pid_t pid) {
    long id = -1;
    for (const char* path : {"/sys/kernel/tracing/events/raw_syscalls/sys_enter/id",
                             "/sys/kernel/debug/tracing/events/raw_syscalls/sys_enter/id"}) {
        std::ifstream file(path);
        if (file >> id) break;
    }
    if (id < 0) return false;
    // Without the inherit flag a counter follows one thread only, so threads started after this
    // loop are not counted.
    for (const std::string& task : taskIds(pid)) {
        perf_event_attr attributes{};
        attributes.type = PERF_TYPE_TRACEPOINT;
        attributes.size = sizeof attributes;
        attributes.config = static_cast<unsigned long long>(id);
        long fd = syscall(SYS_perf_event_open, &attributes, std::atoi(task.c_str()), -1, -1, PERF_FLAG_FD_CLOEXEC);
        if (fd < 0) {
            // Closes the counters already opened, so that a sum over only some threads is never
            // reported.
            finishSyscallCount(count);
            return false;
        }
        count.counters.push_back(static_cast<int>(fd));
    }
    return true;
}

long long finishSyscallCount(SyscallCount& count) {
    // One failed read spoils the whole sum, yet the loop goes on to close every descriptor: 5, a
    // failure, then 7 gives 5, -1, -1.
    long long total = count.counters.empty() ? -1 : 0;
    for (int fd : count.counters) {
        unsigned long long value = 0;
        if (read(fd, &value, sizeof value) == sizeof value && total >= 0)
            total += static_cast<long long>(value);
        else
            total = -1;
        close(fd);
    }
    count.counters.clear();
    return total;
}
