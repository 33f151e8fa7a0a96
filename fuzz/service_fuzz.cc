// The logon service over whatever a node file, a request and a build's
// words hold: a request is answered with exactly one of the two flags and
// taken from the folder, a node file of 20 lines and more is a new caller,
// and the log is whole lines with no raw control byte, each naming its node.
//
// Input: node file 1, NUL, node file 2, NUL, request bytes, NUL, the build's
// standard error, NUL, its console; the first byte picks the build's end.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "layout/node_lines.h"
#include "memory_file_system.h"
#include "watch/service.h"

using namespace vexlor;

namespace {

constexpr char kNodeFile[] = "C:\\NODE1\\QUAREL.SYS";
constexpr char kLabel[] = "C:\\NODE1.CFG";

class Source : public watch::EventSource {
 public:
  void AddNode(size_t, const std::string&) override {}
  std::vector<watch::WatchEvent> Wait(std::chrono::milliseconds) override { return {}; }
};

class Runner : public watch::ChildRunner {
 public:
  void Start(size_t node, const watch::BuildCommand&) override { started.push_back(node); }
  std::vector<watch::BuildOutcome> Reap() override { return {}; }
  size_t Running() const override { return started.size() - ended; }
  std::vector<size_t> started;
  size_t ended = 0;
};

// A board of one node on disk, made once: the request and the flag are
// real files, as the service takes and writes them.
const std::string& Board() {
  static const std::string root = [] {
    std::string made = (std::filesystem::temp_directory_path() / ("vexwatch-fuzz-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(made + "/NODE1");
    std::filesystem::create_directories(made + "/DISPLAY");
    return made;
  }();
  return root;
}

std::vector<std::string> Split(const std::string& data, size_t parts) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t i = 0; i + 1 < parts; ++i) {
    size_t nul = data.find('\0', from);
    if (nul == std::string::npos) break;
    out.push_back(data.substr(from, nul - from));
    from = nul + 1;
  }
  out.push_back(data.substr(std::min(from, data.size())));
  out.resize(parts);
  return out;
}

bool IsCaller(const std::string& nodeFile) {
  return layout::SplitNodeLines(nodeFile, layout::kNodeInfoLines).size() >= layout::kNodeInfoLines;
}

void CheckLog(const std::string& log) {
  FUZZ_CHECK(log.empty() || log.back() == '\n');
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    FUZZ_CHECK(line.rfind(std::string(kLabel) + ": ", 0) == 0 || line.rfind("vexwatch: ", 0) == 0);
    for (char c : line) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<std::string> parts = Split(fuzz::Bytes(data + 1, size - 1), 5);
  const std::string& root = Board();
  std::filesystem::remove_all(root + "/NODE1");
  std::filesystem::create_directories(root + "/NODE1");
  {
    std::ofstream request(root + "/NODE1/VEXLOR.REQ", std::ios::binary);
    request << parts[2];
  }

  fuzz::MemoryFileSystem fs;
  fs.files[kNodeFile] = parts[0];
  watch::ServedNode node;
  node.label = kLabel;
  node.nodeDirectory = "C:\\NODE1";
  node.displayDirectory = "C:\\DISPLAY";
  node.nodeInformationPath = kNodeFile;
  node.hostNodeDirectory = root + "/NODE1";
  node.hostDisplayDirectory = root + "/DISPLAY";
  node.build = {"/bin/vexlor", {"NODE1.CFG"}, root};
  dos::EnvLookup env = [&](const std::string& name) { return name == "VEXLOR_DRIVE_C" ? root : std::string(); };
  Runner runner;
  Source source;
  std::ostringstream log;
  watch::Service service({node}, runner, fs, env, log);

  // The request, whatever it holds, is taken and built for.
  service.Begin(source);
  service.StartBuilds();
  FUZZ_CHECK(runner.started.size() == 1);
  FUZZ_CHECK(!std::filesystem::exists(root + "/NODE1/VEXLOR.REQ"));
  int status = data[0] % 4 == 3 ? -1 : data[0] % 4;
  ++runner.ended;
  service.HandleOutcome({0, status, parts[3], parts[4], status < 0 ? "the build ended by signal Killed" : ""});
  std::ifstream flag(root + "/NODE1/VEXLOR.RDY", std::ios::binary);
  std::string answer((std::istreambuf_iterator<char>(flag)), std::istreambuf_iterator<char>());
  FUZZ_CHECK(answer == (status == 0 ? watch::kFlagBuilt : watch::kFlagFailed));
  FUZZ_CHECK(!std::filesystem::exists(root + "/NODE1/VEXLOR.TKN"));

  // A node using the handshake is served by its requests alone, whatever
  // its node file becomes; a fresh service builds for a new caller there.
  fs.files[kNodeFile] = parts[1];
  service.Handle({watch::EventKind::kNodeFileClosed, 0});
  service.StartBuilds();
  FUZZ_CHECK(runner.started.size() == 1);
  std::filesystem::remove(root + "/NODE1/VEXLOR.RDY");
  Runner other;
  watch::Service fresh({node}, other, fs, env, log);
  fs.files[kNodeFile] = parts[0];
  fresh.Begin(source);
  fs.files[kNodeFile] = parts[1];
  fresh.Handle({watch::EventKind::kNodeFileClosed, 0});
  fresh.StartBuilds();
  FUZZ_CHECK(other.started.size() == (parts[1] != parts[0] && IsCaller(parts[1]) ? 1u : 0u));
  CheckLog(log.str());
  return 0;
}
