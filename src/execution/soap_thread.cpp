#include <memory>

#include "execution/soap_worker.h"
#include "execution/work_source.h"
#include "tarnwick/execution.h"

namespace tarnwick {

bool SoapThread::on_worker_thread() { return SoapWorker::on_worker_thread(); }

SoapThread::SoapThread() : state_(std::make_shared<SoapWorker>()) {}

// A worker that still runs keeps its state: its thread holds it.
SoapThread::~SoapThread() = default;

void SoapThread::set_mfp_soap_client(MfpSoapClient& client) { state_->bind(work_source(client)); }

bool SoapThread::resume() { return SoapWorker::resume(state_); }

// A waiting stop that outlasts STOP_WAIT_MSEC gives the worker up and detaches its thread.
void SoapThread::stop(bool wait) { state_->stop(wait, STOP_WAIT_MSEC); }

void SoapThread::stop(bool wait, int wait_msec) { state_->stop(wait, wait_msec); }

int SoapThread::get_current_req_id() { return state_->get_current_req_id(); }

// Matches only the request being performed; a queued one yields false.
bool SoapThread::cancel_request(int req_id) { return state_->cancel_request(req_id); }

void SoapThread::wake() { state_->wake(); }

bool SoapThread::is_abandoned() const { return state_->is_abandoned(); }

}  // namespace tarnwick
