// Building a request of 14 parameters and writing it into a SOAP envelope,
// with the log on (one string stream) and with no log output.
#include <benchmark/benchmark.h>

#include <sstream>

#include "platform/xml_writer.h"
#include "tarnwick/log.h"
#include "tarnwick/request.h"

namespace {

using namespace tarnwick;

// Everything is made afresh on each call, so constructing the request, adding the parameters and
// writing the XML are all measured.
std::string build_and_write() {
    RequestInfo request(SERVICE_ID_BOX_MODIFY, 1234, "192.168.10.20");
    request.add_param("UserName", "operator", VT_BSTR);
    request.add_param("UserPassword", "secret", VT_BSTR);
    request.add_param("BoxKind", "user_box", VT_BSTR);
    request.add_param("BoxNo", 12u, VT_UI4);
    request.add_param("BoxPassword", "1234", VT_BSTR);
    // XML text cannot hold a raw & or <, so this value gives the writer markup characters to deal
    // with.
    request.add_param("BoxName", "Scans & <drafts>", VT_BSTR);
    request.add_param("SecurityMode", "public", VT_BSTR);
    request.add_param("ChangePassword", "false", VT_BSTR);
    request.add_param("NewBoxPassword", "", VT_BSTR);
    request.add_param("ImageType", "pdf", VT_BSTR);
    request.add_param("ColorMode", "full_color", VT_BSTR);
    request.add_param("Resolution", 600u, VT_UI4);
    request.add_param("AutoDelete", 7, VT_I4);
    request.add_param("Comment", "benchmark box", VT_BSTR);

    XmlWriter w;
    w.start_envelope();
    w.start_body();
    w.start_element(request.get_soap_method(), "m", "http://www.example.com/BoxService");
    for (int i = 0; i < request.get_param_count(); ++i) {
        request.get_param(i).write_xml(w);
    }
    w.end_element();
    w.end_body();
    w.end_envelope();
    return w.str();
}

void BM_Request14Params(benchmark::State& state) {
    const bool logged = state.range(0) != 0;
    std::ostringstream out;
    Log& log = LogManager::log();
    // The argument decides only whether the stream is attached; the work in the loop is the same
    // for both runs.
    if (logged) log.append_output(&out);
    for (auto _ : state) {
        benchmark::DoNotOptimize(build_and_write());
        // Past 1 MiB (1 << 20 = 1,048,576 bytes) the stream is emptied with the clock stopped,
        // which bounds its memory without charging the run. With no output attached the position
        // stays at 0 and this never happens.
        if (out.tellp() > (1 << 20)) {
            state.PauseTiming();
            out.str("");
            state.ResumeTiming();
        }
    }
    // The stream is a local, so it has to be detached before the function returns; otherwise the
    // log would be left with a pointer to a destroyed object.
    log.remove_all_output();
    state.SetLabel(logged ? "log to one string stream" : "no log output");
}
BENCHMARK(BM_Request14Params)->Arg(1)->Arg(0);

}  // namespace

BENCHMARK_MAIN();
