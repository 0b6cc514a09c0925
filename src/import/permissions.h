// The entitlements and privacy usage descriptions of an app and its extensions.
#pragma once

#include <vector>

#include "source/records.h"

namespace feedsmith {

class SLWApplication;

std::vector<Permission> collectEntitlements(const SLWApplication& application);
std::vector<Permission> collectPrivacyDescriptions(const SLWApplication& application);

}  // namespace feedsmith
