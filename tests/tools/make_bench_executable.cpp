// Writes a signed arm64 executable of about the given size, its code between
// the load commands and the signature, for the benchmark:
//   feedsmith-bench-executable OUTPUT SIZE [text | code FILE [fallback]]
// SIZE is the code's size in MiB, or in KiB with a trailing K (a small app).
// With `text`, the code is pseudo-random base64-like text, which deflate
// shrinks less than real code does and inflates slowly; with `code FILE`,
// FILE's bytes (real code), repeated if they fall short, and with `fallback`
// the last 128 MiB of it are the signature's bytes over and over, so that
// each copy of them copies the one before and the entry's end cannot be
// decoded without what precedes it; otherwise one repeated byte.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <variant>

#include "fixtures/macho_builder.h"
#include "fixtures/profile_builder.h"

int main(int argc, char** argv) {
  const bool text = argc == 4 && std::string(argv[3]) == "text";
  const bool code = (argc == 5 || argc == 6) && std::string(argv[3]) == "code";
  const bool fallback = code && argc == 6 && std::string(argv[5]) == "fallback";
  if (argc == 6 && !fallback)
    return std::fprintf(stderr, "usage: %s OUTPUT SIZE [text | code FILE [fallback]]\n", argv[0]), 64;
  if ((argc != 3 && !text && !code) || argv[1][0] == '-' || std::atoll(argv[2]) <= 0) {
    std::fprintf(stderr, "usage: %s OUTPUT SIZE [text | code FILE]\n", argv[0]);
    return 64;
  }
  const std::string size = argv[2];
  const int sizeShift = size.back() == 'K' ? 10 : 20;
  std::string realCode;
  if (code) {
    std::ifstream in(argv[4], std::ios::binary);
    realCode.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      std::perror(argv[4]);
      return 1;
    }
    if (realCode.empty()) {
      std::fprintf(stderr, "%s: empty\n", argv[4]);
      return 1;
    }
  }
  try {
    namespace t = feedsmith::testing;
    t::SliceLayout slice;
    slice.codeBytes = static_cast<std::size_t>(std::atoll(argv[2])) << sizeShift;
    feedsmith::PlistDictionary entitlements =
        t::plistDict({{"application-identifier", feedsmith::PlistValue{std::string("AB12CD34EF.com.example.bench")}}});
    slice.signature = t::signedWith(entitlements, t::designatedRequirementSet(t::distributionRequirement(
                                                      "com.example.bench", "iPhone Distribution: Bench Co.")));
    slice.signature->cms = t::codeSigningCms("Bench Co.", "iPhone Distribution: Bench Co.");
    std::string image = t::buildThinMachO(slice);
    if (text) {
      // The code is the first run of filler bytes as long as the code itself.
      const std::size_t at = image.find(std::string(64, '\xcc'));
      static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      std::uint64_t state = 0x9e3779b97f4a7c15ull;
      for (std::size_t i = at; at != std::string::npos && i < at + slice.codeBytes; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        image[i] = kAlphabet[(state >> 58) & 63];
      }
    }
    if (code) {
      const std::size_t at = image.find(std::string(64, '\xcc'));
      for (std::size_t i = 0; at != std::string::npos && i < slice.codeBytes; i += realCode.size())
        image.replace(at + i, std::min(realCode.size(), slice.codeBytes - i), realCode, 0,
                      std::min(realCode.size(), slice.codeBytes - i));
      const std::size_t end = at + slice.codeBytes, repeated = std::min<std::size_t>(slice.codeBytes, 128u << 20);
      const std::string signature = image.substr(end);
      for (std::size_t i = end - repeated; fallback && i < end; i += signature.size())
        image.replace(i, std::min(signature.size(), end - i), signature, 0, std::min(signature.size(), end - i));
    }
    FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(image.data(), 1, image.size(), out) != image.size() || std::fclose(out) != 0) {
      std::perror(argv[1]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
