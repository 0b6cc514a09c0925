// The checks that option values pass while the command line is read.
//
// Each check returns the text exactly as typed: colours, dates and addresses are
// stored unchanged, never re-formatted. A refusal is a ValidationError whose
// message the command line quotes after the refused text and the option.
#include "cli/value_checks.h"

#include <uriparser/Uri.h>

#include "bundle/tint_color.h"
#include "media/release_date.h"
#include "util/errors.h"

namespace feedsmith {

bool isValidURLReference(std::string_view text) {
  // uriparser reads the empty text as an empty relative reference; an empty address is no address.
  if (text.empty()) return false;
  UriUriA uri;
  const char* errorPosition = nullptr;
  int rc = uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &errorPosition);
  if (rc != URI_SUCCESS) return false;  // the parser has released what it allocated
  uriFreeUriMembersA(&uri);
  return true;
}

std::string checkURL(std::string_view text) {
  if (!isValidURLReference(text)) throw ValidationError("URL is in an invalid format.");
  return std::string(text);
}

std::string checkTintColor(std::string_view text) {
  if (!isValidHexColor(text)) throw ValidationError("Tint color must be a valid RGB hexadecimal value.");
  return std::string(text);
}

std::string checkReleaseDate(std::string_view text) { return validateReleaseDate(text); }

}  // namespace feedsmith
