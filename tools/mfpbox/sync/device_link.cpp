/*
 * Turns blocking driver calls into LinkOutcome values, so that a CommandError from the device does
 * not leave list(), download() or remove(). Each of them picks the box's password through
 * box_handle() and runs its work inside outcome_of().
 */
#include "sync/device_link.h"

#include "device/operations.h"
#include "device/records.h"

namespace mfpbox::sync {

using tarnwick::MfpSoapClient;
using tarnwick::ResultInfo;

// Keeps a reference to settings, which must outlive the link.
DeviceLink::DeviceLink(const LinkSettings& settings, const std::string& work_dir,
                       const StopSignal& stop)
    : settings_(settings), driver_(settings.client, work_dir, stop, settings.check_interval_msec) {}

// Only CommandError is caught; other exceptions pass through. The result code tells just usage
// errors from the rest, while exit keeps the exact code: a refused removal gives
// RESULT_CODE_SERVER_ERROR with EXIT_REFUSED.
template <typename F>
LinkOutcome DeviceLink::outcome_of(F call) {
    LinkOutcome outcome;
    try {
        call();
    } catch (const CommandError& e) {
        outcome.stopped = driver_.stopped();
        outcome.code = e.code() == EXIT_USAGE ? tarnwick::RESULT_CODE_CLIENT_ERROR
                                              : tarnwick::RESULT_CODE_SERVER_ERROR;
        outcome.exit = e.code();
        outcome.message = e.what();
    }
    return outcome;
}

tarnwick::BoxHandle DeviceLink::box_handle(const BoxAddress& box) const {
    const auto own = settings_.box_passwords.find(box.key());
    // A box's own entry wins even when its password is empty.
    return box.handle(own != settings_.box_passwords.end() ? own->second : settings_.box_password);
}

LinkOutcome DeviceLink::list(const BoxAddress& box, std::vector<DocEntry>& docs) {
    const tarnwick::BoxHandle handle = box_handle(box);
    const std::string what = "docs " + box.text();
    return outcome_of([&] {
        driver_.run(
            {what, [&handle](MfpSoapClient& c) { return c.service_doc_get_list(handle); },
             [&](ResultInfo& r) {
                 auto& list = result_as<tarnwick::ResultInfo_DocList>(r, what);
                 // Cleared only once result_as has accepted the answer, so docs keeps its old
                 // content if that throws.
                 docs.clear();
                 docs.reserve(list.get_list().size());
                 for (const auto& doc : list.get_list()) {
                     docs.push_back({doc->get_name(), doc->get_total_page(), doc->get_timestamp()});
                 }
             }});
    });
}

LinkOutcome DeviceLink::download(const BoxAddress& box, tarnwick::IMAGE_TYPE type,
                                 const std::string& name, unsigned int page, std::string& path) {
    return outcome_of(
        [&] { path = download_page(driver_, box, box_handle(box), name, type, page); });
}

LinkOutcome DeviceLink::remove(const BoxAddress& box, const std::string& name) {
    return outcome_of([&] {
        const RemovedDocs removed = remove_docs(driver_, box, box_handle(box), {name});
        if (!removed.has_error) return;
        // The result of the one document asked for, or "?" when the answer lists none. The throw
        // below ends in outcome_of(), not at the caller.
        const std::string code =
            removed.json.at("removed").empty()
                ? std::string("?")
                : removed.json.at("removed").at(0).at("remove_result").get<std::string>();
        throw CommandError(EXIT_REFUSED, "doc rm " + box.text() + " " + name +
                                             ": the device did not remove it (result " + code +
                                             ")");
    });
}

}  // namespace mfpbox::sync
