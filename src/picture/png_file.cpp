/*
 * Encodes a picture's 0x00RRGGBB pixels as PNG data through libpng, either to a descriptor the
 * caller keeps open or to a new numbered file in a directory. For a numbered file, a hidden
 * temporary is made in the same directory, filled through the descriptor path, closed, and only
 * then given its final name. Each failure comes back as text for the caller, and a failed save
 * removes its temporary.
 */
#include "picture/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vorpax {
namespace {

// The last number tried, which is also the largest that fits the four digits of the name.
constexpr int kMostNumbers = 9999;

// libpng reports errors by longjmp: only plain data lives in this frame.
bool writeRows(std::FILE* file, int width, int height, png_bytepp rows, char* message,
               std::size_t messageSize) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    std::snprintf(message, messageSize, "libpng could not start");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // When a libpng call below fails, control returns to this setjmp with a nonzero value, so one
  // branch cleans up for all of them. A null info takes the same branch, and the destroy call
  // accepts it.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    std::snprintf(message, messageSize, "libpng failed to write the picture");
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool writePng(int fd, const Picture& picture, std::string& error) {
  if (picture.width <= 0 || picture.height <= 0) {
    error = "an empty picture";
    return false;
  }
  // Three bytes a pixel without padding: 320 x 240 takes 230400 bytes. The row pointers refer into
  // this buffer, so it must not be resized before writeRows returns.
  std::vector<png_byte> bytes(static_cast<std::size_t>(picture.width) * picture.height * 3);
  std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    png_bytep row = bytes.data() + static_cast<std::size_t>(y) * picture.width * 3;
    rows[static_cast<std::size_t>(y)] = row;
    for (int x = 0; x < picture.width; ++x) {
      const Pixel p = picture.at(x, y);
      // Each cast keeps the low eight bits: 0x00AA5500 becomes the bytes AA, 55, 00.
      row[3 * x] = static_cast<png_byte>(p >> 16);
      row[3 * x + 1] = static_cast<png_byte>(p >> 8);
      row[3 * x + 2] = static_cast<png_byte>(p);
    }
  }
  // Closing a stream also closes its descriptor, so the stream gets a duplicate and the caller's
  // descriptor stays open.
  const int own = ::dup(fd);
  std::FILE* file = own < 0 ? nullptr : ::fdopen(own, "wb");
  if (file == nullptr) {
    if (own >= 0) ::close(own);
    error = std::strerror(errno);
    return false;
  }
  char message[128] = {};
  bool written =
      writeRows(file, picture.width, picture.height, rows.data(), message, sizeof message);
  // Bytes may wait in the stream's buffer until this flush, so a full disk can first show here. A
  // message from libpng is kept rather than replaced.
  if (std::fflush(file) != 0 && written) {
    written = false;
    std::snprintf(message, sizeof message, "%s", std::strerror(errno));
  }
  std::fclose(file);
  if (!written) error = message;
  return written;
}

std::optional<std::string> saveNumberedPng(const Picture& picture, const std::string& directory,
                                           const std::string& prefix, std::string& error) {
  // Written whole under a temporary name first, so that the numbered file
  // appears complete or not at all.
  std::string temporary = directory + "/." + prefix + "-XXXXXX.tmp";
  // The 4 is the length of ".tmp", which follows the six X's. The call writes the chosen name into
  // the string itself, and the later link, rename and unlink use it.
  const int fd = ::mkostemps(temporary.data(), 4, O_CLOEXEC);
  if (fd < 0) {
    error = directory + ": " + std::strerror(errno);
    return std::nullopt;
  }
  ::fchmod(fd, 0644);
  const bool written = writePng(fd, picture, error);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    // A failed writePng has already given its reason; errno counts only when the close was what
    // failed.
    if (written) error = std::strerror(errno);
    ::unlink(temporary.c_str());
    error = directory + ": " + error;
    return std::nullopt;
  }
  for (int number = 1; number <= kMostNumbers; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "-%04d.png", number);
    const std::string path = directory + "/" + prefix + name;
    // A link never replaces a file that has the name; where the file system
    // has no links, a rename onto a name found free.
    int result = ::link(temporary.c_str(), path.c_str());
    // EEXIST means the number is taken. Other failures may mean links do not work here, so the
    // name is looked up and, if free, used by rename. lstat also finds a symbolic link that leads
    // nowhere, so that name counts as taken.
    if (result != 0 && errno != EEXIST) {
      struct stat existing {};
      if (::lstat(path.c_str(), &existing) == 0) continue;
      result = ::rename(temporary.c_str(), path.c_str());
      // The rename has used up the temporary name, so there is nothing to unlink.
      if (result == 0) return path;
    }
    if (result == 0) {
      ::unlink(temporary.c_str());
      return path;
    }
    if (errno == EEXIST) continue;
    error = path + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return std::nullopt;
  }
  ::unlink(temporary.c_str());
  error = "every name " + prefix + "-0001.png to -9999.png is taken";
  return std::nullopt;
}

}  // namespace vorpax
