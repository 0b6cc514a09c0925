// The certificate authorities the environment names; see certificate_authorities.h.
#include "net/certificate_authorities.h"

#include <cstdlib>

namespace feedsmith {
namespace {

std::optional<CertificateAuthorities::Named> named(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return CertificateAuthorities::Named{value, variable};
}

}  // namespace

CertificateAuthorities certificateAuthoritiesFromEnvironment() {
  CertificateAuthorities authorities;
  if ((authorities.file = named("CURL_CA_BUNDLE"))) return authorities;
  authorities.folder = named("SSL_CERT_DIR");
  authorities.file = named("SSL_CERT_FILE");
  return authorities;
}

}  // namespace feedsmith
