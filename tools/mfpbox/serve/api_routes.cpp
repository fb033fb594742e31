#include "serve/api_routes.h"

#include <fstream>

#include "device/image_type.h"

namespace mfpbox::serve {

namespace {

using httplib::Request;
using httplib::Response;

void send_json(Response& res, const Json& body, int status = 200) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void send_error(Response& res, const ApiError& error) {
    send_json(res, error.json(), error.http_status());
}

std::string param(const Request& req, const char* name) {
    if (!req.has_param(name)) {
        throw ApiFailure(
            bad_request(req.path, std::string("the parameter ") + name + " is missing"));
    }
    return req.get_param_value(name);
}

// The JSON body of a POST; only JSON is taken, so that a form of another
// site cannot post here without the browser asking first.
Json body_of(const Request& req) {
    if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
        throw ApiFailure(bad_request(req.path, "send the body as application/json"));
    }
    const Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object()) throw ApiFailure(bad_request(req.path, "the body is not a JSON object"));
    return body;
}

std::string text_of(const Json& body, const char* key, const std::string& what) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string()) {
        throw ApiFailure(bad_request(what, std::string("the text \"") + key + "\" is missing"));
    }
    return it->get<std::string>();
}

BoxAddress box_of(const std::string& text) { return BoxAddress::parse(text); }

unsigned int page_of(const std::string& text, const std::string& what) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        throw ApiFailure(bad_request(what, "the page is not a number"));
    }
    return static_cast<unsigned int>(std::stoul(text));
}

tarnwick::IMAGE_TYPE image_type_of(const std::string& text, const std::string& what) {
    if (const auto type = image_type_named(text)) return *type;
    throw ApiFailure(bad_request(what, "the type is one of pdf, tiff, jpg, png"));
}

// Runs a handler, turning its failures into the JSON error object.
template <typename F>
httplib::Server::Handler guarded(F f) {
    return [f](const Request& req, Response& res) {
        try {
            f(req, res);
        } catch (const ApiFailure& failure) {
            send_error(res, failure.error());
        } catch (const CommandError& error) {
            send_error(res, api_error_of(error));
        } catch (const std::exception& e) {
            ApiError error = bad_request(req.path, e.what());
            error.report.exit = EXIT_SOFTWARE;
            send_error(res, error);
        }
    };
}

// A file name for Content-Disposition: the plain form with everything but
// safe ASCII made '_', and the exact name percent-encoded beside it.
std::string disposition(const std::string& name) {
    std::string plain;
    std::string encoded;
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : name) {
        const bool safe = std::isalnum(c) || c == '.' || c == '-' || c == '_';
        plain += safe ? static_cast<char>(c) : '_';
        if (safe) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0xf];
        }
    }
    return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + encoded;
}

void add_reading_routes(httplib::Server& server, ApiParts& p) {
    server.Get("/api/device", guarded([&p](const Request&, Response& res) {
                   send_json(res, {{"device", p.device}, {"emulated", p.emulated}});
               }));
    server.Get("/api/boxes",
               guarded([&p](const Request&, Response& res) { send_json(res, p.ops.boxes()); }));
    server.Get("/api/documents", guarded([&p](const Request& req, Response& res) {
                   const BoxAddress box = box_of(param(req, "box"));
                   const Json listing = p.ops.documents(box);
                   p.thumbnails.listed(box, listing);
                   send_json(res, listing);
               }));
    server.Get("/api/document", guarded([&p](const Request& req, Response& res) {
                   send_json(res, p.ops.document(box_of(param(req, "box")), param(req, "name")));
               }));
    server.Get("/api/thumbnail", guarded([&p](const Request& req, Response& res) {
                   const auto thumb = p.thumbnails.get(box_of(param(req, "box")),
                                                       param(req, "name"), param(req, "saved"));
                   if (thumb->failure) return send_error(res, *thumb->failure);
                   res.set_header("Cache-Control", "private, max-age=3600");
                   res.set_content(thumb->bytes, thumb->content_type.c_str());
               }));
    server.Get("/api/preview", guarded([&p](const Request& req, Response& res) {
                   const std::string what = "preview";
                   const auto jpeg =
                       p.previews.get(box_of(param(req, "box")), param(req, "name"),
                                      param(req, "saved"), page_of(param(req, "page"), what));
                   res.set_header("Cache-Control", "private, max-age=3600");
                   res.set_content(*jpeg, "image/jpeg");
               }));
}

void add_changing_routes(httplib::Server& server, ApiParts& p) {
    server.Post("/api/rename", guarded([&p](const Request& req, Response& res) {
                    const Json body = body_of(req);
                    send_json(res, p.ops.rename(box_of(text_of(body, "box", "rename")),
                                                text_of(body, "name", "rename"),
                                                text_of(body, "new_name", "rename")));
                }));
    for (const bool move : {false, true}) {
        server.Post(move ? "/api/move" : "/api/copy",
                    guarded([&p, move](const Request& req, Response& res) {
                        const Json body = body_of(req);
                        const std::string what = move ? "move" : "copy";
                        send_json(res, p.ops.transfer(move, box_of(text_of(body, "box", what)),
                                                      text_of(body, "name", what),
                                                      box_of(text_of(body, "to", what)),
                                                      body.value("new_name", ""),
                                                      body.value("overwrite", false)));
                    }));
    }
    server.Post("/api/remove", guarded([&p](const Request& req, Response& res) {
                    const Json body = body_of(req);
                    std::vector<std::string> names;
                    for (const Json& name : body.value("names", Json::array())) {
                        if (name.is_string()) names.push_back(name.get<std::string>());
                    }
                    if (names.empty()) throw ApiFailure(bad_request("remove", "no names given"));
                    send_json(res, p.ops.remove(box_of(text_of(body, "box", "remove")), names));
                }));
    server.Post("/api/box-password", guarded([&p](const Request& req, Response& res) {
                    const Json body = body_of(req);
                    p.passwords.set(box_of(text_of(body, "box", "box password")),
                                    text_of(body, "password", "box password"));
                    res.status = 204;
                }));
}

void add_job_routes(httplib::Server& server, ApiParts& p) {
    server.Post("/api/jobs", guarded([&p](const Request& req, Response& res) {
                    const Json body = body_of(req);
                    JobRequest job;
                    job.box = box_of(text_of(body, "box", "get"));
                    job.document = text_of(body, "name", "get");
                    job.page = body.value("page", 0u);
                    job.type = image_type_of(body.value("type", "pdf"), "get");
                    const int id = p.jobs.start(job);
                    if (id < 0) throw ApiFailure(bad_request("get", "the server is stopping"));
                    send_json(res, *p.jobs.status(id), 202);
                }));
    server.Get(R"(/api/jobs/(\d+))", guarded([&p](const Request& req, Response& res) {
                   const auto status = p.jobs.status(std::stoi(req.matches[1]));
                   if (!status) throw ApiFailure(bad_request("job", "no such job"));
                   send_json(res, *status);
               }));
    server.Get(R"(/api/jobs/(\d+)/file)", guarded([&p](const Request& req, Response& res) {
                   const auto file = p.jobs.file(std::stoi(req.matches[1]));
                   if (!file) throw ApiFailure(bad_request("job", "the job has no file (yet)"));
                   res.set_header("Content-Disposition", disposition(file->file_name));
                   res.set_content(read_file(file->path), file->content_type.c_str());
               }));
    server.Post(R"(/api/jobs/(\d+)/cancel)", guarded([&p](const Request& req, Response& res) {
                    if (!p.jobs.cancel(std::stoi(req.matches[1]))) {
                        throw ApiFailure(bad_request("job", "no such job"));
                    }
                    res.status = 204;
                }));
}

}  // namespace

void add_api_routes(httplib::Server& server, ApiParts& parts) {
    add_reading_routes(server, parts);
    add_changing_routes(server, parts);
    add_job_routes(server, parts);
    server.set_error_handler([](const Request& req, Response& res) {
        if (req.path.rfind("/api/", 0) == 0 && res.body.empty()) {
            send_error(res, bad_request(req.path, "no such API path; see the README"));
            res.status = 404;
        }
    });
}

}  // namespace mfpbox::serve
