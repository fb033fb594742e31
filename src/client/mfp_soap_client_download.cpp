/*
 * Builds the requests that fetch documents, previews and thumbnails. Download and preview share
 * add_download_params and go out with different service IDs, while thumbnails send a list of
 * document names instead. The methods return once the request is queued, so the number they give
 * back says that the job was accepted, not that a file has arrived.
 */
#include "client/mfp_soap_client_impl.h"
#include "client/request_params.h"

namespace tarnwick {

using request_params::add_box_triple;

namespace {

// The parameters download and preview share; only the kind of job and the
// image type differ.
void add_download_params(RequestInfo& r, const char* download_type, const BoxHandle& box,
                         const char* image_type, const char* name, unsigned int page) {
    r.add_param("DownloadType", download_type, VT_BSTR);
    add_box_triple(r, box);
    r.add_param("ImageType", image_type, VT_BSTR);
    r.add_param("DocumentName", name, VT_BSTR);
    // The page goes out as a number, VT_UI4, while the other values added here are texts; no check
    // limits it.
    r.add_param("PageNo", page, VT_UI4);
}

}  // namespace

int MfpSoapClient::service_doc_download(const BoxHandle& box, IMAGE_TYPE image_type,
                                        const char* name, unsigned int page) {
    return impl_->request_frame(
        "service_doc_download", SERVICE_ID_DOC_DOWNLOAD,
        [&] { return impl_->check_param_service_doc_download(box, image_type, name, page); },
        [&](RequestInfo& r) {
            // Runs after the check, so get_image_type_str is not reached with a type that
            // check_doc_image_type refused.
            add_download_params(r, "download", box, SoapConst::get_image_type_str(image_type), name,
                                page);
        });
}

int MfpSoapClient::service_doc_get_preview(const BoxHandle& box, const char* name,
                                           unsigned int page) {
    // A preview is always rendered as TIFF by the device.
    return impl_->request_frame(
        "service_doc_get_preview", SERVICE_ID_DOC_GET_PREVIEW,
        [&] { return impl_->check_param_service_doc_get_preview(box, name, page); },
        [&](RequestInfo& r) { add_download_params(r, "preview", box, "TIFF", name, page); });
}

int MfpSoapClient::service_doc_get_thumbnail(const BoxHandle& box,
                                             const std::vector<std::string>* names) {
    return impl_->request_frame(
        "service_doc_get_thumbnail", SERVICE_ID_DOC_GET_THUMBNAIL,
        [&] { return impl_->check_param_service_doc_get_thumbnail(box, names); },
        [&](RequestInfo& r) {
            add_box_triple(r, box);
            // Dereferenced without a test because the check has refused null; an empty list passes
            // and reaches document_list without names.
            r.add_param(request_params::document_list("ThumbnailDocList", *names));
        });
}

int MfpSoapClient::service_doc_get_thumbnail(const BoxHandle& box,
                                             const std::vector<std::string>& names) {
    return service_doc_get_thumbnail(box, &names);
}

}  // namespace tarnwick
