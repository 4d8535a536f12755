// Host and bare paths measured in turn within one run: after a warm-up,
// host, bare, host, bare, ... so that whatever else the machine does falls on
// both alike. Each round is timed in this thread's processor time; the figures
// are medians over the rounds, and the ratio's median comes with its lowest
// and highest value. One table row per measurement, the same shape in every
// benchmark, so that scripts/bench.sh can collect them:
//   | path | host | bare | ratio (lowest–highest) | aim |
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace corvanel::bench {

inline double thread_cpu_ns() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Medians of a paired run; times are per call (or per round, for paths that
// time themselves).
struct Paired {
  std::vector<double> host;
  std::vector<double> bare;
  double host_median = 0;
  double bare_median = 0;
  double ratio_median = 0;
  double ratio_lowest = 0;
  double ratio_highest = 0;
};

// Fills the medians from the rounds' figures, pairing host[i] with bare[i].
inline Paired summarise(std::vector<double> host, std::vector<double> bare) {
  Paired out;
  std::vector<double> ratios;
  for (std::size_t i = 0; i < host.size() && i < bare.size(); ++i) {
    if (bare[i] > 0) ratios.push_back(host[i] / bare[i]);
  }
  out.host_median = median(host);
  out.bare_median = median(bare);
  out.ratio_median = median(ratios);
  if (!ratios.empty()) {
    out.ratio_lowest = *std::min_element(ratios.begin(), ratios.end());
    out.ratio_highest = *std::max_element(ratios.begin(), ratios.end());
  }
  out.host = std::move(host);
  out.bare = std::move(bare);
  return out;
}

// A fixed count of calls a round from the environment's BENCH_CALLS, for
// counting instructions under callgrind: a round that fills a span of time
// makes few calls there, and the first call's one-time work swamps them.
inline std::size_t fixed_calls() {
  const char* text = std::getenv("BENCH_CALLS");
  return text == nullptr ? 0 : std::strtoul(text, nullptr, 10);
}

// Calls a round that fill about `round_ns` of processor time, where
// round(calls) times that many calls and gives the nanoseconds per call.
template <typename Round>
std::size_t calibrate(Round& round, double round_ns) {
  if (const std::size_t fixed = fixed_calls(); fixed > 0) return fixed;
  std::size_t calls = 1;
  while (true) {
    const double elapsed = round(calls) * static_cast<double>(calls);
    if (elapsed >= round_ns / 4) {
      return std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(calls) * round_ns / elapsed));
    }
    calls *= 2;
  }
}

// Rounds of host and of bare in turn: a warm-up round of each, then `pairs`
// pairs.
template <typename HostRound, typename BareRound>
Paired alternate_rounds(HostRound&& host_round, BareRound&& bare_round, int pairs, double round_ns) {
  const std::size_t host_calls = calibrate(host_round, round_ns);
  const std::size_t bare_calls = calibrate(bare_round, round_ns);
  host_round(host_calls);
  bare_round(bare_calls);
  std::vector<double> host_ns;
  std::vector<double> bare_ns;
  for (int i = 0; i < pairs; ++i) {
    host_ns.push_back(host_round(host_calls));
    bare_ns.push_back(bare_round(bare_calls));
  }
  return summarise(std::move(host_ns), std::move(bare_ns));
}

template <typename Body>
double ns_per_call(Body& body, std::size_t calls) {
  const double start = thread_cpu_ns();
  for (std::size_t i = 0; i < calls; ++i) body();
  return (thread_cpu_ns() - start) / static_cast<double>(calls);
}

// Nanoseconds per call of host and of bare, alternating `pairs` rounds of
// each after a warm-up round of each.
template <typename Host, typename Bare>
Paired alternate(Host&& host, Bare&& bare, int pairs = 9, double round_ns = 40e6) {
  return alternate_rounds([&](std::size_t calls) { return ns_per_call(host, calls); },
                          [&](std::size_t calls) { return ns_per_call(bare, calls); }, pairs, round_ns);
}

// As alternate(), for paths that consume what they are given (a request
// taken by value): before each batch of calls, untimed, prepare(count) makes
// that many inputs, which host and bare then take one per call. Batches stay
// small so that the inputs are made in memory the calls then reuse, as a
// program's heap is, rather than in megabytes handed back between rounds.
template <typename Prepare, typename Host, typename Bare>
Paired alternate_consuming(Prepare&& prepare, Host&& host, Bare&& bare, int pairs = 9, double round_ns = 40e6) {
  constexpr std::size_t batch = 64;
  auto prepared_round = [&](auto& body, std::size_t calls) {
    double elapsed = 0;
    for (std::size_t done = 0; done < calls;) {
      const std::size_t count = std::min(batch, calls - done);
      prepare(count);
      elapsed += ns_per_call(body, count) * static_cast<double>(count);
      done += count;
    }
    return elapsed / static_cast<double>(calls);
  };
  return alternate_rounds([&](std::size_t calls) { return prepared_round(host, calls); },
                          [&](std::size_t calls) { return prepared_round(bare, calls); }, pairs, round_ns);
}

// A time in the unit that reads best.
inline std::string duration_text(double ns) {
  char text[32];
  if (ns < 1e3) {
    std::snprintf(text, sizeof text, "%.1f ns", ns);
  } else if (ns < 1e6) {
    std::snprintf(text, sizeof text, "%.2f µs", ns / 1e3);
  } else if (ns < 1e9) {
    std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.2f s", ns / 1e9);
  }
  return text;
}

// What a row aims at: nothing, the host's median at most `at_most_ns`, or the
// median ratio host/bare at most (or, for a faster-is-higher row such as a
// throughput, at least) `ratio`.
struct Aim {
  double at_most_ns = 0;  // 0: no aim in time
  double ratio = 0;       // 0: no aim in ratio
  bool ratio_at_least = false;
};

inline Aim ratio_at_most(double ratio) { return Aim{.ratio = ratio}; }
inline Aim ratio_at_least(double ratio) { return Aim{.ratio = ratio, .ratio_at_least = true}; }

inline std::string ratio_text(const Paired& paired) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f (%.2f–%.2f)", paired.ratio_median, paired.ratio_lowest,
                paired.ratio_highest);
  return text;
}

inline void print_row(std::string_view path, std::string_view host, std::string_view bare, std::string_view ratio,
                      std::string_view aim) {
  std::printf("| %.*s | %.*s | %.*s | %.*s | %.*s |\n", static_cast<int>(path.size()), path.data(),
              static_cast<int>(host.size()), host.data(), static_cast<int>(bare.size()), bare.data(),
              static_cast<int>(ratio.size()), ratio.data(), static_cast<int>(aim.size()), aim.data());
  std::fflush(stdout);
}

// One row for a paired run of times: host and bare medians, the ratio with
// its spread, and the aim with "MISSES AIM" when the host's median is above it.
inline void print_times(std::string_view path, const Paired& paired, Aim aim = {}) {
  std::string aim_text = "—";
  if (aim.at_most_ns > 0) {
    aim_text = "≤ " + duration_text(aim.at_most_ns);
    if (paired.host_median > aim.at_most_ns) aim_text += " MISSES AIM";
  } else if (aim.ratio > 0) {
    char text[32];
    std::snprintf(text, sizeof text, "ratio %s %.2f", aim.ratio_at_least ? "≥" : "≤", aim.ratio);
    aim_text = text;
    const bool missed = aim.ratio_at_least ? paired.ratio_median < aim.ratio : paired.ratio_median > aim.ratio;
    if (missed) aim_text += " MISSES AIM";
  }
  print_row(path, duration_text(paired.host_median), duration_text(paired.bare_median), ratio_text(paired), aim_text);
}

inline void print_header() {
  print_row("path", "host", "bare", "ratio host/bare (lowest–highest)", "aim");
  print_row("---", "---", "---", "---", "---");
}

}  // namespace corvanel::bench
