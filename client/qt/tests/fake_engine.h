// Stand-ins for the engine operations the dialogs call, with what they saw.
#pragma once

#include "client_state.h"
#include "engine_calls.h"
#include "seated_chat.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

// What the stand-in ConnectionWorker does once started.
enum class WorkerScript {
    Record,    // only record the request
    Succeed,   // report a successful login with two participants, like the engine
    Fail,      // report a refused connection, like the engine
    Block      // wait until released, then report success
};

struct FakeWorker {
    std::mutex lock;
    std::condition_variable changed;
    WorkerScript script = WorkerScript::Record;
    int runs = 0;
    bool finished = false;
    bool released = false;
    std::string nickname;   // the request's bytes as the worker got them
    std::string addressText;
    DialogPort* dialog = nullptr;

    static FakeWorker& instance();
    void reset(WorkerScript newScript);
    void release();
    bool isFinished();
    int runCount();
};

struct FakeTraffic {
    std::vector<std::string> sent;   // every text sendChatText got, as bytes
    int polls = 0;
    bool closeOnSend = false;   // the next send finds the connection broken
    int waitingAfterSend = 0;   // texts a send leaves waiting for room in the socket
    int waiting = 0;            // texts waiting now
    int writes = 0;             // sendPendingTexts calls that found texts waiting
    int pendingCalls = 0;       // every sendPendingTexts call

    static FakeTraffic& instance();
    void reset();
};

EngineCalls fakeEngine();
