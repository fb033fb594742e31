/*
 * Carries out the API's work on boxes and documents by calling the command line's device
 * functions. Where an operation needs access to a box, passwords_ supplies the handle and driver_
 * runs the call. Failures leave as ApiFailure through api(), except in thumbnails(), which records
 * a failed device call in its result, document by document.
 */
#include "serve/box_operations.h"

#include <unistd.h>

#include "device/image_type.h"
#include "device/operations.h"
#include "device/records.h"

namespace mfpbox::serve {

using tarnwick::MfpSoapClient;
using tarnwick::ResultInfo;

namespace {

// The operation's answer; its failure as the API's.
template <typename F>
auto api(F f) -> decltype(f()) {
    // Only CommandError is translated. Any other exception passes through unchanged, and the
    // routes' guarded() answers it with a 500.
    try {
        return f();
    } catch (const CommandError& error) {
        throw ApiFailure(api_error_of(error));
    }
}

}  // namespace

Json BoxOperations::boxes() {
    return api([&] { return list_boxes(driver_, tarnwick::BOX_TYPE_ALL); });
}

Json BoxOperations::documents(const BoxAddress& box) {
    // The handle is fetched inside the lambda, so a CommandError thrown while getting it is
    // translated as well.
    return api([&] { return list_docs(driver_, box, passwords_.handle(box)); });
}

Json BoxOperations::document(const BoxAddress& box, const std::string& name) {
    return api([&] { return show_doc(driver_, box, passwords_.handle(box), name); });
}

PageSet BoxOperations::pages(const BoxAddress& box, const std::string& name) {
    return api([&] {
        return doc_pages(driver_, box, passwords_.handle(box), name,
                         "download single pages instead");
    });
}

Json BoxOperations::rename(const BoxAddress& box, const std::string& name,
                           const std::string& new_name) {
    return api([&] { return rename_doc(driver_, box, passwords_.handle(box), name, new_name); });
}

Json BoxOperations::transfer(bool move, const BoxAddress& box, const std::string& name,
                             const BoxAddress& to, const std::string& new_name, bool overwrite) {
    // Checked before any handle is fetched or the device is asked to transfer, so a pair of boxes
    // that is refused ends the request here with nothing changed.
    api([&] { check_transfer(box, to, move); });
    DocTransfer t;
    t.move = move;
    t.from = box;
    t.from_handle = passwords_.handle(box);
    t.name = name;
    t.to = to;
    t.to_handle = passwords_.handle(to);
    t.new_name = new_name;
    t.overwrite = overwrite;
    return api([&] { return transfer_doc(driver_, t); });
}

Json BoxOperations::remove(const BoxAddress& box, const std::vector<std::string>& names) {
    return api([&] { return remove_docs(driver_, box, passwords_.handle(box), names).json; });
}

std::vector<Thumbnail> BoxOperations::thumbnails(const BoxAddress& box,
                                                 const std::vector<std::string>& names) {
    std::vector<Thumbnail> out;
    // With no names there is nothing to ask for, and the device is not called.
    if (names.empty()) return out;
    const std::string what = "thumbs " + box.text();
    const tarnwick::BoxHandle handle = passwords_.handle(box);
    // The api() wrapper is not used here because it would throw away the thumbnails that have
    // already arrived. The result callback adds each one to out as it comes, so they are still
    // there when the call fails part way.
    try {
        driver_.run({what,
                     [&](MfpSoapClient& c) { return c.service_doc_get_thumbnail(handle, names); },
                     [&](ResultInfo& r) {
                         auto& thumb = result_as<tarnwick::ResultInfo_Thumbnail>(r, what);
                         // The library also saved it as a file; the page needs only the bytes.
                         if (*thumb.get_local_file_path() != '\0') {
                             unlink(thumb.get_local_file_path());
                         }
                         Thumbnail t;
                         t.document_name = thumb.get_doc_info().get_name();
                         t.save_date = thumb.get_doc_info().get_timestamp();
                         t.content_type = mime_type_of(thumb.get_image_type());
                         if (thumb.get_image() != nullptr) {
                             // The size is given explicitly because image data may contain zero
                             // bytes, at which a plain C string would end. Without an image, bytes
                             // stays empty.
                             t.bytes.assign(reinterpret_cast<const char*>(thumb.get_image()),
                                            thumb.get_image_size());
                         }
                         out.push_back(std::move(t));
                     },
                     nullptr, nullptr, names.size()});
    } catch (const CommandError& error) {
        // The ones answered stay good; the others carry the device's refusal.
        const ApiError failure = api_error_of(error);
        // Answers are matched by name and not by position. If a, b and c were asked for and the
        // call fails after a, out ends up with the picture of a, then b and c with the failure.
        // The search also sees entries added by this loop, so a name given twice gets one failure
        // entry. Without a CommandError nothing is filled in, and a document the device left out
        // has no entry.
        for (const std::string& name : names) {
            bool answered = false;
            for (const Thumbnail& t : out) answered = answered || t.document_name == name;
            if (answered) continue;
            Thumbnail t;
            t.document_name = name;
            t.failure = failure;
            out.push_back(std::move(t));
        }
    }
    return out;
}

std::string BoxOperations::download(const BoxAddress& box, const std::string& name,
                                    tarnwick::IMAGE_TYPE type, unsigned int page,
                                    const DeviceCall::Progress& progress, CancelFlag* cancel) {
    // A CommandError that ends the download becomes an ApiFailure whose exit code picks the
    // status; EXIT_INTERRUPTED, for one, gives 409.
    return api([&] {
        return download_page(driver_, box, passwords_.handle(box), name, type, page, progress,
                             cancel);
    });
}

}  // namespace mfpbox::serve
