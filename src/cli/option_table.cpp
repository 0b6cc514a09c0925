// The option table; see option_table.h.
#include "cli/option_table.h"

#include "build_settings.h"

namespace feedsmith {

std::string OptionDefinition::display() const {
  if (flag.empty()) return "<" + placeholder + ">";
  return flag + " <" + placeholder + ">";
}

const std::vector<SharedOption>& sharedOptions() {
  using K = ValueKind;
  using S = SourceCommand;
  static const std::vector<SharedOption> options = [] {
    std::vector<SharedOption> table = {
      {{"--name", "name", "The name of the source.", K::text}, &S::name},
      {{"--subtitle", "subtitle", "A short tagline for your source.", K::text}, &S::subtitle},
      {{"--description", "description", "A marketing description of your source.", K::text}, &S::description},
      {{"--website", "website", "A website with more information about your source.", K::url}, &S::website},
      {{"--icon", "icon", "A URL pointing to your source's icon.", K::url}, &S::icon},
      {{"--header", "header", "A URL pointing to your source's header image.", K::url}, &S::header},
      {{"--tint-color", "tint-color", "A hexadecimal string representing your source's preferred tint color.",
        K::tintColor},
       &S::tintColor},
      {{"--app-name", "app-name", "The name of the app.", K::text}, &S::appName},
      {{"--app-developer", "app-developer", "The name of the app's developer.", K::text}, &S::appDeveloper},
      {{"--app-description", "app-description", "A marketing description about your app.", K::text},
       &S::appDescription},
      {{"--app-subtitle", "app-subtitle", "A short tagline for your app.", K::text}, &S::appSubtitle},
      {{"--app-icon", "app-icon", "A URL pointing to your app's icon.", K::url}, &S::appIcon},
      {{"--app-tint-color", "app-tint-color", "A hexadecimal string representing your app's tint color.",
        K::tintColor},
       &S::appTintColor},
      {{"--app-category", "app-category",
        std::string("The Korvane category that best represents your app. See the FAQ for supported values: ") +
            settings::kFaqBase + "/distribute-your-apps/make-a-source",
        K::text},
       &S::appCategory},
      {{"--app-screenshots", "app-screenshots", "Screenshots representing your app's UI.", K::url, true},
       nullptr},
      {{"--version-date", "version-date", "The release date for this app version.", K::releaseDate},
       &S::versionDate},
      {{"--version-description", "version-description", "A description of what's changed in this app version.",
        K::text},
       &S::versionDescription},
      {{"--version-download-url", "version-download-url", "The URL where the provided .ipa will be hosted.",
        K::url},
       &S::versionDownloadURL},
    };
    // Help lists them in three sections, in declaration order: the source, the app, the version.
    for (SharedOption& option : table) {
      const std::string& flag = option.definition.flag;
      option.definition.group = flag.rfind("--app-", 0) == 0       ? "App options"
                          : flag.rfind("--version-", 0) == 0 ? "Version options"
                                                             : "Source options";
    }
    return table;
  }();
  return options;
}

OptionDefinition outputOption() { return {"-o", "o", "The output destination.", ValueKind::fileLocation}; }
OptionDefinition newIpaOption() {
  return {"--ipa", "ipa", "An .ipa to add to the source during creation.", ValueKind::fileLocation};
}
OptionDefinition sourceArgument() {
  return {"", "source-url", "The source JSON to update.", ValueKind::fileLocation};
}
OptionDefinition updateIpaOption() { return {"--ipa", "ipa", "The .ipa to add.", ValueKind::fileLocation}; }

namespace {

std::vector<OptionDefinition> withShared(std::vector<OptionDefinition> own) {
  for (const SharedOption& option : sharedOptions()) own.push_back(option.definition);
  return own;
}

}  // namespace

std::vector<OptionDefinition> newValueOptions() { return withShared({outputOption(), newIpaOption()}); }
std::vector<OptionDefinition> updateValueOptions() { return withShared({updateIpaOption()}); }

OptionDefinition verifySourceArgument() {
  return {"", "source", "The source JSON to check.", ValueKind::fileLocation};
}
OptionDefinition verifyIpaOption() {
  return {"--ipa", "ipa", "An .ipa the source must describe.", ValueKind::fileLocation, true};
}
OptionDefinition formatOption() {
  return {"--format", "format", "How to write the findings: text or json.", ValueKind::reportFormat};
}
std::vector<OptionDefinition> verifyValueOptions() { return {verifyIpaOption(), formatOption()}; }

}  // namespace feedsmith
