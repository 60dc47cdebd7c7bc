#pragma once
// Sequential output files: a text file written from its start to its end in one
// go, opened by name under a file number 1..255, fed with printed items (the
// screen's number format, CR LF line ends, no line width) and closed.
//
// The items go to a temporary file beside the target; closeAll makes it durable
// and renames it over the target in one step. So the target holds either its old
// contents or exactly the new bytes, never a cut or half-written file, and any
// failure leaves the old file as it was and removes the temporary.
//
// Names are plain names in the current directory: no directory part, no drive,
// no wildcards or control codes. They are upper-cased, so "skorax.dat" is the
// file SKORAX.DAT.

#include <cstddef>
#include <string>
#include <vector>

#include "console/random.h"
#include "console/text.h"
#include "console/text_screen.h"
#include "platform/files.h"

namespace vorpax {

inline constexpr std::size_t kOutputBufferSize = 512;
inline constexpr int kMaxFileNumber = 255;

struct OutputFile {
  int number = 0;
  Text path;               // the name as opened, upper-cased, relative to the current directory
  Text buffer;             // output not yet written out, at most kOutputBufferSize bytes
  std::size_t column = 0;  // characters of code 32 and above since the last code 13
  // The target still holds its old contents; they are replaced as a whole at closeAll.
  bool emptyingPending = true;
  FileHandle handle = kNoFile;  // the replacement being written
  // The file closeAll replaces, wherever the current directory is by then; a
  // link at path stays a link.
  std::string targetPath;
};

// The table of open files: at most one per number and one per path. Owns the
// temporaries: a table that goes away with files still open removes them and
// leaves the targets untouched (only closeAll replaces a target).
struct OutputFiles {
  explicit OutputFiles(Files& system) : system(system) {}
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  Files& system;                 // where the files are kept
  std::vector<OutputFile> open;  // in the order of opening
};

// Opens the file for output under the number. "Bad file name or number" for a
// number outside 1..255 or an empty name, "Bad file name" for a name that is not
// a plain file name, "File already open" for a number or path in use; problems of
// the target or its directory raise the file system's error here, at once.
void openOutput(OutputFiles& files, const Text& name, int number);

// Appends the text's codes unchanged, then the ending. "Bad file name or number"
// when the number is not open.
void writeText(OutputFiles& files, int number, const Text& text, PrintEnd ending);
// Appends formatNumber(value) and one blank, then the ending.
void writeNumber(OutputFiles& files, int number, Single value, PrintEnd ending);

// Writes out and closes every open file, replacing each target with exactly the
// bytes written to it. Does nothing when no file is open.
void closeAll(OutputFiles& files);

}  // namespace vorpax
