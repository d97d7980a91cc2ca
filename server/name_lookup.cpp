/*
 * Runs each reverse look-up on a detached thread that shares one heap record with its starter. The
 * thread stores the name and signals under the record's mutex; the starter polls with
 * lookedUpName() and must call releaseNameLookup() exactly once. Whichever side finishes second
 * deletes the record.
 */
#include "name_lookup.h"

#include "chat_protocol.h"
#include "net.h"
#include "thread.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

struct NameLookup {
    std::uint32_t address = 0;
    waiting::Wakeup done = waiting::NO_WAITABLE;
    std::mutex mutex;        // guards the fields below, and the signal of done
    bool ended = false;      // the resolver has answered (or given up)
    bool released = false;   // the starter is done with it: the thread frees it
    char name[NICK_SIZE] = {};
};

namespace {

std::atomic<int> lookupsAlive{0};

void runLookup(void* argument) {
    NameLookup* lookup = static_cast<NameLookup*>(argument);
    char found[NICK_SIZE];
    net::lookUpHostName(lookup->address, found, sizeof found);
    bool released;
    {
        std::lock_guard<std::mutex> lock(lookup->mutex);
        std::memcpy(lookup->name, found, sizeof found);
        lookup->ended = true;
        released = lookup->released;
        // Signalled with the mutex held, so once releaseNameLookup() has returned, this thread no
        // longer touches the wake-up.
        if (!released) waiting::signalWakeup(lookup->done);
    }
    if (released) delete lookup;
    lookupsAlive.fetch_sub(1, std::memory_order_acq_rel);
}

}   // namespace

NameLookup* startNameLookup(std::uint32_t address, waiting::Wakeup done) {
    // Counting before testing keeps racing starters within the limit: with 64 alive, the next one
    // reads 64, takes its increment back and gets nullptr.
    if (lookupsAlive.fetch_add(1, std::memory_order_acq_rel) >= MAX_NAME_LOOKUPS) {
        lookupsAlive.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }
    NameLookup* lookup = new (std::nothrow) NameLookup;
    thread::Thread worker;
    if (lookup != nullptr) {
        lookup->address = address;
        lookup->done = done;
        if (thread::start(worker, runLookup, lookup)) {
            thread::detach(worker);
            return lookup;
        }
    }
    delete lookup;
    lookupsAlive.fetch_sub(1, std::memory_order_acq_rel);
    return nullptr;
}

bool lookedUpName(NameLookup* lookup, char* out, std::size_t cap) {
    std::lock_guard<std::mutex> lock(lookup->mutex);
    if (!lookup->ended) return false;
    protocol::copyText(out, cap, lookup->name);
    return true;
}

void releaseNameLookup(NameLookup* lookup) {
    bool ended;
    {
        std::lock_guard<std::mutex> lock(lookup->mutex);
        ended = lookup->ended;
        lookup->released = true;
    }
    // Deleted only after the lock's block has closed, because the mutex lies inside the record.
    if (ended) delete lookup;
}
