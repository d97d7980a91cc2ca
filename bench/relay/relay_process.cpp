#include "relay_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/perf_event.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

void readScreen(int screen) {
    char buffer[65536];
    for (;;) {
        ssize_t got = read(screen, buffer, sizeof buffer);
        if (got > 0) continue;
        if (got < 0 && errno == EINTR) continue;
        return;   // end of the pipe, or EIO once the terminal's last user is gone
    }
}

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

bool exited(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; }

}  // namespace

bool startRelay(RelayProcess& relay, const std::vector<std::string>& command, Console console) {
    relay.console = console;
    int childIn = -1, childOut = -1;
    if (console == Console::Pipe) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
        childIn = in[0];
        relay.keys = in[1];
        childOut = out[1];
        relay.screen = out[0];
    } else if (console == Console::Terminal) {
        int master = -1, slave = -1;
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return false;
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
        relay.keys = relay.screen = master;
        childIn = childOut = slave;
    } else {
        childIn = childOut = open("/dev/null", O_RDWR | O_CLOEXEC);
    }
    relay.pid = fork();
    if (relay.pid == 0) {
        if (console == Console::Terminal) {
            setsid();   // the terminal becomes the relay's own, as in a terminal window
            ioctl(childIn, TIOCSCTTY, 0);
        }
        dup2(childIn, 0);
        dup2(childOut, 1);
        dup2(childOut, 2);
        std::vector<char*> arguments;
        for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
        arguments.push_back(nullptr);
        execv(arguments[0], arguments.data());
        _exit(127);
    }
    close(childIn);
    if (childOut != childIn) close(childOut);
    if (relay.pid < 0) return false;
    if (relay.screen >= 0) relay.reader = std::thread(readScreen, relay.screen);
    return true;
}

bool typeKeys(RelayProcess& relay, const char* keys) {
    if (relay.keys < 0) return false;
    std::size_t length = std::strlen(keys);
    return write(relay.keys, keys, length) == static_cast<ssize_t>(length);
}

void stopRelay(RelayProcess& relay) {
    using namespace std::chrono;
    if (relay.pid <= 0) return;
    if (relay.console == Console::Pipe) {
        typeKeys(relay, "\x1b");   // Esc ends the chat; the end of the input ends the closing pause
        close(relay.keys);
        relay.keys = -1;
    } else if (relay.console == Console::Terminal) {
        typeKeys(relay, "\x1b");
    }
    auto deadline = steady_clock::now() + seconds(10);
    while (!exited(relay.pid)) {
        if (steady_clock::now() > deadline) {
            kill(relay.pid, SIGKILL);
            waitpid(relay.pid, nullptr, 0);
            break;
        }
        // A key for the closing pause; one that comes before it is not counted, so repeat.
        if (relay.console == Console::Terminal) typeKeys(relay, " ");
        std::this_thread::sleep_for(milliseconds(50));
    }
    relay.pid = -1;
    if (relay.reader.joinable()) relay.reader.join();
    if (relay.screen >= 0) close(relay.screen);
    if (relay.keys >= 0 && relay.keys != relay.screen) close(relay.keys);
    relay.screen = relay.keys = -1;
}

long long processorTime(pid_t pid) {
    long long total = 0;
    for (const std::string& task : taskIds(pid)) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + task + "/schedstat");
        long long onCpu = 0;
        if (stat >> onCpu) total += onCpu;
    }
    return total;
}

long peakMemoryKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kib = -1;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 20, '\n');
    }
    return -1;
}

bool startSyscallCount(SyscallCount& count, pid_t pid) {
    long id = -1;
    for (const char* path : {"/sys/kernel/tracing/events/raw_syscalls/sys_enter/id",
                             "/sys/kernel/debug/tracing/events/raw_syscalls/sys_enter/id"}) {
        std::ifstream file(path);
        if (file >> id) break;
    }
    if (id < 0) return false;
    for (const std::string& task : taskIds(pid)) {
        perf_event_attr attributes{};
        attributes.type = PERF_TYPE_TRACEPOINT;
        attributes.size = sizeof attributes;
        attributes.config = static_cast<unsigned long long>(id);
        long fd = syscall(SYS_perf_event_open, &attributes, std::atoi(task.c_str()), -1, -1, PERF_FLAG_FD_CLOEXEC);
        if (fd < 0) {
            finishSyscallCount(count);
            return false;
        }
        count.counters.push_back(static_cast<int>(fd));
    }
    return true;
}

long long finishSyscallCount(SyscallCount& count) {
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
