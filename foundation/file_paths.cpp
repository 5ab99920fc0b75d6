/*
 * Converts paths between UTF-16 and local bytes through Qt, resolves them through symbolic links
 * and matches names against filters. Normalising works on a queue of components still to do and a
 * list of finished ones; a link's target goes back to the front of the queue, so links inside
 * targets are resolved by the same loop.
 */
#include "foundation/file_paths.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <deque>
#include <vector>

namespace {

// The kernel's own limit on links followed while resolving one path.
constexpr int kMaxLinksFollowed = 40;

void PushComponentsInFront(std::deque<std::string>& todo, const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  // Placed in front in their order, so a link's target is worked off before what followed the
  // link.
  todo.insert(todo.begin(), parts.begin(), parts.end());
}

std::string JoinComponents(bool absolute, const std::vector<std::string>& parts) {
  std::string joined = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += '/';
    joined += parts[i];
  }
  return joined;
}

bool ReadLink(const std::string& linkPath, std::string& target) {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t length = readlink(linkPath.c_str(), buffer.data(), buffer.size());
    if (length < 0) return false;
    // readlink cuts a long target without notice, so a full buffer may hold only part of it and is
    // doubled for another try.
    if (static_cast<size_t>(length) < buffer.size()) {
      buffer.resize(length);
      target = std::move(buffer);
      return !target.empty();
    }
    if (buffer.size() >= (1u << 20)) return false;
    buffer.resize(buffer.size() * 2);
  }
}

bool NormalizeLocalPath(const std::string& input, std::string& result) {
  bool absolute = !input.empty() && input[0] == '/';
  std::deque<std::string> todo;
  PushComponentsInFront(todo, input);
  std::vector<std::string> parts;
  int linksFollowed = 0;
  while (!todo.empty()) {
    std::string component = std::move(todo.front());
    todo.pop_front();
    if (component == ".") continue;
    if (component == "..") {
      // Finished components are no longer links, so dropping the last one gives the real parent.
      // Above the root ".." has no effect; a relative path keeps its leading ones, as in
      // "../../a".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(component);
      }
      continue;
    }
    parts.push_back(std::move(component));
    std::string soFar = JoinComponents(absolute, parts);
    struct stat info;
    bool isLast = todo.empty();
    if (lstat(soFar.c_str(), &info) != 0) {
      if (isLast) break;  // a file that does not exist yet is fine; a missing folder is not
      return false;
    }
    if (S_ISLNK(info.st_mode)) {
      std::string target;
      if (++linksFollowed > kMaxLinksFollowed || !ReadLink(soFar, target)) return false;
      // A relative target starts from the link's folder: for /a/l/c with l pointing to ../b, the
      // queue becomes .., b, c and the result /b/c.
      parts.pop_back();
      if (target[0] == '/') {
        parts.clear();
        absolute = true;
      }
      PushComponentsInFront(todo, target);
      continue;
    }
    if (!isLast && !S_ISDIR(info.st_mode)) return false;
  }
  result = JoinComponents(absolute, parts);
  // "a/.." cancels to nothing, which must still name the current folder.
  if (result.empty() && !input.empty()) result.push_back('.');
  return true;
}

}  // namespace

std::string ToLocalPath(std::u16string_view path) {
  QString text = QString::fromUtf16(path.data(), static_cast<qsizetype>(path.size()));
  return QFile::encodeName(text).toStdString();
}

std::u16string FromLocalPath(std::string_view localPath) {
  QString text = QFile::decodeName(QByteArray(localPath.data(), static_cast<qsizetype>(localPath.size())));
  return text.toStdU16String();
}

int NormalizePath(std::u16string& out, std::u16string_view path) {
  std::string normalized;
  if (!NormalizeLocalPath(ToLocalPath(path), normalized)) return 0;
  // Written only after path has been read, so path may view out's own text.
  out = FromLocalPath(normalized);
  return 1;
}

int MatchesFileFilter(std::u16string_view fileName, std::u16string_view filter) {
  std::string name = ToLocalPath(fileName);
  std::string patterns = ToLocalPath(filter);
  size_t start = 0;
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    size_t first = patterns.find_first_not_of(' ', start);
    if (first != std::string::npos && first < end) {
      std::string pattern = patterns.substr(first, end - first);
      // Without escapes a backslash is an ordinary character. Blanks behind a pattern stay part of
      // it.
      if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_NOESCAPE) == 0) return 1;
    }
    start = end + 1;
  }
  return 0;
}
