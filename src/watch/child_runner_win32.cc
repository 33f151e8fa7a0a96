/*
 * Runs builds as Windows child processes and reports how they ended. Start launches a process with
 * its output and errors going to two files and registers a wait on it; when the process ends, the
 * wait's callback sets a shared event, and the runner's owner calls Reap to collect the result. A
 * build that could not be started is kept aside and comes out of the next Reap as a failure. The
 * time limit is applied inside Reap, so the owner has to keep calling it even while no build ends.
 */
#include "watch/child_runner_win32.h"

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dos/process_win32.h"
#include "dos/text_win32.h"
#include "watch/child_runner.h"

namespace vexlor::watch {
namespace {

using Clock = std::chrono::steady_clock;
using dos::Narrow;
using dos::SystemMessage;
using dos::Widen;

// Called on a thread-pool thread, so it touches no runner state and only sets the event; Reap
// finds out which process ended.
void CALLBACK OnChildEnded(void*, BOOLEAN) { SetEvent(ChildEndedEvent()); }

class Win32ChildRunner : public ChildRunner {
 public:
  explicit Win32ChildRunner(std::chrono::milliseconds limit) : limit_(limit) {}
  ~Win32ChildRunner() override {
    // TerminateProcess only begins the end of a process, so the wait comes before its files and
    // handles are released.
    for (auto& [process, child] : children_) {
      TerminateProcess(process, 1);
      WaitForSingleObject(process, INFINITE);
      Release(process, child);
    }
  }

  void Start(size_t node, const BuildCommand& command) override {
    BuildOutcome failed;
    failed.node = node;
    HANDLE errors = dos::InheritableTemporaryFile();
    HANDLE output = errors == INVALID_HANDLE_VALUE ? INVALID_HANDLE_VALUE : dos::InheritableTemporaryFile();
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                               nullptr);
    auto closeAll = [&] {
      for (HANDLE h : {errors, output, input}) {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
      }
    };
    // A failure of the first file shows here too, since output is then left invalid without being
    // tried.
    if (output == INVALID_HANDLE_VALUE || input == INVALID_HANDLE_VALUE) {
      failed.failure = "cannot start the build: no temporary file: " + SystemMessage(GetLastError());
      closeAll();
      unstarted_.push_back(failed);
      return;
    }
    std::wstring program = Widen(command.program);
    // By Windows convention the command line repeats the program as its first word; without it the
    // build would take its first argument for its own name.
    std::wstring commandLine = dos::QuotedArgument(program);
    for (const std::string& a : command.arguments) commandLine += L" " + dos::QuotedArgument(Widen(a));
    std::wstring directory = Widen(command.directory);

    // The build inherits its three standard handles and nothing else, but
    // the folder handed to it: inheritable only while it is started.
    HANDLE handed = command.handed ? static_cast<HANDLE>(command.handed->handle()) : nullptr;
    if (handed) SetHandleInformation(handed, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION process{};
    DWORD startError = dos::StartWithStandardHandles(program, commandLine, CREATE_NO_WINDOW, nullptr, directory,
                                                     input, output, errors, process, handed);
    if (handed) SetHandleInformation(handed, HANDLE_FLAG_INHERIT, 0);
    bool started = startError == ERROR_SUCCESS;
    CloseHandle(input);
    if (!started) {
      // The folder is examined only once the start has failed, to tell a missing directory from a
      // program that cannot run.
      std::error_code ec;
      failed.failure = !command.directory.empty() && !std::filesystem::is_directory(directory, ec)
                           ? "cannot enter " + command.directory + ": " + SystemMessage(ERROR_PATH_NOT_FOUND)
                           : "cannot run " + command.program + ": " + SystemMessage(startError);
      CloseHandle(errors);
      CloseHandle(output);
      unstarted_.push_back(failed);
      return;
    }
    CloseHandle(process.hThread);
    Child child{node, errors, output, Clock::now(), nullptr};
    // The wait handle must be in child before the copy into the map, because Release works on that
    // copy.
    RegisterWaitForSingleObject(&child.wait, process.hProcess, OnChildEnded, nullptr, INFINITE,
                                WT_EXECUTEONLYONCE);
    children_.emplace(process.hProcess, child);
  }

  std::vector<BuildOutcome> Reap() override {
    std::vector<BuildOutcome> ended = std::exchange(unstarted_, {});
    Clock::time_point now = Clock::now();
    for (auto it = children_.begin(); it != children_.end();) {
      auto& [process, child] = *it;
      // With a limit of 300 ms, a build seen at 299 ms goes on and one seen at 301 ms is stopped.
      // The killed flag keeps a later Reap from stopping it twice.
      if (!child.killed && now - child.started > limit_) {
        TerminateProcess(process, 1);
        child.killed = true;
      }
      // A timeout of 0 only polls. A build terminated just above may not be gone yet; it then
      // stays in the map, and its end sets the event for a later Reap.
      if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) {
        ++it;
        continue;
      }
      BuildOutcome outcome;
      outcome.node = child.node;
      outcome.errors = dos::ReadWholeFile(child.errors);
      outcome.output = dos::ReadWholeFile(child.output);
      DWORD code = 0;
      GetExitCodeProcess(process, &code);
      if (child.killed) {
        outcome.stoppedAfter = limit_;
      } else if (code >= 0xC0000000u) {
        // An exception ended it: its NTSTATUS is the exit code.
        char hex[16];
        // An access violation gives "0xC0000005": ten characters and the terminator, well within
        // the 16.
        snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
        outcome.failure = std::string("the build ended by exception ") + hex;
      } else {
        outcome.status = static_cast<int>(code);
      }
      ended.push_back(std::move(outcome));
      Release(process, child);
      it = children_.erase(it);
    }
    return ended;
  }

  size_t Running() const override { return children_.size(); }

 private:
  struct Child {
    size_t node;
    HANDLE errors;
    HANDLE output;
    Clock::time_point started;
    HANDLE wait;
    bool killed = false;
  };

  static void Release(HANDLE process, Child& child) {
    // INVALID_HANDLE_VALUE makes this wait for a callback still running. It has to precede closing
    // the process handle, which must stay open while a wait is registered on it.
    if (child.wait) UnregisterWaitEx(child.wait, INVALID_HANDLE_VALUE);
    CloseHandle(child.errors);
    CloseHandle(child.output);
    CloseHandle(process);
  }

  std::chrono::milliseconds limit_;
  std::map<HANDLE, Child> children_;
  std::vector<BuildOutcome> unstarted_;
};

bool IsFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

HANDLE ChildEndedEvent() {
  // Auto-reset, so several ends close together may give a single wake; nothing is lost, because
  // Reap looks at every child.
  static HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return event;
}

std::unique_ptr<ChildRunner> MakeChildRunner(std::chrono::milliseconds limit) {
  return std::make_unique<Win32ChildRunner>(limit);
}

std::string HandedArgument(const dos::HostFolder& folder) {
  // An inherited handle has the same value in the child, so the number alone is enough: handle
  // 0x1A4 is passed as "420".
  return std::to_string(reinterpret_cast<intptr_t>(folder.handle()));
}

std::string FindBuilder() {
  std::wstring self(MAX_PATH, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  // A result equal to the buffer size means the path was cut off, and the search below is used
  // instead.
  if (n > 0 && n < self.size()) {
    self.resize(n);
    // C:\V\vexwatch.exe gives C:\V\vexlor.exe. With no separator, npos + 1 wraps to 0 and the bare
    // name remains.
    std::wstring beside = self.substr(0, self.find_last_of(L"\\/") + 1) + L"vexlor.exe";
    if (IsFile(beside)) return Narrow(beside);
  }
  wchar_t found[MAX_PATH];
  if (SearchPathW(nullptr, L"vexlor.exe", nullptr, MAX_PATH, found, nullptr) > 0) return Narrow(found);
  return "";
}

}  // namespace vexlor::watch
