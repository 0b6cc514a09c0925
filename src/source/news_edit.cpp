// Editing a source's news; see news_edit.h.
#include "source/news_edit.h"

#include <cstddef>
#include <optional>
#include <utility>

#include "source/listing.h"
#include "util/errors.h"

namespace feedsmith {

namespace {

// The source's "news" array, made at the end of the document where it has none.
Json& newsArray(Json& document) {
  if (!document.is_object()) throw DocumentError("The source's top level is not a JSON object.");
  auto news = document.find(member::news);
  if (news == document.end() || news->is_null()) return document[std::string(member::news)] = Json::array();
  if (!news->is_array())
    throw DocumentError("The source's \"news\" member is " + describeKind(*news) + ", not an array.");
  return *news;
}

}  // namespace

NewsChange putNewsEntry(Json& document, const NewsEntry& entry) {
  Json& news = newsArray(document);
  const Json written = encode(entry);
  const std::optional<std::size_t> found = findNews(news, entry.identifier, Damaged::fails);
  if (!found) {
    news.push_back(written);
    return NewsChange::added;
  }
  Json& listed = news[*found];
  for (std::string_view key : NewsEntry::CodingKeys) {
    auto value = written.find(key);
    if (value != written.end()) listed[std::string(key)] = *value;
    else listed.erase(std::string(key));
  }
  return NewsChange::replaced;
}

void removeNewsEntry(Json& document, std::string_view identifier) {
  const std::string notListed = "The source has no news entry with the identifier \"" + std::string(identifier) + "\".";
  if (!document.is_object()) throw DocumentError("The source's top level is not a JSON object.");
  auto news = document.find(member::news);
  if (news == document.end() || news->is_null()) throw DocumentError(notListed);
  if (!news->is_array())
    throw DocumentError("The source's \"news\" member is " + describeKind(*news) + ", not an array.");
  const std::optional<std::size_t> found = findNews(*news, identifier, Damaged::fails);
  if (!found) throw DocumentError(notListed);
  news->erase(*found);
}

NewsEntry releaseAnnouncement(const Json& app, std::string_view bundleIdentifier, std::string_view version,
                              std::string_view build, std::string_view date) {
  const std::string* listedName = textMember(app, member::name);
  const std::string name = listedName != nullptr && !listedName->empty() ? *listedName : std::string(bundleIdentifier);
  const std::string release = std::string(version) + (build.empty() ? "" : " (" + std::string(build) + ")");
  NewsEntry entry;
  entry.identifier = std::string(bundleIdentifier) + "-" + std::string(version);
  if (!build.empty()) entry.identifier += "-" + std::string(build);
  entry.title = name + " " + std::string(version);
  entry.caption = name + " " + release + " is available now.";
  entry.date = std::string(date);
  if (const std::string* tint = textMember(app, member::tintColor)) entry.tintColor = *tint;
  if (const std::string* icon = textMember(app, member::iconURL)) entry.imageURL = *icon;
  entry.appID = std::string(bundleIdentifier);
  return entry;
}

}  // namespace feedsmith
