#pragma once
// Process-wide counters, gauges and latency histograms, rendered in the
// Prometheus text format on GET /metrics.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace bs::server {

/// A monotonically increasing count. Thread-safe, lock-free.
class Counter {
public:
    void inc(std::uint64_t n = 1) { value_.fetch_add(n, std::memory_order_relaxed); }
    std::uint64_t value() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> value_{0};
};

/// A value that goes up and down (open connections, rooms). Thread-safe.
class Gauge {
public:
    void inc(std::int64_t n = 1) { value_.fetch_add(n, std::memory_order_relaxed); }
    void dec(std::int64_t n = 1) { value_.fetch_sub(n, std::memory_order_relaxed); }
    void set(std::int64_t v) { value_.store(v, std::memory_order_relaxed); }
    std::int64_t value() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::int64_t> value_{0};
};

/// Latency histogram with fixed buckets from 50 microseconds to 10 seconds.
/// observe() takes seconds. Thread-safe, lock-free.
class Histogram {
public:
    static constexpr std::array<double, 14> kBounds{0.00005, 0.0001, 0.00025, 0.0005, 0.001,
                                                    0.0025,  0.005,  0.01,    0.025,  0.05,
                                                    0.1,     0.5,    1.0,     10.0};
    void observe(double seconds);
    std::uint64_t count() const { return count_.load(std::memory_order_relaxed); }
    /// Cumulative count of observations <= kBounds[i].
    std::uint64_t bucket(std::size_t i) const;
    double sum() const;

private:
    std::array<std::atomic<std::uint64_t>, kBounds.size()> buckets_{};
    std::atomic<std::uint64_t> count_{0};
    std::atomic<std::uint64_t> sumNanos_{0};
};

/// The registry. A metric is named in Prometheus style and may carry labels in
/// the name itself, e.g. `bs_http_requests_total{op="LoginWithCustomID"}`. The
/// returned references stay valid for the registry's lifetime, so hot paths
/// look a metric up once and keep the reference.
class Metrics {
public:
    Counter& counter(std::string_view name);
    Gauge& gauge(std::string_view name);
    Histogram& histogram(std::string_view name);

    /// The whole registry in the Prometheus text exposition format.
    std::string render() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::unique_ptr<Counter>, std::less<>> counters_;
    std::map<std::string, std::unique_ptr<Gauge>, std::less<>> gauges_;
    std::map<std::string, std::unique_ptr<Histogram>, std::less<>> histograms_;
};

}  // namespace bs::server
