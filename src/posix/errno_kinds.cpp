#include "posix/errno_kinds.h"

#include <cerrno>

namespace vorpax {

namespace {

struct ErrnoKind {
  int code;
  FileError error;
};

// Errors not listed are a device that failed otherwise.
constexpr ErrnoKind kErrnoKinds[] = {
    // The directory is missing (the current directory was removed), or a
    // symbolic link leads nowhere.
    {ENOENT, FileError::NotFound},
    {ENOTDIR, FileError::NotFound},
    {ELOOP, FileError::NotFound},
    // A name the file system will not take: too long, or characters it refuses.
    {ENAMETOOLONG, FileError::NameTooLong},
    {EINVAL, FileError::NameRefused},
    {EILSEQ, FileError::NameRefused},
    // The file or its directory may not be written: permission bits, an immutable
    // or append-only file, a sticky directory, a directory in the file's place.
    {EACCES, FileError::AccessDenied},
    {EPERM, FileError::AccessDenied},
    {EISDIR, FileError::AccessDenied},
    {EEXIST, FileError::AccessDenied},  // no free temporary name
    // The file is held by another program: the sharing violation.
    {ETXTBSY, FileError::InUse},
    {EBUSY, FileError::InUse},
    // The file system is mounted read-only: the write-protected disk.
    {EROFS, FileError::ReadOnly},
    // No free file handle in the process or the system.
    {EMFILE, FileError::TooManyOpen},
    {ENFILE, FileError::TooManyOpen},
    // No room: for a new file (no free inode or directory entry), or for its bytes.
    {ENOSPC, FileError::NoSpace},
    {EDQUOT, FileError::NoSpace},
    {EFBIG, FileError::TooLarge},
#ifdef ENOMEDIUM
    {ENOMEDIUM, FileError::NoMedium},  // no disk in the drive
#endif
#ifdef EMEDIUMTYPE
    {EMEDIUMTYPE, FileError::WrongMedium},  // unrecognised medium
#endif
    // The device behind the file does not exist (any more).
    {ENXIO, FileError::NoDevice},
    {ENODEV, FileError::NoDevice},
    {EIO, FileError::DeviceFailed},
};

}  // namespace

FileError fileErrorOf(int code) {
  for (const ErrnoKind& row : kErrnoKinds) {
    if (row.code == code) return row.error;
  }
  return FileError::DeviceFailed;
}

}  // namespace vorpax
