// The listening endpoint and its accept thread, in process, on a free port.
#include "listen_endpoint.h"

#include "tcp_peer.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <thread>

namespace {

// Starting the socket library cannot fail on POSIX, where this test runs, so only
// the bind and the accept thread's start are looked at.
struct StartedEndpoint {
    ListenEndpoint endpoint;
    StartedEndpoint() {
        endpoint.startEndpoint();
        EXPECT_EQ(endpoint.bindAndListen(), 0);
        EXPECT_EQ(endpoint.startAcceptThread(), 0);
    }
    int port() const { return net::localPort(endpoint.listenSocket); }
};

// The main thread's wait for the hand-off, as registration makes it: on the wake-up,
// until a connection waits (true) or the accept thread has ended (false).
bool waitForPending(ListenEndpoint& endpoint) {
    auto deadline = std::chrono::steady_clock::now() + DEADLINE;
    while (std::chrono::steady_clock::now() < deadline) {
        waiting::drainWakeup(endpoint.wakeupDescriptor());
        if (endpoint.isPendingReady()) return true;
        if (endpoint.acceptThreadEnded()) return false;
        waiting::Watch watch = waiting::objectWatch(endpoint.wakeupDescriptor());
        waiting::waitAny(&watch, 1, 100);
    }
    ADD_FAILURE() << "neither a connection nor the end of the accept thread came";
    return false;
}

TEST(ListenEndpoint, HooksRunInOrderOfTheStartSteps) {
    static std::string steps;
    steps.clear();
    ListenEndpoint endpoint;
    endpoint.onSocketsReady = [](ListenEndpoint&) { steps += "ready "; };
    endpoint.onSocketCreated = [](ListenEndpoint&) { steps += "created "; };
    endpoint.onServerCreated = [](ListenEndpoint&) { steps += "bound "; };
    endpoint.onWaiting = [](ListenEndpoint&) { steps += "listening"; };
    endpoint.startEndpoint();
    EXPECT_EQ(endpoint.bindAndListen(), 0);
    EXPECT_EQ(steps, "ready created bound listening");
}

TEST(ListenEndpoint, BindOnATakenPortReturnsTheErrorCode) {
    StartedEndpoint first;
    ListenEndpoint second;
    second.port = first.port();
    static bool waiting = false;
    second.onWaiting = [](ListenEndpoint&) { waiting = true; };
    second.startEndpoint();
    EXPECT_EQ(second.bindAndListen(), EADDRINUSE);
    EXPECT_EQ(second.listenSocket, net::NO_SOCKET);
    EXPECT_FALSE(waiting);
}

TEST(ListenEndpoint, HandsOverOneConnectionAtATime) {
    StartedEndpoint started;
    ListenEndpoint& endpoint = started.endpoint;
    TcpPeer first(started.port());
    TcpPeer second(started.port());
    first.send("1");
    second.send("2");

    for (const char* expected : {"1", "2"}) {
        waitForPending(endpoint);
        ASSERT_TRUE(endpoint.isPendingReady());
        EXPECT_STREQ(endpoint.pending.ipText, "127.0.0.1");
        EXPECT_EQ(endpoint.pending.hostName, loopbackHostName());
        // Accepted in order: the connection in the hand-off is the one that sent `expected`.
        char byte = 0;
        EXPECT_EQ(net::receive(endpoint.pending.socket, &byte, 1), 1);
        EXPECT_EQ(byte, expected[0]);
        closeConnection(endpoint.pending);
        endpoint.releasePending();
    }
    EXPECT_TRUE(first.closedWithoutData());
    endpoint.stopAcceptThread();
    EXPECT_EQ(endpoint.acceptStatus.load(), 0);
}

TEST(ListenEndpoint, StopWhileBlockedInAcceptIsTheNormalStop) {
    StartedEndpoint started;
    EXPECT_EQ(started.endpoint.acceptStatus.load(), -1);
    started.endpoint.stopAcceptThread();
    EXPECT_EQ(started.endpoint.acceptStatus.load(), 0);
    EXPECT_EQ(started.endpoint.listenSocket, net::NO_SOCKET);
}

TEST(ListenEndpoint, LastingAcceptErrorEndsTheWaitForConnections) {
    StartedEndpoint started;
    // accept() fails with EINVAL from now on (a POSIX test: the platform layer never shuts a listener down).
    ::shutdown(static_cast<int>(started.endpoint.listenSocket), SHUT_RDWR);
    EXPECT_FALSE(waitForPending(started.endpoint));
    EXPECT_EQ(started.endpoint.acceptStatus.load(), EINVAL);
}

#if defined(__x86_64__)
constexpr unsigned THIS_AUDIT_ARCH = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned THIS_AUDIT_ARCH = AUDIT_ARCH_AARCH64;
#endif

// Runs body in a child process in which no thread can be created (clone and clone3
// fail with EAGAIN, as at the system's thread limit) and returns its exit status,
// or -1 when it did not end in time (the child is killed then).
int exitStatusWithoutThreads(int (*body)()) {
    pid_t child = fork();
    if (child == 0) {
        sock_filter code[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, THIS_AUDIT_ARCH, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 1, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
        prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
        if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) _exit(126);
        _exit(body());
    }
    int status = 0;
    // waitpid has no timeout of its own.
    if (!waitUntil([&] { return waitpid(child, &status, WNOHANG) != 0; })) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ListenEndpoint, AcceptThreadThatCannotStartIsReportedAndEndsTheWaitForConnections) {
    // Each check its own exit code, so that a failure says which one failed.
    int status = exitStatusWithoutThreads([] {
        ListenEndpoint endpoint;
        if (endpoint.startEndpoint() != 0 || endpoint.bindAndListen() != 0) return 10;
        if (endpoint.startAcceptThread() != EAGAIN) return 11;
        if (endpoint.acceptStatus.load() != EAGAIN) return 12;
        if (waitForPending(endpoint)) return 13;   // returns at once: no connection can come
        endpoint.stopAcceptThread();
        return endpoint.listenSocket == net::NO_SOCKET ? 0 : 14;
    });
    EXPECT_EQ(status, 0) << "10: no endpoint, 11: the start reported success or another code, 12: the accept "
                            "status does not hold the code, 13: a connection was handed over, 14: the "
                            "listening socket stayed open, -1: hung";
}

TEST(ListenEndpoint, StopClosesAConnectionStillWaitingInTheHandOff) {
    StartedEndpoint started;
    TcpPeer waiting(started.port());
    TcpPeer queued(started.port());
    waitForPending(started.endpoint);
    started.endpoint.stopAcceptThread();   // must end although nobody takes the connection
    EXPECT_EQ(started.endpoint.acceptStatus.load(), 0);
    EXPECT_FALSE(started.endpoint.isPendingReady());
    EXPECT_TRUE(waiting.closedWithoutData());
    EXPECT_TRUE(queued.closedWithoutData());
}

}   // namespace
