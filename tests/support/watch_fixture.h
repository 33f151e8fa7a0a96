// A host tree with one or more nodes for the service's tests, and fakes of
// the two platform interfaces that the tests drive by hand.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "host_tree.h"
#include "watch/child_runner.h"
#include "watch/event_source.h"
#include "watch/served_node.h"

namespace vexlor::watch {

class FakeEventSource : public EventSource {
 public:
  void AddNode(size_t node, const std::string& directory) override {
    if (directories.size() <= node) directories.resize(node + 1);
    directories[node] = directory;
  }
  std::vector<WatchEvent> Wait(std::chrono::milliseconds) override {
    if (script.empty()) return {{EventKind::kStop, 0}};
    std::vector<WatchEvent> next = script.front();
    script.pop_front();
    return next;
  }
  bool AddView(size_t node, const std::string& marker) override {
    views[node] = marker;
    return watchesViews;
  }
  std::vector<std::string> directories;
  std::deque<std::vector<WatchEvent>> script;  // what each Wait returns; then a stop
  bool watchesViews = false;                   // whether it says when a view's run ends
  std::map<size_t, std::string> views;         // the lock files watched, by node
};

class FakeChildRunner : public ChildRunner {
 public:
  void Start(size_t node, const BuildCommand& command) override {
    started.push_back(node);
    commands.push_back(command);
    ++running;
  }
  std::vector<BuildOutcome> Reap() override {
    std::vector<BuildOutcome> out;
    out.swap(ended);
    running -= out.size();
    return out;
  }
  size_t Running() const override { return running; }
  // Makes the build of `node` end with `status` at the next Reap.
  void End(size_t node, int status, std::string errors = "", std::string output = "") {
    ended.push_back({node, status, std::move(errors), std::move(output), ""});
  }

  std::vector<size_t> started;
  std::vector<BuildCommand> commands;
  std::vector<BuildOutcome> ended;
  size_t running = 0;
};

// Nodes NODE1.CFG, NODE2.CFG, ... under C:\BBS, node n in bbs/noden, each
// with a caller; `display` gives each node's display directory.
struct WatchTree {
  explicit WatchTree(const std::vector<std::string>& displays = {"C:\\BBS"}) {
    for (size_t n = 0; n < displays.size(); ++n) {
      std::string name = "NODE" + std::to_string(n + 1);
      host.tree().MakeDir(NodePath(n, ""));
      host.config = testing::HostTree::DefaultConfig();
      config::SetTextField(host.config.nodeDirectory, "C:\\BBS\\" + name);
      config::SetTextField(host.config.displayDirectory, displays[n]);
      host.WriteConfig(name + ".CFG");
      WriteCaller(n, 4, "20");
      std::string error;
      auto node = LoadServedNode(host.CommandLinePath(name + ".CFG"), host.commandLineFs(), host.env(), "/bin/vexlor", error);
      if (node) nodes.push_back(*node);
    }
  }
  void WriteCaller(size_t node, int user, const std::string& level) {
    host.tree().Write(NodePath(node, "QUAREL.SYS"), hostfiles::NodeFileFor(user, level));
  }
  void Request(size_t node) { host.tree().Write(NodePath(node, "VEXLOR.REQ"), "logon\r\n"); }
  std::string NodePath(size_t node, const std::string& name) const {
    return "bbs/node" + std::to_string(node + 1) + "/" + name;
  }

  testing::HostTree host;
  std::vector<ServedNode> nodes;
};

}  // namespace vexlor::watch
