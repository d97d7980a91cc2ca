// The keepalive that gives up a silent peer at about a given time, shared by both
// socket backends.
#pragma once

namespace net {

struct KeepaliveTimes {
    int idleMs;       // silence before the first probe
    int intervalMs;   // between unanswered probes
};

// After idleMs of silence and `probes` unanswered probes intervalMs apart, limitMs
// have passed. Whole seconds, at least one each: Linux counts in seconds, and wine
// hands Windows' milliseconds on to it cut to seconds.
KeepaliveTimes keepaliveTimes(int limitMs, int probes);

}   // namespace net
