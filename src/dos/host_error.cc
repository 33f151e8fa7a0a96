/*
 * Turns a host error into a DosError: the platform's DosCodeFor picks the code and SystemWords
 * supplies the text. HostReason keeps that text only for codes too vague by themselves, and
 * WithWhy puts it in brackets after a reason. The raising functions then make the host path
 * absolute and end in RaiseAt.
 */
#include "dos/host_error.h"

#include "dos/error.h"

namespace vexlor::dos {
namespace {

std::string SmallFirstLetter(std::string words) {
  if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z') words[0] = static_cast<char>(words[0] - 'A' + 'a');
  return words;
}

}  // namespace

std::string HostReason(int code, HostErrorCode err) {
  if (code != kPathFileAccess && code != kDiskNotReady) return {};
  return SmallFirstLetter(SystemWords(err));
}

std::string WithWhy(const std::string& reason, const std::string& why) {
  return why.empty() ? reason : reason + " (" + why + ")";
}

void RaiseHostError(HostErrorCode err, const std::string& dosPath, const std::string& hostPath, bool missingParent,
                    bool textOpen) {
  int code = DosCodeFor(err, missingParent, textOpen);
  // An empty host path stays empty, so the catcher can tell that none was given.
  RaiseAt(code, HostReason(code, err), dosPath, hostPath.empty() ? hostPath : AbsoluteHostPath(hostPath));
}

void RaiseWithSystemWords(HostErrorCode err, const std::string& reason, const std::string& dosPath,
                          const std::string& hostPath) {
  // Taken straight from SystemWords, as HostReason would drop them for codes such as disk full.
  std::string words = SmallFirstLetter(SystemWords(err));
  RaiseAt(DosCodeFor(err, false, false), reason.empty() ? words : WithWhy(reason, words), dosPath,
          AbsoluteHostPath(hostPath));
}

void RaiseNotPutInPlace(int code, const std::string& why, const std::string& dosPath, const std::string& hostPath) {
  RaiseAt(code, WithWhy("the new file cannot be put in its place", why), dosPath, AbsoluteHostPath(hostPath));
}

void RaiseNoNewFileIn(HostErrorCode err, const std::string& folder, const std::string& dosPath,
                      const std::string& hostPath) {
  int code = DosCodeFor(err, false, false);
  // A full disk gives no brackets here, since its code already says why.
  RaiseAt(code, WithWhy("no new file can be made in " + AbsoluteHostPath(folder), HostReason(code, err)), dosPath,
          AbsoluteHostPath(hostPath));
}

}  // namespace vexlor::dos
