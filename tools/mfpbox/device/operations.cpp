/*
 * Wraps each device request as a labelled call for the driver: one lambda sends it through the
 * SOAP client, another turns the result into JSON. The handler writes into locals of the calling
 * function, which are read only after run has returned. The Session overloads add the session's
 * driver and box password. download and thumbnails go further and hand each received file to
 * OutputFiles, which decides its final name, before the entry for it is added to the JSON.
 */
#include "device/operations.h"

#include "base/exit_code.h"
#include "device/records.h"

namespace mfpbox {

using tarnwick::BoxHandle;
using tarnwick::MfpSoapClient;
using tarnwick::ResultInfo;

// out is captured by reference and filled while run is working, so it is complete only once run
// returns. A failure leaves as an exception, so no half-filled object reaches the caller.
Json list_users(DeviceDriver& driver) {
    Json out;
    driver.run({"users", [](MfpSoapClient& c) { return c.service_user_get_list(); },
                [&out](ResultInfo& r) {
                    auto& list = result_as<tarnwick::ResultInfo_UserList>(r, "users");
                    // This count is the figure the result reports, not the length of the array
                    // built below it, so a caller should not take one for the other.
                    out["user_count"] = list.get_user_count();
                    Json users = Json::array();
                    for (const auto& user : list.get_list()) users.push_back(user_json(user));
                    out["users"] = std::move(users);
                }});
    return out;
}

Json list_boxes(DeviceDriver& driver, tarnwick::BOX_TYPE kind) {
    Json out;
    driver.run({"boxes", [kind](MfpSoapClient& c) { return c.service_box_get_list(kind); },
                [&out](ResultInfo& r) {
                    out = box_list_json(result_as<tarnwick::ResultInfo_BoxList>(r, "boxes"));
                }});
    return out;
}

Json list_docs(DeviceDriver& driver, const BoxAddress& box, const BoxHandle& handle) {
    // The label doubles as the text result_as gets for its messages. The handler holds it by
    // reference, so it has to be a named local that lives until run returns, not a temporary.
    const std::string what = "docs " + box.text();
    Json out;
    driver.run({what, [&handle](MfpSoapClient& c) { return c.service_doc_get_list(handle); },
                [&out, &what](ResultInfo& r) {
                    out = doc_list_json(result_as<tarnwick::ResultInfo_DocList>(r, what));
                }});
    return out;
}

Json show_box(DeviceDriver& driver, const BoxAddress& box, const BoxHandle& handle) {
    const std::string what = "box show " + box.text();
    Json out;
    driver.run({what, [&handle](MfpSoapClient& c) { return c.service_box_get_info(handle); },
                [&out, &what](ResultInfo& r) {
                    out = box_json(
                        result_as<tarnwick::ResultInfo_BoxInfo>(r, what).get_base_box_info());
                }});
    return out;
}

// Both handle and name are captured by reference, and the client gets name as a C string, so the
// caller's objects must stay unchanged until this returns.
Json show_doc(DeviceDriver& driver, const BoxAddress& box, const BoxHandle& handle,
              const std::string& name) {
    const std::string what = "doc show " + box.text() + " " + name;
    Json out;
    driver.run({what,
                [&handle, &name](MfpSoapClient& c) {
                    return c.service_doc_get_info(handle, name.c_str());
                },
                [&out, &what](ResultInfo& r) {
                    out = doc_info_json(result_as<tarnwick::ResultInfo_DocInfo>(r, what));
                }});
    return out;
}

PageSet doc_pages(DeviceDriver& driver, const BoxAddress& box, const BoxHandle& handle,
                  const std::string& name, const std::string& hint) {
    // Costs one request to the device, as the page count is read from the document's attributes.
    // Attributes without a page_count are taken as 0 pages; the limit on large counts is left to
    // PageSet::every.
    const Json info = show_doc(driver, box, handle, name);
    return PageSet::every(info.value("page_count", std::uint64_t{0}),
                          "get " + box.text() + " " + name, hint);
}

Json rename_doc(DeviceDriver& driver, const BoxAddress& box, const BoxHandle& handle,
                const std::string& name, const std::string& new_name) {
    Json out;
    driver.run({"doc rename " + box.text() + " " + name,
                [&](MfpSoapClient& c) {
                    return c.service_doc_modify(handle, name.c_str(), new_name.c_str());
                },
                [&out](ResultInfo& r) {
                    // The pointer form of dynamic_cast gives null for another result type instead
                    // of throwing, so an answer without document attributes is accepted and out
                    // stays empty.
                    if (auto* info = dynamic_cast<tarnwick::ResultInfo_DocInfo*>(&r)) {
                        out = doc_json(info->get_doc_info());
                    }
                }});
    // A default Json is null, and empty() is true for null, so this line fills in the name
    // whenever the handler stored nothing.
    if (out.empty()) out["document_name"] = new_name;
    return out;
}

Json transfer_doc(DeviceDriver& driver, const DocTransfer& t) {
    // Null tells the client call that no new name was given. Otherwise the pointer refers to the
    // text inside t.new_name, so t must outlive the run.
    const char* as_name = t.new_name.empty() ? nullptr : t.new_name.c_str();
    driver.run({std::string(t.move ? "doc mv " : "doc cp ") + t.from.text() + " " + t.name +
                    " to " + t.to.text(),
                [&](MfpSoapClient& c) {
                    return t.move ? c.service_doc_move(t.from_handle, t.to_handle, t.overwrite,
                                                       t.name.c_str(), as_name)
                                  : c.service_doc_copy(t.from_handle, t.to_handle, t.overwrite,
                                                       t.name.c_str(), as_name);
                },
                nullptr});
    // No handler is passed above, so this answer is built from the request alone. With name "a"
    // and an empty new_name, document_name and new_document_name are both "a".
    return {{"from", t.from.text()},
            {"document_name", t.name},
            {"to", t.to.text()},
            {"new_document_name", as_name != nullptr ? t.new_name : t.name}};
}

// The flag all alone chooses the call: when it is set, names is not looked at and the whole box is
// emptied. A caller must therefore set it only when that is what the user asked for.
RemovedDocs remove_docs(DeviceDriver& driver, const BoxAddress& box, const BoxHandle& handle,
                        const std::vector<std::string>& names, bool all) {
    const std::string what = "doc rm " + box.text();
    RemovedDocs out;
    // Starts as an array rather than null, so "removed" is [] when the result lists nothing.
    Json entries = Json::array();
    driver.run({what,
                [&](MfpSoapClient& c) {
                    return all ? c.service_doc_remove_all(handle)
                               : c.service_doc_remove(handle, names);
                },
                [&](ResultInfo& r) {
                    auto& list = result_as<tarnwick::ResultInfo_RemovedDocList>(r, what);
                    out.has_error = list.has_error();
                    // The count is unsigned while the accessors are called with an int index,
                    // hence the conversion. Each index gives a matching pair of name and result
                    // code.
                    for (unsigned int i = 0; i < list.get_error_doc_count(); ++i) {
                        const int at = static_cast<int>(i);
                        entries.push_back({{"item", list.get_doc_name_at(at)},
                                           {"remove_result", list.get_result_code_at(at)}});
                    }
                }});
    out.json = {{"removed", std::move(entries)}};
    return out;
}

// The result handler only notes the path, and the check for a missing file waits until the run is
// over. On success the caller gets the path of a file in the driver's download directory, and
// moving or removing it is the caller's task.
std::string download_page(DeviceDriver& driver, const BoxAddress& box, const BoxHandle& handle,
                          const std::string& name, tarnwick::IMAGE_TYPE type, unsigned int page,
                          const DeviceCall::Progress& progress, CancelFlag* cancel) {
    const std::string what = "get " + box.text() + " " + name + " page " + std::to_string(page);
    std::string path;
    driver.run(
        {what,
         [&](MfpSoapClient& c) { return c.service_doc_download(handle, type, name.c_str(), page); },
         [&](ResultInfo& r) {
             path = result_as<tarnwick::ResultInfo_Download>(r, what).get_local_file_path();
         },
         progress, cancel});
    // Empty means that the result carried no local path, so the request itself can succeed and
    // still end here as a failure to save.
    if (path.empty()) {
        throw CommandError(EXIT_CANT_CREATE, what +
                                                 ": the page could not be saved; check the "
                                                 "free space of the download directory");
    }
    return path;
}

Json list_users(Session& session) { return list_users(session.driver()); }

Json list_boxes(Session& session, tarnwick::BOX_TYPE kind) {
    return list_boxes(session.driver(), kind);
}

// The handle made in the argument list lives until the whole call has returned, which covers the
// lambda that holds it by reference. The overloads below rely on the same lifetime.
Json list_docs(Session& session, const BoxAddress& box) {
    return list_docs(session.driver(), box, box.handle(session.box_password()));
}

Json show_box(Session& session, const BoxAddress& box) {
    return show_box(session.driver(), box, box.handle(session.box_password()));
}

Json show_doc(Session& session, const BoxAddress& box, const std::string& name) {
    return show_doc(session.driver(), box, box.handle(session.box_password()), name);
}

namespace {

// The optional keys appear only when they have something to say. A file moved to "a-1.pdf" because
// "a.pdf" was taken gives path "a-1.pdf" and kept_existing "a.pdf", both with their directory; a
// skipped one gives the existing path and kept true.
Json file_json(const OutputFiles::Placed& placed) {
    Json file = {{"path", placed.path}};
    if (!placed.replaced.empty()) file["kept_existing"] = placed.replaced;
    if (placed.kept) file["kept"] = true;
    return file;
}

}  // namespace

// Settles the page list and checks it against the output target before fetching any page, then
// makes one request per page. Pages placed before a later one fails stay where they are, since
// only the staging directory is cleaned up.
Json download(Session& session, const DownloadRequest& request, OutputFiles& out) {
    const BoxHandle handle = request.box.handle(session.box_password());
    // Pages named in the request save the extra query for the document's attributes. Without them
    // that query must come first, because the single-file check below needs the count.
    const PageSet pages = request.pages
                              ? *request.pages
                              : doc_pages(session.driver(), request.box, handle, request.document,
                                          "fetch some of them with --pages");
    if (out.one_file() && pages.count() != 1) {
        throw CommandError(EXIT_USAGE, out.one_file_hint() + ", and " + request.document + " has " +
                                           std::to_string(pages.count()) +
                                           " pages; give one --page, or --output-dir DIR");
    }
    // Files arrive in the staging directory first, so an unfinished transfer never carries a final
    // name. This has to be set before the first page is requested.
    session.set_download_dir(out.staging_dir());
    const std::string verb = request.preview ? "preview " : "get ";
    Json files = Json::array();
    pages.for_each([&](std::uint32_t page) {
        const std::string what =
            verb + request.box.text() + " " + request.document + " page " + std::to_string(page);
        session.progress().start(request.document + " page " + std::to_string(page));
        session.run(
            what,
            [&](MfpSoapClient& c) {
                return request.preview
                           ? c.service_doc_get_preview(handle, request.document.c_str(), page)
                           : c.service_doc_download(handle, request.image_type,
                                                    request.document.c_str(), page);
            },
            [&](ResultInfo& r) {
                auto& done = result_as<tarnwick::ResultInfo_Download>(r, what);
                Json file = {{"box", request.box.text()},
                             {"document_name", done.get_doc_name()},
                             {"page", done.get_page_no()}};
                // place moves the file out of staging and may pick another name, so the path in
                // the JSON must come from its return value, not from the result.
                file.update(file_json(out.place(done.get_local_file_path())));
                files.push_back(std::move(file));
            });
        return true;
    });
    return Json{{"files", std::move(files)}};
}

// Takes names by value because an empty list is filled in here from the box's own listing. All
// thumbnails are then asked for in one request, and the handler adds one entry for each result it
// is called with.
Json thumbnails(Session& session, const BoxAddress& box, std::vector<std::string> names,
                OutputFiles& out) {
    if (names.empty()) {
        const Json listed = list_docs(session, box);
        for (const Json& doc : listed.at("documents")) {
            names.push_back(doc.at("document_name").get<std::string>());
        }
    }
    Json files = Json::array();
    // Comes before the single-file check, so an empty box gives an empty file list even with an
    // output that names one file.
    if (names.empty()) return Json{{"files", std::move(files)}};
    if (out.one_file() && names.size() != 1) {
        throw CommandError(EXIT_USAGE, out.one_file_hint() +
                                           ", and this makes one thumbnail per document; name "
                                           "one document, or give --output-dir DIR");
    }
    session.set_download_dir(out.staging_dir());
    const std::string what = "thumbs " + box.text();
    const BoxHandle handle = box.handle(session.box_password());
    session.run(
        what, [&](MfpSoapClient& c) { return c.service_doc_get_thumbnail(handle, names); },
        [&](ResultInfo& r) {
            auto& thumb = result_as<tarnwick::ResultInfo_Thumbnail>(r, what);
            // Tested before place is called, which needs a real file to move. An empty path here
            // stops the whole command; thumbnails already placed stay.
            if (*thumb.get_local_file_path() == '\0') {
                throw CommandError(EXIT_CANT_CREATE,
                                   what + ": the thumbnail of " + thumb.get_doc_info().get_name() +
                                       " could not be saved; choose a writable --output-dir DIR");
            }
            Json file = {
                {"box", box.text()},
                {"document_name", thumb.get_doc_info().get_name()},
                {"image_type", tarnwick::SoapConst::get_image_type_str(thumb.get_image_type())},
                {"image_size", thumb.get_image_size()}};
            file.update(file_json(out.place(thumb.get_local_file_path())));
            files.push_back(std::move(file));
        },
        names.size());
    return Json{{"files", std::move(files)}};
}

}  // namespace mfpbox
