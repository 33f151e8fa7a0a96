#include "builder/run.h"

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include "builder/caller_options.h"
#include "builder/catalogs.h"
#include "builder/column_menu.h"
#include "builder/command_line.h"
#include "builder/console.h"
#include "builder/diagnostics.h"
#include "builder/explain.h"
#include "builder/listing_order.h"
#include "builder/missing_files.h"
#include "builder/node_info.h"
#include "builder/run_plan.h"
#include "builder/user_access.h"
#include "builder/workers.h"
#include "config/config_record.h"
#include "dos/error.h"
#include "dos/number_text.h"
#include "layout/host_paths.h"
#include "layout/menu_names.h"

namespace vexlor::builder {
namespace {

constexpr std::string_view kTitleLine = "Vexlor v2.0f - message conference and file area menus for Quarel";
constexpr std::string_view kCreditLine = "Written by the Vexlor developers";

// Everything one run reads and derives, kept for the whole run.
struct RunState {
  RunOptions options;
  config::ConfigRecord config;
  layout::HostPaths paths;
  NodeInfo node;
  int16_t conferenceCount = 0;
  int16_t fileAreaCount = 0;
  UserBlockPositions userBlock;
  std::vector<ConferenceEntry> conferences;
  std::vector<FileAreaEntry> fileAreas;
  CallerFlags flags;
  RunPlan plan;
};

// What the run is doing, for the diagnostic of a failure and for warnings.
struct Step {
  enum Kind { kConfiguration, kRead, kMenu };
  std::string_view doing;
  std::string dosPath;
  Kind kind = kRead;
  dos::FileSystem* fs = nullptr;  // what maps dosPath, when not the run's own
};

constexpr std::string_view kReadingConfiguration = "reading the configuration file";

class Run {
 public:
  // `explanation`, when given, receives what each menu would list and why,
  // and no menu is written.
  Run(BuilderEnvironment& env, const CallerOptions& caller, CallerExplanation* explanation)
      : env_(env),
        fs_(env.fs, [this](const std::string& dosPath) { WarnMissing(dosPath); }),
        caller_(caller),
        explanation_(explanation) {}

  int Start() {
    PrintLine(out(), kTitleLine);
    PrintLine(out(), kCreditLine);
    s_.options = ParseCommandLine(caller_.words);
    WarnIgnoredWords();
    if (caller_.mode == RunMode::kPreview) CheckPreviewFolder();
    if (!ReadConfiguration()) return kExitConfigurationRefused;
    s_.paths = layout::DeriveHostPaths(s_.config);
    bool preview = caller_.mode == RunMode::kPreview;
    menuDirectory_ = preview ? PreviewMenuDirectory(caller_.previewDirectory) : s_.paths.displayDirectory;
    menuFs_ = preview ? &CommandLineFs() : &fs_;
    if (s_.options.debug) ReportDirectories();
    ReadHostFiles();
    if (explanation_) DescribeCaller();
    char mode = s_.options.modeWord.empty() ? '\0' : s_.options.modeWord.back();
    ShareFileAreaSteps(mode != 'F');
    if (mode != 'C') BuildConferenceMenu();
    if (mode != 'F') BuildFileAreaMenu();
    return kExitNormal;
  }

  // The diagnostic line of a failure that ended the run. `e` carries the
  // step it happened in; the one running now stands in for failures that
  // carry nothing (lack of memory).
  std::string Diagnose(const dos::DosError& e) {
    std::string_view doing = e.step().empty() ? step_.doing : std::string_view(e.step());
    const std::string& dosPath = e.dosPath().empty() ? step_.dosPath : e.dosPath();
    std::string cause = dos::DescribeFailure(e);
    if (step_.kind == Step::kMenu) {
      if (e.code() == dos::kPathNotFound && DisplayWasAdded() && caller_.mode != RunMode::kPreview) {
        cause += "; DISPLAY was added to the configured display directory " + s_.paths.configuredDisplayDirectory +
                 ", which does not contain it";
      }
      cause += "; the menu was not written";
    }
    dos::FileSystem& fs = step_.fs ? *step_.fs : env_.fs;
    std::string hostPath = e.hostPath().empty() ? HostPathForMessage(fs, dosPath) : e.hostPath();
    return DiagnosticLine(doing, dosPath, hostPath, cause);
  }

 private:
  Console& out() { return env_.console; }
  Console& errors() { return env_.errors; }
  // What opens the files named on the command line.
  dos::FileSystem& CommandLineFs() { return env_.commandLineFs ? *env_.commandLineFs : env_.fs; }

  // Runs one step of the run; a failure leaves it carrying the step.
  // `fs` is what maps `dosPath` when it is not the run's own file system.
  template <typename Action>
  auto During(std::string_view doing, const std::string& dosPath, Step::Kind kind, Action action,
              dos::FileSystem* fs = nullptr) {
    step_ = {doing, dosPath, kind, fs};
    try {
      return action();
    } catch (dos::DosError& e) {
      e.AddContext(std::string(doing), dosPath);
      throw;
    }
  }

  // A record file read as empty: said once per file. The configuration is
  // refused instead, with its own line.
  void WarnMissing(const std::string& dosPath) {
    if (step_.kind == Step::kConfiguration) return;
    for (const std::string& seen : warnedMissing_) {
      if (seen == dosPath) return;
    }
    warnedMissing_.push_back(dosPath);
    errors().Write(WarningLine(step_.doing, dosPath, HostPathForMessage(env_.fs, dosPath),
                               "file not found; read as empty"));
  }

  void WarnIgnoredWords() {
    for (const std::string& word : s_.options.unmatchedWords) {
      errors().Write(WarningLine("", "", "", "ignored the word \"" + word +
                                                 "\" on the command line: it ends in none of CFG, C, F and DEBUG"));
    }
    for (const std::string& word : s_.options.wordsPastLimit) {
      errors().Write(WarningLine("", "", "", "ignored the word \"" + word +
                                                 "\" on the command line: only the first three words are read"));
    }
  }

  // False when the record is refused: the console's line, and ours.
  bool ReadConfiguration() {
    const std::string& path = s_.options.configFileName;
    dos::FileSystem& fs = CommandLineFs();
    config::ConfigFileRead read = During(
        kReadingConfiguration, path, Step::kConfiguration, [&] { return config::ReadConfigFile(fs, path); }, &fs);
    s_.config = read.record;
    if (s_.config.signature == config::kSignature) return true;
    PrintLine(out(), "\a\aINCORRECT CONFIGURATION FILE - PROGRAM TERMINATING....");
    errors().Write(DiagnosticLine(kReadingConfiguration, path, HostPathForMessage(fs, path), RefusalCause(read)));
    return false;
  }

  bool DisplayWasAdded() const { return s_.paths.configuredDisplayDirectory.find("DISPLAY") == std::string::npos; }

  void Debug(std::string_view text) {
    if (s_.options.debug) PrintLine(out(), text);
  }
  void DebugValue(std::string_view text, const std::string& value) {
    if (s_.options.debug) PrintLine(out(), std::string(text) + value);
  }
  // In debug mode the host file a DOS path stands for, on standard error.
  void DebugHostPath(const std::string& dosPath, dos::FileSystem* fs = nullptr) {
    if (!s_.options.debug) return;
    std::string line;
    try {
      line = DebugLine(dosPath + " is " + (fs ? *fs : env_.fs).HostPathOf(dosPath));
    } catch (const dos::DosError& e) {
      line = DebugLine(dosPath + " maps to no host file: " + dos::DescribeFailure(e));
    }
    errors().Write(line);
  }

  void ReportDirectories() {
    const layout::HostPaths& p = s_.paths;
    PrintLine(out(), "");
    PrintLine(out(), "Main Quarel directory: " + p.mainDirectory);
    PrintLine(out(), "Current Node directory: " + p.nodeDirectory);
    PrintLine(out(), "Display directory:" + p.configuredDisplayDirectory);
    PrintLine(out(), "");
    PrintLine(out(), "Quarel conference data is " + p.conferenceDataPath);
    PrintLine(out(), "Quarel file area data is " + p.fileAreaDataPath);
    PrintLine(out(), "Quarel user supplemental file is " + p.userSupplementalPath);
    PrintLine(out(), "Quarel display directory is " + p.displayDirectory);
    DebugHostPath(s_.options.configFileName, &CommandLineFs());
    for (const std::string* path : {&p.nodeInformationPath, &p.conferenceDataPath, &p.fileAreaDataPath,
                                    &p.userSupplementalPath, &p.displayDirectory}) {
      DebugHostPath(*path);
    }
  }

  // The folder must be there: a preview makes nothing but its two menus.
  // It is opened here, once, and both menus are made in the folder opened:
  // never through a link at its name, nor in whatever its path names later.
  // A folder handed down open (vexwatch's view) is the one written to,
  // whatever DIR names.
  void CheckPreviewFolder() {
    const std::string& dir = caller_.previewDirectory;
    dos::FileSystem& fs = CommandLineFs();
    During("checking the preview folder", dir, Step::kRead, [&] {
      if (caller_.previewHanded) {
        menuFolder_ = fs.AdoptFolder(*caller_.previewHanded, PreviewMenuDirectory(dir));
        return;
      }
      if (!fs.IsDirectory(dir)) {
        dos::Raise(dos::kPathNotFound, fs.IsRegularFile(dir) ? "it is a file, not a folder; name a folder for the menus"
                                                             : "the folder does not exist; make it, or name one that does");
      }
      menuFolder_ = fs.OpenFolder(PreviewMenuDirectory(dir), dos::FolderLink::kRefuse);
    }, &fs);
  }

  // The display directory, opened at the first menu, once for the run:
  // both menus are made in that folder, whatever its path names meanwhile.
  // A link at its name is followed, as a sysop may have set one up. A
  // failure names the menu, as writing it would have.
  dos::HeldFolder& MenuFolder(const std::string& menuPath) {
    if (menuFolder_) return *menuFolder_;
    try {
      menuFolder_ = menuFs_->OpenFolder(s_.paths.displayDirectory, dos::FolderLink::kFollow);
    } catch (const dos::DosError& e) {
      throw dos::DosError(e.code(), e.reason(), menuPath, HostPathForMessage(*menuFs_, menuPath));
    }
    return *menuFolder_;
  }

  void ReadHostFiles() {
    static constexpr std::string_view kNode = "reading the node information file";
    static constexpr std::string_view kConferences = "reading the conference catalog";
    static constexpr std::string_view kFileAreas = "reading the file-area catalog";
    static constexpr std::string_view kUsers = "reading the user supplemental file";
    const layout::HostPaths& p = s_.paths;
    // A caller given whole on the command line needs no node file.
    if (!caller_.userNumber || !caller_.levelText) {
      s_.node = During(kNode, p.nodeInformationPath, Step::kRead,
                       [&] { return ReadNodeInfo(fs_, p.nodeInformationPath); });
    }
    if (caller_.userNumber) s_.node.userNumber = *caller_.userNumber;
    if (caller_.levelText) {
      s_.node.levelText = *caller_.levelText;
      s_.node.callerLevel = dos::ReadNumber(s_.node.levelText);
      s_.node.levelTextCut = false;
    }
    s_.conferenceCount = During(kConferences, p.conferenceDataPath, Step::kRead, [&] {
      return CountRecords(fs_, p.conferenceDataPath, kConferenceRecordLength);
    });
    s_.fileAreaCount = During(kFileAreas, p.fileAreaDataPath, Step::kRead,
                              [&] { return CountRecords(fs_, p.fileAreaDataPath, kFileAreaRecordLength); });
    s_.plan = PlanRun({s_.conferenceCount, s_.fileAreaCount, env_.processors});
    workers_ = std::make_unique<Workers>(s_.plan.threads);
    if (s_.plan.looksHowFileAreasMap) {
      bool large = During(kFileAreas, p.fileAreaDataPath, Step::kRead,
                          [&] { return CatalogMapsInLargePages(fs_, p.fileAreaDataPath); });
      s_.plan = PlanFileAreaReading(s_.plan, large);
    }
    if (s_.plan.helpersStartBeforeReading) workers_->Start();
    if (caller_.userNumber || explanation_) {
      During(kUsers, p.userSupplementalPath, Step::kRead, [&] { LookAtUsersFile(); });
    }
    s_.userBlock = During(kUsers, p.userSupplementalPath, Step::kRead, [&] {
      return LocateUserBlock(s_.node.userNumber, s_.conferenceCount, s_.fileAreaCount);
    });
    s_.conferences = During(kConferences, p.conferenceDataPath, Step::kRead,
                            [&] { return LoadConferences(fs_, p.conferenceDataPath, s_.conferenceCount); });
    s_.fileAreas = During(kFileAreas, p.fileAreaDataPath, Step::kRead, [&] {
      return LoadFileAreas(fs_, p.fileAreaDataPath, s_.fileAreaCount, Shared(s_.plan.readsFileAreasShared));
    });
    s_.flags = During(kUsers, p.userSupplementalPath, Step::kRead, [&] {
      return ReadCallerFlags(fs_, p.userSupplementalPath, s_.userBlock, s_.conferenceCount, s_.fileAreaCount);
    });
  }

  void DescribeCaller() {
    CallerExplanation& x = *explanation_;
    x.userNumber = s_.node.userNumber;
    x.userGiven = caller_.userNumber.has_value();
    x.callerLevel = s_.node.callerLevel;
    x.levelText = s_.node.levelText;
    x.levelGiven = caller_.levelText.has_value();
    x.nodeFile = s_.paths.nodeInformationPath;
    x.usersFile = s_.paths.userSupplementalPath;
    x.usersFileSize = usersFileSize_;
    x.blockStart = s_.userBlock.conferencePosition - 1;
    x.blockSize = s_.userBlock.blockSize;
    x.sortConferences = s_.config.sortConferences;
    x.sortFileAreas = s_.config.sortFileAreas;
  }

  // The size of the user supplemental file, for an explanation, and a user
  // given on the command line refused where the file holds no flags for them.
  void LookAtUsersFile() {
    auto file = env_.fs.OpenShared(s_.paths.userSupplementalPath);
    usersFileSize_ = file->Size();
    if (caller_.userNumber) {
      CheckUserInFile(*caller_.userNumber, UserBlockSize(s_.conferenceCount, s_.fileAreaCount), usersFileSize_,
                      file->Missing());
    }
  }

  // The console texts that tell the two menus apart.
  struct MenuTexts {
    std::string_view progress, prefix, pathLabel, totalLabel, accessibleLabel, naming, writing;
  };

  // The run's workers where the plan shares a step out, else this thread.
  Workers& Shared(bool shared) { return shared ? *workers_ : alone_; }

  // After the reading only the file-area menu's order and writing may share
  // their work, as the plan says from the entries that menu lists. Where
  // they do, the helpers start now, while the conference menu is made, and
  // end with the last share-out; otherwise they end at once.
  void ShareFileAreaSteps(bool menuBuilt) {
    ListedFileAreas listed{menuBuilt, 0, s_.config.sortFileAreas};
    if (menuBuilt && s_.plan.countsListedFileAreas) {
      listed.count = CountListedFileAreas(s_.fileAreas, s_.flags.areas, s_.node.callerLevel);
    }
    s_.plan = PlanSharedSteps(s_.plan, listed);
    if (s_.plan.helpersStartAfterFlags) workers_->Start();
    workers_->FinishAfter(s_.plan.shareOutsAfterFlags);
  }

  // One menu, in its fixed order of steps. `keep` drops the entries the
  // caller may not use and `order` puts the rest in listing order;
  // `menuShared` says whether the threads write the menu. Explaining,
  // `decide` gives the decision for each entry as read, `explained` takes
  // the menu's entries in place of the menu file.
  template <typename Entry, typename Keep, typename Order, typename Decide>
  void BuildMenu(const MenuTexts& texts, const std::vector<Entry>& catalog, int16_t total, int16_t& numberColour,
                 int16_t& textColour, bool menuShared, Keep keep, Order order, Decide decide,
                 MenuExplanation* explained) {
    PrintLine(out(), texts.progress);
    std::vector<Entry> asRead;
    std::vector<EntryDecision> decisions;
    if (explained) {
      asRead = catalog;
      decisions = decide();
    }
    // Selecting first and ordering only what is listed gives the same menu
    // as ordering the whole catalog; neither step prints or fails.
    keep();
    auto accessibleCount = static_cast<int16_t>(catalog.size());
    order();
    ResolveColours(numberColour, textColour, env_.random);
    MenuColours colours{ColourCode(numberColour), ColourCode(textColour)};
    const std::string& display = menuDirectory_;
    std::string path = During(
        texts.naming, display, Step::kRead,
        [&] { return layout::MenuFilePath(display, std::string(texts.prefix), s_.node.levelText); }, menuFs_);
    DebugValue(texts.pathLabel, path);
    DebugHostPath(path, menuFs_);
    Debug("");
    DebugValue(texts.totalLabel, SignedNumberText(total));
    DebugValue(texts.accessibleLabel, SignedNumberText(accessibleCount));
    Debug("");
    // A level line too long to keep whole can name no file on any host.
    During(texts.naming, display, Step::kRead, [&] {
      if (s_.node.levelTextCut) {
        dos::Raise(dos::kPathFileAccess, "the caller level (line 4 of the node information file) has more than " +
                                             std::to_string(kMaxLevelTextKept) + " characters, too many for a file name");
      }
    }, menuFs_);
    if (explained) {
      *explained = ExplainMenu(asRead, decisions, catalog);
      explained->menuPath = path;
      return;
    }
    During(
        texts.writing, path, Step::kMenu,
        [&] { WriteCatalogMenu(MenuFolder(path), path, catalog, colours, s_.config.clearScreen, Shared(menuShared)); },
        menuFs_);
  }

  void BuildConferenceMenu() {
    static constexpr MenuTexts kTexts{"Building conference listing.......", "\\MSG", "Message conferences menu is ",
                                      "Total message conferences ", "Total accessible by current user ",
                                      "naming the conference menu in", "writing the conference menu"};
    BuildMenu(
        kTexts, s_.conferences, s_.conferenceCount, s_.config.confNumberColour, s_.config.confTextColour, false,
        [&] { KeepListedConferences(s_.conferences, s_.flags.conferences, s_.node.callerLevel); },
        [&] { OrderConferences(s_.conferences, s_.config.sortConferences); },
        [&] { return DecideConferences(s_.conferences, s_.flags.conferences, s_.node.callerLevel); },
        explanation_ ? &explanation_->conferences : nullptr);
  }

  void BuildFileAreaMenu() {
    static constexpr MenuTexts kTexts{"Building file areas listing.......", "\\DIRS", "Files menu screen is ",
                                      "Total file areas ", "Total file areas accessible by current user ",
                                      "naming the file-area menu in", "writing the file-area menu"};
    BuildMenu(
        kTexts, s_.fileAreas, s_.fileAreaCount, s_.config.fileNumberColour, s_.config.fileTextColour,
        s_.plan.WritesFileAreaMenuShared(),
        [&] { KeepListedFileAreas(s_.fileAreas, s_.flags.areas, s_.node.callerLevel); },
        [&] { OrderFileAreas(s_.fileAreas, s_.config.sortFileAreas, Shared(s_.plan.OrdersFileAreasShared())); },
        [&] { return DecideFileAreas(s_.fileAreas, s_.flags.areas, s_.node.callerLevel); },
        explanation_ ? &explanation_->fileAreas : nullptr);
  }

  BuilderEnvironment& env_;
  MissingFileWatch fs_;
  const CallerOptions& caller_;
  CallerExplanation* explanation_;
  std::string menuDirectory_;  // the display directory, or the preview folder
  dos::FileSystem* menuFs_ = nullptr;  // what opens the menus there
  std::unique_ptr<dos::HeldFolder> menuFolder_;  // that folder, once opened
  int64_t usersFileSize_ = 0;
  RunState s_;
  Step step_;
  std::vector<std::string> warnedMissing_;
  Workers alone_{1};
  std::unique_ptr<Workers> workers_;  // the plan's threads
};

}  // namespace

int RunBuilder(const std::vector<std::string>& arguments, BuilderEnvironment& env) {
  ParsedCallerOptions parsed = ParseCallerOptions(arguments);
  if (!parsed.error.empty()) {
    env.errors.Write(DiagnosticLine("", "", "", parsed.error));
    return kExitTrapped;
  }
  // An explanation is the whole of standard output: the run's own report
  // goes nowhere, its diagnostics to standard error as ever.
  const CallerOptions& caller = parsed.options;
  bool explaining = caller.mode == RunMode::kExplain;
  DiscardConsole quiet;
  BuilderEnvironment explainEnv{env.fs, quiet, env.random, env.errors, env.terminal, env.processors, env.commandLineFs};
  BuilderEnvironment& runEnv = explaining ? explainEnv : env;
  CallerExplanation explanation;

  // The error trap: every failure of the run lands here, prints its one line
  // and ends the run. Nothing on the way retries. Standard error gets the
  // line that says which file and why.
  Run run(runEnv, caller, explaining ? &explanation : nullptr);
  std::optional<dos::DosError> failure;
  try {
    int status = run.Start();
    if (explaining && status == kExitNormal) {
      env.console.Write(caller.json ? FormatExplanationJson(explanation) : FormatExplanation(explanation, env.terminal));
    }
    return status;
  } catch (const dos::DosError& e) {
    failure = e;
  } catch (const std::bad_alloc&) {
    failure.emplace(dos::kOutOfMemory, "");
  } catch (const std::length_error&) {
    failure.emplace(dos::kOutOfMemory, "");
  } catch (const std::exception&) {
    failure.emplace(dos::kInternalError, "");  // still one line and the trap's status, never an abort
  }
  PrintLine(runEnv.console, TrapLine(failure->code()));
  std::string diagnostic;
  try {
    diagnostic = run.Diagnose(*failure);
  } catch (const std::exception&) {
    diagnostic = "vexlor: " + dos::DescribeCode(failure->code()) + "\n";
  }
  env.errors.Write(diagnostic);
  return kExitTrapped;
}

}  // namespace vexlor::builder
