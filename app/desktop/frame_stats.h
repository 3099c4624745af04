#pragma once
// Frame times for the overlay (the last few seconds) and for the summary logged at exit (the
// whole run, first frames included). Milliseconds.
#include <cstddef>
#include <deque>
#include <vector>

namespace app {

class FrameStats {
public:
    explicit FrameStats(size_t recent = 240) : recentSize_(recent) {}

    void add(double ms);
    size_t count() const { return all_.size(); }
    double last() const { return recent_.empty() ? 0 : recent_.back(); }
    /// Over the recent frames; 0 when none. p in 0..1 (0.5 the median).
    double recentPercentile(double p) const;
    /// Over the whole run (up to a million frames, then the latest ones).
    double percentile(double p) const;

private:
    static double percentileOf(std::vector<double> v, double p);
    size_t recentSize_;
    std::deque<double> recent_;
    std::vector<double> all_;
};

}  // namespace app
