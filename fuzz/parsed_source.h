// The fuzz input as the content of a source file, read the way the commands read one: the
// targets of the source reader go through the one reading the product has.
#pragma once

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "source/document_parser.h"
#include "util/file_io.h"
#include "util/json/document.h"
#include "util/json/value.h"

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

// `text` held in an anonymous memory file and read as every command reads a source (parseSourceDocument);
// throws what it throws.
inline json::Document parsedSourceDocument(std::string_view text) {
  FileDescriptor file = sourceFile(text);
  return parseSourceDocument(file.get(), "source.json", maxSourceFileBytes());
}

}  // namespace feedsmith::fuzz
