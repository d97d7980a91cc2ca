#include "origin_check.h"

#include "ascii_case.h"

namespace {

constexpr std::string_view SCHEME = "http://";
constexpr std::string_view DEFAULT_PORT = ":80";

std::string_view withoutDefaultPort(std::string_view authority) {
    // "chat.lan:80" becomes "chat.lan" and "chat.lan:2501" stays whole. A bare ":80" is kept, so
    // the result is never emptied.
    if (authority.size() > DEFAULT_PORT.size() && authority.ends_with(DEFAULT_PORT))
        authority.remove_suffix(DEFAULT_PORT.size());
    return authority;
}

}   // namespace

bool isOwnOrigin(std::string_view origin, std::string_view host) {
    if (host.empty() || origin.size() <= SCHEME.size() || !sameLettersAscii(origin.substr(0, SCHEME.size()), SCHEME))
        return false;
    return sameLettersAscii(withoutDefaultPort(origin.substr(SCHEME.size())), withoutDefaultPort(host));
}
