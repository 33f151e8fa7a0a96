// The file system of this host, through POSIX calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "dos/error.h"
#include "dos/file_system.h"

namespace vexlor::dos {
namespace {

[[noreturn]] void RaiseErrno(int err, const std::string& path, bool missingParent = false,
                             bool textOpen = false) {
  Raise(CodeForErrno(err, missingParent, textOpen), path + ": " + std::strerror(err));
}

class HostInputFile : public InputFile {
 public:
  HostInputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~HostInputFile() override { close(fd_); }

  size_t ReadAt(int64_t offset, char* buffer, size_t size) override {
    size_t done = 0;
    while (done < size) {
      ssize_t n = pread(fd_, buffer + done, size - done, offset + static_cast<int64_t>(done));
      if (n < 0) {
        if (errno == EINTR) continue;
        RaiseErrno(errno, path_);
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    std::memset(buffer + done, 0, size - done);
    return done;
  }

  int64_t Size() override {
    struct stat st;
    if (fstat(fd_, &st) != 0) RaiseErrno(errno, path_);
    return st.st_size;
  }

 private:
  int fd_;
  std::string path_;
};

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseErrno(errno, path);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

class HostOutputFile : public OutputFile {
 public:
  HostOutputFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~HostOutputFile() override {
    if (fd_ >= 0) close(fd_);
  }
  void Write(std::string_view bytes) override { WriteAll(fd_, bytes, path_); }
  void Commit() override {
    int fd = std::exchange(fd_, -1);
    if (close(fd) != 0) RaiseErrno(errno, path_);
  }

 private:
  int fd_;
  std::string path_;
};

// Writes beside the target and renames over it on Commit; a replacement
// destroyed before that leaves the target as it was and removes itself.
class ReplacementFile : public OutputFile {
 public:
  ReplacementFile(int fd, std::string tempPath, std::string target)
      : fd_(fd), tempPath_(std::move(tempPath)), target_(std::move(target)) {}
  ~ReplacementFile() override {
    if (fd_ >= 0) close(fd_);
    if (!committed_) unlink(tempPath_.c_str());
  }
  void Write(std::string_view bytes) override { WriteAll(fd_, bytes, target_); }
  void Commit() override {
    int fd = std::exchange(fd_, -1);
    if (close(fd) != 0) RaiseErrno(errno, target_);
    if (rename(tempPath_.c_str(), target_.c_str()) != 0) RaiseErrno(errno, target_);
    committed_ = true;
  }

 private:
  int fd_;
  std::string tempPath_;
  std::string target_;
  bool committed_ = false;
};

mode_t NewFileMode(const std::string& target) {
  struct stat st;
  if (stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

class HostFileSystem : public FileSystem {
 public:
  explicit HostFileSystem(EnvLookup env) : env_(std::move(env)) {}

  std::unique_ptr<InputFile> OpenText(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    int fd = open(p.hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) RaiseErrno(errno, dosPath, !p.parentExists, true);
    return std::make_unique<HostInputFile>(fd, dosPath);
  }

  std::unique_ptr<InputFile> OpenShared(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    int fd = open(p.hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && p.parentExists) {
      int created = open(p.hostPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
      if (created < 0) RaiseErrno(errno, dosPath);
      close(created);
      fd = open(p.hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) RaiseErrno(errno, dosPath, !p.parentExists);
    return std::make_unique<HostInputFile>(fd, dosPath);
  }

  std::unique_ptr<OutputFile> OpenForWrite(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    int fd = open(p.hostPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) RaiseErrno(errno, dosPath, !p.parentExists);
    return std::make_unique<HostOutputFile>(fd, dosPath);
  }

  std::unique_ptr<OutputFile> CreateReplacement(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    if (!p.parentExists) Raise(kPathNotFound, dosPath + ": path not found");
    const std::string& target = p.hostPath;
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = dir + "." + base + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) RaiseErrno(errno, dosPath, errno == ENOENT);
    auto file = std::make_unique<ReplacementFile>(fd, temp, target);
    // mkstemp makes the file private; a menu must be readable like any other.
    if (fchmod(fd, NewFileMode(target)) != 0) RaiseErrno(errno, dosPath);
    return file;
  }

  bool IsRegularFile(const std::string& dosPath) override {
    ResolvedPath p = ResolveDosPath(dosPath, env_);
    struct stat st;
    return stat(p.hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

 private:
  EnvLookup env_;
};

}  // namespace

std::unique_ptr<FileSystem> MakeHostFileSystem(EnvLookup env) {
  return std::make_unique<HostFileSystem>(std::move(env));
}

}  // namespace vexlor::dos
