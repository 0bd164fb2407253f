#include "server/core/metrics.h"

#include <cmath>
#include <sstream>
#include <vector>

namespace bs::server {

void Histogram::observe(double seconds) {
    if (!(seconds >= 0)) seconds = 0;  // also catches NaN
    for (std::size_t i = 0; i < kBounds.size(); ++i) {
        if (seconds <= kBounds[i]) {
            buckets_[i].fetch_add(1, std::memory_order_relaxed);
            break;
        }
    }
    count_.fetch_add(1, std::memory_order_relaxed);
    sumNanos_.fetch_add(static_cast<std::uint64_t>(std::llround(seconds * 1e9)),
                        std::memory_order_relaxed);
}

std::uint64_t Histogram::bucket(std::size_t i) const {
    std::uint64_t total = 0;
    for (std::size_t k = 0; k <= i && k < buckets_.size(); ++k)
        total += buckets_[k].load(std::memory_order_relaxed);
    return total;
}

double Histogram::sum() const {
    return static_cast<double>(sumNanos_.load(std::memory_order_relaxed)) / 1e9;
}

namespace {

template <class Map>
auto& findOrAdd(std::mutex& mutex, Map& map, std::string_view name) {
    std::lock_guard lock(mutex);
    auto it = map.find(name);
    if (it == map.end())
        it = map.emplace(std::string(name),
                         std::make_unique<typename Map::mapped_type::element_type>())
                 .first;
    return *it->second;
}

// "name{labels}" -> ("name", "labels")
std::pair<std::string, std::string> splitName(const std::string& full) {
    auto brace = full.find('{');
    if (brace == std::string::npos) return {full, ""};
    std::string labels = full.substr(brace + 1);
    if (!labels.empty() && labels.back() == '}') labels.pop_back();
    return {full.substr(0, brace), labels};
}

std::string withLabels(const std::string& base, const std::string& labels,
                       const std::string& extra = "") {
    std::string all = labels;
    if (!extra.empty()) all += (all.empty() ? "" : ",") + extra;
    return all.empty() ? base : base + "{" + all + "}";
}

}  // namespace

Counter& Metrics::counter(std::string_view name) { return findOrAdd(mutex_, counters_, name); }
Gauge& Metrics::gauge(std::string_view name) { return findOrAdd(mutex_, gauges_, name); }
Histogram& Metrics::histogram(std::string_view name) {
    return findOrAdd(mutex_, histograms_, name);
}

std::string Metrics::render() const {
    // Copy the name list under the lock and format outside it: metrics are
    // never removed, so the pointers stay valid, and a request that looks up
    // a metric meanwhile waits for a copy, not for the whole text.
    std::vector<std::pair<std::string, const Counter*>> counters;
    std::vector<std::pair<std::string, const Gauge*>> gauges;
    std::vector<std::pair<std::string, const Histogram*>> histograms;
    {
        std::lock_guard lock(mutex_);
        for (auto& [name, c] : counters_) counters.emplace_back(name, c.get());
        for (auto& [name, g] : gauges_) gauges.emplace_back(name, g.get());
        for (auto& [name, h] : histograms_) histograms.emplace_back(name, h.get());
    }
    std::ostringstream out;
    std::string lastType;
    auto typeLine = [&](const std::string& base, const char* type) {
        if (base == lastType) return;
        lastType = base;
        out << "# TYPE " << base << ' ' << type << '\n';
    };
    for (auto& [name, c] : counters) {
        typeLine(splitName(name).first, "counter");
        out << name << ' ' << c->value() << '\n';
    }
    for (auto& [name, g] : gauges) {
        typeLine(splitName(name).first, "gauge");
        out << name << ' ' << g->value() << '\n';
    }
    for (auto& [name, h] : histograms) {
        auto [base, labels] = splitName(name);
        typeLine(base, "histogram");
        for (std::size_t i = 0; i < Histogram::kBounds.size(); ++i) {
            std::ostringstream le;
            le << "le=\"" << Histogram::kBounds[i] << '"';
            out << withLabels(base + "_bucket", labels, le.str()) << ' ' << h->bucket(i) << '\n';
        }
        out << withLabels(base + "_bucket", labels, "le=\"+Inf\"") << ' ' << h->count() << '\n';
        out << withLabels(base + "_sum", labels) << ' ' << h->sum() << '\n';
        out << withLabels(base + "_count", labels) << ' ' << h->count() << '\n';
    }
    return out.str();
}

}  // namespace bs::server
