/*
 * Holds for each node a pending and a running half, and a busy flag for each folder. Ask fills the
 * pending half, TakeStartable moves it to the running half and takes the folder, and Finish gives
 * the folder back. Finish starts nothing itself, so TakeStartable must be called again after it.
 * Node numbers index `nodes_` unchecked.
 */
#include "watch/build_queue.h"

#include <algorithm>
#include <utility>

namespace vexlor::watch {

BuildQueue::BuildQueue(const std::vector<std::string>& folders) : nodes_(folders.size()) {
  for (size_t n = 0; n < folders.size(); ++n) nodes_[n].folder = FolderIndex(folders[n]);
}

size_t BuildQueue::FolderIndex(const std::string& folder) {
  // An existing name keeps its index: "shared", "own", "shared" give 0, 1, 0.
  auto [it, added] = folderIndex_.emplace(folder, folderBusy_.size());
  if (added) folderBusy_.push_back(false);
  return it->second;
}

void BuildQueue::WriteInto(size_t node, const std::string& folder) { nodes_[node].folder = FolderIndex(folder); }

void BuildQueue::Ask(size_t node, bool answersRequest) {
  NodeState& s = nodes_[node];
  // Asking again keeps the node's place in line.
  if (!s.pending) s.askedAt = nextOrder_++;
  s.pending = true;
  if (answersRequest) {
    s.pendingAnswers = true;
    s.runningAnswers = false;
  }
}

std::vector<size_t> BuildQueue::TakeStartable() {
  std::vector<size_t> waiting;
  for (size_t n = 0; n < nodes_.size(); ++n) {
    if (nodes_[n].pending && !nodes_[n].running) waiting.push_back(n);
  }
  std::sort(waiting.begin(), waiting.end(),
            [&](size_t a, size_t b) { return nodes_[a].askedAt < nodes_[b].askedAt; });
  std::vector<size_t> started;
  for (size_t n : waiting) {
    NodeState& s = nodes_[n];
    // Stays pending with its old `askedAt`, while later builds for free folders pass it.
    if (folderBusy_[s.folder]) continue;
    folderBusy_[s.folder] = true;
    s.runningFolder = s.folder;
    s.running = true;
    s.runningAnswers = s.pendingAnswers;
    s.pending = false;
    s.pendingAnswers = false;
    started.push_back(n);
  }
  return started;
}

bool BuildQueue::Finish(size_t node) {
  NodeState& s = nodes_[node];
  if (!s.running) return false;
  s.running = false;
  // Not `folder`, which WriteInto may have changed during the build.
  folderBusy_[s.runningFolder] = false;
  return std::exchange(s.runningAnswers, false);
}

void BuildQueue::DropAnswer(size_t node) {
  nodes_[node].runningAnswers = false;
  nodes_[node].pendingAnswers = false;
}

void BuildQueue::DropPending() {
  for (NodeState& s : nodes_) {
    s.pending = false;
    s.pendingAnswers = false;
  }
}

}  // namespace vexlor::watch
