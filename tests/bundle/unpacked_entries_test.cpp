// Which entries a download may leave out: never one the unpacking can read.
#include "bundle/unpacked_entries.h"

#include <gtest/gtest.h>

#include <string>

namespace feedsmith {
namespace {

TEST(UnpackedEntries, NamesTheUnpackingMayRead) {
  struct Case {
    const char* name;
    bool mayBeRead;
  };
  const Case cases[] = {
      {"iTunesMetadata.plist", true},
      {"Payload/Notes.app/Info.plist", true},
      {"Payload/Notes.app/Notes", true},  // an executable: no extension
      {"Payload/Notes.app/embedded.mobileprovision", true},
      {"Payload/Notes.app/Assets.car", true},
      {"Payload/Notes.app/.hidden", true},  // a leading dot is no extension
      {"Payload/Notes.app/PlugIns/Share.appex/Info.plist", true},
      {"Payload/Notes.app/PlugIns/Share.appex/Share", true},
      {"Payload/Notes.app/Extensions/Widget.appex/Assets.car", true},
      {"Payload/Notes.app/Payload.bin", false},  // a resource, named as one
      {"Payload/Notes.app/Icon.png", false},
      {"Payload/Notes.app/Base.lproj/Main.nib", false},
      {"Payload/Notes.app/Frameworks/Kit.framework/Kit", false},  // frameworks are not read
      {"Payload/Notes.app/PlugIns/Share.appex/Sub/Info.plist", false},
      {"Payload/Notes.app/PlugIns/Share/Info.plist", false},  // no extension bundle
      {"Payload/Notes.app/Other/Share.appex/Info.plist", false},
      {"Payload/.app/Info.plist", false},
      {"Payload/Info.plist", false},
      {"Symbols/Notes.symbols", false},
      {"SwiftSupport/iphoneos/libswiftCore.dylib", false},
      {"Other/iTunesMetadata.plist", false},
  };
  for (const Case& c : cases) EXPECT_EQ(mayBeUnpacked(c.name), c.mayBeRead) << c.name;
}

}  // namespace
}  // namespace feedsmith
