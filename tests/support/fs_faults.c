// Preloaded into the tool by tests (LD_PRELOAD) to act like file systems the
// test machine does not have: ones that report failed writes only at close
// or sync (NFS write-back, quotas, FUSE stores), ones that refuse
// RENAME_NOREPLACE or hard links, ones that fold the case of names (vfat,
// exfat, SMB), ones whose calls a signal interrupts (NFS, FUSE), and a
// signal that comes at a chosen moment. Each fault is set by an environment
// variable:
//
//   FS_FAULT_CLOSE=ERRNO:TEXT  close() of a descriptor whose path contains
//                              TEXT closes it, then fails with ERRNO; TEXT
//                              "fd=N" means descriptor N
//   FS_FAULT_SYNCFS=ERRNO      syncfs() fails with ERRNO
//   FS_FAULT_NO_NOREPLACE=1    renameat2() with flags fails with EINVAL
//   FS_FAULT_NO_LINKS=1        link() and linkat() fail with EPERM
//   FS_FAULT_FOLD_CASE=DIR     DIR is on a vfat file system: a name inside
//                              it that is missing is looked up in any letter
//                              case, and a name taken in another case is taken
//   FS_FAULT_UNLINK=ERRNO:TEXT unlink() and unlinkat() of a path containing
//                              TEXT fail with ERRNO and remove nothing
//   FS_FAULT_EINTR=1           every first, third, ... call of fchmod(),
//                              syncfs(), renameat2(), rename(), link(),
//                              linkat(), unlink(), unlinkat(), open() and
//                              openat() fails with EINTR, doing nothing
//   FS_FAULT_RAISE_AT_RENAME=SIGNAL[:N]
//                              the Nth renameat2() call (the first without N)
//                              raises SIGNAL before it does anything
//   FS_FAULT_OPEN=ERRNO:PATH   open() and openat() of PATH (a relative name
//                              taken in the directory it is opened in) fail
//                              with ERRNO, as they do on running out of
//                              descriptors
//   FS_FAULT_LIST=ERRNO:DIR    getdents64() of the directory DIR gives its
//                              first batch of entries, then fails with ERRNO,
//                              as a disk or network error halfway does
//   FS_FAULT_SHORT_READ=N:TEXT read() of a descriptor whose path contains
//                              TEXT returns at most N bytes, as FUSE with
//                              direct_io may (and the kernel past 2 GiB)
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <unistd.h>

// The next definition of `name`: dlsym gives an object pointer, which C
// turns into a function pointer only by way of an integer.
#define REAL(name) ((__typeof__(&name))(uintptr_t)dlsym(RTLD_NEXT, #name))

// Whether this call of the function that owns `calls` is to fail with EINTR.
static int interrupted(int* calls) {
  if (getenv("FS_FAULT_EINTR") == NULL) return 0;
  if ((*calls)++ % 2 != 0) return 0;
  errno = EINTR;
  return 1;
}

static const char* fold_dir(void) { return getenv("FS_FAULT_FOLD_CASE"); }

// The entry of `path`'s directory whose name equals its last element in any
// letter case, written to `out`; 0 when there is none or `path` is not in
// the folding directory.
static int folded(const char* path, char* out, size_t size) {
  const char* dir = fold_dir();
  const char* slash = strrchr(path, '/');
  if (dir == NULL || slash == NULL) return 0;
  size_t dirlen = (size_t)(slash - path);
  if (dirlen != strlen(dir) || strncmp(path, dir, dirlen) != 0) return 0;
  DIR* d = opendir(dir);
  if (d == NULL) return 0;
  int found = 0;
  for (struct dirent* e; (e = readdir(d)) != NULL;) {
    if (strcasecmp(e->d_name, slash + 1) == 0) {
      found = snprintf(out, size, "%s/%s", dir, e->d_name) < (int)size;
      break;
    }
  }
  closedir(d);
  return found;
}

static int is_fold_fd(int fd) {
  const char* dir = fold_dir();
  if (dir == NULL) return 0;
  char link[64], target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n < 0) return 0;
  target[n] = '\0';
  return strcmp(target, dir) == 0;
}

int fstatfs(int fd, struct statfs* buf) {
  int rc = REAL(fstatfs)(fd, buf);
  if (rc == 0 && is_fold_fd(fd)) buf->f_type = 0x4d44;  // MSDOS_SUPER_MAGIC
  return rc;
}

int fstatfs64(int fd, struct statfs64* buf) {
  int rc = REAL(fstatfs64)(fd, buf);
  if (rc == 0 && is_fold_fd(fd)) buf->f_type = 0x4d44;
  return rc;
}

int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
  int rc = REAL(fstatat)(dirfd, path, st, flags);
  char other[PATH_MAX];
  if (rc != 0 && errno == ENOENT && path[0] == '/' && folded(path, other, sizeof other)) {
    rc = REAL(fstatat)(dirfd, other, st, flags);
  }
  return rc;
}

int fstatat64(int dirfd, const char* path, struct stat64* st, int flags) {
  int rc = REAL(fstatat64)(dirfd, path, st, flags);
  char other[PATH_MAX];
  if (rc != 0 && errno == ENOENT && path[0] == '/' && folded(path, other, sizeof other)) {
    rc = REAL(fstatat64)(dirfd, other, st, flags);
  }
  return rc;
}

int stat(const char* path, struct stat* st) { return fstatat(AT_FDCWD, path, st, 0); }
int stat64(const char* path, struct stat64* st) { return fstatat64(AT_FDCWD, path, st, 0); }
int lstat(const char* path, struct stat* st) {
  return fstatat(AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW);
}
int lstat64(const char* path, struct stat64* st) {
  return fstatat64(AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW);
}

// Whether `to` is taken in another letter case.
static int taken_folded(const char* to) {
  char other[PATH_MAX];
  return to[0] == '/' && folded(to, other, sizeof other);
}

static void raise_at_rename(void) {
  static int calls;
  const char* fault = getenv("FS_FAULT_RAISE_AT_RENAME");
  if (fault == NULL) return;
  char* rest;
  int sig = (int)strtol(fault, &rest, 10);
  int at = *rest == ':' ? atoi(rest + 1) : 1;
  if (++calls == at) raise(sig);
}

int renameat2(int olddirfd, const char* from, int newdirfd, const char* to, unsigned flags) {
  static int calls;
  raise_at_rename();
  if (interrupted(&calls)) return -1;
  if (flags != 0 && getenv("FS_FAULT_NO_NOREPLACE") != NULL) {
    errno = EINVAL;
    return -1;
  }
  if ((flags & RENAME_NOREPLACE) != 0 && taken_folded(to)) {
    errno = EEXIST;
    return -1;
  }
  return REAL(renameat2)(olddirfd, from, newdirfd, to, flags);
}

int rename(const char* from, const char* to) {
  static int calls;
  if (interrupted(&calls)) return -1;
  return REAL(rename)(from, to);
}

int link(const char* from, const char* to) {
  static int calls;
  if (interrupted(&calls)) return -1;
  if (getenv("FS_FAULT_NO_LINKS") != NULL) {
    errno = EPERM;
    return -1;
  }
  if (taken_folded(to)) {
    errno = EEXIST;
    return -1;
  }
  return REAL(link)(from, to);
}

int linkat(int olddirfd, const char* from, int newdirfd, const char* to, int flags) {
  static int calls;
  if (interrupted(&calls)) return -1;
  if (getenv("FS_FAULT_NO_LINKS") != NULL) {
    errno = EPERM;
    return -1;
  }
  return REAL(linkat)(olddirfd, from, newdirfd, to, flags);
}

// The errno FS_FAULT_UNLINK gives `path`, 0 when it does not apply.
static int unlink_fault(const char* path) {
  const char* fault = getenv("FS_FAULT_UNLINK");
  if (fault == NULL) return 0;
  char* rest;
  long err = strtol(fault, &rest, 10);
  if (*rest != ':') return 0;
  return strstr(path, rest + 1) != NULL ? (int)err : 0;
}

// Whether the call is interrupted, or FS_FAULT_UNLINK fails it (errno set).
static int unlink_fails(int* calls, const char* path) {
  if (interrupted(calls)) return 1;
  int err = unlink_fault(path);
  if (err != 0) errno = err;
  return err != 0;
}

int unlink(const char* path) {
  static int calls;
  return unlink_fails(&calls, path) ? -1 : REAL(unlink)(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
  static int calls;
  return unlink_fails(&calls, path) ? -1 : REAL(unlinkat)(dirfd, path, flags);
}

int fchmod(int fd, mode_t mode) {
  static int calls;
  if (interrupted(&calls)) return -1;
  return REAL(fchmod)(fd, mode);
}

// Whether the path /proc gives for `fd` contains `text`.
static int fd_path_contains(int fd, const char* text) {
  char link[64], target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n < 0) return 0;
  target[n] = '\0';
  return strstr(target, text) != NULL;
}

// ERRNO:TEXT from the variable, when it applies to `fd`.
static int close_fault(int fd) {
  const char* fault = getenv("FS_FAULT_CLOSE");
  if (fault == NULL) return 0;
  char* rest;
  long err = strtol(fault, &rest, 10);
  if (*rest != ':') return 0;
  ++rest;
  if (strncmp(rest, "fd=", 3) == 0) return atoi(rest + 3) == fd ? (int)err : 0;
  return fd_path_contains(fd, rest) ? (int)err : 0;
}

int close(int fd) {
  int err = close_fault(fd);
  int rc = REAL(close)(fd);
  if (rc == 0 && err != 0) {
    errno = err;
    return -1;
  }
  return rc;
}

int syncfs(int fd) {
  static int calls;
  if (interrupted(&calls)) return -1;
  const char* fault = getenv("FS_FAULT_SYNCFS");
  if (fault != NULL) {
    errno = atoi(fault);
    return -1;
  }
  return REAL(syncfs)(fd);
}

// The ERRNO of a variable "ERRNO:TEXT", with `text` pointing at TEXT; 0 when
// the variable is not set or malformed.
static int errno_and_text(const char* name, const char** text) {
  const char* fault = getenv(name);
  if (fault == NULL) return 0;
  char* rest;
  long err = strtol(fault, &rest, 10);
  if (*rest != ':') return 0;
  *text = rest + 1;
  return (int)err;
}

// The path of the open descriptor `fd`, written to `out`; 0 when unknown.
static int fd_path(int fd, char* out, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, out, size - 1);
  if (n < 0) return 0;
  out[n] = '\0';
  return 1;
}

static int open_fault(int dirfd, const char* path) {
  const char* want;
  int err = errno_and_text("FS_FAULT_OPEN", &want);
  if (err == 0) return 0;
  char full[PATH_MAX];
  if (path[0] == '/' || dirfd == AT_FDCWD) return strcmp(path, want) == 0 ? err : 0;
  if (!fd_path(dirfd, full, sizeof full)) return 0;
  size_t len = strlen(full);
  if (snprintf(full + len, sizeof full - len, "/%s", path) >= (int)(sizeof full - len)) return 0;
  return strcmp(full, want) == 0 ? err : 0;
}

// The mode argument, there only when the flags create a file.
#define OPEN_MODE(flags, mode)                                        \
  do {                                                                \
    if (((flags)&O_CREAT) != 0 || ((flags)&O_TMPFILE) == O_TMPFILE) { \
      va_list ap;                                                     \
      va_start(ap, flags);                                            \
      mode = va_arg(ap, int);                                         \
      va_end(ap);                                                     \
    }                                                                 \
  } while (0)

// Whether FS_FAULT_OPEN fails this open (errno set).
static int open_fails(int dirfd, const char* path) {
  int err = open_fault(dirfd, path);
  if (err != 0) errno = err;
  return err != 0;
}

int open(const char* path, int flags, ...) {
  int mode = 0;
  OPEN_MODE(flags, mode);
  static int calls;
  if (interrupted(&calls)) return -1;
  return open_fails(AT_FDCWD, path) ? -1 : REAL(open)(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  int mode = 0;
  OPEN_MODE(flags, mode);
  static int calls;
  if (interrupted(&calls)) return -1;
  return open_fails(AT_FDCWD, path) ? -1 : REAL(open64)(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  int mode = 0;
  OPEN_MODE(flags, mode);
  static int calls;
  if (interrupted(&calls)) return -1;
  return open_fails(dirfd, path) ? -1 : REAL(openat)(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  int mode = 0;
  OPEN_MODE(flags, mode);
  static int calls;
  if (interrupted(&calls)) return -1;
  return open_fails(dirfd, path) ? -1 : REAL(openat64)(dirfd, path, flags, mode);
}

// The first call on the directory lists as usual; so that a listing fails
// halfway, every later one fails.
ssize_t getdents64(int fd, void* buf, size_t size) {
  const char* dir;
  int err = errno_and_text("FS_FAULT_LIST", &dir);
  char path[PATH_MAX];
  static int listed = 0;
  if (err != 0 && fd_path(fd, path, sizeof path) && strcmp(path, dir) == 0 && listed++ > 0) {
    errno = err;
    return -1;
  }
  return REAL(getdents64)(fd, buf, size);
}

// N from N:TEXT, when the variable applies to `fd`; else 0.
static size_t short_read_fault(int fd) {
  const char* fault = getenv("FS_FAULT_SHORT_READ");
  if (fault == NULL) return 0;
  char* rest;
  unsigned long most = strtoul(fault, &rest, 10);
  if (*rest != ':') return 0;
  return fd_path_contains(fd, rest + 1) ? (size_t)most : 0;
}

ssize_t read(int fd, void* buf, size_t count) {
  size_t most = short_read_fault(fd);
  if (most != 0 && count > most) count = most;
  return REAL(read)(fd, buf, count);
}
