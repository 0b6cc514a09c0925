#include "formats/zip/zip_archive.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "formats/zip/central_directory.h"
#include "formats/zip/crc32.h"
#include "util/errors.h"
#include "util/visible_text.h"

namespace feedsmith {
namespace {

constexpr std::size_t kChunkSize = 64 * 1024;
constexpr std::uint32_t kUnixFileTypeMask = 0170000;
constexpr std::uint32_t kUnixSymlink = 0120000;

ArchiveError entryError(std::string_view name, const std::string& what) {
  return ArchiveError("The .ipa's entry " + quotedText(name) + " " + what + ".");
}

bool startsWithZipSignature(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<char, 4> head{};
  in.read(head.data(), head.size());
  return in.gcount() == 4 && std::memcmp(head.data(), "PK\x03\x04", 4) == 0;
}

ArchiveError openError(const std::filesystem::path& path, int code) {
  switch (code) {
    case ZIP_ER_NOZIP:
      if (startsWithZipSignature(path))
        return ArchiveError(
            "The .ipa is damaged: its end-of-central-directory record is missing (the file may be truncated).");
      return ArchiveError("The .ipa is not a zip archive.");
    case ZIP_ER_INCONS:
      return ArchiveError("The .ipa is damaged: its central directory is inconsistent (the file may be truncated).");
    case ZIP_ER_MULTIDISK:
      return ArchiveError("The .ipa is split across several files, which is not supported.");
    case ZIP_ER_MEMORY:
      return ArchiveError("The .ipa's central directory is too large to read.");
    default: {
      zip_error_t error;
      zip_error_init_with_code(&error, code);
      std::string reason = zip_error_strerror(&error);
      zip_error_fini(&error);
      return ArchiveError("The .ipa cannot be read: " + reason + ".");
    }
  }
}

// Why an entry could not be read, from libzip's error while opening or inflating it.
ArchiveError readError(std::string_view name, zip_error_t* error) {
  switch (zip_error_code_zip(error)) {
    case ZIP_ER_CRC:
      return entryError(name, "is damaged: its checksum does not match its data");
    case ZIP_ER_INCONS:
      return entryError(name, "is damaged: its data does not match its header");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
      return entryError(name, "is damaged: its compressed data cannot be inflated");
    case ZIP_ER_EOF:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
      return entryError(name, "cannot be read: the archive ends early or cannot be read");
    case ZIP_ER_COMPNOTSUPP:
      return entryError(name, "uses an unsupported compression method");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
      return entryError(name, "is encrypted");
    default:
      return entryError(name, std::string("cannot be read: ") + zip_error_strerror(error));
  }
}

// Names that could land outside the folder they are unpacked into. We never build
// paths from entry names, but an archive that holds such names is hostile or broken.
std::optional<std::string> unsafeNameReason(std::string_view name) {
  if (name.find('\\') != std::string_view::npos) return "has a backslash in its name";
  if (name.starts_with('/')) return "has an absolute name";
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
    return "has an absolute name";
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return "has a \"..\" component in its name";
    start = end + 1;
  }
  return std::nullopt;
}

void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw FileError(std::string("Cannot write an unpacked file: ") + std::strerror(errno) + ".");
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

ZipArchive::ZipArchive(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    throw FileError("Cannot read the .ipa \"" + path.string() + "\": " + std::strerror(errno) + ".");
  if (!S_ISREG(st.st_mode)) throw FileError("Cannot read the .ipa \"" + path.string() + "\": it is not a file.");
  if (st.st_size == 0) throw ArchiveError("The .ipa is empty, so it is not a zip archive.");

  // No ZIP_CHECKCONS: libzip's consistency check refuses archives written by
  // macOS's Archive Utility. The checks we need are made below and while reading.
  int code = 0;
  zip_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!zip_) throw openError(path, code);
  // libzip turns a NUL inside a name into a space, so only the raw directory shows it.
  raw_ = readRawCentralDirectory(path);
  if (raw_.nulInName) {
    zip_discard(zip_);
    throw ArchiveError("The .ipa has an entry with a NUL byte in its name.");
  }

  try {
    zip_int64_t count = zip_get_num_entries(zip_, 0);
    names_.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
      auto index = static_cast<zip_uint64_t>(i);
      const char* raw = zip_get_name(zip_, index, ZIP_FL_ENC_GUESS);
      if (!raw) throw ArchiveError("The .ipa's central directory cannot be read.");
      std::string name = raw;
      if (auto reason = unsafeNameReason(name)) throw entryError(name, *reason);

      zip_uint8_t opsys = 0;
      zip_uint32_t attributes = 0;
      if (zip_file_get_external_attributes(zip_, index, 0, &opsys, &attributes) == 0 &&
          opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & kUnixFileTypeMask) == kUnixSymlink) {
        std::string link = name;
        while (!link.empty() && link.back() == '/') link.pop_back();
        links_.insert(link);
      }
      Entry& entry = entries_[name];
      if (entry.copies++ == 0) entry.index = index;
      names_.push_back(std::move(name));
    }
  } catch (...) {
    zip_discard(zip_);
    throw;
  }
}

ZipArchive::~ZipArchive() { zip_discard(zip_); }

bool ZipArchive::isLinkOrInsideLink(std::string_view name) const {
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  for (std::size_t slash = 0; slash != std::string_view::npos; slash = name.find('/', slash + 1)) {
    if (slash > 0 && links_.count(std::string(name.substr(0, slash)))) return true;
  }
  return links_.count(std::string(name)) > 0;
}

bool ZipArchive::hasFile(std::string_view name) const {
  if (name.empty() || name.back() == '/') return false;
  return entries_.count(std::string(name)) > 0 && !isLinkOrInsideLink(name);
}

void ZipArchive::extract(const std::string& name, int fd) {
  auto found = entries_.find(name);
  if (found == entries_.end()) throw entryError(name, "is missing");
  // libzip would hand out the first copy; Archive Utility never writes two, so a second one is an attack.
  if (found->second.copies > 1) throw entryError(name, "appears more than once");
  zip_uint64_t index = found->second.index;

  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip_, index, 0, &st) != 0) throw readError(name, zip_get_error(zip_));
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
    throw entryError(name, "is encrypted");
  if ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE)
    throw entryError(name, "uses an unsupported compression method (" + std::to_string(st.comp_method) + ")");
  if (!(st.valid & ZIP_STAT_SIZE)) throw entryError(name, "has no size");
  std::uint64_t declared = st.size;
  if (declared > kMaxExtractedBytes - extracted_)
    throw ArchiveError("The .ipa's app bundle files add up to more than 4 GiB, the most we unpack for one import.");

  // Real archives never let two entries share bytes; an archive whose entries all
  // point at one huge record would otherwise inflate it once per entry.
  if (raw_.complete && index < raw_.entries.size()) {
    const RawCentralDirectory::Entry& at = raw_.entries[index];
    constexpr std::uint64_t kLocalHeaderSize = 30;  // the fixed part; name and extra only make it longer
    auto saturatingAdd = [](std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; };
    std::uint64_t start = at.localHeaderOffset;
    std::uint64_t end = saturatingAdd(saturatingAdd(start, kLocalHeaderSize), at.compressedSize);
    for (const auto& [otherStart, otherEnd] : extractedRanges_) {
      if (start < otherEnd && otherStart < end) throw entryError(name, "shares its data with another entry");
    }
    extractedRanges_.emplace_back(start, end);
  }

  std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(zip_, index, 0));
  if (!file) throw readError(name, zip_get_error(zip_));

  std::vector<char> buffer(kChunkSize);
  std::uint64_t total = 0;
  std::uint32_t crc = 0;
  for (;;) {
    zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
    if (n < 0) throw readError(name, zip_file_get_error(file.get()));
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    if (total > declared) throw entryError(name, "is damaged: it inflates past its declared size");
    crc = crc32Update(crc, Bytes(reinterpret_cast<const std::uint8_t*>(buffer.data()), static_cast<std::size_t>(n)));
    writeAll(fd, buffer.data(), static_cast<std::size_t>(n));
  }
  extracted_ += total;
  if (total != declared) throw entryError(name, "is damaged: it is shorter than its declared size");
  if ((st.valid & ZIP_STAT_CRC) && crc != st.crc)
    throw entryError(name, "is damaged: its checksum does not match its data");
}

}  // namespace feedsmith
