#include "serve/box_operations.h"

#include <unistd.h>

#include "device/records.h"

namespace mfpbox::serve {

using tarnwick::MfpSoapClient;
using tarnwick::ResultInfo;

namespace {

// The result as the class its request promises, its failure as the API's.
template <typename T>
T& as(ResultInfo& result, const std::string& what) {
    try {
        return result_as<T>(result, what);
    } catch (const CommandError& error) {
        throw ApiFailure(api_error_of(error));
    }
}

}  // namespace

const char* content_type_of(tarnwick::IMAGE_TYPE type) {
    switch (type) {
        case tarnwick::IMAGE_TYPE_PDF:
            return "application/pdf";
        case tarnwick::IMAGE_TYPE_TIFF:
            return "image/tiff";
        case tarnwick::IMAGE_TYPE_JPG:
            return "image/jpeg";
        case tarnwick::IMAGE_TYPE_PNG:
            return "image/png";
        default:
            break;
    }
    return "application/octet-stream";
}

Json BoxOperations::boxes() {
    Json out;
    gateway_.run(
        "boxes", [](MfpSoapClient& c) { return c.service_box_get_list(tarnwick::BOX_TYPE_ALL); },
        [&out](ResultInfo& r) {
            out = box_list_json(as<tarnwick::ResultInfo_BoxList>(r, "boxes"));
        });
    return out;
}

Json BoxOperations::documents(const BoxAddress& box) {
    const std::string what = "docs " + box.text();
    const tarnwick::BoxHandle handle = passwords_.handle(box);
    Json out;
    gateway_.run(
        what, [&handle](MfpSoapClient& c) { return c.service_doc_get_list(handle); },
        [&out, &what](ResultInfo& r) {
            out = doc_list_json(as<tarnwick::ResultInfo_DocList>(r, what));
        });
    return out;
}

Json BoxOperations::document(const BoxAddress& box, const std::string& name) {
    const std::string what = "doc show " + box.text() + " " + name;
    const tarnwick::BoxHandle handle = passwords_.handle(box);
    Json out;
    gateway_.run(
        what,
        [&handle, &name](MfpSoapClient& c) { return c.service_doc_get_info(handle, name.c_str()); },
        [&out, &what](ResultInfo& r) {
            out = doc_info_json(as<tarnwick::ResultInfo_DocInfo>(r, what));
        });
    return out;
}

Json BoxOperations::rename(const BoxAddress& box, const std::string& name,
                           const std::string& new_name) {
    const std::string what = "doc rename " + box.text() + " " + name;
    const tarnwick::BoxHandle handle = passwords_.handle(box);
    Json out;
    gateway_.run(
        what,
        [&](MfpSoapClient& c) {
            return c.service_doc_modify(handle, name.c_str(), new_name.c_str());
        },
        [&out](ResultInfo& r) {
            if (auto* info = dynamic_cast<tarnwick::ResultInfo_DocInfo*>(&r)) {
                out = doc_json(info->get_doc_info());
            }
        });
    if (out.empty()) out["document_name"] = new_name;
    return out;
}

Json BoxOperations::transfer(bool move, const BoxAddress& box, const std::string& name,
                             const BoxAddress& to, const std::string& new_name, bool overwrite) {
    const std::string what = std::string(move ? "doc mv " : "doc cp ") + box.text() + " " + name;
    check_transfer(box, to, move);
    const tarnwick::BoxHandle from = passwords_.handle(box);
    const tarnwick::BoxHandle dest = passwords_.handle(to);
    const char* as_name = new_name.empty() ? nullptr : new_name.c_str();
    gateway_.run(
        what,
        [&](MfpSoapClient& c) {
            return move ? c.service_doc_move(from, dest, overwrite, name.c_str(), as_name)
                        : c.service_doc_copy(from, dest, overwrite, name.c_str(), as_name);
        },
        nullptr);
    return {{"from", box.text()},
            {"document_name", name},
            {"to", to.text()},
            {"new_document_name", new_name.empty() ? name : new_name}};
}

Json BoxOperations::remove(const BoxAddress& box, const std::vector<std::string>& names) {
    const std::string what = "doc rm " + box.text();
    const tarnwick::BoxHandle handle = passwords_.handle(box);
    Json entries = Json::array();
    gateway_.run(
        what, [&](MfpSoapClient& c) { return c.service_doc_remove(handle, names); },
        [&](ResultInfo& r) {
            auto& list = as<tarnwick::ResultInfo_RemovedDocList>(r, what);
            for (unsigned int i = 0; i < list.get_error_doc_count(); ++i) {
                const int at = static_cast<int>(i);
                entries.push_back({{"item", list.get_doc_name_at(at)},
                                   {"remove_result", list.get_result_code_at(at)}});
            }
        });
    return {{"removed", std::move(entries)}};
}

std::vector<Thumbnail> BoxOperations::thumbnails(const BoxAddress& box,
                                                 const std::vector<std::string>& names) {
    std::vector<Thumbnail> out;
    if (names.empty()) return out;
    const std::string what = "thumbs " + box.text();
    const tarnwick::BoxHandle handle = passwords_.handle(box);
    try {
        gateway_.run(
            what, [&](MfpSoapClient& c) { return c.service_doc_get_thumbnail(handle, names); },
            [&](ResultInfo& r) {
                auto& thumb = as<tarnwick::ResultInfo_Thumbnail>(r, what);
                // The library also saved it as a file; the page needs only the bytes.
                if (*thumb.get_local_file_path() != '\0') unlink(thumb.get_local_file_path());
                Thumbnail t;
                t.document_name = thumb.get_doc_info().get_name();
                t.save_date = thumb.get_doc_info().get_timestamp();
                t.content_type = content_type_of(thumb.get_image_type());
                if (thumb.get_image() != nullptr) {
                    t.bytes.assign(reinterpret_cast<const char*>(thumb.get_image()),
                                   thumb.get_image_size());
                }
                out.push_back(std::move(t));
            },
            names.size());
    } catch (const ApiFailure& failure) {
        // The ones answered stay good; the others carry the device's refusal.
        for (const std::string& name : names) {
            bool answered = false;
            for (const Thumbnail& t : out) answered = answered || t.document_name == name;
            if (answered) continue;
            Thumbnail t;
            t.document_name = name;
            t.failure = failure.error();
            out.push_back(std::move(t));
        }
    }
    return out;
}

std::string BoxOperations::download(const BoxAddress& box, const std::string& name,
                                    tarnwick::IMAGE_TYPE type, unsigned int page,
                                    const DeviceGateway::Progress& progress, CancelFlag* cancel) {
    const std::string what = "get " + box.text() + " " + name + " page " + std::to_string(page);
    const tarnwick::BoxHandle handle = passwords_.handle(box);
    std::string path;
    gateway_.run(
        what,
        [&](MfpSoapClient& c) { return c.service_doc_download(handle, type, name.c_str(), page); },
        [&](ResultInfo& r) {
            path = as<tarnwick::ResultInfo_Download>(r, what).get_local_file_path();
        },
        1, progress, cancel);
    if (path.empty()) {
        throw ApiFailure(api_error_of(
            CommandError(EXIT_CANT_CREATE, what + ": the page could not be saved; check the "
                                                  "free space of the temporary directory")));
    }
    return path;
}

}  // namespace mfpbox::serve
