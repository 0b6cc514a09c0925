// The listing; see listing.h.
#include "source/listing.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source/number_text.h"
#include "util/errors.h"

namespace feedsmith {

std::string describeKind(const Json& value, bool integerOrFloat) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    case Json::value_t::string: return "a string";
    case Json::value_t::number_float: return integerOrFloat ? "a floating-point number" : "a number";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return integerOrFloat ? "an integer" : "a number";
    default:
      if (!isNumber(value)) return "a value of no JSON kind";
      if (!integerOrFloat) return "a number";
      return isInteger(value) ? "an integer" : "a floating-point number";
  }
}

const std::string* textMember(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto member = object.find(key);
  return member != object.end() && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
}

std::string requiredText(const Json& object, std::string_view key, std::string_view owner) {
  if (!object.is_object()) return {};
  auto member = object.find(key);
  if (member == object.end()) return {};
  if (!member->is_string()) {
    const std::string name = "The \"" + std::string(key) + "\" ";
    throw DocumentError((owner.empty() ? name + "member" : name + "of " + std::string(owner)) + " is " +
                        describeKind(*member) + ", not a string.");
  }
  return member->get<std::string>();
}

namespace {

// The member's text as the search reads it: damage fails the search or makes the entry no match.
// Only a build may be null, which reads as none.
std::optional<std::string> searchedText(const Json& entry, std::string_view key, const std::string& owner,
                                        Damaged damaged) {
  auto member = entry.find(key);
  if (member == entry.end() || (member->is_null() && key == member::buildVersion)) return std::string();
  if (damaged == Damaged::fails) return requiredText(entry, key, owner);
  if (!member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

}  // namespace

std::optional<std::size_t> findApp(const Json& apps, std::string_view bundleIdentifier, Damaged damaged) {
  if (!apps.is_array()) return std::nullopt;
  for (std::size_t i = 0; i < apps.size(); ++i) {
    // Elements that are not objects cannot be the app; they are left alone.
    if (!apps[i].is_object()) continue;
    const std::string owner = "app " + std::to_string(i + 1) + " in the source's \"apps\"";
    std::optional<std::string> identifier = searchedText(apps[i], member::bundleIdentifier, owner, damaged);
    if (identifier && *identifier == bundleIdentifier) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> findVersion(const Json& versions, std::string_view version, std::string_view build,
                                       std::string_view appIdentifier, Damaged damaged) {
  if (!versions.is_array()) return std::nullopt;
  std::optional<std::size_t> withoutBuild;
  for (std::size_t j = 0; j < versions.size(); ++j) {
    const Json& entry = versions[j];
    if (!entry.is_object()) continue;
    const std::string owner =
        "version " + std::to_string(j + 1) + " of the app \"" + std::string(appIdentifier) + "\" in the source";
    // Both texts are read before comparing, so a damaged build fails an edit whatever the version says.
    std::optional<std::string> listedVersion = searchedText(entry, member::version, owner, damaged);
    std::optional<std::string> listedBuild = searchedText(entry, member::buildVersion, owner, damaged);
    if (!listedVersion || !listedBuild || *listedVersion != version) continue;
    if (!build.empty() && *listedBuild == build) return j;
    // Without a build to look for, the first entry without one is the match; later entries are not read.
    if (listedBuild->empty() && build.empty()) return j;
    if (listedBuild->empty() && !withoutBuild) withoutBuild = j;
  }
  return withoutBuild;
}

std::string versionLabel(std::string_view version, std::string_view build) {
  std::string label(version);
  if (!build.empty()) label += " (" + std::string(build) + ")";
  return label;
}

std::vector<std::size_t> matchingVersions(const Json& versions, const VersionChoice& choice,
                                          std::string_view appIdentifier) {
  if (choice.build) {
    std::optional<std::size_t> found = findVersion(versions, choice.version, *choice.build, appIdentifier, Damaged::fails);
    if (found) return {*found};
    return {};
  }
  std::vector<std::size_t> found;
  if (!versions.is_array()) return found;
  for (std::size_t j = 0; j < versions.size(); ++j) {
    if (!versions[j].is_object()) continue;
    const std::string owner =
        "version " + std::to_string(j + 1) + " of the app \"" + std::string(appIdentifier) + "\" in the source";
    if (searchedText(versions[j], member::version, owner, Damaged::fails) == choice.version) found.push_back(j);
  }
  return found;
}

std::vector<std::string> listedVersionLabels(const Json& versions) {
  std::vector<std::string> labels;
  if (!versions.is_array()) return labels;
  for (const Json& entry : versions) {
    const std::string* version = textMember(entry, member::version);
    const std::string* build = textMember(entry, member::buildVersion);
    labels.push_back(versionLabel(version ? *version : "", build ? *build : ""));
  }
  return labels;
}

}  // namespace feedsmith
