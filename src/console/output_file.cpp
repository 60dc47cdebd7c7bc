#include "console/output_file.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "console/fatal_error.h"

namespace vorpax {

namespace {

// Where a file system error was met: while naming, creating and replacing
// files, or while writing bytes. A full disk means "no room for another
// directory entry" in the first case and "Disk full" in the second.
enum class Stage { Naming, Writing };

struct ErrorText {
  FileError error;
  std::string_view naming;
  std::string_view writing;
};

// The one translation of file system errors into the errors the player sees.
// Errors not listed are "Device I/O error", the error of a device that failed
// otherwise.
constexpr ErrorText kErrorTexts[] = {
    {FileError::NotFound, error::kPathNotFound, error::kPathNotFound},
    {FileError::NameTooLong, error::kBadFileName, error::kBadFileName},
    {FileError::NameRefused, error::kBadFileName, error::kDeviceIoError},
    {FileError::AccessDenied, error::kPathFileAccessError, error::kPathFileAccessError},
    // A file held by another program (the sharing violation), and the
    // write-protected disk.
    {FileError::InUse, error::kPermissionDenied, error::kPermissionDenied},
    {FileError::ReadOnly, error::kPermissionDenied, error::kPermissionDenied},
    {FileError::TooManyOpen, error::kTooManyFiles, error::kTooManyFiles},
    // No room: for a new file (no free directory entry), or for its bytes. A file
    // size limit stops a write like a full disk.
    {FileError::NoSpace, error::kTooManyFiles, error::kDiskFull},
    {FileError::TooLarge, error::kDiskFull, error::kDiskFull},
    {FileError::NoMedium, error::kDiskNotReady, error::kDiskNotReady},
    {FileError::WrongMedium, error::kDiskMediaError, error::kDiskMediaError},
    {FileError::NoDevice, error::kDeviceUnavailable, error::kDeviceUnavailable},
};

std::string_view errorTextOf(FileError code, Stage stage) {
  for (const ErrorText& row : kErrorTexts) {
    if (row.error == code) return stage == Stage::Naming ? row.naming : row.writing;
  }
  return error::kDeviceIoError;
}

// A plain name in the current directory: no directory or drive part, no
// wildcards, no control codes, not "." or "..".
bool isPlainFileName(const Text& name) {
  if (name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    unsigned code = static_cast<unsigned char>(c);
    return code < 32 || code == 127 || c == '*' || c == '?' || c == '/' || c == '\\' || c == ':';
  });
}

Text upperCase(Text name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

[[noreturn]] void raiseFileError(FileError code, Stage stage) {
  raiseFatal(errorTextOf(code, stage));
}

// Closes the file's temporary, removes it and takes the file out of the table;
// the target keeps its old contents.
void discard(OutputFiles& files, std::size_t index) {
  files.system.remove(files.open[index].handle);
  files.open.erase(files.open.begin() + static_cast<std::ptrdiff_t>(index));
}

std::size_t indexOf(const OutputFiles& files, int number) {
  auto it = std::find_if(files.open.begin(), files.open.end(),
                         [number](const OutputFile& f) { return f.number == number; });
  return static_cast<std::size_t>(it - files.open.begin());
}

// The file concerned is closed before its error is raised.
[[noreturn]] void failFile(OutputFiles& files, int number, FileError code, Stage stage) {
  discard(files, indexOf(files, number));
  raiseFileError(code, stage);
}

OutputFile& fileNumbered(OutputFiles& files, int number) {
  std::size_t index = indexOf(files, number);
  if (index == files.open.size()) raiseFatal(error::kBadFileNameOrNumber);
  return files.open[index];
}

void writeOut(OutputFiles& files, OutputFile& file, const char* data, std::size_t size) {
  while (size > 0) {
    WriteResult written = files.system.write(file.handle, data, size);
    if (written.error != FileError::None)
      failFile(files, file.number, written.error, Stage::Writing);
    // Fewer bytes than asked and no way on: the disk is full.
    if (written.written == 0) failFile(files, file.number, FileError::NoSpace, Stage::Writing);
    std::size_t done = std::min(written.written, size);
    data += done;
    size -= done;
  }
}

void writeOutBuffer(OutputFiles& files, OutputFile& file) {
  writeOut(files, file, file.buffer.data(), file.buffer.size());
  file.buffer.clear();
}

void countColumns(OutputFile& file, const Text& bytes) {
  for (char c : bytes) {
    unsigned code = static_cast<unsigned char>(c);
    if (code == 13) {
      file.column = 0;
    } else if (code >= 32) {
      ++file.column;
    }
  }
}

void append(OutputFiles& files, OutputFile& file, const Text& bytes) {
  countColumns(file, bytes);
  if (bytes.size() > kOutputBufferSize) {
    writeOutBuffer(files, file);
    writeOut(files, file, bytes.data(), bytes.size());
    return;
  }
  std::size_t taken = 0;
  while (taken < bytes.size()) {
    std::size_t room = kOutputBufferSize - file.buffer.size();
    std::size_t part = std::min(room, bytes.size() - taken);
    file.buffer.append(bytes, taken, part);
    taken += part;
    if (file.buffer.size() == kOutputBufferSize) writeOutBuffer(files, file);
  }
}

constexpr std::size_t kZoneWidth = 14;

void appendEnding(OutputFiles& files, OutputFile& file, PrintEnd ending) {
  switch (ending) {
    case PrintEnd::NewLine:
      append(files, file, "\r\n");
      break;
    case PrintEnd::Stay:
      break;
    case PrintEnd::NextZone:
      append(files, file, Text(kZoneWidth - file.column % kZoneWidth, ' '));
      break;
  }
}

// Makes the written bytes durable and puts them in the target's place in one step.
void commit(OutputFiles& files, OutputFile& file) {
  writeOutBuffer(files, file);
  FileError synced = files.system.sync(file.handle);
  if (synced != FileError::None) failFile(files, file.number, synced, Stage::Writing);
  FileError replaced = files.system.replace(file.handle);
  if (replaced != FileError::None) failFile(files, file.number, replaced, Stage::Naming);
  file.emptyingPending = false;
  files.open.erase(files.open.begin() + static_cast<std::ptrdiff_t>(indexOf(files, file.number)));
}

}  // namespace

OutputFiles::~OutputFiles() {
  while (!open.empty())
    discard(*this, open.size() - 1);
}

void openOutput(OutputFiles& files, const Text& name, int number) {
  if (number < 1 || number > kMaxFileNumber || name.empty()) {
    raiseFatal(error::kBadFileNameOrNumber);
  }
  if (!isPlainFileName(name)) raiseFatal(error::kBadFileName);
  Text path = upperCase(name);
  for (const OutputFile& file : files.open) {
    if (file.number == number || file.path == path) raiseFatal(error::kFileAlreadyOpen);
  }
  TargetResult target = files.system.findTarget(path);
  if (target.error != FileError::None) raiseFileError(target.error, Stage::Naming);
  // Two names that lead to one file by a symbolic link are one target.
  for (const OutputFile& file : files.open) {
    if (file.targetPath == target.target) raiseFatal(error::kFileAlreadyOpen);
  }
  OutputFile file;
  file.number = number;
  file.path = path;
  file.targetPath = std::move(target.target);
  file.buffer.reserve(kOutputBufferSize);
  CreateResult created = files.system.createReplacement(file.targetPath);
  if (created.error != FileError::None) raiseFileError(created.error, Stage::Naming);
  file.handle = created.handle;
  files.open.push_back(std::move(file));
}

void writeText(OutputFiles& files, int number, const Text& text, PrintEnd ending) {
  OutputFile& file = fileNumbered(files, number);
  append(files, file, text);
  appendEnding(files, file, ending);
}

void writeNumber(OutputFiles& files, int number, Single value, PrintEnd ending) {
  OutputFile& file = fileNumbered(files, number);
  append(files, file, formatNumber(value) + " ");
  appendEnding(files, file, ending);
}

void closeAll(OutputFiles& files) {
  // Every file is tried; the first failure is raised once all are done.
  std::optional<FatalError> firstFailure;
  while (!files.open.empty()) {
    try {
      commit(files, files.open.front());
    } catch (const FatalError& failure) {
      if (!firstFailure) firstFailure = failure;
    }
  }
  if (firstFailure) throw *firstFailure;
}

}  // namespace vorpax
