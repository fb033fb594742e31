#pragma once

// --replay FILE: the device answers from a trace mfpbox recorded (--trace)
// instead of from its state. A SOAP request is matched by its operation and
// parameters, where a placeholder of the trace ("<password-1>") and a job
// number match any value; repeated operations are answered in their recorded
// order, the last answer again once they run out. A file is served from the
// recorded body, or as that many bytes of a marker text when the trace kept
// none. What the trace does not hold gets a fault naming it, and a line on
// standard error, so that a replay that goes another way says where.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mfpemu/mutex.h"
#include "mfpemu/request_record.h"

namespace mfpemu {

class TraceReplay {
  public:
    struct Answer {
        int status = 200;
        std::string content_type;
        std::string body;
    };

    // Reads the trace; throws std::runtime_error for a file that cannot be
    // read or a line that is no JSON.
    explicit TraceReplay(const std::string& path);

    // The answer to a SOAP request; a fault for one the trace does not hold.
    Answer soap(const RequestRecord& request);
    // The answer to a GET of path; 404 for one the trace does not hold.
    Answer file(const std::string& path);

    std::size_t soap_entries() const;
    std::size_t file_entries() const;
    // The requests answered with "not in the trace".
    std::vector<std::string> misses() const;

  private:
    using Params = std::vector<std::pair<std::string, std::string>>;
    struct SoapEntry {
        std::string method;
        Params params;
        Answer answer;
        bool used = false;
    };
    struct FileEntry {
        std::string path;
        Answer answer;
        bool used = false;
    };

    static Params params_of(const RequestRecord& request);
    static bool matches(const Params& recorded, const Params& asked);
    void add_line(const std::string& line, std::size_t number);

    mutable Mutex mutex_;
    std::vector<SoapEntry> soap_ MFPEMU_GUARDED_BY(mutex_);
    std::vector<FileEntry> files_ MFPEMU_GUARDED_BY(mutex_);
    std::vector<std::string> misses_ MFPEMU_GUARDED_BY(mutex_);
};

}  // namespace mfpemu
