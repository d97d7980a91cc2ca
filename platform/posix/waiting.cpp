#include "waiting.h"

#include "socket_api.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace waiting {
namespace {

std::uint32_t epollEvents(const Watch& watch) {
    return (watch.read ? EPOLLIN : 0u) | (watch.write ? EPOLLOUT : 0u) | (watch.hangUp ? EPOLLRDHUP : 0u);
}

// What a descriptor's events mean for its watch; hang-up and error come whether
// asked for or not, as with poll.
void markReady(Watch& watch, std::uint32_t events) {
    watch.ready = events != 0;
    watch.readable = (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0;
    watch.writable = (events & (EPOLLOUT | EPOLLHUP | EPOLLERR)) != 0;
}

// An event carries its descriptor and the place of its watch when it was armed.
std::uint64_t eventData(int descriptor, int place) {
    return static_cast<std::uint32_t>(descriptor) | static_cast<std::uint64_t>(place) << 32;
}

// Which descriptors a set may hold, by their number modulo 64: a descriptor whose
// bit is clear is surely not in it, so a wait over some fifty descriptors compares
// them with each other only where two share a bit.
struct DescriptorBits {
    std::uint64_t bits = 0;
    static std::uint64_t bit(int descriptor) { return std::uint64_t{1} << (static_cast<unsigned>(descriptor) & 63u); }
    bool mayHold(int descriptor) const { return (bits & bit(descriptor)) != 0; }
    void add(int descriptor) { bits |= bit(descriptor); }
};

// The descriptors a thread's waits have put into its epoll set, with the events
// of each: a descriptor stays in the set from one wait to the next, so that a pass
// of the relay costs one epoll_ctl only for a descriptor whose watch changed.
struct ArmedDescriptors {
    static constexpr std::uint32_t NOT_IN_SET = ~0u;   // epoll refused it: reported ready, offered again next wait
    static constexpr std::uint32_t UNKNOWN = ~1u;      // perhaps in the set: armed anew at the next wait
    int poller = ::epoll_create1(EPOLL_CLOEXEC);
    int descriptors[MAX_WATCHES];
    std::uint32_t events[MAX_WATCHES];
    int count = 0;
    unsigned closesSeen = net::closedDescriptorCount();

    ~ArmedDescriptors() {
        if (poller >= 0) ::close(poller);
    }

    // The kernel drops a descriptor from the set when its file is closed, and the
    // number comes back as the next descriptor opened, perhaps by another thread (the
    // accept thread's next connection, not yet handed over): after any close the set
    // is made anew and every watched descriptor added to it, so that no number of
    // before is touched again. Closes are departures, rare beside the passes of a
    // chat. Where no descriptor is left for a new set, the old one goes on with every
    // descriptor armed anew (MOD, or ADD where the set has lost it) and those no
    // longer watched taken out by number, which is harmless for a closed one.
    void forgetAfterClose() {
        unsigned closes = net::closedDescriptorCount();
        if (closes == closesSeen) return;
        closesSeen = closes;
        int fresh = ::epoll_create1(EPOLL_CLOEXEC);
        if (fresh >= 0) {
            if (poller >= 0) ::close(poller);
            poller = fresh;
            count = 0;
            return;
        }
        for (int k = 0; k < count; ++k)
            if (events[k] != NOT_IN_SET) events[k] = UNKNOWN;
    }

    int indexOf(int descriptor, int hint) const {
        if (hint < count && descriptors[hint] == descriptor) return hint;
        for (int k = 0; k < count; ++k)
            if (descriptors[k] == descriptor) return k;
        return -1;
    }

    // Puts exactly the watched descriptors into the set, each once, with the union of
    // its watches' events; the others of before leave it. Returns whether epoll
    // refused some descriptor: EPERM for a file without readiness (a regular file,
    // /dev/null), which poll reports ready for ever, EBADF for none, poll's POLLNVAL.
    // The wait reports those at once, without sleeping. *repeated: some descriptor
    // has more than one watch.
    bool arm(const Watch* watches, int watchCount, bool* repeated) {
        int wanted[MAX_WATCHES];
        std::uint32_t wantedEvents[MAX_WATCHES];
        int wantedCount = 0;
        DescriptorBits wantedBits;
        *repeated = false;
        for (int k = 0; k < watchCount; ++k) {
            int descriptor = static_cast<int>(watches[k].descriptor);
            int same = wantedCount;
            if (wantedBits.mayHold(descriptor))
                for (same = 0; same < wantedCount && wanted[same] != descriptor;) ++same;
            if (same == wantedCount) {
                wanted[wantedCount] = descriptor;
                wantedEvents[wantedCount++] = 0;
                wantedBits.add(descriptor);
            } else {
                *repeated = true;
            }
            wantedEvents[same] |= epollEvents(watches[k]);
        }
        for (int k = 0; k < count; ++k) {
            if (events[k] == NOT_IN_SET || (k < wantedCount && wanted[k] == descriptors[k])) continue;
            bool stays = false;
            if (wantedBits.mayHold(descriptors[k]))
                for (int w = 0; w < wantedCount && !stays; ++w) stays = wanted[w] == descriptors[k];
            if (!stays) ::epoll_ctl(poller, EPOLL_CTL_DEL, descriptors[k], nullptr);
        }
        bool someRefused = false;
        for (int w = 0; w < wantedCount; ++w) {
            int before = indexOf(wanted[w], w);
            if (before < 0 || events[before] != wantedEvents[w]) {
                epoll_event event{};
                event.events = wantedEvents[w];
                event.data.u64 = eventData(wanted[w], w);
                bool inSet = before >= 0 && events[before] != NOT_IN_SET;
                int result = ::epoll_ctl(poller, inSet ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, wanted[w], &event);
                if (result != 0 && errno == ENOENT) result = ::epoll_ctl(poller, EPOLL_CTL_ADD, wanted[w], &event);
                if (result != 0 && errno == EEXIST) result = ::epoll_ctl(poller, EPOLL_CTL_MOD, wanted[w], &event);
                if (result != 0) wantedEvents[w] = NOT_IN_SET;
            }
            someRefused = someRefused || wantedEvents[w] == NOT_IN_SET;
        }
        std::memcpy(descriptors, wanted, sizeof(int) * static_cast<std::size_t>(wantedCount));
        std::memcpy(events, wantedEvents, sizeof(std::uint32_t) * static_cast<std::size_t>(wantedCount));
        count = wantedCount;
        return someRefused;
    }
};

// Where epoll is not to be had (no memory for its instance): one poll over the watches.
int pollAll(Watch* watches, int count, int timeoutMs) {
    pollfd entries[MAX_WATCHES];
    for (int k = 0; k < count; ++k) {
        short events = 0;
        if (watches[k].read) events |= POLLIN;
        if (watches[k].write) events |= POLLOUT;
        if (watches[k].hangUp) events |= POLLRDHUP;
        entries[k] = pollfd{static_cast<int>(watches[k].descriptor), events, 0};
    }
    int result = ::poll(entries, static_cast<nfds_t>(count), timeoutMs);
    if (result < 0 && errno == EINTR) result = 0;
    for (int k = 0; k < count; ++k) {
        watches[k].ready = result > 0 && entries[k].revents != 0;
        watches[k].readable = result > 0 && (entries[k].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
        watches[k].writable = result > 0 && (entries[k].revents & (POLLOUT | POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    return result;
}

ArmedDescriptors& armedForThisThread() {
    thread_local ArmedDescriptors armed;
    return armed;
}

}   // namespace

void prepareWaits() { armedForThisThread(); }

bool waitForWakeup(Waitable wakeup, int timeoutMs) {
    pollfd entry{static_cast<int>(wakeup), POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) == 1;
}

int waitAny(Watch* watches, int count, int timeoutMs) {
    if (count > MAX_WATCHES) count = MAX_WATCHES;
    ArmedDescriptors& armed = armedForThisThread();
    armed.forgetAfterClose();
    if (armed.poller < 0) return pollAll(watches, count, timeoutMs);
    for (int k = 0; k < count; ++k) watches[k].ready = watches[k].readable = watches[k].writable = false;
    bool repeated = false;
    bool someRefused = armed.arm(watches, count, &repeated);
    if (someRefused) timeoutMs = 0;

    epoll_event happened[MAX_WATCHES];
    // A signal (Ctrl+Z and going on) cuts the wait short.
    int result = ::epoll_wait(armed.poller, happened, MAX_WATCHES, timeoutMs);
    if (result < 0) return errno == EINTR ? 0 : -1;
    // An event's watch: the one at the place its descriptor had when it was armed
    // (the set keeps the order of the watches, which a relay's waits keep from one
    // pass to the next), else found by its number.
    for (int e = 0; e < result; ++e) {
        int descriptor = static_cast<int>(happened[e].data.u64 & 0xFFFFFFFFu);
        std::uint64_t at = happened[e].data.u64 >> 32;
        if (!repeated && at < static_cast<std::uint64_t>(count) && watches[at].descriptor == descriptor) {
            markReady(watches[at], happened[e].events);
            continue;
        }
        for (int k = 0; k < count; ++k)
            if (watches[k].descriptor == descriptor) markReady(watches[k], happened[e].events);
    }
    int ready = 0;
    for (int k = 0; k < count; ++k) {
        if (someRefused) {
            int at = armed.indexOf(static_cast<int>(watches[k].descriptor), k);
            if (at >= 0 && armed.events[at] == ArmedDescriptors::NOT_IN_SET) markReady(watches[k], EPOLLIN);
        }
        if (watches[k].ready) ++ready;
    }
    return ready;
}

Wakeup createWakeup() { return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void signalWakeup(Wakeup wakeup) {
    std::uint64_t one = 1;
    ssize_t written = ::write(static_cast<int>(wakeup), &one, sizeof one);
    (void)written;   // a full counter already wakes the waiter
}

void drainWakeup(Wakeup wakeup) {
    std::uint64_t count;
    ssize_t got = ::read(static_cast<int>(wakeup), &count, sizeof count);
    (void)got;   // EAGAIN: nothing was signalled
}

void closeWakeup(Wakeup wakeup) {
    if (wakeup == NO_WAITABLE) return;
    ::close(static_cast<int>(wakeup));
    net::countClosedDescriptor();
}

}   // namespace waiting
