// What the tool reads from a web address itself, without fetching it.
#pragma once

#include <string>
#include <string_view>

namespace feedsmith {

// True for a text that starts with "http://" or "https://" (the scheme in any case).
bool isWebAddress(std::string_view text);
// A web address as above that names a host too: what a client can download from.
bool isWebAddressWithHost(std::string_view text);

// The last segment of the address's path, percent-decoded: the name a
// download of it would be saved under ("My%20App.ipa" gives "My App.ipa").
// Empty when the path has no last segment (it ends in "/", or is empty).
std::string lastPathSegment(const std::string& address);

}  // namespace feedsmith
