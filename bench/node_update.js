// The baseline of `feedsmith update SOURCE --ipa PACKAGE` in bench/source.sh: the same edit in plain node
// (no packages), the way a script would make it: read the whole file, JSON.parse it, put a new version at the
// front of the versions of the app the package names, give the app the package's permissions (the package has
// none), JSON.stringify it with two-space indents and write the file back.
//
// node has no reader of .ipa files, so what feedsmith reads from the package's Info.plist (bundle identifier,
// version, build, minimum OS) comes as arguments; the package's size and SHA-256 are computed here, as feedsmith
// computes them.
//
//   node bench/node_update.js SOURCE PACKAGE BUNDLE_ID VERSION BUILD MIN_OS DOWNLOAD_URL
"use strict";
const fs = require("fs");
const crypto = require("crypto");

const [file, ipa, bundleIdentifier, version, build, minOS, downloadURL] = process.argv.slice(2);
if (downloadURL === undefined) {
  process.stderr.write("usage: node node_update.js SOURCE PACKAGE BUNDLE_ID VERSION BUILD MIN_OS DOWNLOAD_URL\n");
  process.exit(2);
}

const source = JSON.parse(fs.readFileSync(file, "utf8"));
const app = source.apps.find((a) => a.bundleIdentifier === bundleIdentifier);
if (app === undefined) {
  process.stderr.write(`no app ${bundleIdentifier} in ${file}\n`);
  process.exit(1);
}
const packageBytes = fs.readFileSync(ipa);
const versions = app.versions || (app.versions = []);
versions.unshift({
  version,
  buildVersion: build,
  date: new Date().toISOString().replace(/\.\d+Z$/, "Z"),
  localizedDescription: "Bug fixes and improvements.", // feedsmith's release notes when none are given
  downloadURL,
  size: packageBytes.length,
  sha256: crypto.createHash("sha256").update(packageBytes).digest("hex"),
  minOSVersion: minOS,
});
app.appPermissions = { entitlements: [], privacy: {} };
fs.writeFileSync(file, JSON.stringify(source, null, 2) + "\n");
