/*
 * Decides whether an operation's arguments may go into a request. request_frame calls these checks
 * before it draws a number, and a false result makes the operation return -1. The checks let
 * SoapParamChecker fill a local error text and end in refuse, which logs it, at the first argument
 * that fails. Later arguments are then not examined, so a refused operation leaves one line
 * however many arguments are wrong.
 */
#include "client/mfp_soap_client_impl.h"
#include "tarnwick/log.h"
#include "tarnwick/soap_param_checker.h"

namespace tarnwick {

namespace {

using Check = SoapParamChecker;

// The one line a refused operation leaves; the caller only sees -1.
bool refuse(const std::string& error) {
    // Returning false lets callers write check || refuse(error): a passed check skips the log
    // line, a failed one logs it and yields false.
    LogManager::log().puts(Log::ERR, "Invalid parameter [%s]", error.c_str());
    return false;
}

}  // namespace

bool MfpSoapClient::Impl::check_param_service_box_get_list(BOX_TYPE kind) {
    std::string error;
    return Check::check_box_type(error, kind) || refuse(error);
}

bool MfpSoapClient::Impl::check_param_service_box_get_min_no(BOX_TYPE kind) {
    std::string error;
    return Check::check_box_type(error, kind) || refuse(error);
}

bool MfpSoapClient::Impl::check_param_service_box_get_info(const BoxHandle& box) {
    std::string error;
    return Check::check_box_handle(error, box) || refuse(error);
}

bool MfpSoapClient::Impl::check_param_service_box_create(const BoxInfo& box) {
    std::string error;
    return Check::check_box_info(error, box) || refuse(error);
}

bool MfpSoapClient::Impl::check_param_service_box_modify(const BoxHandle& box,
                                                         const BoxInfo& info) {
    std::string error;
    // The handle is checked before the new data; when both are bad, the line tells of the handle.
    return (Check::check_box_handle(error, box) && Check::check_box_info(error, info)) ||
           refuse(error);
}

bool MfpSoapClient::Impl::check_param_service_box_remove(const std::vector<BoxHandle>* boxes) {
    // Tested before the loop, which dereferences boxes.
    if (boxes == nullptr) return refuse("BoxHandleList is NULL");
    std::string error;
    for (const BoxHandle& box : *boxes) {
        // With three boxes and a bad second one, the third is not looked at. An empty list runs no
        // test and passes.
        if (!Check::check_box_handle(error, box)) return refuse(error);
    }
    return true;
}

bool MfpSoapClient::Impl::check_param_service_doc_get_list(const BoxHandle* box) {
    // service_doc_get_list passes the address of its reference, so null can only come from another
    // caller.
    if (box == nullptr) return refuse("BoxHandle is NULL");
    std::string error;
    return Check::check_box_handle(error, box) || refuse(error);
}

bool MfpSoapClient::Impl::check_param_service_doc_remove_all(const BoxHandle& box) {
    std::string error;
    return Check::check_box_handle(error, box) || refuse(error);
}

bool MfpSoapClient::Impl::check_param_service_doc_get_info(const BoxHandle& box, const char* name) {
    std::string error;
    return (Check::check_box_handle(error, box) && Check::check_str_is_null(error, name)) ||
           refuse(error);
}

bool MfpSoapClient::Impl::check_param_service_doc_modify(const BoxHandle& box, const char* old_name,
                                                         const char* new_name) {
    std::string error;
    // Box first, then the old and the new name; the two names are not compared, so equal ones
    // pass.
    return (Check::check_box_handle(error, box) && Check::check_str_is_null(error, old_name) &&
            Check::check_str_is_null(error, new_name)) ||
           refuse(error);
}

bool MfpSoapClient::Impl::check_param_service_doc_copy(const BoxHandle& src, const BoxHandle& dst,
                                                       bool /*overwrite*/, const char* src_name,
                                                       const char* /*dst_name*/) {
    // A missing destination name means the source name; the flag has no wrong value.
    std::string error;
    return (Check::check_box_handle(error, src) && Check::check_box_handle(error, dst) &&
            Check::check_str_is_null(error, src_name)) ||
           refuse(error);
}

bool MfpSoapClient::Impl::check_param_service_doc_move(const BoxHandle& src, const BoxHandle& dst,
                                                       bool overwrite, const char* src_name,
                                                       const char* dst_name) {
    // Whatever is tightened or relaxed in the copy check holds for moving as well.
    return check_param_service_doc_copy(src, dst, overwrite, src_name, dst_name);
}

bool MfpSoapClient::Impl::check_param_service_doc_remove(const BoxHandle& box,
                                                         const std::vector<std::string>* names) {
    // Names held in strings are never null, so the entries always pass and
    // the check is the thumbnail list's.
    return check_param_service_doc_get_thumbnail(box, names);
}

bool MfpSoapClient::Impl::check_param_service_doc_get_thumbnail(
    const BoxHandle& box, const std::vector<std::string>* names) {
    std::string error;
    // The box comes first here: a bad box together with null names is logged as the box's error.
    // An empty list passes.
    if (!Check::check_box_handle(error, box)) return refuse(error);
    return names != nullptr || refuse("DocumentNameList is NULL");
}

bool MfpSoapClient::Impl::check_param_service_doc_download(const BoxHandle& box, int image_type,
                                                           const char* name,
                                                           unsigned int /*page*/) {
    std::string error;
    // image_type is checked before request_frame lets service_doc_download turn it into text. The
    // page number is not checked, so 0 passes too.
    return (Check::check_box_handle(error, box) && Check::check_doc_image_type(error, image_type) &&
            Check::check_str_is_null(error, name)) ||
           refuse(error);
}

bool MfpSoapClient::Impl::check_param_service_doc_get_preview(const BoxHandle& box,
                                                              const char* name,
                                                              unsigned int /*page*/) {
    std::string error;
    // There is no image type to check, as service_doc_get_preview sends a fixed one.
    return (Check::check_box_handle(error, box) && Check::check_str_is_null(error, name)) ||
           refuse(error);
}

}  // namespace tarnwick
