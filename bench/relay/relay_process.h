// One relay under test as a child process: started with its console on a pipe, on
// a pseudo-terminal or on nothing, measured from /proc, and stopped.
#pragma once

#include "child_process.h"
#include "process_readings.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

struct RelayProcess {
    pid_t pid = -1;
    Console console = Console::None;
    std::unique_ptr<ChildProcess> process;   // reads the screen all the time, so that printing never blocks the relay
};

bool startRelay(RelayProcess& relay, const std::vector<std::string>& command, Console console);

// Types bytes on the relay's console; false when it has none or the write failed.
bool typeKeys(RelayProcess& relay, const char* keys);

// Ends the relay: on a console Esc, then the end of the input (a pipe) or a key now
// and then for the closing pause (a terminal); without one it waits for the relay
// to end, as it does once its participants left. Kills it after 10 s.
void stopRelay(RelayProcess& relay);

// Counts the system calls of every thread of a process from now on (the
// raw_syscalls:sys_enter tracepoint, one counter per thread). Counting slows every
// call a little, so it runs in a phase of its own.
struct SyscallCount {
    std::vector<int> counters;
};
bool startSyscallCount(SyscallCount& count, pid_t pid);
// The calls counted since the start, or -1 when counting is not possible here.
long long finishSyscallCount(SyscallCount& count);
