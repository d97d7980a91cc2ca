// The reverse look-up of a peer's host name, on a thread of its own, so that a
// name server that does not answer holds up neither the accept thread nor the
// connections after it: their names are looked up side by side, and the accept
// thread gives up on one after NAME_LOOKUP_LIMIT. A look-up given up on cannot be
// cut short (the resolver has no way to); its thread ends in the resolver's own
// time and frees what it holds.
#pragma once

#include "waiting.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

// Long enough for a name server on the LAN or one hop away, short enough that a
// class whose network has none registers at once.
inline constexpr std::chrono::milliseconds NAME_LOOKUP_LIMIT{1000};
// Look-up threads alive at once, the ones given up on included: a connection that
// comes while all are busy is shown without a name.
inline constexpr int MAX_NAME_LOOKUPS = 64;

// One look-up, shared by its starter and its thread until both are done with it.
struct NameLookup;

// Starts looking up the name of address (network order); done is signalled when
// the look-up has ended, unless it was released before. nullptr when it cannot
// start (MAX_NAME_LOOKUPS busy, or no thread): the peer has no name then.
NameLookup* startNameLookup(std::uint32_t address, waiting::Wakeup done);

// True when the look-up has ended, with the name (empty when none is known) in out,
// cut to cap - 1 bytes and a zero.
bool lookedUpName(NameLookup* lookup, char* out, std::size_t cap);

// The starter is done with the look-up, ended or not; done is never signalled for
// it from now on, so the wake-up may be closed once every look-up is released.
void releaseNameLookup(NameLookup* lookup);
