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

// The origin of an address, "https://api.example.com:443": its scheme and
// host in lower case and its port, given or the scheme's own. Empty for a text
// that is not an absolute http or https address. Two addresses with the same
// origin are one server as far as what it may be sent is concerned.
std::string originOf(const std::string& address);

// An address's user information (the "alice:s3cret@" of
// "http://alice:s3cret@host/App.ipa") is used for the transfer only: it is
// never shown nor written. Both leave an address without it as it is.
//
// The address as messages, log and progress lines show it: the password
// masked, "http://alice:****@host/App.ipa"; a user name alone stays.
std::string shownAddress(std::string_view address);
// The address without its user information, as a source carries it:
// "http://host/App.ipa".
std::string withoutCredentials(std::string_view address);
// True when the address has user information.
bool hasCredentials(std::string_view address);

}  // namespace feedsmith
