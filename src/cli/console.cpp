// The fixed console lines; see console.h.
#include "cli/console.h"

#include <cstdio>

namespace feedsmith::console {

namespace {

bool staysInPath(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) != std::string_view::npos;
}

constexpr std::string_view kCheck = "\u2705 ";

}  // namespace

std::string renderPath(const std::filesystem::path& absolutePath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : absolutePath.native()) {
    if (staysInPath(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

std::string createdSource(const std::filesystem::path& path) {
  return std::string(kCheck) + "Created new source at " + renderPath(path);
}

std::string modifiedSource(const std::filesystem::path& path) {
  return std::string(kCheck) + "Modified source at " + renderPath(path);
}

std::string modifiedApp(std::string_view appName, const std::filesystem::path& path) {
  return std::string(kCheck) + "Modified app " + std::string(appName) + " in source at " + renderPath(path);
}

std::string addedApp(std::string_view appName, const std::filesystem::path& path) {
  return std::string(kCheck) + "Added app " + std::string(appName) + " to source at " + renderPath(path);
}

std::string updatedApp(std::string_view appName, std::string_view version, std::string_view buildVersion,
                       const std::filesystem::path& path) {
  return std::string(kCheck) + "Updated app " + std::string(appName) + " to version " + std::string(version) +
         " (" + std::string(buildVersion) + ") in source at " + renderPath(path);
}

void printLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace feedsmith::console
