// Which certificate authorities a TLS transfer trusts: the system's store, or
// the one the environment names, read as curl reads it, so that a publisher
// behind a company proxy with a private authority sets it once for both.
//
// CURL_CA_BUNDLE names a file of PEM certificates and, when set, is the only
// variable read. Otherwise SSL_CERT_FILE names such a file and SSL_CERT_DIR a
// folder of them (under the hashed names that c_rehash or openssl rehash
// give), each in place of the system's. An empty variable counts as unset.
#pragma once

#include <optional>
#include <string>

namespace feedsmith {

struct CertificateAuthorities {
  struct Named {
    std::string path;
    const char* variable = "";  // the environment variable that named it, for messages
  };
  std::optional<Named> file;
  std::optional<Named> folder;
};

// Read from the environment at each call: a downloader reads it once, when it is made.
CertificateAuthorities certificateAuthoritiesFromEnvironment();

}  // namespace feedsmith
