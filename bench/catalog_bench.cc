// Loading and ordering the largest catalogs the host's formats allow.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "builder/catalogs.h"
#include "builder/listing_order.h"
#include "builder/run_plan.h"
#include "builder/workers.h"
#include "hostfiles/hostfiles.h"
#include "mkbbs/sample_tree.h"
#include "temp_tree.h"

namespace vexlor {
namespace {

// Times ordering and loading of conference and file-area catalogs at the two maximum sizes below.
// The ordering runs build entries in memory from patterned names, or take them from sample files
// written and loaded once; the loading run reads files it writes before its loop. Ordering works
// in place, so those loops copy an untouched original with the clock stopped. The worker pool and
// the sample catalogs are function statics, built at first use and shared by later runs.
constexpr int kMaxFileAreas = 16383;

// The threads a run of the largest catalogs has.
builder::Workers& Threads() {
  static builder::Workers workers(builder::PlanRun({0, kMaxFileAreas, builder::ProcessorsAvailable()}).threads);
  return workers;
}
constexpr int kMaxConferences = 3276;

// kSharedPrefix: 40-byte names alike but for their last three bytes.
enum class Names { kRandom, kEqual, kSorted, kReverse, kSharedPrefix };

// The fixed seed and plain `rng() % n` draws give the same names on each run, so timings can be
// compared. Results must fit in `kNameWidth`, because the callers pad by subtracting the length.
std::vector<std::string> MakeNames(int count, Names pattern) {
  std::mt19937 rng(7);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    std::string name;
    // 5 to 34 characters, drawn from 'A' to 'z', which takes in the punctuation between the two
    // alphabets.
    int length = 5 + static_cast<int>(rng() % 30);
    for (int k = 0; k < length; ++k) name += static_cast<char>('A' + rng() % 58);
    if (pattern == Names::kEqual) name = "Same name for every area";
    // 37 + 3 digits = 40 bytes. Only 900 endings exist, so 16383 areas repeat names many times and
    // the record number has to settle those ties.
    if (pattern == Names::kSharedPrefix) name = std::string(37, 'S') + std::to_string(100 + rng() % 900);
    names.push_back(name);
  }
  if (pattern == Names::kSorted) std::sort(names.begin(), names.end());
  // Sorting through reverse iterators leaves the names descending when read forwards.
  if (pattern == Names::kReverse) std::sort(names.rbegin(), names.rend());
  return names;
}

std::vector<builder::FileAreaEntry> FileAreas(Names pattern) {
  std::vector<builder::FileAreaEntry> areas;
  std::vector<std::string> names = MakeNames(kMaxFileAreas, pattern);
  for (int i = 0; i < kMaxFileAreas; ++i) {
    builder::FileAreaEntry e;
    // A name longer than the field would wrap this unsigned subtraction to a huge count. The
    // 24-byte equal name gets 17 spaces in a 41-byte field.
    std::string field = names[i] + std::string(builder::kNameWidth - names[i].size(), ' ');
    std::copy(field.begin(), field.end(), e.name.begin());
    // Numbers follow position from 1, as in a loaded catalog; the largest, 16383, fits an int16_t.
    e.recordNumber = static_cast<int16_t>(i + 1);
    areas.push_back(e);
  }
  return areas;
}

void BM_OrderFileAreas(benchmark::State& state) {
  auto pattern = static_cast<Names>(state.range(0));
  const auto original = FileAreas(pattern);
  for (auto _ : state) {
    state.PauseTiming();
    // Without a fresh copy, iterations after the first would time input that is already in order.
    auto areas = original;
    state.ResumeTiming();
    // Sort option 1 orders by name, then record number.
    builder::OrderFileAreas(areas, 1, Threads());
    benchmark::DoNotOptimize(areas.data());
  }
}
// The report labels runs by the enum's value, `names:0` to `names:4`, so reordering `Names`
// changes what a label means.
BENCHMARK(BM_OrderFileAreas)
    ->ArgName("names")
    ->Arg(static_cast<int>(Names::kRandom))
    ->Arg(static_cast<int>(Names::kEqual))
    ->Arg(static_cast<int>(Names::kSorted))
    ->Arg(static_cast<int>(Names::kReverse))
    ->Arg(static_cast<int>(Names::kSharedPrefix))
    ->Unit(benchmark::kMicrosecond);

void BM_OrderConferencesByNetwork(benchmark::State& state) {
  auto names = MakeNames(kMaxConferences, static_cast<Names>(state.range(0)));
  std::vector<builder::ConferenceEntry> original(kMaxConferences);
  for (int i = 0; i < kMaxConferences; ++i) {
    std::string field = names[i] + std::string(builder::kNameWidth - names[i].size(), ' ');
    std::copy(field.begin(), field.end(), original[i].name.begin());
    original[i].network.fill(' ');  // most conferences are local: one long run of equal networks
    original[i].recordNumber = static_cast<int16_t>(i + 1);
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto conferences = original;
    state.ResumeTiming();
    // Option 2 compares network, then name, then record number. With blank networks the names
    // decide, and under `kEqual` only the record number does.
    builder::OrderConferences(conferences, 2);
    benchmark::DoNotOptimize(conferences.data());
  }
}
BENCHMARK(BM_OrderConferencesByNetwork)
    ->ArgName("names")
    ->Arg(static_cast<int>(Names::kRandom))
    ->Arg(static_cast<int>(Names::kEqual))
    ->Unit(benchmark::kMicrosecond);

// A large board's names, in families that share long beginnings, as mkbbs
// makes them, loaded as the builder loads them.
struct FamilyCatalogs {
  std::vector<builder::ConferenceEntry> conferences;
  std::vector<builder::FileAreaEntry> areas;
};

const FamilyCatalogs& Families() {
  // The lambda runs once. The entries it returns outlive `tree`, which is destroyed when it ends.
  static const FamilyCatalogs catalogs = [] {
    mkbbs::TreeOptions options;
    options.conferences = kMaxConferences;
    options.areas = kMaxFileAreas;
    options.seed = 7;
    options.names = mkbbs::NamePattern::kFamilies;
    mkbbs::SampleTree sample = mkbbs::MakeSampleTree(options);
    testing::TempTree tree;
    tree.Write("FAREA.DAT", hostfiles::FileAreaFile(sample.areas));
    tree.Write("MCONF.DAT", hostfiles::ConferenceFile(sample.conferences));
    // The callback ignores its argument and answers with the tree's root, so the "C:" paths below
    // reach the files just written. It holds `tree` by reference, so `tree` is declared first and
    // destroyed last.
    auto fs = dos::MakeHostFileSystem([&](const std::string&) { return tree.root(); });
    return FamilyCatalogs{builder::LoadConferences(*fs, "C:MCONF.DAT", kMaxConferences),
                          builder::LoadFileAreas(*fs, "C:FAREA.DAT", kMaxFileAreas, Threads())};
  }();
  return catalogs;
}

void BM_OrderFamilies(benchmark::State& state) {
  bool fileAreas = state.range(0) == 1;
  for (auto _ : state) {
    state.PauseTiming();
    // The first call to `Families()` falls inside the pause, which keeps writing and loading the
    // sample files out of the timing.
    auto conferences = Families().conferences;
    auto areas = Families().areas;
    state.ResumeTiming();
    if (fileAreas) {
      builder::OrderFileAreas(areas, 1, Threads());
    } else {
      builder::OrderConferences(conferences, 2);
    }
    benchmark::DoNotOptimize(areas.data());
    benchmark::DoNotOptimize(conferences.data());
  }
}
BENCHMARK(BM_OrderFamilies)->ArgName("fileareas")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Loading reads 47 bytes of each 1280-byte file-area record, 102 of each
// 256-byte conference record.
void BM_LoadCatalogs(benchmark::State& state) {
  testing::TempTree tree;
  std::vector<hostfiles::FileArea> areas(kMaxFileAreas, {0, 0, "An area name"});
  std::vector<hostfiles::Conference> conferences(kMaxConferences, {0, 0, "A conference", "A network"});
  tree.Write("FAREA.DAT", hostfiles::FileAreaFile(areas));
  tree.Write("MCONF.DAT", hostfiles::ConferenceFile(conferences));
  auto fs = dos::MakeHostFileSystem([&](const std::string&) { return tree.root(); });
  bool fileAreas = state.range(0) == 1;
  for (auto _ : state) {
    if (fileAreas) {
      // The temporary vector lives to the end of this statement, so its release is timed along
      // with the load. At 47 bytes a record, 16383 areas come to 770,001 bytes used from a file of
      // about 21 million.
      benchmark::DoNotOptimize(builder::LoadFileAreas(*fs, "C:FAREA.DAT", kMaxFileAreas, Threads()).data());
    } else {
      benchmark::DoNotOptimize(builder::LoadConferences(*fs, "C:MCONF.DAT", kMaxConferences).data());
    }
  }
}
BENCHMARK(BM_LoadCatalogs)->ArgName("fileareas")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vexlor

BENCHMARK_MAIN();
