// Where the .ipa to import is: a file here, or a web address it is fetched from.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "net/address.h"

namespace feedsmith {

struct PackageLocation {
  std::filesystem::path file;  // absolute; empty for an address
  std::string address;         // http or https, exactly as given; empty for a file
  // Where clients download it, when that is not where it was read from (a
  // release asset fetched beforehand into a file); empty otherwise.
  std::string publishedAddress;
  // What the server of such an asset said it sent, so that a web page in its
  // place is named as one; empty otherwise.
  std::string contentType;

  PackageLocation() = default;
  PackageLocation(std::filesystem::path path) : file(std::move(path)) {}  // NOLINT: a path is a location
  static PackageLocation at(std::string webAddress) {
    PackageLocation location;
    location.address = std::move(webAddress);
    return location;
  }

  bool remote() const { return !address.empty(); }
  // How messages name it: the path, or the address with its password masked.
  // A fetched release asset is named by its public address, which the user knows.
  std::string shown() const {
    if (remote()) return shownAddress(address);
    return publishedAddress.empty() ? file.string() : shownAddress(publishedAddress);
  }
  friend bool operator==(const PackageLocation&, const PackageLocation&) = default;
};

}  // namespace feedsmith
