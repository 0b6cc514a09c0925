// Screenshots for editing a listed app; see measured_screenshots.h.
#include "import/measured_screenshots.h"

#include "media/screenshots.h"

namespace feedsmith {

Json measuredScreenshotList(const std::vector<std::string>& addresses) {
  Json list = Json::array();
  for (const Screenshot& screenshot : measureScreenshots(addresses)) list.push_back(encode(screenshot));
  return list;
}

}  // namespace feedsmith
