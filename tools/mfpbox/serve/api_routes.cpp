/*
 * Registers the handlers of the JSON API on the server. A handler checks its query parameters or
 * JSON body with the small helpers at the top, calls a part held by ApiParts and sends what comes
 * back. The helpers report bad input by throwing, and guarded(), which wraps each handler, turns
 * that into the error answer. Downloads take several requests: a POST starts a job, its status can
 * then be asked for by number, and the file is fetched from a path of its own.
 */
#include "serve/api_routes.h"

#include <cstdint>
#include <fstream>

#include "device/image_type.h"
#include "device/page_set.h"
#include "serve/file_stream.h"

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

// A text as the command line could have been given it: with a NUL byte, the
// device would be sent only the part before it.
std::string checked_text(std::string text, const std::string& what, const std::string& name) {
    if (text.find('\0') != std::string::npos) {
        throw ApiFailure(bad_request(what, "the text \"" + name + "\" holds a NUL byte"));
    }
    return text;
}

std::string param(const Request& req, const char* name) {
    // Only a parameter that is absent is an error here; one sent empty ("?name=") passes on as "".
    if (!req.has_param(name)) {
        throw ApiFailure(
            bad_request(req.path, std::string("the parameter ") + name + " is missing"));
    }
    return checked_text(req.get_param_value(name), req.path, name);
}

// The JSON body of a POST; only JSON is taken, so that a form of another
// site cannot post here without the browser asking first.
Json body_of(const Request& req) {
    // Comparing only the start lets "application/json; charset=utf-8" through. A header that was
    // not sent reads as "" and is refused.
    if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
        throw ApiFailure(bad_request(req.path, "send the body as application/json"));
    }
    // The last argument turns off the parser's exceptions: malformed text gives a discarded value,
    // which is not an object either. Broken JSON and a valid list or number therefore end in the
    // same 400.
    const Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object()) throw ApiFailure(bad_request(req.path, "the body is not a JSON object"));
    return body;
}

std::string text_of(const Json& body, const char* key, const std::string& what) {
    const auto it = body.find(key);
    // A value of another type counts as missing: 5 or null is refused, not converted. The empty
    // string is a text and passes.
    if (it == body.end() || !it->is_string()) {
        throw ApiFailure(bad_request(what, std::string("the text \"") + key + "\" is missing"));
    }
    return checked_text(it->get<std::string>(), what, key);
}

// A text that may be left out ("" then).
std::string optional_text_of(const Json& body, const char* key, const std::string& what) {
    // Only a key that is absent gives "". One that is there with null or a number still goes
    // through text_of() and fails.
    return body.contains(key) ? text_of(body, key, what) : "";
}

// Reads an optional switch that is false when left out. The text "true" or the number 1 is an
// error, so a client's slip cannot quietly count as either value.
bool flag_of(const Json& body, const char* key, const std::string& what) {
    const auto it = body.find(key);
    if (it == body.end()) return false;
    if (!it->is_boolean()) {
        throw ApiFailure(bad_request(what, std::string("\"") + key + "\" is true or false"));
    }
    return it->get<bool>();
}

std::vector<std::string> names_of(const Json& body, const std::string& what) {
    const auto it = body.find("names");
    std::vector<std::string> names;
    if (it != body.end() && it->is_array()) {
        for (const Json& name : *it) {
            // Stopping early leaves names shorter than the list, which the size comparison below
            // turns into an error. With ["a", 5, "b"], names holds 1 entry against 3, so the whole
            // request is refused instead of acting on "a" alone.
            if (!name.is_string()) break;
            names.push_back(checked_text(name.get<std::string>(), what, "names"));
        }
    }
    // The order matters: the iterator may be looked into only once it is known not to be the end.
    // An empty list is refused as well, so callers get at least one name.
    if (it == body.end() || !it->is_array() || names.empty() || names.size() != it->size()) {
        throw ApiFailure(bad_request(what, "give \"names\" as a list of document names"));
    }
    return names;
}

BoxAddress box_of(const std::string& text) { return BoxAddress::parse(text); }

// A page number as the command line takes it.
unsigned int page_of(const std::string& text, const std::string& what) {
    if (const auto page = PageSet::number(text)) return *page;
    throw ApiFailure(bad_request(what, "give a page number from 1"));
}

// The page of a download: a page number, or 0 (the default) for the whole document.
unsigned int job_page_of(const Json& body, const std::string& what) {
    const auto it = body.find("page");
    if (it == body.end()) return 0;
    // The parser stores whole numbers without a minus sign as unsigned, so -1, 2.5 and the text
    // "3" all fall through to the error.
    if (it->is_number_unsigned()) {
        // Read in 64 bits so that the number is checked as it was sent, before the cast narrows
        // it. Cast first, 4294967297 would turn into page 1 and pass.
        const auto page = it->get<std::uint64_t>();
        if (page == 0 || PageSet::number(std::to_string(page))) return static_cast<unsigned>(page);
    }
    throw ApiFailure(bad_request(what,
                                 "give \"page\" as a page number from 1, or 0 for the "
                                 "whole document"));
}

// The job of the path; a number that no job can have is a job not found.
int job_of(const Request& req) {
    const std::string text = req.matches[1];
    // The route's pattern lets only digits through, and nine of them make at most 999999999, which
    // fits an int. Without this limit std::stoi could throw on a longer number, and the client
    // would get a 500 instead of a 404.
    if (text.size() > 9) throw ApiFailure(not_found("job " + text, "no such job"));
    return std::stoi(text);
}

tarnwick::IMAGE_TYPE image_type_of(const std::string& text, const std::string& what) {
    if (const auto row = image_type_named(text)) return row->type;
    throw ApiFailure(bad_request(what, "the type is one of pdf, tiff, jpg, png"));
}

// Runs a handler, turning its failures into the JSON error object.
template <typename F>
httplib::Server::Handler guarded(F f) {
    // The handler is copied into the returned function, because the server calls it long after the
    // registration has returned.
    return [f](const Request& req, Response& res) {
        try {
            f(req, res);
        } catch (const ApiFailure& failure) {
            // ApiFailure is a std::exception too, so it has to be caught before the general case
            // below; otherwise its own status and report would be lost.
            send_error(res, failure.error());
        } catch (const CommandError& error) {
            send_error(res, api_error_of(error));
        } catch (const std::exception& e) {
            ApiError error = bad_request(req.path, e.what());
            // bad_request() serves only to build the report here. The exit code is replaced before
            // sending, and as http_status() has no case for EXIT_SOFTWARE, the answer is a 500 and
            // not a 400.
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
    // The bytes are taken as unsigned: std::isalnum must not be given a negative value, and c >> 4
    // has to stay within 0 to 15 to index kHex. For "Bü 1.pdf" in UTF-8, the two bytes of the ü
    // give "B___1.pdf" as the plain form and "B%C3%BC%201.pdf" as the encoded one.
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
                   // The thumbnail cache is handed the listing before the answer is sent, so this
                   // call is done by the time the page can ask for thumbnails of the documents
                   // listed.
                   p.thumbnails.listed(box, listing);
                   send_json(res, listing);
               }));
    server.Get("/api/document", guarded([&p](const Request& req, Response& res) {
                   send_json(res, p.ops.document(box_of(param(req, "box")), param(req, "name")));
               }));
    server.Get("/api/thumbnail", guarded([&p](const Request& req, Response& res) {
                   const auto thumb = p.thumbnails.get(box_of(param(req, "box")),
                                                       param(req, "name"), param(req, "saved"));
                   // A thumbnail can come back as a stored failure instead of an exception.
                   // Returning here also keeps the Cache-Control header off the error, so the
                   // browser is not told to keep it for an hour.
                   if (thumb->failure) return send_error(res, *thumb->failure);
                   res.set_header("Cache-Control", "private, max-age=3600");
                   res.set_content(thumb->bytes, thumb->content_type.c_str());
               }));
    server.Get("/api/preview", guarded([&p](const Request& req, Response& res) {
                   const std::string what = "preview";
                   const auto jpeg =
                       p.previews.get(box_of(param(req, "box")), param(req, "name"),
                                      param(req, "saved"), page_of(param(req, "page"), what));
                   // Only the browser's own cache may keep the picture, for an hour. The "saved"
                   // value is part of the URL, so a request with another value is not answered
                   // from the old entry.
                   res.set_header("Cache-Control", "private, max-age=3600");
                   res.set_content(*jpeg, "image/jpeg");
               }));
}

void add_changing_routes(httplib::Server& server, ApiParts& p) {
    server.Post("/api/rename", guarded([&p](const Request& req, Response& res) {
                    const Json body = body_of(req);
                    // C++ leaves the order of these arguments open, so when several texts are
                    // missing, the error may name any one of them.
                    send_json(res, p.ops.rename(box_of(text_of(body, "box", "rename")),
                                                text_of(body, "name", "rename"),
                                                text_of(body, "new_name", "rename")));
                }));
    // One handler serves both paths. It captures move by value, since the loop variable is gone
    // when a request arrives.
    for (const bool move : {false, true}) {
        server.Post(move ? "/api/move" : "/api/copy",
                    guarded([&p, move](const Request& req, Response& res) {
                        const Json body = body_of(req);
                        const std::string what = move ? "move" : "copy";
                        const BoxAddress from = box_of(text_of(body, "box", what));
                        const BoxAddress to = box_of(text_of(body, "to", what));
                        send_json(res, p.ops.transfer(move, from, text_of(body, "name", what), to,
                                                      optional_text_of(body, "new_name", what),
                                                      flag_of(body, "overwrite", what)));
                    }));
    }
    server.Post("/api/remove", guarded([&p](const Request& req, Response& res) {
                    const Json body = body_of(req);
                    const BoxAddress box = box_of(text_of(body, "box", "remove"));
                    send_json(res, p.ops.remove(box, names_of(body, "remove")));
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
                    job.page = job_page_of(body, "get");
                    // "type" may be left out and then means pdf; if it is there, it must be a text
                    // that image_type_of() knows.
                    job.type = image_type_of(
                        body.contains("type") ? text_of(body, "type", "get") : "pdf", "get");
                    const int id = p.jobs.start(job);
                    if (id < 0) throw ApiFailure(bad_request("get", "the server is stopping"));
                    // 202 and not 200: the job is accepted, but its file may not be there yet. The
                    // body is the job's status at this moment, and the dereference relies on
                    // status() knowing the id that start() has just returned.
                    send_json(res, *p.jobs.status(id), 202);
                }));
    // cpp-httplib matches a pattern against the whole path, so this route does not also take
    // /api/jobs/7/file.
    server.Get(R"(/api/jobs/(\d+))", guarded([&p](const Request& req, Response& res) {
                   const auto status = p.jobs.status(job_of(req));
                   if (!status) throw ApiFailure(not_found("job", "no such job"));
                   send_json(res, *status);
               }));
    server.Get(R"(/api/jobs/(\d+)/file)", guarded([&p](const Request& req, Response& res) {
                   const int id = job_of(req);
                   // Asking for the status first tells two cases apart: an unknown job is a 404,
                   // while a known one without a file is a 409, which a client can take as a
                   // reason to ask again later.
                   if (!p.jobs.status(id)) throw ApiFailure(not_found("job", "no such job"));
                   const auto file = p.jobs.file(id);
                   if (!file) {
                       ApiError error = bad_request("job", "the job has no file (yet)");
                       // Set by hand because the report's EXIT_USAGE would otherwise give 400.
                       error.status = 409;
                       throw ApiFailure(error);
                   }
                   res.set_header("Content-Disposition", disposition(file->file_name));
                   if (!send_file(res, file->path, file->content_type)) {
                       throw ApiFailure(bad_request("job", "the job's file is gone"));
                   }
               }));
    server.Post(R"(/api/jobs/(\d+)/cancel)", guarded([&p](const Request& req, Response& res) {
                    if (!p.jobs.cancel(job_of(req))) {
                        throw ApiFailure(not_found("job", "no such job"));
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
        // cpp-httplib calls this handler for error answers in general, including those that
        // guarded() has already written. The test for an empty body leaves those alone, and paths
        // outside /api/ keep the server's own answer.
        if (req.path.rfind("/api/", 0) == 0 && res.body.empty()) {
            send_error(res, bad_request(req.path, "no such API path; see the README"));
            // This has to come after send_error(), which sets the 400 that belongs to
            // bad_request().
            res.status = 404;
        }
    });
}

}  // namespace mfpbox::serve
