// The shared table of cases outside a host: its arguments for the Octave runner, the check of a
// results file, and the comparison of several hosts' results bit for bit.
//   orvane_cases inputs <file>          writes the arguments of every case
//   orvane_cases check <results> [ids]  checks a results file against the table (ids: an error's
//                                       identifier only, for a host with its own words)
//   orvane_cases same <results>...      every file gives every case the same answer: the same
//                                       bits, or an error with the same identifier
// A host that cannot express a case (no count of results, no sparse arrays) writes
// "<name>\tskipped\t<why>" in place of its outcome: the case is left out of that file's checks
// and comparisons, and counted; every case must still be answered by at least one file.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "gateway_cases.h"

namespace {

const char kSkipped[] = "\tskipped\t";

// The lines of a results file by case name, skipped cases included; false (with a message) when
// it cannot be read.
bool read_lines(const char* path, std::map<std::string, std::string>* lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot be read\n", path);
    return false;
  }
  std::string line, name;
  cases::Outcome o;
  while (std::getline(in, line)) {
    const std::size_t skip = line.find(kSkipped);
    if (skip != std::string::npos && skip > 0 && line.find('\t') == skip) {
      (*lines)[line.substr(0, skip)] = line;
      continue;
    }
    if (!cases::read_outcome(line, &name, &o)) {
      std::fprintf(stderr, "%s: malformed line: %s\n", path, line.c_str());
      return false;
    }
    (*lines)[name] = line;
  }
  return true;
}

bool skipped(const std::map<std::string, std::string>& lines, const std::string& name) {
  const auto it = lines.find(name);
  return it != lines.end() && it->second.compare(name.size(), sizeof kSkipped - 1, kSkipped) == 0;
}

int write_inputs(const char* path) {
  std::FILE* out = std::fopen(path, "wb");
  if (!out) {
    std::perror(path);
    return 1;
  }
  for (const cases::Case& c : cases::gateway_cases())
    cases::write_inputs(out, c);
  return std::fclose(out) == 0 ? 0 : 1;
}

// An outcome line as hosts must agree on it: an error by its identifier alone (its words are the
// host's own).
std::string agreed(const std::string& line) {
  const std::size_t e = line.find("\terror\t");
  if (e == std::string::npos) return line;
  const std::size_t end = line.find('\t', e + 7);
  return line.substr(0, end);
}

int check(const char* path, bool ids_only) {
  std::map<std::string, std::string> lines;
  if (!read_lines(path, &lines)) return 1;
  int passed = 0, failed = 0, left_out = 0;
  for (const cases::Case& c : cases::gateway_cases()) {
    if (skipped(lines, c.name)) {
      ++left_out;
      continue;
    }
    std::string wrong = "no result";
    auto it = lines.find(c.name);
    if (it != lines.end()) {
      std::string name;
      cases::Outcome got;
      cases::read_outcome(it->second, &name, &got);
      if (ids_only && !got.ok) got.text = c.want.text;
      wrong = cases::check(c, got);
    }
    if (wrong.empty()) {
      ++passed;
    } else {
      ++failed;
      std::printf("FAILED %s: %s\n", c.name.c_str(), wrong.c_str());
    }
  }
  std::printf("%s: %d passed, %d failed, %d skipped\n", path, passed, failed, left_out);
  return failed ? 1 : 0;
}

int same(int count, char** paths) {
  std::vector<std::map<std::string, std::string>> files((std::size_t)count);
  for (int i = 0; i < count; ++i)
    if (!read_lines(paths[i], &files[(std::size_t)i])) return 1;
  int passed = 0, failed = 0, left_out = 0;
  for (const cases::Case& c : cases::gateway_cases()) {
    // The answer of the first file that does not skip the case; every other such file must agree.
    const std::string* first = nullptr;
    bool alike = true;
    for (const auto& f : files) {
      if (skipped(f, c.name)) {
        ++left_out;
        continue;
      }
      const auto it = f.find(c.name);
      if (it == f.end()) {
        alike = false;
      } else if (!first) {
        first = &it->second;
      } else {
        alike = alike && agreed(it->second) == agreed(*first);
      }
    }
    if (alike && first) {
      ++passed;
      continue;
    }
    ++failed;
    std::printf("DIFFERENT %s:\n", c.name.c_str());
    for (int i = 0; i < count; ++i) {
      auto it = files[(std::size_t)i].find(c.name);
      std::printf("  %s: %s\n", paths[i],
                  it == files[(std::size_t)i].end() ? "(missing)" : it->second.c_str());
    }
  }
  std::printf("same answers: %d passed, %d failed (%d answers skipped)\n", passed, failed,
              left_out);
  return failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 3 && !std::strcmp(argv[1], "inputs")) return write_inputs(argv[2]);
  if (argc == 3 && !std::strcmp(argv[1], "check")) return check(argv[2], false);
  if (argc == 4 && !std::strcmp(argv[1], "check") && !std::strcmp(argv[3], "ids"))
    return check(argv[2], true);
  if (argc >= 4 && !std::strcmp(argv[1], "same")) return same(argc - 2, argv + 2);
  std::fprintf(stderr, "usage: %s inputs <file> | check <results> [ids] | same <results>...\n",
               argv[0]);
  return 2;
}
