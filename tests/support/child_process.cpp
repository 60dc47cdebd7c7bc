/*
 * Brings a string back from a forked child through a pipe, and switches a file flag by ioctl. The
 * child leaves with _exit, so exit handlers and stdio buffers copied from the parent do not run or
 * flush twice. The parent reads to the end before it waits, because a child with more output than
 * the pipe holds would otherwise block forever.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorpax::support {

std::string inChild(const std::function<std::string()>& body) {
  int ends[2];
  if (::pipe(ends) != 0) return "SKIP no pipe";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    std::string result;
    try {
      result = body();
    } catch (...) {
      result = "child threw";
    }
    // A write may take only part of the bytes, so the rest is offered again.
    for (std::size_t done = 0; done < result.size();) {
      ssize_t written = ::write(ends[1], result.data() + done, result.size() - done);
      if (written <= 0) break;
      done += static_cast<std::size_t>(written);
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string result;
  char chunk[4096];
  for (ssize_t got; (got = ::read(ends[0], chunk, sizeof chunk)) > 0;)
    result.append(chunk, static_cast<std::size_t>(got));
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += " (child died)";
  return result;
}

bool setImmutable(const std::string& path, bool on) {
  int handle = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0) return false;
  int flags = 0;
  bool done = ::ioctl(handle, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    // The flags were read first so that the file's others survive.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(handle, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(handle);
  return done;
}

}  // namespace vorpax::support
