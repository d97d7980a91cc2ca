// Whether a request was sent to this bridge by one of its own names.
//
// A page of another site can have its name resolve to this computer's address
// (DNS rebinding): the browser then takes the bridge for that site, sends the
// site's name as Host and Origin, and lets the page read the answers and open a
// chat socket. The Origin check cannot see it, as both names agree. Only the
// names the bridge answers to are taken: its addresses, this computer's host
// name, localhost and what the operator adds (--allow-host).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// True when the name part of `host` (a Host header: NAME, NAME:PORT or
// [IPV6]:PORT) is one of `names`, letters in either case. The port is not
// looked at: a forwarded port keeps working, and a rebinding page is told
// apart by its name alone. An empty or malformed Host is never one.
bool isOwnHost(std::string_view host, const std::vector<std::string>& names);
