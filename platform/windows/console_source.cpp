#include "console_source.h"

#include "terminal.h"

#include <windows.h>

#include <cstring>

namespace console_source {
namespace {

constexpr char ESC = 0x1B;

HANDLE standardInput() { return GetStdHandle(STD_INPUT_HANDLE); }

bool inputIsConsole() {
    static const bool console = [] {
        DWORD mode = 0;
        return GetConsoleMode(standardInput(), &mode) != 0;
    }();
    return console;
}

// A pipe or file cannot be waited on together with sockets, so a thread of its own
// reads it into a ring and signals an event while bytes wait or the input has ended.
class PipeReader {
public:
    PipeReader() {
        InitializeCriticalSection(&lock_);
        available_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        room_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!available_ || !room_ || !CreateThread(nullptr, 0, run, this, 0, nullptr)) {
            ended_ = true;
            if (available_) SetEvent(available_);
        }
    }

    HANDLE available() const { return available_; }

    long take(char* into, std::size_t room, Wait wait) {
        for (;;) {
            EnterCriticalSection(&lock_);
            if (count_ > 0 || ended_) break;
            LeaveCriticalSection(&lock_);
            if (wait == Wait::DoNotBlock) return -1;
            WaitForSingleObject(available_, INFINITE);
        }
        std::size_t taken = 0;
        while (taken < room && count_ > 0) {
            into[taken++] = ring_[start_];
            start_ = (start_ + 1) % RING_SIZE;
            --count_;
        }
        if (count_ == 0 && !ended_) ResetEvent(available_);
        LeaveCriticalSection(&lock_);
        if (taken > 0) SetEvent(room_);
        return static_cast<long>(taken);
    }

    bool waiting(int timeoutMs) {
        return WaitForSingleObject(available_, static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0;
    }

private:
    static constexpr std::size_t RING_SIZE = 4096;

    static DWORD WINAPI run(LPVOID self) {
        static_cast<PipeReader*>(self)->readAll();
        return 0;
    }

    void readAll() {
        char chunk[1024];
        for (;;) {
            EnterCriticalSection(&lock_);
            std::size_t free = RING_SIZE - count_;
            LeaveCriticalSection(&lock_);
            if (free == 0) {
                WaitForSingleObject(room_, INFINITE);
                continue;
            }
            DWORD want = static_cast<DWORD>(free < sizeof chunk ? free : sizeof chunk);
            DWORD got = 0;
            BOOL ok = ReadFile(standardInput(), chunk, want, &got, nullptr);
            EnterCriticalSection(&lock_);
            if (!ok || got == 0) ended_ = true;
            for (DWORD k = 0; k < got; ++k) ring_[(start_ + count_++) % RING_SIZE] = chunk[k];
            SetEvent(available_);
            bool done = ended_;
            LeaveCriticalSection(&lock_);
            if (done) return;
        }
    }

    CRITICAL_SECTION lock_;
    char ring_[RING_SIZE];
    std::size_t start_ = 0;        // first byte not taken; under lock_
    std::size_t count_ = 0;        // bytes waiting; under lock_
    bool ended_ = false;           // the input has ended; under lock_
    HANDLE available_ = nullptr;   // manual reset: set while bytes wait or the input has ended
    HANDLE room_ = nullptr;        // auto reset: the ring has room again
};

PipeReader& pipeReader() {
    static PipeReader reader;   // started at the first use, never stopped: it ends with the process
    return reader;
}

bool isModifier(WORD key) {
    return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_CAPITAL || key == VK_NUMLOCK ||
           key == VK_SCROLL || key == VK_LWIN || key == VK_RWIN;
}

// Key mode: every input record is taken, so that the console's handle is no longer
// signalled once we have seen all; only key presses with a character give bytes.
long readKeys(char* into, std::size_t room, Wait wait) {
    HANDLE console = standardInput();
    for (;;) {
        DWORD pending = 0;
        if (!GetNumberOfConsoleInputEvents(console, &pending)) return 0;
        if (pending == 0) {
            if (wait == Wait::DoNotBlock) return -1;
            WaitForSingleObject(console, INFINITE);
            continue;
        }
        INPUT_RECORD records[64];
        DWORD want = pending < 64 ? pending : 64;
        if (want > room) want = static_cast<DWORD>(room);
        DWORD got = 0;
        if (want == 0 || !ReadConsoleInputA(console, records, want, &got)) return 0;
        std::size_t written = 0;
        for (DWORD k = 0; k < got; ++k) {
            const KEY_EVENT_RECORD& key = records[k].Event.KeyEvent;
            if (records[k].EventType != KEY_EVENT || !key.bKeyDown) continue;
            // Windows gives the Esc key its character 0x1B; wine gives it none.
            char character = key.wVirtualKeyCode == VK_ESCAPE ? ESC : key.uChar.AsciiChar;
            if (character == 0) continue;
            for (WORD repeat = 0; repeat < (key.wRepeatCount ? key.wRepeatCount : 1) && written < room; ++repeat)
                into[written++] = character;
        }
        if (written > 0) return static_cast<long>(written);
    }
}

}   // namespace

long read(char* into, std::size_t room, Wait wait) {
    if (room == 0) return -1;
    if (!inputIsConsole()) return pipeReader().take(into, room, wait);
    if (terminal::inKeyMode()) return readKeys(into, room, wait);
    // Line mode: the console hands over whole lines only, so nothing can be read
    // without waiting for one.
    if (wait == Wait::DoNotBlock) return -1;
    DWORD got = 0;
    if (!ReadFile(standardInput(), into, static_cast<DWORD>(room > 0xFFFF ? 0xFFFF : room), &got, nullptr)) return 0;
    return static_cast<long>(got);
}

bool waiting(int timeoutMs) {
    if (!inputIsConsole()) return pipeReader().waiting(timeoutMs);
    if (!terminal::inKeyMode()) return false;
    if (WaitForSingleObject(standardInput(), static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return false;
    DWORD pending = 0;
    return GetNumberOfConsoleInputEvents(standardInput(), &pending) && pending > 0;
}

// A console delivers keys as input records, not escape sequences.
bool keysAsSequences() { return false; }

waiting::Waitable waitable() {
    HANDLE object = inputIsConsole() ? standardInput() : pipeReader().available();
    return reinterpret_cast<waiting::Waitable>(object);
}

void waitForKey() {
    if (!inputIsConsole()) {
        char key;
        pipeReader().take(&key, 1, Wait::Block);
        return;
    }
    HANDLE console = standardInput();
    for (;;) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputA(console, &record, 1, &got) || got == 0) return;
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
            !isModifier(record.Event.KeyEvent.wVirtualKeyCode))
            return;
    }
}

}   // namespace console_source
