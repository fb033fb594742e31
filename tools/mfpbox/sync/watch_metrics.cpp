/*
 * Counts documents and passes in maps keyed by device, or by device and box, and renders them as
 * Prometheus text. stored(), failed() and pass() hold mutex_ for a few map updates. text() copies
 * the three maps under the same mutex, so its figures belong to one moment and a scrape delays the
 * counting threads only for the copy. Entries are created by their first count and stay for the
 * life of the object.
 */
#include "sync/watch_metrics.h"

#include <cstdio>
#include <sstream>

namespace mfpbox::sync {

namespace {

// 17 significant digits bring any finite double back unchanged when it is parsed; the price is
// that 0.1 is written as 0.10000000000000001, in the le labels too.
std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

void help(std::ostringstream& out, const char* name, const char* type, const char* what) {
    out << "# HELP " << name << ' ' << what << "\n# TYPE " << name << ' ' << type << '\n';
}

}  // namespace

std::string metric_label(const std::string& value) {
    std::string out;
    for (const char c : value) {
        // The backslash needs its own escape: a value ending in one would otherwise swallow the
        // closing quote of the label.
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

void WatchMetrics::stored(const std::string& device, const std::string& box, std::uint64_t bytes) {
    Lock lock(mutex_);
    ++stored_[{device, box}];
    devices_[device].bytes += bytes;
}

void WatchMetrics::failed(const std::string& device, const std::string& box) {
    Lock lock(mutex_);
    ++failed_[{device, box}];
    // The lookup alone creates the entry, so a device whose documents have only failed still
    // appears in the per-device figures, with zeros.
    devices_[device];
}

void WatchMetrics::pass(const std::string& device, std::chrono::duration<double> took, bool up,
                        bool ok) {
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    Lock lock(mutex_);
    Device& d = devices_[device];
    ++d.passes;
    d.up = up;
    // A failed pass leaves the old time standing, so the age of the last success keeps growing
    // until a pass succeeds.
    if (up && ok) d.last_success = now;
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
        // The buckets are cumulative: a pass of 3 s is added to 5, 10, 30, 60 and 300, and one of
        // 400 s to none of them.
        if (took.count() <= kBuckets[i]) ++d.buckets[i];
    }
    d.duration_sum += took.count();
}

std::string WatchMetrics::text() const {
    // A snapshot taken under the lock, formatted outside it.
    std::map<std::string, Device> devices;
    std::map<Key, std::uint64_t> stored;
    std::map<Key, std::uint64_t> failed;
    {
        Lock lock(mutex_);
        devices = devices_;
        stored = stored_;
        failed = failed_;
    }
    std::ostringstream out;
    // HELP and TYPE are written even when counts is empty; the samples follow from the first
    // counted document on.
    const auto per_box = [&](const char* name, const char* what,
                             const std::map<Key, std::uint64_t>& counts) {
        help(out, name, "counter", what);
        for (const auto& [key, n] : counts) {
            out << name << "{device=\"" << metric_label(key.first) << "\",box=\""
                << metric_label(key.second) << "\"} " << n << '\n';
        }
    };
    per_box("mfpbox_documents_stored_total", "Documents stored in the folder.", stored);
    per_box("mfpbox_documents_failed_total", "Documents that failed and stay on the device.",
            failed);
    // value turns a Device into text, so that integers are printed exactly and only the doubles go
    // through number().
    const auto per_device = [&](const char* name, const char* type, const char* what,
                                const auto& value) {
        help(out, name, type, what);
        for (const auto& [device, d] : devices) {
            out << name << "{device=\"" << metric_label(device) << "\"} " << value(d) << '\n';
        }
    };
    per_device("mfpbox_bytes_stored_total", "counter", "Bytes of the files stored.",
               [](const Device& d) { return std::to_string(d.bytes); });
    per_device("mfpbox_passes_total", "counter", "Passes over the device's boxes.",
               [](const Device& d) { return std::to_string(d.passes); });
    per_device("mfpbox_device_up", "gauge", "1 when the last pass could list the boxes.",
               [](const Device& d) { return std::string(d.up ? "1" : "0"); });
    per_device("mfpbox_last_success_timestamp_seconds", "gauge",
               "When a pass last ended with nothing failed (0: never).",
               [](const Device& d) { return number(d.last_success); });
    help(out, "mfpbox_pass_duration_seconds", "histogram", "How long a pass took.");
    for (const auto& [device, d] : devices) {
        const std::string label = "device=\"" + metric_label(device) + "\"";
        for (std::size_t i = 0; i < kBuckets.size(); ++i) {
            out << "mfpbox_pass_duration_seconds_bucket{" << label << ",le=\""
                << number(kBuckets[i]) << "\"} " << d.buckets[i] << '\n';
        }
        // Every pass fits under +Inf, so passes serves both here and as _count, two figures the
        // histogram format requires to be equal.
        out << "mfpbox_pass_duration_seconds_bucket{" << label << ",le=\"+Inf\"} " << d.passes
            << '\n';
        out << "mfpbox_pass_duration_seconds_sum{" << label << "} " << number(d.duration_sum)
            << '\n';
        out << "mfpbox_pass_duration_seconds_count{" << label << "} " << d.passes << '\n';
    }
    return out.str();
}

}  // namespace mfpbox::sync
