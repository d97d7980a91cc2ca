/*
 * Compares an Origin with a Host as plain text: the scheme is cut off, a trailing ":80" is dropped
 * from both, and what remains must match apart from ASCII case.
 */
#include "origin_check.h"

namespace {

constexpr std::string_view SCHEME = "http://";
constexpr std::string_view DEFAULT_PORT = ":80";

bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y) return false;
    }
    return true;
}

std::string_view withoutDefaultPort(std::string_view authority) {
    // "chat.lan:80" becomes "chat.lan" and "chat.lan:2501" stays whole. A bare ":80" is kept, so
    // the result is never emptied.
    if (authority.size() > DEFAULT_PORT.size() && authority.ends_with(DEFAULT_PORT))
        authority.remove_suffix(DEFAULT_PORT.size());
    return authority;
}

}   // namespace

bool isOwnOrigin(std::string_view origin, std::string_view host) {
    if (host.empty() || origin.size() <= SCHEME.size() || !sameLetters(origin.substr(0, SCHEME.size()), SCHEME))
        return false;
    return sameLetters(withoutDefaultPort(origin.substr(SCHEME.size())), withoutDefaultPort(host));
}
