/*
 * Describes one downloaded page: its box, document, page number, image type and local file. The
 * values come from the parameters of the request, not from the answer, so set_request_info does
 * the filling and load_xml only logs. get_download_path builds the local file name from the same
 * parameters. Both read them through param_text, so a parameter the request lacks counts as empty
 * text.
 */
#include <cstring>

#include "result/local_file_name.h"
#include "tarnwick/log.h"
#include "tarnwick/result.h"

namespace tarnwick {

namespace {

// The text of a top-level parameter; "" when the request lacks it.
const char* param_text(const RequestInfo& request, const char* name) {
    const SoapParam* param = request.get_param(name);
    return param != nullptr ? param->get_value().c_str() : "";
}

}  // namespace

ResultInfo_Download::ResultInfo_Download(const RequestInfo& request, RESULT_CODE code)
    : ResultInfo(request, code) {}

ResultInfo_Download::~ResultInfo_Download() = default;

void ResultInfo_Download::load_xml(const XmlNode&) {
    // The answer to finishDownload carries nothing the result needs.
    LogManager::log().puts(Log::FINE, "ResultInfo_Download::loadXml()");
}

void ResultInfo_Download::set_box_path(const BoxPath& path) {
    // Handing in the result's own path changes nothing. From another path only the type and the
    // number are taken over.
    if (&path != &box_path_) {
        box_path_.set_type(path.get_type());
        box_path_.set_no(path.get_no());
    }
}

void ResultInfo_Download::set_doc_name(const char* name) {
    doc_name_ = name != nullptr ? name : "";
}

void ResultInfo_Download::set_local_file_path(const char* path) {
    local_file_path_ = path != nullptr ? path : "";
}

void ResultInfo_Download::set_request_info(const RequestInfo& request) {
    set_service_id(request.get_service_id());
    set_box_no(param_text(request, "BoxNumber"));
    set_box_type(SoapConst::get_box_type(param_text(request, "BoxKind")));
    set_image_type(SoapConst::get_image_type(param_text(request, "ImageType")));
    set_doc_name(param_text(request, "DocumentName"));
    // A missing PageNo gives page 0, because to_uint reads empty text as 0.
    set_page_no(XmlParseUtil::to_uint(param_text(request, "PageNo")));
}

// Parameters user_box, 1, scan0001, 1 and PDF give the name user_box_1_scan0001_1.PDF, which goes
// to local_file_name together with dir. A missing parameter leaves its place empty, but the
// separators stay.
std::string ResultInfo_Download::get_download_path(const char* dir, const RequestInfo& request) {
    std::string name = param_text(request, "BoxKind");
    name += '_';
    name += param_text(request, "BoxNumber");
    name += '_';
    name += param_text(request, "DocumentName");
    name += '_';
    name += param_text(request, "PageNo");
    name += '.';
    const char* type = param_text(request, "ImageType");
    // A JPG download is kept under the extension TIFF.
    name += std::strcmp(type, "JPG") == 0 ? "TIFF" : type;
    return local_file_name(dir, name);
}

}  // namespace tarnwick
