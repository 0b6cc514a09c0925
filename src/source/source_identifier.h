// The source's identifier: the reverse-DNS text clients keep subscriptions by.
//
// `new` always writes one, so that every source it starts can be subscribed to;
// where the publisher gave none, it is derived from what the run knows, the
// same way each time, so that the same package always gives the same text.
#pragma once

#include <string>
#include <string_view>

namespace feedsmith {

// "com.acme.calsmoke" gives "com.acme.calsmoke.source"; empty when the bundle
// identifier holds no letter or digit.
std::string identifierFromBundle(std::string_view bundleIdentifier);

// "Acme Apps" gives "com.example.acme-apps": a placeholder domain the
// publisher is reminded to replace.
std::string identifierFromName(std::string_view sourceName);

}  // namespace feedsmith
