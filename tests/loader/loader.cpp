// A minimal MEX host: loads a built plug-in, finds mexFunction and runs the shared table of cases
// through the stand-in host libraries, as MATLAB would load the file.
//   orvane_loader <MEX file> [results file]
#include <cstdio>
#include <string>

#include "gateway_cases.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// The plug-in's gateway, or null with the reason in *why.
host::Gateway load(const char* path, std::string* why) {
#if defined(_WIN32)
  HMODULE module = LoadLibraryA(path);
  if (!module) {
    *why = "LoadLibrary failed with error " + std::to_string((unsigned long long)GetLastError());
    return nullptr;
  }
  // Through void (*)(), the one function type every other may be cast to without a warning.
  auto gateway = reinterpret_cast<host::Gateway>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "mexFunction")));
#else
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    *why = dlerror();
    return nullptr;
  }
  auto gateway = reinterpret_cast<host::Gateway>(dlsym(module, "mexFunction"));
#endif
  if (!gateway) *why = "no mexFunction";
  return gateway;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s <MEX file> [results file]\n", argv[0]);
    return 2;
  }
  std::string why;
  const host::Gateway gateway = load(argv[1], &why);
  if (!gateway) {
    std::fprintf(stderr, "%s: %s\n", argv[1], why.c_str());
    return 1;
  }
  std::FILE* results = nullptr;
  // Binary mode: the same bytes on every platform, no carriage returns.
  if (argc == 3 && !(results = std::fopen(argv[2], "wb"))) {
    std::perror(argv[2]);
    return 1;
  }
  int passed = 0, failed = 0;
  for (const cases::Case& c : cases::gateway_cases()) {
    const cases::Outcome got = cases::run(gateway, c);
    const std::string wrong = cases::check(c, got);
    if (wrong.empty()) {
      ++passed;
    } else {
      ++failed;
      std::printf("FAILED %s: %s\n", c.name.c_str(), wrong.c_str());
    }
    if (results) cases::write_outcome(results, c, got);
  }
  if (results && std::fclose(results) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  std::printf("%s: %d passed, %d failed\n", argv[1], passed, failed);
  return failed ? 1 : 0;
}
