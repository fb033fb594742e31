#include "operations.h"

#include "exit_code.h"
#include "records.h"

namespace mfpbox {

using tarnwick::MfpSoapClient;
using tarnwick::ResultInfo;

namespace {

// The result as the class its request promises; a device answer that the
// library read into something else is unreadable.
template <typename T>
T& as(ResultInfo& result, const std::string& what) {
    auto* typed = dynamic_cast<T*>(&result);
    if (typed == nullptr) {
        throw CommandError(EXIT_PROTOCOL, what + ": the device's answer could not be read");
    }
    return *typed;
}

// Joins the address with the session's box password; the operations that look inside a box all get
// their handle here.
tarnwick::BoxHandle handle_for(Session& session, const BoxAddress& box) {
    return box.handle(session.box_password());
}

}  // namespace

Json list_users(Session& session) {
    Json out;
    session.run(
        "users", [](MfpSoapClient& c) { return c.service_user_get_list(); },
        [&out](ResultInfo& r) {
            auto& list = as<tarnwick::ResultInfo_UserList>(r, "users");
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
            out = box_list_json(as<tarnwick::ResultInfo_BoxList>(r, "boxes"));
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
            out = doc_list_json(as<tarnwick::ResultInfo_DocList>(r, what));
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
            out = box_json(as<tarnwick::ResultInfo_BoxInfo>(r, what).get_base_box_info());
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
            out = doc_info_json(as<tarnwick::ResultInfo_DocInfo>(r, what));
        });
    return out;
}

Json download(Session& session, const DownloadRequest& request) {
    std::vector<unsigned int> pages{request.page};
    if (request.all_pages) {
        const unsigned int count =
            show_doc(session, request.box, request.document).value("page_count", 0u);
        pages.clear();
        for (unsigned int p = 1; p <= count; ++p) pages.push_back(p);
    }
    session.set_output_dir(request.dir);
    const tarnwick::BoxHandle handle = handle_for(session, request.box);
    const std::string verb = request.preview ? "preview " : "get ";
    Json files = Json::array();
    for (unsigned int page : pages) {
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
                auto& done = as<tarnwick::ResultInfo_Download>(r, what);
                files.push_back({{"box", request.box.text()},
                                 {"document_name", done.get_doc_name()},
                                 {"page", done.get_page_no()},
                                 {"path", done.get_local_file_path()}});
            });
    }
    return Json{{"files", std::move(files)}};
}

Json thumbnails(Session& session, const BoxAddress& box, std::vector<std::string> names,
                const std::string& dir) {
    if (names.empty()) {
        const Json listed = list_docs(session, box);
        for (const Json& doc : listed.at("documents")) {
            names.push_back(doc.at("document_name").get<std::string>());
        }
    }
    Json files = Json::array();
    if (names.empty()) return Json{{"files", std::move(files)}};
    session.set_output_dir(dir);
    const std::string what = "thumbs " + box.text();
    const tarnwick::BoxHandle handle = handle_for(session, box);
    session.run(
        what, [&](MfpSoapClient& c) { return c.service_doc_get_thumbnail(handle, names); },
        [&](ResultInfo& r) {
            auto& thumb = as<tarnwick::ResultInfo_Thumbnail>(r, what);
            if (*thumb.get_local_file_path() == '\0') {
                throw CommandError(EXIT_CANT_CREATE,
                                   what + ": the thumbnail of " + thumb.get_doc_info().get_name() +
                                       " could not be saved; choose a writable -o DIR");
            }
            files.push_back(
                {{"box", box.text()},
                 {"document_name", thumb.get_doc_info().get_name()},
                 {"image_type", tarnwick::SoapConst::get_image_type_str(thumb.get_image_type())},
                 {"image_size", thumb.get_image_size()},
                 {"path", thumb.get_local_file_path()}});
        },
        names.size());
    return Json{{"files", std::move(files)}};
}

}  // namespace mfpbox
