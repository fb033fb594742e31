/*
 * Builds the requests that list, change, copy, move and remove documents in a box. Every operation
 * passes through request_frame, which runs the check lambda and, if it passes, the lambda that
 * adds the parameters after the account. The checks stop null names and lists, so the adding
 * lambdas use these pointers untested. The exception is the destination name of copy and move,
 * which may be null and is replaced in add_doc_transfer_params.
 */
#include "client/mfp_soap_client_impl.h"
#include "client/request_params.h"

namespace tarnwick {

using request_params::add_box_triple;
using request_params::flag_text;

int MfpSoapClient::service_doc_get_list(const BoxHandle& box) {
    return impl_->request_frame(
        "service_doc_get_list", SERVICE_ID_DOC_GET_LIST,
        [&] { return impl_->check_param_service_doc_get_list(&box); },
        [&](RequestInfo& r) { add_box_triple(r, box); });
}

int MfpSoapClient::service_doc_get_info(const BoxHandle& box, const char* name) {
    return impl_->request_frame(
        "service_doc_get_info", SERVICE_ID_DOC_GET_INFO,
        [&] { return impl_->check_param_service_doc_get_info(box, name); },
        [&](RequestInfo& r) {
            add_box_triple(r, box);
            r.add_param("DocumentName", name, VT_BSTR);
        });
}

int MfpSoapClient::service_doc_modify(const BoxHandle& box, const char* old_name,
                                      const char* new_name) {
    return impl_->request_frame(
        "service_doc_modify", SERVICE_ID_DOC_MODIFY,
        [&] { return impl_->check_param_service_doc_modify(box, old_name, new_name); },
        [&](RequestInfo& r) {
            add_box_triple(r, box);
            // The present name goes out as OldDocumentName and the wanted one as DocumentName;
            // swapping them would ask for the reverse renaming.
            r.add_param("OldDocumentName", old_name, VT_BSTR);
            r.add_param("DocumentName", new_name, VT_BSTR);
        });
}

int MfpSoapClient::service_doc_copy(const BoxHandle& src, const BoxHandle& dst, bool overwrite,
                                    const char* src_name, const char* dst_name) {
    return impl_->request_frame(
        "service_doc_copy", SERVICE_ID_DOC_COPY,
        [&] {
            // The check does not look at overwrite or dst_name, so a null dst_name gets through to
            // add_doc_transfer_params, which handles it.
            return impl_->check_param_service_doc_copy(src, dst, overwrite, src_name, dst_name);
        },
        [&](RequestInfo& r) {
            Impl::add_doc_transfer_params(r, src, dst, overwrite, src_name, dst_name);
        });
}

int MfpSoapClient::service_doc_move(const BoxHandle& src, const BoxHandle& dst, bool overwrite,
                                    const char* src_name, const char* dst_name) {
    return impl_->request_frame(
        "service_doc_move", SERVICE_ID_DOC_MOVE,
        [&] {
            return impl_->check_param_service_doc_move(src, dst, overwrite, src_name, dst_name);
        },
        [&](RequestInfo& r) {
            // Moving differs from copying just by its service ID and log name; the parameters are
            // the same, OverWriteFlg included.
            Impl::add_doc_transfer_params(r, src, dst, overwrite, src_name, dst_name);
        });
}

// Static because it works on its arguments alone: request_frame has already added the account from
// the client's state before it runs.
void MfpSoapClient::Impl::add_doc_transfer_params(RequestInfo& r, const BoxHandle& src,
                                                  const BoxHandle& dst, bool overwrite,
                                                  const char* src_name, const char* dst_name) {
    // The destination keeps the source's kind, so only its number is sent.
    r.add_param("SrcBoxKind", src.get_type_str(), VT_BSTR);
    r.add_param("SrcBoxNumber", src.get_no(), VT_BSTR);
    r.add_param("SrcBoxPassword", src.get_pass(), VT_BSTR);
    r.add_param("DstBoxNumber", dst.get_no(), VT_BSTR);
    r.add_param("DstBoxPassword", dst.get_pass(), VT_BSTR);
    r.add_param("OverWriteFlg", flag_text(overwrite), VT_BSTR);
    r.add_param("SrcDocumentName", src_name, VT_BSTR);
    // Only null falls back: src_name "scan" with a null dst_name sends "scan" for both, while an
    // empty dst_name is sent as it is.
    r.add_param("DstDocumentName", dst_name ? dst_name : src_name, VT_BSTR);
}

int MfpSoapClient::service_doc_remove(const BoxHandle& box, const std::vector<std::string>* names) {
    return impl_->request_frame(
        "service_doc_remove", SERVICE_ID_DOC_REMOVE,
        [&] { return impl_->check_param_service_doc_remove(box, names); },
        [&](RequestInfo& r) {
            add_box_triple(r, box);
            // The check has found names non-null; an empty list passes too, and then document_list
            // gets no names.
            r.add_param(request_params::document_list("RemoveDocList", *names));
        });
}

int MfpSoapClient::service_doc_remove(const BoxHandle& box, const std::vector<std::string>& names) {
    return service_doc_remove(box, &names);
}

int MfpSoapClient::service_doc_remove_all(const BoxHandle& box) {
    return impl_->request_frame(
        "service_doc_remove_all", SERVICE_ID_DOC_REMOVE_ALL,
        [&] { return impl_->check_param_service_doc_remove_all(box); },
        [&](RequestInfo& r) { add_box_triple(r, box); });
}

}  // namespace tarnwick
