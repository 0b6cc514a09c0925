// A warning the user sees: said when the run takes a documented fallback
// because something it read was damaged, so that the fallback is never silent.
// One line on standard error, "⚠️ " and the message, and the same text in the
// diagnostic log. Standard output keeps only the command's own lines.
#pragma once

#include <string_view>

namespace feedsmith {

void warnUser(std::string_view message);

}  // namespace feedsmith
