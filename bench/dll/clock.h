// Timing with the performance counter: each measurement is repeated and the
// median taken, kiv's runs and the baseline's alternating.
#pragma once
#include <windows.h>

#include <algorithm>
#include <vector>

namespace kiv::bench {

inline double now_ns() {
    static const double ns_per_tick = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return 1e9 / static_cast<double>(frequency.QuadPart);
    }();
    LARGE_INTEGER ticks;
    QueryPerformanceCounter(&ticks);
    return static_cast<double>(ticks.QuadPart) * ns_per_tick;
}

template <class Body>
double time_ns(Body&& body) {
    double start = now_ns();
    body();
    return now_ns() - start;
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The mean of the middle half: for runs of a few clock ticks each (Wine's
// counter ticks every 100 ns), where a median would only pick a tick.
inline double interquartile_mean(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t from = values.size() / 4, to = values.size() - values.size() / 4;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += values[i];
    return sum / static_cast<double>(to - from);
}

struct Pair {
    double kiv;
    double baseline;
};

// Each run returns the nanoseconds of its timed part (its set-up and clean-up
// are its own business). One warm-up run of each is thrown away; the order
// flips every round so that neither side always follows the other.
template <class KivRun, class BaselineRun>
Pair pair_of_runs(int runs, KivRun&& kiv_run, BaselineRun&& baseline_run,
                  double (*statistic)(std::vector<double>) = median) {
    kiv_run();
    baseline_run();
    std::vector<double> kiv, baseline;
    for (int i = 0; i < runs; ++i) {
        if (i % 2) {
            baseline.push_back(baseline_run());
            kiv.push_back(kiv_run());
        } else {
            kiv.push_back(kiv_run());
            baseline.push_back(baseline_run());
        }
    }
    return {statistic(kiv), statistic(baseline)};
}

}  // namespace kiv::bench
