// Whether a request comes from the page this bridge served.
//
// A browser names the page a request comes from in the Origin header. Another
// site's page in a participant's browser must neither read this page's answers
// nor open a chat socket in the participant's name, so a request that names
// another origin is refused. A page the browser opened by its address comes
// without an Origin: it is taken.
#pragma once

#include <string_view>

// True when `origin` is "http://" and the Host the request was sent to (its port
// included, the default port 80 either way), letters in either case.
bool isOwnOrigin(std::string_view origin, std::string_view host);
