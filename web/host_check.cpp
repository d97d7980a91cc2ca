/*
 * Cuts the port off a Host header and compares what is left with the bridge's names. nameOf()
 * gives an empty view for a malformed value, which isOwnHost() refuses before it looks at the
 * list.
 */
#include "host_check.h"

#include "ascii_case.h"

namespace {

bool isDigits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The name part of a Host header, or an empty view when it is no Host at all.
std::string_view nameOf(std::string_view host) {
    if (host.starts_with('[')) {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return {};
        std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && !(rest.starts_with(':') && isDigits(rest.substr(1)))) return {};
        // The brackets stay part of the name: "[::1]:8080" gives "[::1]", so an IPv6 entry in
        // names matches only if it has them too.
        return host.substr(0, close + 1);
    }
    const std::size_t colon = host.find(':');
    if (colon == std::string_view::npos) return host;
    if (!isDigits(host.substr(colon + 1))) return {};
    return host.substr(0, colon);
}

}   // namespace

bool isOwnHost(std::string_view host, const std::vector<std::string>& names) {
    const std::string_view name = nameOf(host);
    if (name.empty()) return false;
    for (const std::string& own : names)
        if (sameLettersAscii(name, own)) return true;
    return false;
}
