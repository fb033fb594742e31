#include "device/operations.h"

#include "base/exit_code.h"
#include "device/records.h"

namespace mfpbox {

using tarnwick::MfpSoapClient;
using tarnwick::ResultInfo;

namespace {

tarnwick::BoxHandle handle_for(Session& session, const BoxAddress& box) {
    return box.handle(session.box_password());
}

}  // namespace

Json list_users(Session& session) {
    Json out;
    session.run(
        "users", [](MfpSoapClient& c) { return c.service_user_get_list(); },
        [&out](ResultInfo& r) {
            auto& list = result_as<tarnwick::ResultInfo_UserList>(r, "users");
            out["user_count"] = list.get_user_count();
            Json users = Json::array();
            for (const auto& user : list.get_list()) users.push_back(user_json(user));
            out["users"] = std::move(users);
        });
    return out;
}

Json list_boxes(Session& session, tarnwick::BOX_TYPE kind) {
    Json out;
    session.run(
        "boxes", [kind](MfpSoapClient& c) { return c.service_box_get_list(kind); },
        [&out](ResultInfo& r) {
            out = box_list_json(result_as<tarnwick::ResultInfo_BoxList>(r, "boxes"));
        });
    return out;
}

Json list_docs(Session& session, const BoxAddress& box) {
    const std::string what = "docs " + box.text();
    const tarnwick::BoxHandle handle = handle_for(session, box);
    Json out;
    session.run(
        what, [&handle](MfpSoapClient& c) { return c.service_doc_get_list(handle); },
        [&out, &what](ResultInfo& r) {
            out = doc_list_json(result_as<tarnwick::ResultInfo_DocList>(r, what));
        });
    return out;
}

Json show_box(Session& session, const BoxAddress& box) {
    const std::string what = "box show " + box.text();
    const tarnwick::BoxHandle handle = handle_for(session, box);
    Json out;
    session.run(
        what, [&handle](MfpSoapClient& c) { return c.service_box_get_info(handle); },
        [&out, &what](ResultInfo& r) {
            out = box_json(result_as<tarnwick::ResultInfo_BoxInfo>(r, what).get_base_box_info());
        });
    return out;
}

Json show_doc(Session& session, const BoxAddress& box, const std::string& name) {
    const std::string what = "doc show " + box.text() + " " + name;
    const tarnwick::BoxHandle handle = handle_for(session, box);
    Json out;
    session.run(
        what,
        [&handle, &name](MfpSoapClient& c) { return c.service_doc_get_info(handle, name.c_str()); },
        [&out, &what](ResultInfo& r) {
            out = doc_info_json(result_as<tarnwick::ResultInfo_DocInfo>(r, what));
        });
    return out;
}

namespace {

// The pages of the request; for every page, the count the device gives.
PageSet pages_of(Session& session, const DownloadRequest& request) {
    if (request.pages) return *request.pages;
    const Json info = show_doc(session, request.box, request.document);
    return PageSet::every(info.value("page_count", std::uint64_t{0}),
                          "get " + request.box.text() + " " + request.document,
                          "fetch some of them with --pages");
}

Json file_json(const OutputFiles::Placed& placed) {
    Json file = {{"path", placed.path}};
    if (!placed.replaced.empty()) file["kept_existing"] = placed.replaced;
    if (placed.kept) file["kept"] = true;
    return file;
}

}  // namespace

Json download(Session& session, const DownloadRequest& request, OutputFiles& out) {
    const PageSet pages = pages_of(session, request);
    if (out.one_file() && pages.count() != 1) {
        throw CommandError(EXIT_USAGE, out.one_file_hint() + ", and " + request.document + " has " +
                                           std::to_string(pages.count()) +
                                           " pages; give one --page, or --output-dir DIR");
    }
    session.set_download_dir(out.staging_dir());
    const tarnwick::BoxHandle handle = handle_for(session, request.box);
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
                file.update(file_json(out.place(done.get_local_file_path())));
                files.push_back(std::move(file));
            });
        return true;
    });
    return Json{{"files", std::move(files)}};
}

Json thumbnails(Session& session, const BoxAddress& box, std::vector<std::string> names,
                OutputFiles& out) {
    if (names.empty()) {
        const Json listed = list_docs(session, box);
        for (const Json& doc : listed.at("documents")) {
            names.push_back(doc.at("document_name").get<std::string>());
        }
    }
    Json files = Json::array();
    if (names.empty()) return Json{{"files", std::move(files)}};
    if (out.one_file() && names.size() != 1) {
        throw CommandError(EXIT_USAGE, out.one_file_hint() +
                                           ", and this makes one thumbnail per document; name "
                                           "one document, or give --output-dir DIR");
    }
    session.set_download_dir(out.staging_dir());
    const std::string what = "thumbs " + box.text();
    const tarnwick::BoxHandle handle = handle_for(session, box);
    session.run(
        what, [&](MfpSoapClient& c) { return c.service_doc_get_thumbnail(handle, names); },
        [&](ResultInfo& r) {
            auto& thumb = result_as<tarnwick::ResultInfo_Thumbnail>(r, what);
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
