// Standard reason phrases (RFC 9110 and the common registered extras).
#include "net/http_status.h"

namespace feedsmith {
namespace {

// Turns a numeric status into message text: a switch picks a constant phrase or null, and the
// function below puts the number in front of it. The phrases are string literals, so the returned
// pointer stays valid for the whole run and must not be freed.
const char* reasonPhrase(long status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Content";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    // The cases cover 4xx and 5xx codes only, so 200 or 302 lands here just as an unlisted 499
    // does.
    default: return nullptr;
  }
}

}  // namespace

// The number goes in unconditionally, so the result is never empty: 503 gives "503 Service
// Unavailable", 204 gives "204".
std::string describeHttpStatus(long status) {
  std::string text = std::to_string(status);
  // The null test must come first, since appending a null pointer is undefined. The std::string
  // around the space is needed because + cannot join two C strings.
  if (const char* phrase = reasonPhrase(status)) text += std::string(" ") + phrase;
  return text;
}

}  // namespace feedsmith
