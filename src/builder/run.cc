#include "builder/run.h"

#include <new>
#include <stdexcept>

#include "builder/catalogs.h"
#include "builder/column_menu.h"
#include "builder/command_line.h"
#include "builder/console.h"
#include "builder/host_paths.h"
#include "builder/listing_order.h"
#include "builder/node_info.h"
#include "builder/user_access.h"
#include "config/config_record.h"
#include "dos/error.h"

namespace vexlor::builder {
namespace {

constexpr std::string_view kTitleLine = "Vexlor v2.0f - message conference and file area menus for Quarel";
constexpr std::string_view kCreditLine = "Written by the Vexlor developers";

// Everything one run reads and derives, kept for the whole run.
struct RunState {
  RunOptions options;
  config::ConfigRecord config;
  HostPaths paths;
  NodeInfo node;
  int16_t conferenceCount = 0;
  int16_t fileAreaCount = 0;
  UserBlockPositions userBlock;
  std::vector<ConferenceEntry> conferences;
  std::vector<FileAreaEntry> fileAreas;
  CallerFlags flags;
};

class Run {
 public:
  explicit Run(BuilderEnvironment& env) : env_(env) {}

  int Start(const std::vector<std::string>& arguments) {
    PrintLine(out(), kTitleLine);
    PrintLine(out(), kCreditLine);
    s_.options = ParseCommandLine(arguments);
    s_.config = config::ReadConfigRecord(env_.fs, s_.options.configFileName);
    if (s_.config.signature != config::kSignature) {
      PrintLine(out(), "\a\aINCORRECT CONFIGURATION FILE - PROGRAM TERMINATING....");
      return kExitConfigurationRefused;
    }
    s_.paths = DeriveHostPaths(s_.config);
    if (s_.options.debug) ReportDirectories();
    ReadHostFiles();
    char mode = s_.options.modeWord.empty() ? '\0' : s_.options.modeWord.back();
    if (mode != 'C') BuildConferenceMenu();
    if (mode != 'F') BuildFileAreaMenu();
    return kExitNormal;
  }

 private:
  Console& out() { return env_.console; }

  void Debug(std::string_view text) {
    if (s_.options.debug) PrintLine(out(), text);
  }
  void DebugValue(std::string_view text, const std::string& value) {
    if (s_.options.debug) PrintLine(out(), std::string(text) + value);
  }

  void ReportDirectories() {
    const HostPaths& p = s_.paths;
    PrintLine(out(), "");
    PrintLine(out(), "Main Quarel directory: " + p.mainDirectory);
    PrintLine(out(), "Current Node directory: " + p.nodeDirectory);
    PrintLine(out(), "Display directory:" + p.configuredDisplayDirectory);
    PrintLine(out(), "");
    PrintLine(out(), "Quarel conference data is " + p.conferenceDataPath);
    PrintLine(out(), "Quarel file area data is " + p.fileAreaDataPath);
    PrintLine(out(), "Quarel user supplemental file is " + p.userSupplementalPath);
    PrintLine(out(), "Quarel display directory is " + p.displayDirectory);
  }

  void ReadHostFiles() {
    dos::FileSystem& fs = env_.fs;
    s_.node = ReadNodeInfo(fs, s_.paths.nodeInformationPath);
    s_.conferenceCount = CountRecords(fs, s_.paths.conferenceDataPath, kConferenceRecordLength);
    s_.fileAreaCount = CountRecords(fs, s_.paths.fileAreaDataPath, kFileAreaRecordLength);
    s_.userBlock = LocateUserBlock(s_.node.userNumber, s_.conferenceCount, s_.fileAreaCount);
    s_.conferences = LoadConferences(fs, s_.paths.conferenceDataPath, s_.conferenceCount);
    s_.fileAreas = LoadFileAreas(fs, s_.paths.fileAreaDataPath, s_.fileAreaCount);
    s_.flags = ReadCallerFlags(fs, s_.paths.userSupplementalPath, s_.userBlock, s_.conferenceCount,
                               s_.fileAreaCount);
  }

  // The console texts that tell the two menus apart.
  struct MenuTexts {
    std::string_view progress, prefix, pathLabel, totalLabel, accessibleLabel;
  };

  // One menu, in its fixed order of steps. `select` keeps the entries the
  // caller may use and `order` puts them in listing order.
  template <typename Entry, typename Select, typename Order>
  void BuildMenu(const MenuTexts& texts, const std::vector<Entry>& catalog, int16_t total,
                 int16_t& numberColour, int16_t& textColour, Select select, Order order) {
    PrintLine(out(), texts.progress);
    // Selecting first and ordering only what is listed gives the same menu
    // as ordering the whole catalog; neither step prints or fails.
    Selection selection = select();
    order();
    ResolveColours(numberColour, textColour, env_.random);
    MenuColours colours{ColourCode(numberColour), ColourCode(textColour)};
    std::string path = MenuFilePath(s_.paths.displayDirectory, std::string(texts.prefix), s_.node.levelText);
    DebugValue(texts.pathLabel, path);
    Debug("");
    DebugValue(texts.totalLabel, SignedNumberText(total));
    DebugValue(texts.accessibleLabel, SignedNumberText(selection.accessibleCount));
    Debug("");
    // A level line too long to keep whole can name no file on any host.
    if (s_.node.levelTextCut) dos::Raise(dos::kPathFileAccess, "caller level text too long for a file name");
    WriteCatalogMenu(env_.fs, path, catalog, selection, colours, s_.config.clearScreen);
  }

  void BuildConferenceMenu() {
    static constexpr MenuTexts kTexts{"Building conference listing.......", "\\MSG", "Message conferences menu is ",
                                      "Total message conferences ", "Total accessible by current user "};
    BuildMenu(
        kTexts, s_.conferences, s_.conferenceCount, s_.config.confNumberColour, s_.config.confTextColour,
        [&] {
          Selection s = SelectConferences(s_.conferences, s_.flags.conferences, s_.node.callerLevel);
          KeepListed(s, s_.conferences, s_.flags.conferences);
          return s;
        },
        [&] { OrderConferences(s_.conferences, s_.flags.conferences, s_.config.sortConferences); });
  }

  void BuildFileAreaMenu() {
    static constexpr MenuTexts kTexts{"Building file areas listing.......", "\\DIRS", "Files menu screen is ",
                                      "Total file areas ", "Total file areas accessible by current user "};
    BuildMenu(
        kTexts, s_.fileAreas, s_.fileAreaCount, s_.config.fileNumberColour, s_.config.fileTextColour,
        [&] {
          Selection s = SelectFileAreas(s_.fileAreas, s_.flags.areas, s_.node.callerLevel);
          KeepListed(s, s_.fileAreas);
          return s;
        },
        [&] { OrderFileAreas(s_.fileAreas, s_.config.sortFileAreas); });
  }

  BuilderEnvironment& env_;
  RunState s_;
};

}  // namespace

int RunBuilder(const std::vector<std::string>& arguments, BuilderEnvironment& env) {
  // The error trap: every failure of the run lands here, prints its one line
  // and ends the run. Nothing on the way retries.
  int code;
  try {
    return Run(env).Start(arguments);
  } catch (const dos::DosError& e) {
    code = e.code();
  } catch (const std::bad_alloc&) {
    code = dos::kOutOfMemory;
  } catch (const std::length_error&) {
    code = dos::kOutOfMemory;
  } catch (const std::exception&) {
    code = dos::kInternalError;  // still one line and the trap's status, never an abort
  }
  PrintLine(env.console, TrapLine(code));
  return kExitTrapped;
}

}  // namespace vexlor::builder
