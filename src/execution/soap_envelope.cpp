/*
 * Writes the request in a single pass: the envelope, body and method element are opened in that
 * order, each parameter writes itself inside, and the three close in reverse.
 */
#include "execution/soap_envelope.h"

#include "platform/xml_writer.h"
#include "tarnwick/request.h"

namespace tarnwick {

std::string build_soap_envelope(const RequestInfo& request, const std::string& soap_namespace) {
    XmlWriter writer;
    writer.start_envelope(XmlWriter::ENCODING_NAMESPACE);
    writer.start_body("");
    writer.start_element(request.get_soap_method(), "m", soap_namespace);
    for (int i = 0; i < request.get_param_count(); ++i) request.get_param(i).write_xml(writer);
    writer.end_element();
    writer.end_body();
    writer.end_envelope();
    return writer.take();
}

}  // namespace tarnwick
