#pragma once

// The device's download jobs, ended ones included, in order of creation. Not
// locked: the device lock guards it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mfpemu/download.h"

namespace mfpemu {

class JobStore {
  public:
    // Gives `job` the next id and its path (with a random token when
    // `with_token`), stores it and returns it.
    DownloadJob& start(DownloadJob job, bool with_token);
    // The job of that id while it has not ended and belongs to `user` (every
    // user, when it has no owner), or nullptr.
    DownloadJob* active(std::uint32_t id, const std::string& user);
    const DownloadJob* find(std::uint32_t id) const;
    const std::vector<DownloadJob>& all() const { return jobs_; }

    // Answers one poll: "running" while the job is preparing its file, then
    // the next status of the job's script (the last one repeats; an empty
    // script answers "finish"), counted and kept as its status.
    static const std::string& poll(DownloadJob& job);

    // The file a GET of `path` is served: that of the job whose path it is,
    // while the job has not ended and its latest status is "finish". The GET is
    // counted on the job.
    std::optional<PreparedFile> serve(const std::string& path);

    void clear() {
        jobs_.clear();
        by_path_.clear();
    }

  private:
    std::vector<DownloadJob> jobs_;               // job id i at index i - 1
    std::map<std::string, std::size_t> by_path_;  // path to index in jobs_
};

}  // namespace mfpemu
