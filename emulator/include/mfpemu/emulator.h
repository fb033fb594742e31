#pragma once

// mfpemu::Emulator: an emulated multi-function printer speaking the BoxService
// SOAP 1.1 protocol over real HTTP on a loopback port.
//
//   mfpemu::Emulator emu;                        // bound and serving on return
//   emu.device().add_box(mfpemu::Box{...});      // seed the state
//   client.set_server(emu.address().c_str(), false);   // "127.0.0.1:PORT"
//   emu.arm(mfpemu::Misbehaviour::unavailable()); // next request gets HTTP 503
//   ... client.service_box_get_list(...) ...
//   auto rec = emu.wait_for_request(1, 5s);       // the 1st request, as received
//   EXPECT_EQ(rec->method, "getBoxList");
//   emu.device().set_job_script({"running", "finish"});  // a download job's polls
//   emu.arm_file(mfpemu::Misbehaviour::not_found());     // next file GET gets 404
//
// Endpoint: POST /SOAP/BoxService. Each request body is parsed; the method is
// the local name of the first element inside Envelope/Body (found by local
// name, any prefix). Parameters and list entries are its child elements,
// matched by local name when unqualified or in the method's namespace (any
// prefix); an element of another namespace is no parameter. Parameters
// nested deeper than kMaxParamDepth (16) below the method make the request
// unreadable (kBadRequest, before the login is checked). A list
// (RemoveBoxList, RemoveDocList, ThumbnailDocList) that holds elements but no
// entry of its kind is refused with kInvalidParameter naming the list; an
// empty list is an empty success. Every request is recorded on arrival (recorder()), then
// the first armed misbehaviour that matches it is applied (misbehaviours()),
// then, unless the misbehaviour answers instead, the method is performed on
// device() and answered:
//
//   HTTP 200, Content-Type "text/xml; charset=utf-8":
//     <?xml version="1.0" encoding="utf-8"?>
//     <SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/"
//         SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">
//       <SOAP-ENV:Body>
//         <m:METHODResponse xmlns:m="NS">ROOT</m:METHODResponse>
//       </SOAP-ENV:Body></SOAP-ENV:Envelope>
//   where NS is the namespace of the request's method element and ROOT the
//   method's answer element (see the table below). The text is written without
//   indentation; empty texts as empty elements (<BoxNameKana/>).
//
//   Errors: HTTP 500 with a SOAP 1.1 fault in the Body:
//     <SOAP-ENV:Fault><faultcode>SOAP-ENV:Client|SOAP-ENV:Server</faultcode>
//       <faultstring>TEXT</faultstring>
//       <detail><mfp><errorcode>CODE</errorcode><errormsg>TEXT</errormsg></mfp></detail>
//     </SOAP-ENV:Fault>
//   CODE from error_codes.h; TEXT = error_text(CODE), followed by " [what]"
//   naming the parameter, box or document concerned ("Box password is wrong
//   [user_box 2]"). faultcode is SOAP-ENV:Client for kBadRequest,
//   kUnknownMethod, kWrongNamespace and kInvalidParameter, SOAP-ENV:Server for
//   the rest, SOAP-ENV:VersionMismatch for an envelope not in the SOAP 1.1
//   namespace (with kBadRequest).
//
// Faults by method (every method also: kBadRequest, kUnknownMethod,
// kWrongNamespace when Device::set_soap_namespace is set, kAuthenticationFailed
// when Device::set_login_required is on; kInvalidParameter for a missing
// parameter, a kind text that does not fit, a number or flag that does not read):
//   getBoxAttribute      kBoxNotFound, kWrongBoxPassword
//   createBox            kInvalidParameter (kind other than user_box/fax_box,
//                        number not 1..max_box_number), kBoxNumberInUse
//   getBoxMinNo          kNoFreeBoxNumber
//   modifyBox            kBoxNotFound, kWrongBoxPassword (OldBoxPassword),
//                        kBoxNumberInUse (new number); the password changes only
//                        with ChangePassword "true"; the polling box is refused
//   removeBox            only kInvalidParameter without RemoveBoxList; per box
//                        the RemoveResult is 0 (removed, with its documents),
//                        kInvalidParameter, kBoxNotFound, kWrongBoxPassword or
//                        kBoxNotRemovable (the polling box)
//   getDocList, removeDocAll, removeDoc   kBoxNotFound, kWrongBoxPassword;
//                        removeDoc's RemoveResult is 0 or kDocumentNotFound
//   getDocAttribute      + kDocumentNotFound
//   modifyDocAttribute   + kDocumentNotFound, kDocumentNameInUse
//   copyDoc, moveDoc     kBoxNotFound, kWrongBoxPassword (source or destination,
//                        a box of the source's kind), kDocumentNotFound,
//                        kDocumentNameInUse (destination name taken and
//                        OverWriteFlg "false"; with "true" it is replaced)
//   download             kInvalidParameter (DownloadType not "download"/"preview",
//                        ImageType not "TIFF"/"PDF"/"JPG"/"PNG", PageNo not a
//                        number), kBoxNotFound, kWrongBoxPassword,
//                        kDocumentNotFound, kPageNotFound (PageNo 0 or above the
//                        document's PageCount; pages count from 1)
//   getDownloadStatus    kJobNotFound (unknown JobID, or the job has ended)
//   finishDownload       kInvalidParameter (JobResult not "finish"/"cancel"),
//                        kJobNotFound
//   getThumbnail         kBoxNotFound, kWrongBoxPassword, kDocumentNotFound (for
//                        any of the documents asked for)
// A refused request changes nothing.
//
// Answers (B = <BoxBaseInfo BoxKind="KIND" BoxNumber="NO"/>):
//   getUserList      <USER_INFO_LIST><UserCount>n</UserCount>
//                      <UserInfo><UserID/><UserLoginName/><UserName/><UserNameKana/></UserInfo>*
//   getBoxList       <BOX_INFO_LIST><UserBoxCount/><FaxRecvBoxCount/><FaxSendBoxCount/>
//                      <BoxListInfo>B<BoxDetails><BoxName/><BoxOwnerID/><SecurityOption/>
//                      </BoxDetails></BoxListInfo>*   (the polling box entry: B only)
//                    counts are those of the entries listed; BoxKind "all" lists
//                    user boxes, fax boxes, then the polling box
//   getBoxAttribute, createBox, modifyBox
//                    <BOX_INFO>B<BoxDetails><BoxName/><BoxNameKana/><BoxPassword/>
//                      <BoxOwnerID/><SecurityOption/><DiskQuota/><AutoDelete/><BoxUsage/>
//                      </BoxDetails></BOX_INFO>   (BoxPassword: the box's own, as stored)
//   getBoxAttribute of the polling box, modifyFaxSendBox
//                    <BOX_INFO>B<FaxSendBoxDetails><SendAutoDelete>true|false
//                      </SendAutoDelete></FaxSendBoxDetails></BOX_INFO>
//   getBoxMinNo      <BOX_FREE_MIN_NO>B</BOX_FREE_MIN_NO>
//   removeBox        <BOX_REMOVED_LIST><RemoveInfo>B<RemoveResult>code</RemoveResult>
//                      </RemoveInfo>*   (B as requested; code 0 or an ErrorCode)
//   getDocList       <DOC_INFO_LIST>B<DocumentCount>n</DocumentCount>DOC*</DOC_INFO_LIST>
//   getDocAttribute, modifyDocAttribute   <DOC_INFO>B DOC</DOC_INFO>
//   copyDoc, moveDoc an empty <m:METHODResponse/>
//   removeDoc, removeDocAll
//                    <DOC_REMOVE>B<RemoveInfo><DocumentName/><RemoveResult/></RemoveInfo>*
//   download, getDownloadStatus
//                    <DOWNLOAD_STATUS><JobInfo><JobID>id</JobID><JobStatus>status
//                      </JobStatus><PATH>/download/id/NAME_page.ext</PATH></JobInfo>
//                      </DOWNLOAD_STATUS>
//                    PATH in every answer; NAME is the document name with every
//                    byte but letters, digits, '.', '-', '_' made '_'; ext the
//                    ImageType in lower case ("/download/1/report_2.pdf")
//   finishDownload   an empty <m:finishDownloadResponse/>
//   getThumbnail     <THUMBNAIL>B DOC<Image><ImageData>base64</ImageData>
//                      <ImageSize>n</ImageSize><ImageType>JPG</ImageType></Image>
//                      </THUMBNAIL>   (Image as Device::set_thumbnail_style says)
//                    for the DocumentName asked for; a ThumbnailDocList of
//                    DocumentInfo/DocumentName entries instead gets one
//                    THUMBNAIL per entry, in order
//   DOC of a user box: <UserDocInfo><DocumentName/><PageCount/><Resolution/><DataSize/>
//                      <SaveDate/><DocumentSize/><Color/></UserDocInfo>
//   DOC of a fax or polling box: <FaxDocInfo>... the five common ...<FaxNumber/>
//                      <FaxName/><IFaxInfo/></FaxDocInfo>
//
// Download jobs (download.h). "download" starts job 1, 2, 3, ... and answers
// the start status (Device::set_download_start_status, "running" by default);
// each "getDownloadStatus" answers the job's next scripted status
// (Device::set_job_script, {"finish"} by default; the last one repeats);
// "finishDownload" records its JobResult and ends the job. The file is a
// PreparedFile of the document's download_size (else Device::download_size,
// 150000 bytes) whose bytes follow from box, document, page and ImageType;
// for a rendered document, the picture of the page (see below).
//
// GET /SOAP/BoxService?wsdl answers, without login, the WSDL of this service
// (emulator/wsdl/boxservice.wsdl) for the device's namespace (or, while it
// accepts any, the one mfpbox uses by default) with soap:address endpoint().
//
// The web server: every other GET, whatever its path, asks for a file. The PATH of a job
// whose latest status is "finish" and that has not ended answers 200 with the
// file, Content-Length set, Content-Type by ImageType ("application/pdf",
// "image/tiff", "image/jpeg", "image/png"), streamed in 64 KiB blocks; any
// other path, or that path before "finish" or after finishDownload, answers
// 404 "Not Found" (text/plain). GETs are recorded in file_recorder() and meet
// only the misbehaviours armed by arm_file(): Delay, Unavailable, Raw
// (not_found() is a 404), EmptyBody and DropMidBody as for SOAP, Chunked and
// UntilClose to leave Content-Length out; the XML kinds send their envelopes.
// A GET of a served file with "Range: bytes=N-", "bytes=N-M" or "bytes=-S"
// answers 206 with those bytes and "Content-Range: bytes N-M/SIZE"; a range
// that starts at or beyond the end answers 416 with "Content-Range: bytes
// */SIZE"; other Range texts (several ranges, other units) get the whole file.
// File answers carry "Accept-Ranges: bytes". DropMidBody cuts the answer's
// own body (the part, for a Range); IgnoreRange answers 200 with the whole file;
// Damage serves the file (any range of it) with bytes changed, length kept.
//
// Misbehaviours answer instead of the method (it is not performed), except
// Delay, DropMidBody, Chunked and UntilClose, which perform it. A pending Delay
// ends at stop() with HTTP 503.
//
// Demonstration documents (Document::rendered) download as real files: each
// page drawn with its box, name and page number, as a one-page PDF or a
// 100 dpi PNG, TIFF or JPEG; the demonstration thumbnails are small PNG
// pictures (ThumbnailStyle::rendered). Other documents get the generated bytes.
//
// Threads: the server accepts on a thread of its own and serves each open
// connection on a thread of its own (at most EmulatorOptions::max_connections,
// kept for later connections); every public operation here may be called
// from any thread.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mfpemu/device.h"
#include "mfpemu/download.h"
#include "mfpemu/error_codes.h"
#include "mfpemu/misbehaviour.h"
#include "mfpemu/recorder.h"
#include "mfpemu/state_file.h"

namespace mfpemu {

struct EmulatorOptions {
    // EmulatorOptions{"127.0.0.1", 8080} names the address alone.
    EmulatorOptions(std::string host_address = "127.0.0.1", int port_number = 0)
        : host(std::move(host_address)), port(port_number) {}

    std::string host;  // must be a loopback address (127.0.0.0/8 or ::1)
    int port;          // 0: an ephemeral port chosen at bind

    // The device's data, set before the server starts:
    // the demonstration device (seed_demo in device.h) ...
    bool demo = false;
    // ... and large generated lists (seed_users, seed_documents).
    std::size_t bulk_users = 0;
    std::size_t bulk_documents = 0;
    // Not empty: users, boxes and documents live in this directory
    // (state_file.h). When it holds a state file, that is loaded instead of
    // the seeds above (a demo device still gets seed_demo_settings); when not,
    // the seeded device is saved there at once. Every request that changes the
    // state saves it again. The constructor throws StateFileError when the
    // file is damaged or the directory cannot be written.
    std::string state_directory;

    // Bounds that keep a slow or hostile client from holding the server or
    // its memory. A request body above max_body_bytes is answered 413 unread.
    std::size_t max_body_bytes = 4u << 20;
    // Once a request's first byte has come, all of its bytes must come within
    // this, or the connection is closed.
    std::chrono::milliseconds request_deadline{10000};
    // Connections open at once; more are answered 503 and closed.
    std::size_t max_connections = 256;
    // What recorder() and file_recorder() keep (the latest requests).
    RecordLimit record;

    // Serve https instead of http, with a fresh key and a self-signed
    // certificate for `host` (and localhost) made at start, held in memory.
    bool tls = false;

    // Not empty: answer from this trace of mfpbox (--trace) instead of the
    // device's state (trace_replay.h in the sources); the constructor throws
    // std::runtime_error for a trace that cannot be read.
    std::string replay_file;
};

class Emulator {
  public:
    // Binds and starts serving before it returns. Throws std::runtime_error
    // when the host is not a loopback address or the port cannot be bound.
    explicit Emulator(EmulatorOptions options = {});
    // Stops (see stop()).
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // Writes the state to EmulatorOptions::state_directory now, for changes
    // made through device(); does nothing without one. Throws StateFileError.
    void save_state();

    // Stops serving and joins the server: pending delays end at once, every
    // open connection is closed at once (a request half-read or an answer
    // half-sent is cut). Idempotent.
    void stop();

    int port() const;
    std::string host() const;
    // "127.0.0.1:PORT" ("[::1]:PORT" for IPv6), the text a client passes as
    // its server.
    std::string address() const;
    // "http://127.0.0.1:PORT/SOAP/BoxService" ("https://" with tls).
    std::string endpoint() const;
    // "http://", or "https://" with tls.
    std::string scheme() const;

    // With tls: the pin of the server's key ("sha256//BASE64", as libcurl's
    // CURLOPT_PINNEDPUBLICKEY takes it) and its certificate as PEM text (for
    // a client's CA file). Empty without tls.
    std::string tls_pin() const;
    std::string tls_certificate_pem() const;

    Device& device();
    Recorder& recorder();
    MisbehaviourPlan& misbehaviours();

    // Shorthands for recorder() and misbehaviours().
    void arm(Misbehaviour m, int count = 1);
    std::vector<RequestRecord> requests() const;
    std::size_t request_count() const;
    // Waits for the `n`th request (1-based); nullopt when it did not come in time.
    std::optional<RequestRecord> wait_for_request(std::size_t n,
                                                  std::chrono::milliseconds timeout) const;

    // Requests answered so far, including misbehaved and faulted ones (counted
    // when the handler has finished, before the bytes reach the client).
    std::size_t answered_count() const;

    // --- the device's web server: GETs of prepared files (every GET)
    // "http://127.0.0.1:PORT" + path ("https://" with tls).
    std::string file_url(const std::string& path) const;
    // GETs received, in order, recorded before any misbehaviour (http_method,
    // path and headers filled; parsed false).
    Recorder& file_recorder();
    std::vector<RequestRecord> file_requests() const;
    // Misbehaviours for GETs only; SOAP requests never meet them, nor GETs
    // those of arm(). `method` (only_for) is matched against the path.
    MisbehaviourPlan& file_misbehaviours();
    void arm_file(Misbehaviour m, int count = 1);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mfpemu
