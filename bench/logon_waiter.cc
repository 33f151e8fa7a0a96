// One node's host for bench/load: logs its caller on again and again, as
// fast as the service answers, and notes how long each answer took.
//
//   logon_waiter NODE_DIR CALLER_FILE START_NS SECONDS WARMUP OUT_FILE
//   logon_waiter --floor-exec N       fork, exec and wait of this program
//   logon_waiter --floor-inotify N    a request answered by another process
//   logon_waiter --exit               ends at once (the floor's program)
//
// A logon: QUAREL.SYS written whole (one open, one write, one close, as a
// host's COPY writes a file this short), the old flag VEXLOR.RDY removed,
// the request VEXLOR.REQ written, then the wait for the flag, on an inotify
// watch of the node folder (no sleep between looks, no lock shared with the
// other waiters). The time is from before the request's open to the flag's
// rename into the folder; then the flag is read. Each waiter starts at
// START_NS (CLOCK_MONOTONIC), so that all of them start together, and stops
// SECONDS later; the first WARMUP logons are not counted. OUT_FILE gets
// one line per counted logon: its nanoseconds, and "FAILED" or "LATE" after
// a logon that was not answered OK within 5 seconds. Linked statically, so
// that --floor-exec times a static program.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr long long kWaitNs = 5'000'000'000LL;  // the batch's wait

long long Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "logon_waiter: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

std::string ReadWhole(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open " + path);
  std::string bytes;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
  close(fd);
  return bytes;
}

void WriteWhole(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    Fail("cannot write " + path);
  }
  close(fd);
}

// Reads the watch's events until one of `mask` comes for `name` in the
// folder, or `deadline` passes; whether it came.
bool AwaitName(int watch, const char* name, uint32_t mask, long long deadline) {
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    long long left = deadline - Now();
    if (left <= 0) return false;
    pollfd p{watch, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left / 1'000'000 + 1));
    if (ready < 0 && errno != EINTR) Fail("poll");
    if (ready <= 0) continue;
    ssize_t n = read(watch, buffer, sizeof buffer);
    if (n < 0 && errno != EAGAIN && errno != EINTR) Fail("read of the watch");
    for (ssize_t at = 0; at < n;) {
      auto* event = reinterpret_cast<inotify_event*>(buffer + at);
      if (event->len && (event->mask & mask) && std::strcmp(event->name, name) == 0) return true;
      at += sizeof(inotify_event) + event->len;
    }
  }
}

void Drain(int watch) {
  char buffer[8192];
  while (read(watch, buffer, sizeof buffer) > 0) {
  }
}

int Watch(const std::string& folder) {
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
    Fail("cannot watch " + folder);
  }
  return watch;
}

int Logons(char** argv) {
  std::string node = argv[0];
  std::string caller = ReadWhole(argv[1]);
  long long start = std::atoll(argv[2]);
  long long end = start + static_cast<long long>(std::atof(argv[3]) * 1e9);
  int warmup = std::atoi(argv[4]);
  std::string nodeFile = node + "/QUAREL.SYS", request = node + "/VEXLOR.REQ", flag = node + "/VEXLOR.RDY";
  int watch = Watch(node);
  timespec at{static_cast<time_t>(start / 1'000'000'000LL), static_cast<long>(start % 1'000'000'000LL)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
  std::string lines;
  for (int done = 0; Now() < end; ++done) {
    WriteWhole(nodeFile, caller);
    if (unlink(flag.c_str()) != 0 && errno != ENOENT) Fail("cannot remove " + flag);
    Drain(watch);
    long long asked = Now();
    WriteWhole(request, "logon\r\n");
    // The flag is there once it is renamed into place.
    bool came = AwaitName(watch, "VEXLOR.RDY", IN_MOVED_TO, asked + kWaitNs);
    long long answered = Now();
    std::string said = came ? ReadWhole(flag) : "";
    if (done < warmup) continue;
    lines += std::to_string(answered - asked);
    lines += !came ? " LATE\n" : said.rfind("OK", 0) == 0 ? "\n" : " FAILED\n";
  }
  WriteWhole(argv[5], lines);
  return 0;
}

void PrintMedian(const char* what, std::vector<long long> ns) {
  std::sort(ns.begin(), ns.end());
  std::printf("%s %.3f\n", what, ns[ns.size() / 2] / 1e6);
}

// Fork, exec and wait of this program with --exit, `count` times: what
// starting any static program as a build costs.
int FloorExec(const char* self, int count) {
  std::vector<long long> ns;
  for (int i = 0; i < count; ++i) {
    long long began = Now();
    pid_t pid = fork();
    if (pid == 0) {
      execl("/proc/self/exe", self, "--exit", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) Fail("fork and wait");
    ns.push_back(Now() - began);
  }
  PrintMedian("fork-exec-wait", ns);
  return 0;
}

// A request answered by another process that watches for it and renames a
// flag in at once, `count` times: the handshake's round trip alone.
int FloorInotify(int count) {
  char folder[] = "/tmp/logon-waiter-XXXXXX";
  if (!mkdtemp(folder)) Fail("mkdtemp");
  std::string dir = folder, request = dir + "/VEXLOR.REQ", flag = dir + "/VEXLOR.RDY";
  int watch = Watch(dir);
  pid_t answerer = fork();
  if (answerer == 0) {
    int own = Watch(dir);
    for (int i = 0; i < count; ++i) {
      if (!AwaitName(own, "VEXLOR.REQ", IN_CLOSE_WRITE, Now() + kWaitNs)) _exit(1);
      WriteWhole(dir + "/.flag", "OK\r\n");
      if (rename((dir + "/.flag").c_str(), flag.c_str()) != 0) _exit(1);
    }
    _exit(0);
  }
  usleep(100'000);  // the answerer's watch in place
  std::vector<long long> ns;
  for (int i = 0; i < count; ++i) {
    unlink(flag.c_str());
    Drain(watch);
    long long asked = Now();
    WriteWhole(request, "logon\r\n");
    if (!AwaitName(watch, "VEXLOR.RDY", IN_MOVED_TO, asked + kWaitNs)) Fail("no answer from the answerer");
    ns.push_back(Now() - asked);
  }
  waitpid(answerer, nullptr, 0);
  unlink(flag.c_str());
  unlink(request.c_str());
  rmdir(folder);
  PrintMedian("inotify-round-trip", ns);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--exit") == 0) return 0;
  if (argc == 3 && std::strcmp(argv[1], "--floor-exec") == 0) return FloorExec(argv[0], std::atoi(argv[2]));
  if (argc == 3 && std::strcmp(argv[1], "--floor-inotify") == 0) return FloorInotify(std::atoi(argv[2]));
  if (argc == 7) return Logons(argv + 1);
  std::fprintf(stderr, "usage: logon_waiter NODE_DIR CALLER_FILE START_NS SECONDS WARMUP OUT_FILE\n"
                       "       logon_waiter --floor-exec N | --floor-inotify N\n");
  return 2;
}
