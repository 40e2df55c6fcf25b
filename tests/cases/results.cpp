// The text forms of the shared cases: their arguments for the Octave runner, and results files.
#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gateway_cases.h"

namespace cases {

namespace {

// The words are the class names MATLAB and Octave use themselves. The "?" is reached only by a
// value outside the listed enumerators.
const char* class_name(host::Class c) {
  switch (c) {
  case host::Class::Double:
    return "double";
  case host::Class::Single:
    return "single";
  case host::Class::Int8:
    return "int8";
  case host::Class::Uint8:
    return "uint8";
  case host::Class::Int16:
    return "int16";
  case host::Class::Uint16:
    return "uint16";
  case host::Class::Int32:
    return "int32";
  case host::Class::Uint32:
    return "uint32";
  case host::Class::Int64:
    return "int64";
  case host::Class::Uint64:
    return "uint64";
  case host::Class::Logical:
    return "logical";
  case host::Class::Char:
    return "char";
  case host::Class::Cell:
    return "cell";
  case host::Class::Struct:
    return "struct";
  case host::Class::Function:
    return "function_handle";
  }
  return "?";
}

const char* kind_name(Kind k) {
  return k == Kind::Complex ? "complex" : k == Kind::Sparse ? "sparse" : "real";
}

// 16 lowercase hex digits of the double's bits, the form Octave's num2hex writes.
void write_values(std::FILE* out, const std::vector<double>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    uint64_t bits;
    // Copying the bits, not converting the number, keeps -0.0 apart from 0.0 and preserves NaN
    // payloads; 1.0 prints as 3ff0000000000000.
    std::memcpy(&bits, &values[i], sizeof bits);
    std::fprintf(out, "%s%016" PRIx64, i ? "," : "", bits);
  }
}

// Empty parts are kept, so "a,,b" gives three parts and "" gives one empty part; the result is
// never an empty vector.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = s.find(sep, from);
    parts.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

// Reads back one slot field of write_outcome, "-" or "RxC:hex,...". On false, *s may be half
// filled, so the caller must drop it.
bool parse_slot(const std::string& text, Slot* s) {
  if (text == "-") {
    *s = Slot{};
    return true;
  }
  const std::size_t x = text.find('x'), colon = text.find(':');
  // With the colon after the x, the length colon - x - 1 below cannot wrap around.
  if (x == std::string::npos || colon == std::string::npos || colon < x) return false;
  s->set = true;
  s->rows = std::strtoull(text.substr(0, x).c_str(), nullptr, 10);
  s->cols = std::strtoull(text.substr(x + 1, colon - x - 1).c_str(), nullptr, 10);
  s->values.clear();
  const std::string list = text.substr(colon + 1);
  // An empty list has to be settled before split, which would return one empty part and fail the
  // 16-digit test. So "0x3:" is accepted and "2x3:" is refused.
  if (list.empty()) return s->rows * s->cols == 0;
  for (const std::string& hex : split(list, ',')) {
    if (hex.size() != 16) return false;
    const uint64_t bits = std::strtoull(hex.c_str(), nullptr, 16);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    s->values.push_back(v);
  }
  return s->values.size() == s->rows * s->cols;
}

} // namespace

void write_inputs(std::FILE* out, const Case& c) {
  std::fprintf(out, "%s\t%d", c.name.c_str(), c.nlhs);
  for (const Arg& a : c.args) {
    // The space after the columns is written even when no values follow, so an empty argument ends
    // in a blank fifth field.
    std::fprintf(out, "\t%s %s %d %d ", class_name(a.cls), kind_name(a.kind), a.rows, a.cols);
    write_values(out, a.values);
  }
  std::fputc('\n', out);
}

void write_outcome(std::FILE* out, const Case& c, const Outcome& o) {
  if (!o.ok) {
    // Identifier and message go out unescaped, so neither may hold a tab or newline: read_outcome
    // wants exactly four fields here.
    std::fprintf(out, "%s\terror\t%s\t%s\n", c.name.c_str(), o.id.c_str(), o.text.c_str());
    return;
  }
  std::fprintf(out, "%s\tok", c.name.c_str());
  for (const Slot& s : o.slots) {
    if (!s.set) {
      // The dash holds the empty slot's place, so later slots keep their positions.
      std::fputs("\t-", out);
      continue;
    }
    // Sizes go through unsigned long long: long is 32 bits on Windows.
    std::fprintf(out, "\t%llux%llu:", (unsigned long long)s.rows, (unsigned long long)s.cols);
    write_values(out, s.values);
  }
  for (const std::string& w : o.warnings)
    std::fprintf(out, "\twarning:%s", w.c_str());
  std::fputc('\n', out);
}

// Expects the line without its newline, which would otherwise make the last hex group 17
// characters long. *name and *o are overwritten once two fields are found, even if a later field
// makes the result false.
bool read_outcome(const std::string& line, std::string* name, Outcome* o) {
  const std::vector<std::string> f = split(line, '\t');
  if (f.size() < 2) return false;
  *name = f[0];
  *o = Outcome{};
  if (f[1] == "error") {
    if (f.size() != 4) return false;
    o->id = f[2];
    o->text = f[3];
    return true;
  }
  if (f[1] != "ok") return false;
  o->ok = true;
  for (std::size_t i = 2; i < f.size(); ++i) {
    // A slot field starts with a digit or "-", so the prefix alone tells the two apart.
    if (f[i].compare(0, 8, "warning:") == 0) {
      o->warnings.push_back(f[i].substr(8));
      continue;
    }
    Slot s;
    if (!parse_slot(f[i], &s)) return false;
    o->slots.push_back(s);
  }
  return true;
}

} // namespace cases
