// Parsers of the system's texts: limits, processors, thread counts.
#include "texts.h"

#include <climits>
#include <cstring>

namespace orvane {

namespace {

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

const char* skip_blanks(const char* s) {
  while (blank(*s))
    ++s;
  return s;
}

// The decimal number at s (digits only) into v: the end of its digits, or null when there are
// none or it exceeds 2^64 - 1.
const char* decimal(const char* s, std::uint64_t* v) {
  if (*s < '0' || *s > '9') return nullptr;
  std::uint64_t x = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    const unsigned d = (unsigned)(*s - '0');
    if (x > (UINT64_MAX - d) / 10) return nullptr;
    x = x * 10 + d;
  }
  *v = x;
  return s;
}

// The decimal number with an optional fraction at s ("12.50"), followed by a blank or the end;
// -1 for anything else.
double fraction(const char* s) {
  std::uint64_t whole = 0;
  const char* p = decimal(s, &whole);
  if (!p) return -1.0;
  double v = (double)whole, unit = 1.0;
  if (*p == '.')
    for (++p; *p >= '0' && *p <= '9'; ++p) {
      unit /= 10.0;
      v += (double)(*p - '0') * unit;
    }
  return *p && !blank(*p) ? -1.0 : v;
}

// Processors a quota of q µs in every period of p µs gives: ceil(q / p), at least 1.
int quota_processors(std::uint64_t q, std::uint64_t p) {
  if (p == 0) return 0;
  const std::uint64_t n = q / p + (q % p != 0);
  return n < 1 ? 1 : n > (std::uint64_t)INT_MAX ? INT_MAX : (int)n;
}

} // namespace

int parse_thread_count(const char* text) {
  if (!text) return 0;
  std::uint64_t v = 0;
  const char* end = decimal(skip_blanks(text), &v);
  if (!end) return 0;
  end = skip_blanks(end);
  if (*end != '\0' && *end != ',') return 0;
  return v >= 1 && v <= (std::uint64_t)INT_MAX ? (int)v : 0;
}

int parse_cpu_max(const char* text) {
  const char* s = skip_blanks(text);
  std::uint64_t q = 0, p = 0;
  if (!(s = decimal(s, &q)) || !blank(*s)) return 0;
  if (!(s = decimal(skip_blanks(s), &p)) || *skip_blanks(s) != '\0') return 0;
  return quota_processors(q, p);
}

int parse_cfs_quota(const char* quota, const char* period) {
  std::uint64_t q = 0, p = 0;
  const char* s = decimal(skip_blanks(quota), &q); // "-1", no limit, is not a number here
  if (!s || *skip_blanks(s) != '\0') return 0;
  if (!(s = decimal(skip_blanks(period), &p)) || *skip_blanks(s) != '\0') return 0;
  return quota_processors(q, p);
}

double parse_load_average(const char* loadavg) {
  // "0.50 0.40 0.30 3/456 789": the first field is the average over the last minute.
  return loadavg ? fraction(skip_blanks(loadavg)) : -1.0;
}

double parse_uptime(const char* uptime) {
  return uptime ? fraction(skip_blanks(uptime)) : -1.0;
}

std::uint64_t parse_start_ticks(const char* stat) {
  // "pid (command) state ppid ... starttime ...": the command may hold ") ", so the fields start
  // after its last ')'; starttime is the 20th of them.
  const char* close = stat ? std::strrchr(stat, ')') : nullptr;
  if (!close) return 0;
  const char* s = close + 1;
  for (int field = 1; field < 20; ++field) {
    s = skip_blanks(s);
    if (!*s) return 0;
    while (*s && !blank(*s))
      ++s;
  }
  std::uint64_t v = 0;
  const char* end = decimal(skip_blanks(s), &v);
  return end && (blank(*end) || !*end) ? v : 0;
}

std::uint64_t parse_cgroup_bytes(const char* text) {
  std::uint64_t v = 0;
  const char* s = decimal(skip_blanks(text), &v);
  return s && *skip_blanks(s) == '\0' ? v : UINT64_MAX;
}

std::uint64_t parse_status_bytes(const char* status, const char* field) {
  const std::size_t len = std::strlen(field);
  for (const char* line = status; *line;) {
    if (std::strncmp(line, field, len) == 0 && line[len] == ':') {
      std::uint64_t v = 0;
      const char* s = decimal(skip_blanks(line + len + 1), &v);
      if (!s) return 0;
      while (*s == ' ' || *s == '\t')
        ++s;
      if (std::strncmp(s, "kB", 2) == 0) return v > UINT64_MAX / 1024 ? UINT64_MAX : v * 1024;
      return v;
    }
    const char* next = std::strchr(line, '\n');
    if (!next) break;
    line = next + 1;
  }
  return 0;
}

CgroupLine find_cgroup(const char* text, const char* controller) {
  const std::size_t want = std::strlen(controller);
  for (const char* line = text; *line;) {
    const char* end = std::strchr(line, '\n');
    if (!end) end = line + std::strlen(line);
    const char* c = static_cast<const char*>(std::memchr(line, ':', (std::size_t)(end - line)));
    const char* p =
        c ? static_cast<const char*>(std::memchr(c + 1, ':', (std::size_t)(end - c - 1))) : nullptr;
    if (p) {
      const char* list = c + 1;
      const std::size_t size = (std::size_t)(p - list);
      bool match = false;
      if (want == 0) {
        match = size == 0 && c - line == 1 && line[0] == '0';
      } else {
        // One of the comma-separated names in the list.
        for (const char* name = list; name <= p && !match;) {
          const char* comma =
              static_cast<const char*>(std::memchr(name, ',', (std::size_t)(p - name)));
          const char* stop = comma ? comma : p;
          match = (std::size_t)(stop - name) == want && std::strncmp(name, controller, want) == 0;
          name = stop + 1;
        }
      }
      if (match) return CgroupLine{list, size, p + 1, (std::size_t)(end - p - 1)};
    }
    if (!*end) break;
    line = end + 1;
  }
  return CgroupLine{nullptr, 0, nullptr, 0};
}

} // namespace orvane
