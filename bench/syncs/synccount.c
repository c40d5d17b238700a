// Preloaded into a program (LD_PRELOAD), notes every call that pushes
// written data to the disk as one line of the program's trace file
// (LEXORIN_TRACE): "sync <call> <process> <file>". The lines fall in order
// with the program's own trace lines, so a reader can tell which step of
// the program made them. The call itself then runs as asked.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

static void Note(const char* call, int fd) {
  const int saved = errno;
  const char* trace = getenv("LEXORIN_TRACE");
  if (trace && *trace) {
    char comm[64] = "?";
    const int c = open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
    if (c >= 0) {
      const ssize_t n = read(c, comm, sizeof comm - 1);
      comm[n > 0 ? n : 0] = '\0';
      comm[strcspn(comm, "\n")] = '\0';
      close(c);
    }
    char file[512] = "-";
    if (fd >= 0) {
      char link[64];
      snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
      const ssize_t n = readlink(link, file, sizeof file - 1);
      file[n > 0 ? n : 0] = '\0';
    }
    char line[700];
    const int len = snprintf(line, sizeof line, "sync %s %s %s\n", call, comm, file);
    const int t = open(trace, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (t >= 0) {
      // One write, so the line is never split by another writer's.
      const ssize_t written = write(t, line, len < (int)sizeof line ? (size_t)len : sizeof line - 1);
      (void)written;
      close(t);
    }
  }
  errno = saved;
}

#define REAL(name, type) ((type)dlsym(RTLD_NEXT, name))

int fsync(int fd) {
  Note("fsync", fd);
  return REAL("fsync", int (*)(int))(fd);
}

int fdatasync(int fd) {
  Note("fdatasync", fd);
  return REAL("fdatasync", int (*)(int))(fd);
}

int syncfs(int fd) {
  Note("syncfs", fd);
  return REAL("syncfs", int (*)(int))(fd);
}

void sync(void) {
  Note("sync", -1);
  REAL("sync", void (*)(void))();
}

int sync_file_range(int fd, off64_t offset, off64_t nbytes, unsigned int flags) {
  Note("sync_file_range", fd);
  return REAL("sync_file_range", int (*)(int, off64_t, off64_t, unsigned int))(fd, offset, nbytes, flags);
}

int msync(void* addr, size_t length, int flags) {
  if (flags & MS_SYNC) Note("msync", -1);
  return REAL("msync", int (*)(void*, size_t, int))(addr, length, flags);
}
