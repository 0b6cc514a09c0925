// The fuzz input as the content of a source file, read the way the commands read one: the
// targets of the source reader go through the one reading the product has.
#pragma once

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "formats/json/document.h"
#include "formats/json/value.h"
#include "source/document_parser.h"
#include "source/records.h"
#include "util/file_io.h"

namespace feedsmith::fuzz {

inline FileDescriptor sourceFile(std::string_view text) {
  FileDescriptor file(::memfd_create("source.json", MFD_CLOEXEC));
  if (!file) {
    std::perror("memfd_create");
    std::abort();
  }
  writeAll(file.get(), text, "source.json");
  return file;
}

// `text` held in an anonymous memory file and parsed by parseDocumentFile; throws what it throws.
inline Json parsedSource(std::string_view text) {
  FileDescriptor file = sourceFile(text);
  return parseDocumentFile(file.get(), "source.json", maxSourceFileBytes());
}

// The same, read as verify reads it (parseSourceDocument).
inline json::Document parsedSourceDocument(std::string_view text) {
  FileDescriptor file = sourceFile(text);
  return parseSourceDocument(file.get(), "source.json", maxSourceFileBytes());
}

}  // namespace feedsmith::fuzz
