// What /proc shows of a running process (Linux), for tests and benchmarks.
#pragma once

#include <sys/types.h>

#include <string>

// Processor time all of the process's threads have used so far, in nanoseconds:
// the sum of /proc/PID/task/*/schedstat, which unlike /proc/PID/stat is not cut
// to 10 ms. -1 when the process is gone.
long long processorTime(pid_t pid);

// The peak resident memory (VmHWM) in KiB, or -1.
long peakMemoryKiB(pid_t pid);

// How many files the process has open, or -1.
int openDescriptors(pid_t pid);

// A new limit on its open files (RLIMIT_NOFILE, soft and hard); false when refused.
bool limitDescriptors(pid_t pid, int count);

// Its state letter from /proc/PID/stat ("R", "S", "T" for stopped, ...), or "?".
std::string processState(pid_t pid);
