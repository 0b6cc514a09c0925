// Measuring an app's screenshots; see measured_screenshots.h.
#include "import/measured_screenshots.h"

#include <cstddef>
#include <iterator>

#include "media/screenshots.h"

namespace feedsmith {

MeasuredScreenshots measureAppScreenshots(const std::vector<std::string>& iphone,
                                          const std::vector<std::string>& ipad) {
  // One batch, so both lists download side by side; the results come back in order.
  std::vector<std::string> addresses = iphone;
  addresses.insert(addresses.end(), ipad.begin(), ipad.end());
  std::vector<Screenshot> measured = addresses.empty() ? std::vector<Screenshot>() : measureScreenshots(addresses);
  const auto split = measured.begin() + static_cast<std::ptrdiff_t>(iphone.size());
  MeasuredScreenshots out;
  out.iphone.assign(measured.begin(), split);
  if (!ipad.empty()) out.ipad.emplace(std::make_move_iterator(split), std::make_move_iterator(measured.end()));
  return out;
}

json::Value measuredScreenshotMember(json::Document& document, const std::vector<std::string>& iphone,
                                     const std::vector<std::string>& ipad) {
  MeasuredScreenshots measured = measureAppScreenshots(iphone, ipad);
  return encodeScreenshots(document, measured.iphone, measured.ipad);
}

}  // namespace feedsmith
