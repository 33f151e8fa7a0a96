// Which build may start when. At most one build per node at a time; a build
// asked for while one runs gives exactly one more after it, however often it
// was asked; builds that write into one folder run one after another (nodes
// that share a display directory, unless each writes into a view's folder of
// its own); otherwise builds start in the order they were asked for.
// A node owes one answer at most, to its newest request: a request that
// comes while a build runs is answered by the build after it, as the
// caller who waited for the running one has gone on by then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vexlor::watch {

class BuildQueue {
 public:
  // `folders[n]` names the folder node n's builds write into: equal names
  // are one folder.
  explicit BuildQueue(const std::vector<std::string>& folders);

  // The folder the builds of `node` write into from its next build on; a
  // build running keeps the folder it started with.
  void WriteInto(size_t node, const std::string& folder);

  // Asks for a build of `node`; `answersRequest` when a caller waits for it
  // (the flag is owed when that build ends).
  void Ask(size_t node, bool answersRequest);
  // The builds that may start now, in order; each is marked running.
  std::vector<size_t> TakeStartable();
  // Marks the build of `node` ended; returns whether a caller waited for it.
  bool Finish(size_t node);
  // Forgets the answer `node` owes (it was given otherwise); its builds
  // still run.
  void DropAnswer(size_t node);

  bool Running(size_t node) const { return nodes_[node].running; }
  bool Pending(size_t node) const { return nodes_[node].pending; }
  // Whether a caller at `node` waits for the running or the next build.
  bool Owes(size_t node) const { return nodes_[node].runningAnswers || nodes_[node].pendingAnswers; }
  // Drops every build not yet started (at shutdown).
  void DropPending();

 private:
  struct NodeState {
    bool running = false;
    bool runningAnswers = false;
    bool pending = false;
    bool pendingAnswers = false;
    uint64_t askedAt = 0;      // order of the pending build
    size_t folder = 0;         // index into folderBusy_, for the next build
    size_t runningFolder = 0;  // the one the running build writes into
  };
  size_t FolderIndex(const std::string& folder);

  std::vector<NodeState> nodes_;
  std::map<std::string, size_t> folderIndex_;
  std::vector<bool> folderBusy_;
  uint64_t nextOrder_ = 0;
};

}  // namespace vexlor::watch
