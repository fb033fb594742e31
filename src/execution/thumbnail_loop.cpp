#include "execution/thumbnail_loop.h"

#include <memory>
#include <vector>

#include "execution/job_request.h"
#include "execution/soap_worker.h"
#include "platform/local_directory.h"
#include "tarnwick/log.h"
#include "tarnwick/result.h"

namespace tarnwick {

ThumbnailLoop::ThumbnailLoop(SoapWorker& worker, RequestInfo& request)
    : worker_(worker), request_(request) {}

bool ThumbnailLoop::run() {
    RequestInfo& request = request_;
    Log& log = LogManager::log();
    log.puts(Log::FINE, "SoapThread::get_thumbnail()");
    bool outcome = true;

    std::vector<const SoapParam*> entries;
    if (const SoapParam* list = request.get_param("ThumbnailDocList")) {
        for (const SoapParam& child : list->get_array()) {
            if (child.get_name() == "DocumentInfo") entries.push_back(&child);
        }
    }
    const int n = static_cast<int>(entries.size());
    // Opened once, so that every thumbnail of the request lands in the
    // directory as it was now, whatever happens to its path meanwhile.
    const LocalDirectory dir(worker_.settings().download_dir.c_str());

    for (int i = 0; i < n; ++i) {
        // A given-up worker fetches and writes nothing more, and says nothing.
        if (worker_.is_given_up()) return outcome;
        if (request.is_cancel()) {
            ResultInfo cancelled(request, RESULT_CODE_CANCEL);
            worker_.deliver(cancelled);
            break;
        }
        const std::vector<SoapParam>& fields = entries[i]->get_array();
        const char* name = fields.empty() ? "" : fields.front().get_value().c_str();
        log.puts(Log::FINE, "SoapThread::get_thumbnail() - [%d/%d] Doc[%s]", i + 1, n, name);

        // One call per document; the list itself is never sent.
        RequestInfo one(request.get_service_id(), request.get_req_id(), request.get_soap_uri());
        for (const char* param :
             {"UserName", "UserPassword", "BoxKind", "BoxNumber", "BoxPassword"}) {
            job_request::copy_param(one, request, param);
        }
        one.add_param("DocumentName", name, VT_BSTR);

        std::unique_ptr<ResultInfo> result = worker_.soap_function(one);
        if (worker_.is_given_up()) return outcome;
        if (!result) result = job_request::missing_result(one);
        if (result->get_result_code() == RESULT_CODE_SUCCESS) {
            // A thumbnail that could not be written is still delivered,
            // marked with the local file error; its local path stays empty.
            if (auto* thumbnail = dynamic_cast<ResultInfo_Thumbnail*>(result.get())) {
                thumbnail->save_image_data(dir);
            }
        } else {
            outcome = false;
        }
        worker_.deliver(*result);
    }

    if (worker_.is_given_up()) return outcome;
    const char* end = request.is_cancel() ? "Cancel" : (outcome ? "OK" : "NG");
    log.puts(Log::FINE, "SoapThread::get_thumbnail() %s", end);
    return outcome;
}

}  // namespace tarnwick
