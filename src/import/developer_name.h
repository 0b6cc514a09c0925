// The developer's name: the profile's team name, else the signer's common name
// from the requirement text, else the package's App Store metadata, else the
// signing certificate's organisation or common name.
#pragma once

#include <string>
#include <string_view>

namespace feedsmith {

class SLWApplication;

// Never fails; "Unknown Developer" when nothing is found.
std::string resolveDeveloperName(const SLWApplication& application);
// The certificate-name pattern on already cleaned requirement text; empty when it does not match.
std::string developerNameFromRequirements(std::string_view requirementText);
// Keeps letters, marks, digits, punctuation, space separators and tab.
std::string cleanRequirementText(std::string_view text);

}  // namespace feedsmith
