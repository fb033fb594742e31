#pragma once

#include <memory>
#include <string>

#include "execution/poll_schedule.h"
#include "execution/worker_wake.h"
#include "tarnwick/network.h"
#include "tarnwick/request.h"
#include "tarnwick/result.h"

namespace tarnwick {

class SoapWorker;

// One document download or preview job on the worker's thread, as a machine
// of explicit states: start the job, wait for the next poll, poll its status,
// transfer the file, finish the job on the device, deliver the final result.
// The worker's given-up state is checked before every step; a given-up job
// ends at once, quietly.
class DownloadJob {
  public:
    DownloadJob(SoapWorker& worker, RequestInfo& request);
    // Runs the job to its end; true when the file was fetched.
    bool run();

  private:
    enum class State { START, WAIT, POLL, TRANSFER, FINISH, DELIVER, DONE };
    // The device's job status; texts other than these three are OTHER.
    enum class JobStatus { NONE, RUNNING, FINISH, ERROR, OTHER };
    static JobStatus status_of(const std::string& text);

    State start();
    State wait();
    State poll();
    State transfer();
    State finish();
    State deliver_final();

    // One SOAP call of the job; a client error result when none was made.
    std::unique_ptr<ResultInfo> call(RequestInfo& request);
    std::unique_ptr<RequestInfo> job_request(SERVICE_ID id) const;
    // The final result of a transfer that failed: a bound hit, a local file
    // failure or the device's.
    std::unique_ptr<ResultInfo> transfer_failure(const HttpClient& http) const;
    // Ends with this result as the final one.
    State end_with(std::unique_ptr<ResultInfo> result);
    // The worker is told to stop: the job ends as a cancelled one, so that the
    // device hears of it and the stop is not held up by a job that may wait
    // for ever.
    void stop_as_cancel();
    // Starts the next wait from now and logs it; false once given up.
    bool restart_wait();
    // Ends the job when it is cancelled or the worker stops (true).
    bool ends_wait();

    SoapWorker& worker_;
    RequestInfo& request_;
    unsigned int job_id_ = 0;
    unsigned int interval_ = 0;
    PollSchedule schedule_;
    std::unique_ptr<ResultInfo> latest_;  // the last successful poll
    JobStatus status_ = JobStatus::NONE;
    std::string device_path_;
    std::string local_path_;
    bool transfer_ok_ = false;
    bool file_received_ = false;
    std::unique_ptr<ResultInfo> final_;
};

}  // namespace tarnwick
