/* The least work analyze-repo's report can cost on one thread: walk the
 * checkout the way the tool does (depth first, names of each directory in
 * byte order, entry types from the listing, links never followed, nothing
 * skipped) and read every recipe once in full, touching every byte.
 *
 *   floor ROOT
 *       prints "RECIPES CHECKSUM"
 *   floor --write PLUGIN_DIR [--only NAMES_FILE] ROOT
 *       also writes a 5 KB file PLUGIN_DIR/<package>.star for each package
 *       whose plugin is missing there (with --only: and whose name is a line
 *       of NAMES_FILE), then syncs the file system once, so that they are on
 *       the disk as the tool's plugins are; prints "RECIPES CHECKSUM WRITTEN"
 *
 * It takes every shortcut the kernel allows, so that it stays a floor:
 * directories opened relative to their parent's descriptor and listed with
 * getdents64 in large pieces, a recipe read with one read call (a short read
 * of a regular file is its end), no stat except for entries of unknown type.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { kPluginSize = 5 * 1024 };

struct entry {
  char* name;
  unsigned char type;
};

static size_t recipes;
static uint64_t checksum;
static size_t written;
static int plugin_fd = -1;
static char plugin_text[kPluginSize];
static unsigned char read_buf[1 << 16];

/* --only: an open-addressing set of package names. */
static char** only_slots;
static size_t only_cap;

static uint64_t hash(const char* s) {
  uint64_t h = 1469598103934665603ull;
  for (; *s; s++) h = (h ^ (unsigned char)*s) * 1099511628211ull;
  return h;
}

static void only_add(char* name) {
  size_t i = hash(name) & (only_cap - 1);
  while (only_slots[i] && strcmp(only_slots[i], name) != 0) i = (i + 1) & (only_cap - 1);
  only_slots[i] = name;
}

static int only_has(const char* name) {
  if (!only_slots) return 1;
  size_t i = hash(name) & (only_cap - 1);
  while (only_slots[i]) {
    if (strcmp(only_slots[i], name) == 0) return 1;
    i = (i + 1) & (only_cap - 1);
  }
  return 0;
}

static void load_only(const char* path) {
  FILE* f = fopen(path, "r");
  if (!f) {
    fprintf(stderr, "floor: %s: %s\n", path, strerror(errno));
    exit(1);
  }
  size_t n = 0, cap = 1024;
  char** names = malloc(cap * sizeof *names);
  char* line = NULL;
  size_t len = 0;
  ssize_t got;
  while ((got = getline(&line, &len, f)) > 0) {
    if (line[got - 1] == '\n') line[got - 1] = '\0';
    if (n == cap) names = realloc(names, (cap *= 2) * sizeof *names);
    names[n++] = strdup(line);
  }
  free(line);
  fclose(f);
  for (only_cap = 16; only_cap < 2 * n; only_cap *= 2) {
  }
  only_slots = calloc(only_cap, sizeof *only_slots);
  for (size_t i = 0; i < n; i++) only_add(names[i]);
  free(names);
}

static int by_name(const void* a, const void* b) {
  return strcmp(((const struct entry*)a)->name, ((const struct entry*)b)->name);
}

static void read_recipe(int dir_fd, const char* name) {
  int fd = openat(dir_fd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC); /* a FIFO must not block */
  if (fd < 0) return;
  recipes++;
  /* Only a read of 0 ends a file: any read may be short (FUSE with direct_io,
     past 2 GiB), so the job cannot do with fewer reads than the tool. */
  for (;;) {
    ssize_t n = read(fd, read_buf, sizeof read_buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    uint64_t sum = 0;
    for (ssize_t i = 0; i < n; i++) sum += read_buf[i];
    checksum += sum;
  }
  close(fd);
}

static void write_plugin(const char* package) {
  char file[4096];
  if (snprintf(file, sizeof file, "%s.star", package) >= (int)sizeof file) return;
  if (faccessat(plugin_fd, file, F_OK, 0) == 0 || !only_has(package)) return;
  int fd = openat(plugin_fd, file, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  if (write(fd, plugin_text, sizeof plugin_text) == (ssize_t)sizeof plugin_text) written++;
  close(fd);
}

/* Lists the open directory `fd` into `entries` (grown as needed), without
 * "." and "..". getdents64 straight, in large pieces: the listing's own
 * cost, without the stat and fcntl calls of fdopendir. */
static size_t list_dir(int fd, const char* path, struct entry** entries, size_t* cap) {
  static char buf[1 << 18];
  size_t n = 0;
  for (;;) {
    long got = syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (got < 0) {
      fprintf(stderr, "floor: getdents %s: %s\n", path, strerror(errno));
      exit(1);
    }
    if (got == 0) break;
    for (long off = 0; off < got;) {
      struct dirent64* d = (struct dirent64*)(buf + off);
      off += d->d_reclen;
      if (d->d_name[0] == '.' &&
          (d->d_name[1] == '\0' || (d->d_name[1] == '.' && d->d_name[2] == '\0')))
        continue;
      if (n == *cap) *entries = realloc(*entries, (*cap = *cap ? 2 * *cap : 64) * sizeof **entries);
      (*entries)[n].name = strdup(d->d_name);
      (*entries)[n].type = d->d_type;
      n++;
    }
  }
  return n;
}

/* Walks the open directory `fd`, whose own name is `dir_name`, and closes it. */
static void walk(int fd, const char* path, const char* dir_name) {
  size_t cap = 0;
  struct entry* entries = NULL;
  size_t n = list_dir(fd, path, &entries, &cap);
  if (n > 1) qsort(entries, n, sizeof *entries, by_name);

  size_t path_len = strlen(path);
  char* child_path = malloc(path_len + 2 + 256);
  memcpy(child_path, path, path_len);
  child_path[path_len] = '/';
  for (size_t i = 0; i < n; i++) {
    const char* name = entries[i].name;
    unsigned char type = entries[i].type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        fprintf(stderr, "floor: lstat %s/%s: %s\n", path, name, strerror(errno));
        exit(1);
      }
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    if (strcmp(name, "vyr.sh") == 0) {
      read_recipe(fd, name);
      if (plugin_fd >= 0) write_plugin(dir_name);
    }
    if (type == DT_DIR) {
      strcpy(child_path + path_len + 1, name);
      int child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) {
        fprintf(stderr, "floor: open %s: %s\n", child_path, strerror(errno));
        exit(1);
      }
      walk(child, child_path, name);
    }
    free(entries[i].name);
  }
  free(child_path);
  free(entries);
  close(fd);
}

static void usage(void) {
  fprintf(stderr, "usage: floor [--write PLUGIN_DIR [--only NAMES_FILE]] ROOT\n");
  exit(2);
}

int main(int argc, char** argv) {
  const char *plugin_dir = NULL, *only = NULL, *root = NULL;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--write") == 0 && i + 1 < argc) {
      plugin_dir = argv[++i];
    } else if (strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else if (argv[i][0] == '-' || root) {
      usage();
    } else {
      root = argv[i];
    }
  }
  if (!root || (only && !plugin_dir)) usage();
  if (plugin_dir) {
    plugin_fd = open(plugin_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (plugin_fd < 0) {
      fprintf(stderr, "floor: open %s: %s\n", plugin_dir, strerror(errno));
      return 1;
    }
    for (size_t i = 0; i < sizeof plugin_text; i++)
      plugin_text[i] = (i % 64 == 63) ? '\n' : "# plugin "[i % 9];
    if (only) load_only(only);
  }

  /* The root is an entry of the walk too: a link is visited, not entered. */
  struct stat st;
  if (lstat(root, &st) != 0) {
    fprintf(stderr, "floor: lstat %s: %s\n", root, strerror(errno));
    return 1;
  }
  if (S_ISDIR(st.st_mode)) {
    int fd = open(root, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      fprintf(stderr, "floor: open %s: %s\n", root, strerror(errno));
      return 1;
    }
    const char* slash = strrchr(root, '/');
    walk(fd, root, slash && slash[1] ? slash + 1 : root);
  }
  if (plugin_fd >= 0) {
    if (written > 0) syncfs(plugin_fd);
    printf("%zu %llu %zu\n", recipes, (unsigned long long)checksum, written);
  } else {
    printf("%zu %llu\n", recipes, (unsigned long long)checksum);
  }
  return 0;
}
