
/*
 * Puts, replaces and removes entries in a source's news array, and composes the entry that
 * announces a release. Both edits work on the caller's document in place and search with
 * Damaged::fails, so a damaged member met on the way stops them before an entry changes. The
 * composing function only reads the app and returns a record, which putNewsEntry can then write.
 */
#include "source/news_edit.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "source/listing.h"
#include "util/errors.h"
#include "util/json/document.h"
#include "util/json/value.h"

namespace feedsmith {

namespace {

// The source's "news" array, made at the end of the document where it has none.
json::Value& newsArray(json::Document& document) {
  json::Value& root = document.root();
  if (!root.isObject()) throw DocumentError("The source's top level is not a JSON object.");
  json::Value* news = document.find(root, member::news);
  // A null member counts as absent. It is looked up again after the set, since the first pointer
  // may be null.
  if (news == nullptr || news->isNull()) {
    document.set(root, member::news, document.array({}));
    return *document.find(root, member::news);
  }
  if (!news->isArray())
    throw DocumentError("The source's \"news\" member is " + describeKind(*news) + ", not an array.");
  return *news;
}

}  // namespace

NewsChange putNewsEntry(json::Document& document, const NewsEntry& entry) {
  json::Value& news = newsArray(document);
  // Encoded into this same document, so its members can be set below without the copy that values
  // of another document need.
  const json::Value written = encode(document, entry);
  const std::optional<std::size_t> found = findNews(news, entry.identifier, Damaged::fails);
  if (!found) {
    document.insertElement(news, news.size(), written);
    return NewsChange::added;
  }
  json::Value& listed = document.element(news, *found);
  // Walking the record's keys, not the listed entry's members, leaves unknown members alone; a
  // known key that the encoding lacks is erased, so no old value lingers.
  for (std::string_view key : NewsEntry::CodingKeys) {
    if (const json::Value* value = written.find(key)) document.set(listed, key, *value);
    else document.erase(listed, key);
  }
  return NewsChange::replaced;
}

void removeNewsEntry(json::Document& document, std::string_view identifier) {
  const std::string notListed = "The source has no news entry with the identifier \"" + std::string(identifier) + "\".";
  json::Value& root = document.root();
  if (!root.isObject()) throw DocumentError("The source's top level is not a JSON object.");
  // Unlike putNewsEntry, this makes no missing array: that case fails with the same message as an
  // unlisted identifier.
  json::Value* news = document.find(root, member::news);
  if (news == nullptr || news->isNull()) throw DocumentError(notListed);
  if (!news->isArray())
    throw DocumentError("The source's \"news\" member is " + describeKind(*news) + ", not an array.");
  const std::optional<std::size_t> found = findNews(*news, identifier, Damaged::fails);
  if (!found) throw DocumentError(notListed);
  document.eraseElement(*news, *found);
}

NewsEntry releaseAnnouncement(const json::Value& app, std::string_view bundleIdentifier, std::string_view version,
                              std::string_view build, std::string_view date) {
  const std::optional<std::string_view> listedName = textMember(app, member::name);
  const std::string name =
      listedName && !listedName->empty() ? std::string(*listedName) : std::string(bundleIdentifier);
  const std::string release = std::string(version) + (build.empty() ? "" : " (" + std::string(build) + ")");
  NewsEntry entry;
  // Version 2.1, build 45 of org.demo gives "org.demo-2.1-45"; without a build, "org.demo-2.1".
  entry.identifier = std::string(bundleIdentifier) + "-" + std::string(version);
  if (!build.empty()) entry.identifier += "-" + std::string(build);
  entry.title = name + " " + std::string(version);
  entry.caption = name + " " + release + " is available now.";
  entry.date = std::string(date);
  if (std::optional<std::string_view> tint = textMember(app, member::tintColor)) entry.tintColor = std::string(*tint);
  if (std::optional<std::string_view> icon = textMember(app, member::iconURL)) entry.imageURL = std::string(*icon);
  entry.appID = std::string(bundleIdentifier);
  return entry;
}

}  // namespace feedsmith
