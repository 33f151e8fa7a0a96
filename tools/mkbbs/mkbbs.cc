// mkbbs: writes a sample host tree (catalogs, user flags, nodes with their
// callers, an empty display folder) and a configuration record for it.
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#endif
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "config/config_record.h"
#include "dos/number_text.h"
#include "hostfiles/hostfiles.h"
#include "mkbbs/presets.h"
#include "mkbbs/sample_tree.h"

namespace fs = std::filesystem;
using namespace vexlor;

namespace {

constexpr size_t kLargestBlock = 32767;        // the builder holds it in 16 bits
constexpr size_t kLargestCount = 65535;        // with --allow-oversize
// 1 GiB for the whole file. The limit holds with --allow-oversize too.
constexpr uintmax_t kLargestUsersFile = 1ull << 30;

// The limits are spelled out by hand: 3276 is 32767 / 10 and 16383 is 32767 / 2, both rounded
// down. A change to kLargestBlock or to a default has to be repeated here.
const char kUsage[] =
    "Usage: mkbbs [OPTION]... DIR\n"
    "Write a sample Quarel host tree into DIR, which stands for drive C:\n"
    "(run vexlor with VEXLOR_DRIVE_C=DIR), and a configuration record for it:\n"
    "\n"
    "  DIR/MWORK/MCONF.DAT, FAREA.DAT, USERS.SUP  under Main Quarel dir  C:\\\n"
    "  DIR/NODE1/QUAREL.SYS                       in Node dir           C:\\NODE1\n"
    "  DIR/DISPLAY/ (empty, for the menus)        Display dir           C:\\DISPLAY\n"
    "  VEXLOR.CFG in the current folder           the record naming them\n"
    "\n"
    "With --layout quarel the host is under C:\\QUAREL and the record under\n"
    "C:\\VEXLOR, as a board is set up: DIR/QUAREL/MWORK, DIR/QUAREL/NODE1,\n"
    "DIR/QUAREL/DISPLAY and DIR/VEXLOR/VEXLOR.CFG. Each file written is named on\n"
    "standard error.\n"
    "\n"
    "  --conferences N   conference records (default 30)\n"
    "  --areas N         file-area records (default 40)\n"
    "  --users N         users in USERS.SUP (default 6)\n"
    "  --caller N        user number of the caller on node 1 (default 4)\n"
    "  --level TEXT      the caller's level line (default: that user's level)\n"
    "  --nodes N         node folders NODE1 to NODEN, 1 to 999 (default 1); node 2's\n"
    "                    caller has node 1's level and other grants\n"
    "  --layout LAYOUT   root (default: the host at C:\\) or quarel\n"
    "  --seed N          seed of the made-up parts (default 1)\n"
    "  --names PATTERN   realistic (default), random, equal, sorted, reverse,\n"
    "                    families or shared-prefix\n"
    "  --config PATH     where to write the record (default VEXLOR.CFG, or a file\n"
    "                    of that name in any case that is there already)\n"
    "  --record-writes   write the catalogs one record per write, as the host\n"
    "                    does while the sysop edits them\n"
    "  --allow-oversize  allow a user block over 32767 bytes\n"
    "  --summary         print the counts each user should see\n"
    "  --preset NAME     the options of a named sample board, in this place: the\n"
    "                    options after it win\n"
    "  --presets         list the named sample boards with their options and exit\n"
    "  -h, --help        show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "The user block is 10 bytes per conference plus 2 per file area and may\n"
    "not exceed 32767 bytes: at most 3276 conferences, or 16383 file areas.\n"
    "\n"
    "Example: mkdir demo && cd demo && mkbbs . && VEXLOR_DRIVE_C=$PWD vexlor DEBUG\n";

// Decides both where the files go under DIR and which DOS paths the configuration record names, so
// the two have to change together.
enum class Layout { kRoot, kQuarel };
constexpr size_t kLargestNodeCount = 999;  // NODE999: still a DOS name

// The level and the configuration path are optional so that "not given" stays distinct from an
// empty text. The caller may be a number that no user has, even a negative one.
struct Options {
  mkbbs::TreeOptions tree;
  int64_t caller = 4;
  std::optional<std::string> level;
  std::optional<std::string> configPath;
  bool allowOversize = false;
  bool recordWrites = false;
  bool summary = false;
  size_t nodes = 1;
  Layout layout = Layout::kRoot;
  std::string dir;
};

// Ends with status 2, where a failed write ends with 1. Being noreturn, it lets ParsePattern and
// ParseLayout finish without a return after it.
[[noreturn]] void UsageError(const std::string& message) {
  std::cerr << "mkbbs: " << message << "\nTry 'mkbbs --help' for more information.\n";
  std::exit(2);
}

template <typename T>
T ParseNumber(const char* option, const char* text, T low, T high) {
  T value{};
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  // The text must be a number to its very end. "12x" stops before the end, "-1" does not parse for
  // an unsigned type, and a value too large for T sets ec, so none of them is cut down to
  // something usable.
  if (ec != std::errc() || ptr != end || *text == '\0' || value < low || value > high) {
    UsageError(std::string("--") + option + " wants a number from " + std::to_string(low) +
               " to " + std::to_string(high) + ", not '" + text + "'");
  }
  return value;
}

mkbbs::NamePattern ParsePattern(const std::string& text) {
  if (text == "realistic") return mkbbs::NamePattern::kRealistic;
  if (text == "random") return mkbbs::NamePattern::kRandom;
  if (text == "equal") return mkbbs::NamePattern::kEqual;
  if (text == "sorted") return mkbbs::NamePattern::kSorted;
  if (text == "reverse") return mkbbs::NamePattern::kReverse;
  if (text == "families") return mkbbs::NamePattern::kFamilies;
  if (text == "shared-prefix") return mkbbs::NamePattern::kSharedPrefix;
  UsageError("--names wants realistic, random, equal, sorted, reverse, families or shared-prefix, not '" +
             text + "'");
}

Layout ParseLayout(const std::string& text) {
  if (text == "root") return Layout::kRoot;
  if (text == "quarel") return Layout::kQuarel;
  UsageError("--layout wants root or quarel, not '" + text + "'");
}

// Prints the options as separate words after the name; a preset without options, such as demo,
// shows its name alone.
void ListPresets() {
  for (const mkbbs::Preset& p : mkbbs::Presets()) {
    std::cout << p.name;
    for (const std::string& option : p.options) std::cout << " " << option;
    std::cout << "\n";
  }
}

// The command line with each --preset NAME replaced by the preset's
// options, so that those after it win.
std::vector<std::string> WithPresets(int argc, char** argv) {
  // Works on copies of the arguments, since a preset can make the list longer than argv.
  std::vector<std::string> args(argv, argv + argc);
  for (size_t i = 1; i < args.size(); ++i) {
    // What follows "--" is not an option, so a "--preset" there is left as it is.
    if (args[i] == "--") break;
    std::string name;
    size_t taken = 1;
    if (args[i] == "--preset") {
      // Presets are replaced before getopt_long sees the arguments, so a missing value has to be
      // caught here.
      if (i + 1 == args.size()) UsageError("option '--preset' needs a value");
      name = args[i + 1];
      taken = 2;
    } else if (args[i].rfind("--preset=", 0) == 0) {
      // 9 is the length of "--preset=".
      name = args[i].substr(9);
    } else {
      continue;
    }
    const mkbbs::Preset* preset = mkbbs::FindPreset(name);
    if (!preset) UsageError("no sample board is named '" + name + "'; 'mkbbs --presets' lists them");
    // erase returns the place of the removed arguments, and the preset's options go in there.
    // Their position matters: an option given later overwrites an earlier one in ParseOptions.
    auto at = args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i + taken));
    args.insert(at, preset->options.begin(), preset->options.end());
    size_t next = i + preset->options.size();  // the first argument after the preset's
    // The loop's ++i then lands on the first argument after the preset's own options. With
    // "--preset demo X" at i = 1 nothing is inserted, so i becomes 0 and then 1, which is now X.
    // As i starts at 1, the subtraction cannot wrap.
    i = next - 1;
  }
  return args;
}

Options ParseOptions(int argc, char** argv) {
  // The codes start at 256 to stay clear of the characters getopt_long returns, such as 'h', ':'
  // and '?'.
  enum { kConferences = 256, kAreas, kUsers, kCaller, kLevel, kSeed, kNames, kConfig,
         kOversize, kRecordWrites, kSummary, kNodes, kLayout, kPresets, kHelp, kVersion };
  const option longOptions[] = {
      {"conferences", required_argument, nullptr, kConferences},
      {"areas", required_argument, nullptr, kAreas},
      {"users", required_argument, nullptr, kUsers},
      {"caller", required_argument, nullptr, kCaller},
      {"level", required_argument, nullptr, kLevel},
      {"seed", required_argument, nullptr, kSeed},
      {"names", required_argument, nullptr, kNames},
      {"config", required_argument, nullptr, kConfig},
      {"allow-oversize", no_argument, nullptr, kOversize},
      {"record-writes", no_argument, nullptr, kRecordWrites},
      {"summary", no_argument, nullptr, kSummary},
      {"nodes", required_argument, nullptr, kNodes},
      {"layout", required_argument, nullptr, kLayout},
      {"presets", no_argument, nullptr, kPresets},
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  Options o;
  // Keeps getopt_long from printing its own messages, as UsageError words them.
  opterr = 0;
  int opt;
  // The leading ':' in the short options makes a missing value come back as ':' instead of '?', so
  // the two errors get different messages.
  while ((opt = getopt_long(argc, argv, ":h", longOptions, nullptr)) != -1) {
    switch (opt) {
      case kConferences: o.tree.conferences = ParseNumber<size_t>("conferences", optarg, 0, kLargestCount); break;
      case kAreas: o.tree.areas = ParseNumber<size_t>("areas", optarg, 0, kLargestCount); break;
      case kUsers: o.tree.users = ParseNumber<size_t>("users", optarg, 0, kLargestCount); break;
      // Kept to 32 bits because main later narrows the number to int for the node file.
      case kCaller: o.caller = ParseNumber<int64_t>("caller", optarg, -2147483648ll, 2147483647ll); break;
      case kLevel: o.level = optarg; break;
      case kSeed: o.tree.seed = ParseNumber<uint64_t>("seed", optarg, 0, UINT64_MAX); break;
      case kNames: o.tree.names = ParsePattern(optarg); break;
      case kConfig: o.configPath = optarg; break;
      case kOversize: o.allowOversize = true; break;
      case kRecordWrites: o.recordWrites = true; break;
      case kSummary: o.summary = true; break;
      case kNodes: o.nodes = ParseNumber<size_t>("nodes", optarg, 1, kLargestNodeCount); break;
      case kLayout: o.layout = ParseLayout(optarg); break;
      case kPresets: ListPresets(); std::exit(0);
      case 'h':
      case kHelp: std::cout << kUsage; std::exit(0);
      case kVersion: std::cout << "mkbbs " VEXLOR_VERSION "\nLicense: " VEXLOR_LICENSE "\n"; std::exit(0);
      // A value can only be missing when the option is the last argument read, so the one before
      // optind is that option.
      case ':': UsageError(std::string("option '") + argv[optind - 1] + "' needs a value");
      default: UsageError(std::string("unknown option '") + argv[optind - 1] + "'");
    }
  }
  // getopt_long leaves optind at the first argument that is not an option, and exactly one is
  // wanted.
  if (optind == argc) UsageError("no folder given for the host tree");
  if (optind + 1 < argc) UsageError(std::string("unexpected argument '") + argv[optind + 1] + "'");
  o.dir = argv[optind];

  // Example: 30 conferences and 40 areas make 300 + 80 = 380 bytes.
  size_t block = hostfiles::UserBlockSize(o.tree.conferences, o.tree.areas);
  // 3276 conferences alone make 32760 bytes and pass; 3277 make 32770 and are refused.
  if (block > kLargestBlock && !o.allowOversize) {
    UsageError("a user block of " + std::to_string(block) + " bytes (10 x " +
               std::to_string(o.tree.conferences) + " conferences + 2 x " +
               std::to_string(o.tree.areas) +
               " areas) is over the 32767 the builder takes; use --allow-oversize to "
               "write it anyway");
  }
  // Multiplied as uintmax_t because the largest counts exceed 32 bits: a block of 786420 bytes
  // times 65535 users is 51538034700.
  if (static_cast<uintmax_t>(block) * o.tree.users > kLargestUsersFile) {
    UsageError("USERS.SUP would be " + std::to_string(block * o.tree.users) +
               " bytes; fewer users or records, please");
  }
  return o;
}

// Ends the program at once with status 1. Files and folders made before the failure stay on disk.
[[noreturn]] void WriteError(const fs::path& path, int err) {
  std::cerr << "mkbbs: cannot write " << path.string() << ": " << std::strerror(err) << "\n";
  std::exit(1);
}

// Folds only A to Z, by adding 32 ('A' 65 becomes 'a' 97). Other bytes, such as accented letters,
// must match exactly, whatever the locale.
bool AsciiCaseEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The entry of `dir` that the programs would find for `name` (they look up
// names case-blind: the exact name first, then the first match in byte
// order), or `name` itself when there is none, so a tree written over an
// existing one replaces its files instead of adding twins beside them.
fs::path Entry(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (fs::exists(dir / name, ec)) return dir / name;
  std::optional<std::string> best;
  // If the folder cannot be opened, the error code form gives an end iterator instead of throwing,
  // so the loop is skipped and the plain name is used.
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string n = e.path().filename().string();
    // Keeps the smallest match, so the result does not depend on the order in which the folder is
    // listed. Of "mconf.dat" and "Mconf.dat" the second wins, as 'M' sorts before 'm'.
    if (AsciiCaseEqual(n, name) && (!best || n < *best)) best = n;
  }
  return dir / best.value_or(name);
}

// Says where a file or folder was made, so nothing lands unseen.
void ReportMade(const fs::path& path, const char* what) {
  std::error_code ec;
  // Makes the path absolute and drops "." and ".." parts by text alone. If there is no absolute
  // path to be had, the path is shown as given.
  fs::path shown = fs::absolute(path, ec).lexically_normal();
  std::cerr << "mkbbs: " << what << " " << (ec ? path : shown).string() << "\n";
}

fs::path MakeDir(const fs::path& dir) {
  std::error_code ec;
  // Also makes missing parents. For a folder that is already there it returns false without an
  // error, so only new folders are reported.
  bool made = fs::create_directories(dir, ec);
  if (ec) WriteError(dir, ec.value());
  if (made) ReportMade(dir, "made folder");
  return dir;
}

// Writes a whole file, replacing any old one; `fill` is called with the
// stream to produce the contents.
template <typename Fill>
void WriteFile(const fs::path& path, Fill fill) {
  // Binary mode matters on Windows, where text mode would turn each LF byte in a record into CR
  // LF.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) WriteError(path, errno);
  fill(out);
  // The stream buffers, so a full disk may show only when close writes out the rest. The state is
  // therefore tested after closing, and only then is the file reported as written.
  out.close();
  // A stream failure need not set errno, so EIO stands in when it is 0.
  if (!out) WriteError(path, errno ? errno : EIO);
  ReportMade(path, "wrote");
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  WriteFile(path, [&](std::ostream& out) { out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); });
}

// Writes a record file the way the host keeps it up to date: one write(2)
// per record, so the page cache holds it as the host's own files are held
// (in small pages) rather than as one large write leaves it.
void WriteRecordByRecord(const fs::path& path, const std::string& bytes, size_t recordSize) {
#ifdef _WIN32
  // Paths are wide strings on Windows, hence _wopen. _O_BINARY keeps LF bytes as they are.
  int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
#endif
  if (fd < 0) WriteError(path, errno);
  for (size_t at = 0; at < bytes.size(); at += recordSize) {
    // The last piece may be shorter if the size is not a multiple of recordSize. The catalogs are
    // whole records, so for them each write is a full record.
    size_t length = std::min(recordSize, bytes.size() - at);
    ssize_t n;
    // A call interrupted by a signal before writing anything returns EINTR, and the same record
    // can be tried again.
    do {
      n = ::write(fd, bytes.data() + at, length);
    } while (n < 0 && errno == EINTR);
    // A regular file takes a record whole or fails; a short write is the disk full.
    if (n != static_cast<ssize_t>(length)) {
      // Taken before close, which may overwrite errno. A short write sets no errno, so ENOSPC is
      // reported for it.
      int err = n < 0 ? errno : ENOSPC;
      ::close(fd);
      WriteError(path, err);
    }
  }
  // Some file systems report a failed write only on close, so its result counts as well.
  if (::close(fd) != 0) WriteError(path, errno);
  ReportMade(path, "wrote");
}

// The paths are DOS paths as the programs see them, with DIR standing for C:, not the real folders
// that main writes to.
config::ConfigRecord SampleConfig(Layout layout) {
  // Ends in a backslash so that folder names can be appended: "C:\QUAREL\" gives
  // "C:\QUAREL\NODE1". The main directory goes without it, except at the root, where "C:\" needs
  // it.
  std::string host = layout == Layout::kQuarel ? "C:\\QUAREL\\" : "C:\\";
  config::ConfigRecord r;
  r.signature = config::kSignature;
  config::SetTextField(r.mainDirectory, layout == Layout::kQuarel ? "C:\\QUAREL" : "C:\\");
  // Names node 1 however many nodes are made.
  config::SetTextField(r.nodeDirectory, host + "NODE1");
  config::SetTextField(r.displayDirectory, host + "DISPLAY");
  r.confNumberColour = 14;  // Yellow
  r.confTextColour = 11;    // Light Cyan
  r.fileNumberColour = 12;  // Light Red
  r.fileTextColour = 15;    // Bright White
  r.clearScreen = 1;
  r.sortConferences = 2;    // by network
  r.sortFileAreas = 1;      // by name
  return r;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The summary's lines and the report's end in LF, as on Linux.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  std::vector<std::string> args = WithPresets(argc, argv);
  std::vector<char*> argvWithPresets;
  // The pointers lead into the strings of args, so args must not change from here until the
  // options are parsed. The null after them ends the list as in a real argv.
  for (std::string& arg : args) argvWithPresets.push_back(arg.data());
  argvWithPresets.push_back(nullptr);
  Options o = ParseOptions(static_cast<int>(args.size()), argvWithPresets.data());
  mkbbs::SampleTree tree = mkbbs::MakeSampleTree(o.tree);
  // Taken from the tree actually made, so that the user blocks fit the catalogs written beside
  // them.
  size_t nc = tree.conferences.size(), na = tree.areas.size();

  // User numbers start at 1 and indexes at 0. Testing for at least 1 first keeps a negative number
  // from turning into a huge unsigned one.
  bool callerKnown = o.caller >= 1 && static_cast<uint64_t>(o.caller) <= tree.users.size();
  const mkbbs::User* caller = callerKnown ? &tree.users[o.caller - 1] : nullptr;
  // The --level text comes first, then the level of the caller's own record, then "10" for a
  // caller who is no user of the tree.
  std::string levelText = o.level.value_or(caller ? std::to_string(caller->level) : "10");
  std::vector<int64_t> callers = mkbbs::NodeCallers(tree, o.caller, dos::ReadNumber(levelText), o.nodes);
  // Checked before the first folder is made, so a refused command line leaves nothing on disk.
  if (callers.empty()) {
    UsageError("node 2 needs a caller of level " + levelText +
               " with other grants than the caller at node 1, and no other user has them; try "
               "another --caller, --level or --seed");
  }

  bool quarel = o.layout == Layout::kQuarel;
  // Each folder is made before Entry looks inside it, so names already there in another case are
  // found and used again.
  fs::path root = MakeDir(o.dir);
  fs::path host = quarel ? MakeDir(Entry(root, "QUAREL")) : root;
  fs::path mwork = MakeDir(Entry(host, "MWORK"));
  std::vector<fs::path> nodes;
  // Folder NODEk ends up at index k - 1, the order the callers are matched with below.
  for (size_t k = 1; k <= o.nodes; ++k) nodes.push_back(MakeDir(Entry(host, "NODE" + std::to_string(k))));
  MakeDir(Entry(host, "DISPLAY"));

  // Both ways write the same bytes and differ only in how many writes they take. USERS.SUP does
  // not go through here.
  auto writeCatalog = [&](const fs::path& path, const std::string& bytes, size_t recordSize) {
    if (o.recordWrites) WriteRecordByRecord(path, bytes, recordSize);
    else WriteBytes(path, bytes);
  };
  writeCatalog(Entry(mwork, "MCONF.DAT"), hostfiles::ConferenceFile(tree.conferences),
               hostfiles::kConferenceRecordSize);
  writeCatalog(Entry(mwork, "FAREA.DAT"), hostfiles::FileAreaFile(tree.areas), hostfiles::kFileAreaRecordSize);
  // Makes one block at a time, so the whole file, which may reach 1 GiB, is not built up in memory
  // first.
  WriteFile(Entry(mwork, "USERS.SUP"), [&](std::ostream& out) {
    for (const mkbbs::User& u : tree.users) out << hostfiles::UserBlock(u.flags, nc, na);
  });

  // Nodes 1 and 2 share the caller's level text; the others have their
  // users' own levels.
  std::vector<std::string> levels;
  for (size_t k = 0; k < callers.size(); ++k) {
    // From the third node on, the caller's number is used as an index, so it must belong to a user
    // in the tree. For the first two the index is not evaluated, which lets node 1's caller be
    // unknown.
    levels.push_back(k < 2 ? levelText : std::to_string(tree.users[callers[k] - 1].level));
    WriteBytes(Entry(nodes[k], "QUAREL.SYS"), hostfiles::NodeFileFor(static_cast<int>(callers[k]), levels[k]));
  }

  fs::path configPath;
  if (o.configPath) {
    // A path given with --config is used as it stands: no search for another case, and no folder
    // made for it.
    configPath = *o.configPath;
  } else if (quarel) {
    configPath = Entry(MakeDir(Entry(root, "VEXLOR")), "VEXLOR.CFG");
  } else {
    configPath = Entry(".", "vexlor.cfg");
    // Entry returns the name it was asked for when nothing matches, so a path that does not exist
    // means there was no such file in any case. A new file then gets the capital name, while an
    // existing "vexlor.cfg" is replaced under its own name.
    if (!fs::exists(configPath)) configPath = "VEXLOR.CFG";
  }
  config::RecordBytes record = config::EncodeConfigRecord(SampleConfig(o.layout));
  WriteBytes(configPath, std::string(record.data(), record.size()));

  if (o.summary) {
    std::cout << "conferences " << nc << "\nareas " << na << "\nuser-block "
              << hostfiles::UserBlockSize(nc, na) << "\nusers " << tree.users.size() << "\n";
    // These lines use the level in the user's record. The caller and node lines further down use
    // the level text, which --level may have changed.
    for (size_t u = 0; u < tree.users.size(); ++u) {
      const mkbbs::User& user = tree.users[u];
      std::cout << "user " << u + 1 << " conferences "
                << hostfiles::AccessibleConferences(tree.conferences, user.flags, user.level)
                << " areas " << hostfiles::AccessibleAreas(tree.areas, user.flags, user.level)
                << " level " << user.level << "\n";
    }
    // The callers are measured by their level lines as the builder reads
    // them; a caller past the last user has no flags, so all of them read as 0.
    auto measure = [&](int64_t user, const std::string& level) {
      bool known = user >= 1 && static_cast<uint64_t>(user) <= tree.users.size();
      // A named object, because flags is a reference and needs something that lasts until the end
      // of the call.
      hostfiles::UserFlags none;
      const hostfiles::UserFlags& flags = known ? tree.users[user - 1].flags : none;
      double value = dos::ReadNumber(level);
      return "conferences " + std::to_string(hostfiles::AccessibleConferences(tree.conferences, flags, value)) +
             " areas " + std::to_string(hostfiles::AccessibleAreas(tree.areas, flags, value)) + " level " + level;
    };
    std::cout << "caller " << o.caller << " " << measure(o.caller, levelText) << "\n";
    // With a single node the caller line above has already said it all.
    if (callers.size() > 1) {
      for (size_t k = 0; k < callers.size(); ++k) {
        std::cout << "node " << k + 1 << " user " << callers[k] << " " << measure(callers[k], levels[k]) << "\n";
      }
    }
    // Flushed before the test, since a failed write may show only once the buffered text goes out.
    // The tree is complete by then, but the status is still 1.
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "mkbbs: cannot write the summary\n";
      return 1;
    }
  }
  return 0;
}
