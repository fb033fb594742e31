#pragma once

// Results of device requests and their delivery to the application.
//
// Every request a worker runs ends in exactly one result, derived from
// ResultInfo. The worker reads the device's answer into it, hands it to the
// client's Callback and destroys it as soon as the delivery returns: the
// application reads a result only while it is being delivered and copies what
// it wants to keep. Results are made, filled, delivered and destroyed on one
// worker thread and need no locking.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tarnwick/export.h"
#include "tarnwick/record.h"
#include "tarnwick/request.h"
#include "tarnwick/xml_node.h"
#include "tarnwick/xml_parse_util.h"

namespace tarnwick {

// Internal: a download directory held open (see ResultInfo_Thumbnail).
class LocalDirectory;

// Outcome of a request; the first parameter of the result message.
enum RESULT_CODE : std::int32_t {
    RESULT_CODE_SUCCESS = 0,       // done, response read
    RESULT_CODE_CANCEL = 1,        // cancelled before it ended
    RESULT_CODE_SOAP_FAULT = 2,    // the device answered with a fault, or a download job failed
    RESULT_CODE_CLIENT_ERROR = 3,  // the exchange failed on this side
    RESULT_CODE_SERVER_ERROR = 4,  // the device's answer was not readable as expected
    RESULT_CODE_HTTP_ERROR = 5,    // fetching a downloaded file failed
    RESULT_CODE_BUSY = 6,          // the device is busy
    RESULT_CODE_TIMEOUT = 7,       // the exchange timed out
};

// The error code of a fault's detail. Codes the device sends pass through as
// they are; these are the ones the library sets itself.
enum SOAP_RESULT_CODE : std::int32_t {
    SOAP_RESULT_CODE_NONE = 0,
    SOAP_RESULT_CODE_INVALID_RESPONSE = 2,
    SOAP_RESULT_CODE_DEVICE_ERROR = 3,
    SOAP_RESULT_CODE_HTTP_ERROR = 4,
    SOAP_RESULT_CODE_CLIENT_ERROR = 14,
};

// Error code (decimal text, empty for none) and error message of a fault.
// A null text is stored as the empty text.
class TARNWICK_API SoapFaultDetail {
  public:
    SoapFaultDetail(const char* error_code = nullptr, const char* error_msg = nullptr);

    const char* get_error_code() const { return error_code_.c_str(); }
    const char* get_error_msg() const { return error_msg_.c_str(); }
    void set_error_code(const char* code);
    void set_error_msg(const char* msg);

  private:
    std::string error_code_;
    std::string error_msg_;
};

// A SOAP fault: fault code, fault string and the device's detail. All texts are
// empty until set; getters never return null.
class TARNWICK_API SoapFault {
  public:
    // Only fault code and fault string are stored; the detail starts empty
    // (the last two texts are accepted and ignored).
    SoapFault(const char* fault_code = nullptr, const char* fault_string = nullptr,
              const char* error_code = nullptr, const char* error_msg = nullptr);

    const char* get_fault_code() const { return fault_code_.c_str(); }
    const char* get_fault_string() const { return fault_string_.c_str(); }
    const char* get_error_code() const { return detail_.get_error_code(); }
    const char* get_error_msg() const { return detail_.get_error_msg(); }

    void set_fault_code(const char* code);
    void set_fault_string(const char* text);
    void set_error_msg(const char* msg) { detail_.set_error_msg(msg); }
    // Stores the text unchanged.
    void set_error_code(const char* code) { detail_.set_error_code(code); }
    // Stores the number as decimal text; 0 stores the empty text.
    void set_error_code(int code);

  private:
    std::string fault_code_;
    std::string fault_string_;
    SoapFaultDetail detail_;
};

// Base of every result: which request it answers, its outcome and its fault.
// A result the factory made keeps its class whatever its later code; read the
// class-specific fields only when get_result_code() is RESULT_CODE_SUCCESS.
class TARNWICK_API ResultInfo {
  public:
    ResultInfo(const RequestInfo& request, RESULT_CODE code);
    ResultInfo(const ResultInfo&) = default;
    ResultInfo& operator=(const ResultInfo&) = default;
    virtual ~ResultInfo();

    // Reads the SOAP Body of a normal response. This base version reads
    // nothing (the answers to copyDoc and moveDoc carry nothing to read).
    virtual void load_xml(const XmlNode& body);

    // Reads the SOAP Fault element into the fault record. Returns false (and
    // sets RESULT_CODE_SERVER_ERROR) when the element is not a Fault. Throws the
    // XML reader's error when the element is missing, lacks faultstring or
    // faultcode, or has a detail without an mfp element.
    bool load_fault(const XmlNode& fault);

    // Makes the result for the request's service, with RESULT_CODE_SUCCESS; the
    // caller owns it. Logs "Unknown ServiceID(%d)" and returns null for a
    // service without a result class.
    static ResultInfo* create_result_info(const RequestInfo& request);

    // Marks an outcome: stores the code, sets the fault code for client (3)
    // and server (4) errors, the detail's error code (0 empties it) and, when
    // text is not null, the error message, which is also logged (ERR when
    // error_code is not 0, else INFO). The fault string is never touched.
    void set_result_code(RESULT_CODE code, int error_code, const char* text);

    void set_service_id(SERVICE_ID id) { service_id_ = id; }
    SERVICE_ID get_service_id() const { return service_id_; }
    int get_req_id() const { return req_id_; }
    RESULT_CODE get_result_code() const { return result_code_; }

    const char* get_fault_code() const { return fault_.get_fault_code(); }
    const char* get_fault_string() const { return fault_.get_fault_string(); }
    const char* get_error_msg() const { return fault_.get_error_msg(); }
    // The detail's error code text read as a decimal integer (0 when empty).
    SOAP_RESULT_CODE get_error_code() const;

    SoapFault& get_soap_fault() { return fault_; }
    const SoapFault& get_soap_fault() const { return fault_; }

  protected:
    // The first element, depth first from node itself, whose local name is
    // name. When nothing below an element matches, that element itself is
    // returned; a null node comes back only when node is no element. Callers
    // compare the local name of what they get.
    static XmlNode search_node(const XmlNode& node, const char* name);

    // The reading steps every result shares: a null body, a missing or
    // wrongly named root and any XML reader error become
    // RESULT_CODE_SERVER_ERROR with their message; what was read before an
    // error stays. prepare runs after the null check and before the root is
    // searched; read gets the root element.
    void read_root(const XmlNode& body, const char* root_name,
                   const std::function<void(const XmlNode& root)>& read,
                   const std::function<void()>& prepare = nullptr);

  private:
    void load_fault_detail_xml(const XmlNode& detail);

    SERVICE_ID service_id_;
    int req_id_;
    RESULT_CODE result_code_;
    SoapFault fault_;
};

class ResultInfo_DownloadProgress;

// Anything that receives result messages, in place of a window.
class TARNWICK_API ResultWindow {
  public:
    virtual ~ResultWindow() = default;
    // Synchronous: returns when the message has been handled.
    virtual long send_message(unsigned int message, std::uintptr_t wparam,
                              std::intptr_t lparam) = 0;
    // A download progress notice as RESULT_MESSAGE. By default the same
    // synchronous send_message; a window may instead keep a copy and return
    // at once.
    virtual long send_progress(const ResultInfo_DownloadProgress& notice, std::uintptr_t wparam);
};
using WindowHandle = ResultWindow*;

// The result message: wparam is the result code, lparam the address of the
// ResultInfo, valid only while the message is handled.
constexpr unsigned int RESULT_MESSAGE = 0x0800;

// Delivers results to a window. Derive and override operator() to take the
// delivery over. The client keeps only a reference to a Callback given to it;
// the library never destroys one.
class TARNWICK_API Callback {
  public:
    Callback(WindowHandle window = nullptr);
    Callback(const Callback& other);
    Callback& operator=(const Callback& other);

    // Logs the new handle at FINE and stores it; null stops the delivery.
    void set_windows_handle(WindowHandle window);
    WindowHandle get_windows_handle() const { return window_.load(std::memory_order_acquire); }

    // Logs the result and sends RESULT_MESSAGE to the window, synchronously.
    // Runs on worker threads; with a null handle nothing is sent.
    virtual void operator()(ResultInfo& result) const;

  private:
    std::atomic<WindowHandle> window_;
};

// A ready window for applications with their own main loop: results sent from
// worker threads are queued and handled on the thread that owns the window,
// one at a time, in the order they arrived. A final result blocks its worker
// until it has been handled. A download progress notice does not: the window
// keeps its own copy and the worker goes on at once; a newer notice of the
// same request replaces an older one not yet handled (in its place in the
// queue), so a slow main loop sees the latest figures and never a backlog.
// The handler gets the copy's address, valid while it runs.
//
// The owning thread (the one that constructs the window) watches fd(): it is
// readable while a message waits. It then calls dispatch() or
// dispatch_pending(), which run the handler on the owning thread and release
// the workers. A message sent from the owning thread itself is handled at
// once. Destroying the window releases every waiting worker (their
// send_message returns 0 without the message being handled); it must happen
// on the owning thread, outside the handler.
class TARNWICK_API QueuedResultWindow : public ResultWindow {
  public:
    using Handler =
        std::function<void(unsigned int message, std::uintptr_t wparam, std::intptr_t lparam)>;

    // Throws std::system_error when no event descriptor can be made.
    explicit QueuedResultWindow(Handler handler);
    ~QueuedResultWindow() override;
    QueuedResultWindow(const QueuedResultWindow&) = delete;
    QueuedResultWindow& operator=(const QueuedResultWindow&) = delete;

    // Any thread. Returns 1 once the handler has run for this message, 0 when
    // the window was destroyed first.
    long send_message(unsigned int message, std::uintptr_t wparam, std::intptr_t lparam) override;
    // Keeps a copy of the notice and returns 1 at once (0 when the window is
    // being destroyed).
    long send_progress(const ResultInfo_DownloadProgress& notice, std::uintptr_t wparam) override;

    // Any thread: drops the messages of that sending thread that wait in the
    // queue; a sender blocked on one returns 0. Used when a worker is given
    // up, so that no handler runs for it afterwards.
    void withdraw(std::thread::id sender);

    // Readable (poll POLLIN) while at least one message waits. Owned by the
    // window; do not read or close it.
    int fd() const;

    // Owning thread: handles the oldest waiting message; false when none waits.
    bool dispatch();
    // Owning thread: handles every message waiting now; returns how many.
    std::size_t dispatch_pending();
    // Owning thread: waits up to timeout_ms (negative: no limit) for a message
    // and handles it; false when none came in time.
    bool wait_and_dispatch(int timeout_ms);

    std::thread::id owner_thread() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// One user the device knows. A value type; texts are never null.
class TARNWICK_API UserInfo {
  public:
    UserInfo() = default;
    UserInfo(const UserInfo&) = default;
    UserInfo& operator=(const UserInfo&) = default;
    UserInfo(UserInfo&&) = default;
    UserInfo& operator=(UserInfo&&) = default;
    virtual ~UserInfo();

    const char* get_user_id() const { return user_id_.c_str(); }
    const char* get_user_login_name() const { return user_login_name_.c_str(); }
    const char* get_user_name() const { return user_name_.c_str(); }
    const char* get_user_name_kana() const { return user_name_kana_.c_str(); }
    // A null text is stored as the empty text.
    void set_user_id(const char* text);
    void set_user_login_name(const char* text);
    void set_user_name(const char* text);
    void set_user_name_kana(const char* text);

    // Fills the four fields from the child elements "UserID", "UserLoginName",
    // "UserName" and "UserNameKana" of a "UserInfo" element; a missing or
    // empty one is logged ("Not found tag[%s]") and gives the empty text.
    void set_attributes(const XmlNode& node);

    // "<UserInfo> ID[..] Login[..] Name[..] NameKana[..]"
    std::string toString() const;

  private:
    friend struct RecordFields;  // the library's readers

    void reflect_attributes(const StringMap& map);
    void set_user_id(const StringMap& map);
    void set_user_login_name(const StringMap& map);
    void set_user_name(const StringMap& map);
    void set_user_name_kana(const StringMap& map);

    std::string user_id_;
    std::string user_login_name_;
    std::string user_name_;
    std::string user_name_kana_;
};

// The answer to getUserList: the user count the device reports and the users
// it sent, in document order. The two are independent; neither is corrected.
class TARNWICK_API ResultInfo_UserList : public ResultInfo {
  public:
    ResultInfo_UserList(const RequestInfo& request, RESULT_CODE code);
    ~ResultInfo_UserList() override;

    // Reads the "USER_INFO_LIST" element found in the body.
    void load_xml(const XmlNode& body) override;

    void set_user_count(unsigned int count) { user_count_ = count; }
    unsigned int get_user_count() const { return user_count_; }

    std::vector<UserInfo>& get_list() { return list_; }
    const std::vector<UserInfo>& get_list() const { return list_; }
    // The user at index; an index outside the list logs a WARN line and gives
    // a shared empty user.
    const UserInfo& get_info_at(int index) const;
    // Appends a copy.
    void add_user_info(const UserInfo& info) { list_.push_back(info); }

  private:
    void load_children(const XmlNode& node);

    unsigned int user_count_ = 0;
    std::vector<UserInfo> list_;
};

// ---------------------------------------------------------------------------
// Box results
//
// Where an answer leaves something unfilled the accessors stay safe: an index
// outside a list, or a result without a record, gives a shared empty record
// (and a WARN line for an index); an element that refers to an entry or a
// record not made yet is skipped with a WARN line.

// The answer to getBoxAttribute, createBox, modifyBox and modifyFaxSendBox:
// one box, a BoxInfo or (for the fax polling box) a FaxSendBoxInfo, read from
// "BOX_INFO".
class TARNWICK_API ResultInfo_BoxInfo : public ResultInfo {
  public:
    ResultInfo_BoxInfo(const RequestInfo& request, RESULT_CODE code);
    // Copies take their own copy of the record, of the same class.
    ResultInfo_BoxInfo(const ResultInfo_BoxInfo& other);
    ResultInfo_BoxInfo& operator=(const ResultInfo_BoxInfo& other);
    ~ResultInfo_BoxInfo() override;

    void load_xml(const XmlNode& body) override;

    // Whether the answer held a "BoxBaseInfo", which makes the record.
    bool has_box_info() const { return box_info_ != nullptr; }
    // The record; without one, a shared empty BoxInfo.
    const BaseBoxInfo& get_base_box_info() const;
    // The stored kind of the record's path; BOX_TYPE_UNKNOWN without a record.
    BOX_TYPE get_box_type() const;

  private:
    std::unique_ptr<BaseBoxInfo> box_info_;
};

// The answer to getBoxList, read from "BOX_INFO_LIST": the three counts the
// device reports and one entry per "BoxListInfo", in document order. The
// counts are not compared with the list.
class TARNWICK_API ResultInfo_BoxList : public ResultInfo {
  public:
    ResultInfo_BoxList(const RequestInfo& request, RESULT_CODE code);
    ResultInfo_BoxList(const ResultInfo_BoxList&) = delete;
    ResultInfo_BoxList& operator=(const ResultInfo_BoxList&) = delete;
    ~ResultInfo_BoxList() override;

    void load_xml(const XmlNode& body) override;

    unsigned int get_user_box_count() const { return user_box_count_; }
    unsigned int get_fax_recv_box_count() const { return fax_recv_box_count_; }
    unsigned int get_fax_send_box_count() const { return fax_send_box_count_; }
    void set_user_box_count(unsigned int count) { user_box_count_ = count; }
    void set_fax_recv_box_count(unsigned int count) { fax_recv_box_count_ = count; }
    void set_fax_send_box_count(unsigned int count) { fax_send_box_count_ = count; }
    // The sum of the three counts (not the length of the list).
    unsigned int get_box_count() const;

    std::vector<BoxListInfo>& get_list() { return list_; }
    const std::vector<BoxListInfo>& get_list() const { return list_; }
    // The entry at index; past the end, a shared empty entry.
    const BoxListInfo& get_info_at(unsigned int index) const;
    // Appends a copy (no sorting, no check for duplicates).
    void add_box_info(const BoxListInfo& info) { list_.push_back(info); }

  private:
    void load_children(const XmlNode& node);

    unsigned int user_box_count_ = 0;
    unsigned int fax_recv_box_count_ = 0;
    unsigned int fax_send_box_count_ = 0;
    std::vector<BoxListInfo> list_;
};

// The answer to getBoxMinNo, read from "BOX_FREE_MIN_NO": the smallest free
// box number (a text; leading zeros stay).
class TARNWICK_API ResultInfo_BoxNo : public ResultInfo {
  public:
    ResultInfo_BoxNo(const RequestInfo& request, RESULT_CODE code);
    ResultInfo_BoxNo(const ResultInfo_BoxNo& other);
    ResultInfo_BoxNo& operator=(const ResultInfo_BoxNo& other);
    ~ResultInfo_BoxNo() override;

    void load_xml(const XmlNode& body) override;

    const BoxPath& get_box_path() const { return box_path_; }
    const char* get_box_no() const { return box_path_.get_no(); }
    BOX_TYPE get_box_type() const { return box_path_.get_type(); }

  private:
    BoxPath box_path_;
};

// The answer to removeBox, read from "BOX_REMOVED_LIST": one entry per
// "RemoveInfo", successes and failures alike, in document order.
class TARNWICK_API ResultInfo_RemovedBoxList : public ResultInfo {
  public:
    ResultInfo_RemovedBoxList(const RequestInfo& request, RESULT_CODE code);
    ResultInfo_RemovedBoxList(const ResultInfo_RemovedBoxList&) = delete;
    ResultInfo_RemovedBoxList& operator=(const ResultInfo_RemovedBoxList&) = delete;
    ~ResultInfo_RemovedBoxList() override;

    void load_xml(const XmlNode& body) override;

    // The number of entries (all of them, not only the failed ones).
    unsigned int get_error_box_count() const { return static_cast<unsigned int>(list_.size()); }
    // The entry at index; outside the list, a shared empty entry.
    const BoxRemoveResult& get_error_box_at(int index) const;
    BOX_TYPE get_box_type_at(int index) const {
        return get_error_box_at(index).box_path.get_type();
    }
    const char* get_box_no_at(int index) const { return get_error_box_at(index).box_path.get_no(); }
    const char* get_result_code_at(int index) const {
        return get_error_box_at(index).result_code.c_str();
    }
    // True when some entry's result code reads as a number other than 0.
    bool has_error() const { return has_error_; }

  private:
    void load_children(const XmlNode& node);

    std::vector<BoxRemoveResult> list_;
    bool has_error_ = false;
};

// ---------------------------------------------------------------------------
// Document results

// The answer to getDocAttribute and modifyDocAttribute, read from "DOC_INFO":
// the box and one document record, whose class follows the box kind (a
// UserDocInfo for a user box, a FaxDocInfo for the fax boxes).
class TARNWICK_API ResultInfo_DocInfo : public ResultInfo {
  public:
    ResultInfo_DocInfo(const RequestInfo& request, RESULT_CODE code);
    // Copies take their own copy of the record, made as set_doc_info makes it.
    ResultInfo_DocInfo(const ResultInfo_DocInfo& other);
    ResultInfo_DocInfo& operator=(const ResultInfo_DocInfo& other);
    ~ResultInfo_DocInfo() override;

    void load_xml(const XmlNode& body) override;

    const BoxPath& get_box_path() const { return box_path_; }
    const char* get_box_no() const { return box_path_.get_no(); }
    BOX_TYPE get_box_type() const { return box_path_.get_type(); }

    // Whether a "BoxBaseInfo" made a record.
    bool has_doc_info() const { return doc_info_ != nullptr; }
    // The record; without one, a shared empty BaseDocInfo.
    const BaseDocInfo& get_doc_info() const;
    // Replaces the record by a copy of info: a UserDocInfo or a FaxDocInfo
    // when info is one (or derives from one), otherwise a plain BaseDocInfo.
    void set_doc_info(const BaseDocInfo& info);

  protected:
    void remove_doc_info() { doc_info_.reset(); }
    // Reads document elements from a list of nodes: "BoxBaseInfo" sets the
    // box and makes a new, empty record by its kind; "UserDocInfo" and
    // "FaxDocInfo" fill the record made before them (skipped when there is
    // none); other nodes are skipped. The box path is not reset first.
    void load_xml(const std::vector<XmlNode>& nodes);

  private:
    BoxPath box_path_;
    std::unique_ptr<BaseDocInfo> doc_info_;
};

// The answer to getDocList, read from "DOC_INFO_LIST": the box, the document
// count the device reports and one record per document element, whose class
// follows the element's name. The count is not compared with the list.
class TARNWICK_API ResultInfo_DocList : public ResultInfo {
  public:
    using DocList = std::vector<std::unique_ptr<BaseDocInfo>>;

    ResultInfo_DocList(const RequestInfo& request, RESULT_CODE code);
    ResultInfo_DocList(const ResultInfo_DocList&) = delete;
    ResultInfo_DocList& operator=(const ResultInfo_DocList&) = delete;
    ~ResultInfo_DocList() override;

    void load_xml(const XmlNode& body) override;

    const BoxPath& get_box_path() const { return box_path_; }
    const char* get_box_no() const { return box_path_.get_no(); }
    BOX_TYPE get_box_type() const { return box_path_.get_type(); }

    unsigned int get_doc_count() const { return doc_count_; }
    void set_doc_num(unsigned int count) { doc_count_ = count; }

    // Appends the record itself; the result owns it from now on. A null
    // record is not appended.
    void add_doc_info(std::unique_ptr<BaseDocInfo> info);
    DocList& get_list() { return list_; }
    const DocList& get_list() const { return list_; }
    // The record at index; outside the list, a shared empty BaseDocInfo.
    const BaseDocInfo& get_info_at(int index) const;
    // Destroys every record; the document count stays.
    void clear_doc_list() { list_.clear(); }

  private:
    friend struct ListAnswerReader;  // the library's one-pass reader

    void load_children(const XmlNode& node);

    BoxPath box_path_;
    unsigned int doc_count_ = 0;
    DocList list_;
};

// The answer to removeDoc and removeDocAll, read from "DOC_REMOVE": the box
// and one entry per "RemoveInfo", successes and failures alike, in document
// order.
class TARNWICK_API ResultInfo_RemovedDocList : public ResultInfo {
  public:
    ResultInfo_RemovedDocList(const RequestInfo& request, RESULT_CODE code);
    ResultInfo_RemovedDocList(const ResultInfo_RemovedDocList&) = delete;
    ResultInfo_RemovedDocList& operator=(const ResultInfo_RemovedDocList&) = delete;
    ~ResultInfo_RemovedDocList() override;

    void load_xml(const XmlNode& body) override;

    const char* get_box_no() const { return box_path_.get_no(); }
    BOX_TYPE get_box_type() const { return box_path_.get_type(); }

    // The number of entries (all of them, not only the failed ones).
    unsigned int get_error_doc_count() const { return static_cast<unsigned int>(list_.size()); }
    // The entry at index; outside the list, a shared empty entry.
    const DocRemoveResult& get_error_doc_at(int index) const;
    const char* get_doc_name_at(int index) const {
        return get_error_doc_at(index).doc_name.c_str();
    }
    const char* get_result_code_at(int index) const {
        return get_error_doc_at(index).result_code.c_str();
    }
    // True when some entry's result code reads as a number other than 0.
    bool has_error() const { return has_error_; }

  private:
    void load_children(const XmlNode& node);

    BoxPath box_path_;
    bool has_error_ = false;
    std::vector<DocRemoveResult> list_;
};

// ---------------------------------------------------------------------------
// Download and thumbnail results
//
// Local file names are built from texts of the request or of the device's
// answer and always stay inside the download directory: the directory ("."
// when empty) and the name are joined with "/", and in the name "/", "\\",
// NUL and control characters become "_" (a name of "." or ".." becomes "_").

// The phase a download progress notice belongs to.
enum DAWNLOAD_STATUS : std::int32_t {
    DAWNLOAD_STATUS_WAITING = 0,    // the device still prepares the file; sizes are 0
    DAWNLOAD_STATUS_RECEIVING = 1,  // the file is being received; sizes are meaningful
};

// The answer to "download" (starting a download or preview job) and to each
// "getDownloadStatus" poll, read from "DOWNLOAD_STATUS": the job number, its
// status text ("running", "finish" or "error") and the path of the prepared
// file on the device's web server. With several "JobInfo" elements the later
// one wins for each field it holds; a missing field keeps its value.
class TARNWICK_API ResultInfo_DownloadStatus : public ResultInfo {
  public:
    ResultInfo_DownloadStatus(const RequestInfo& request, RESULT_CODE code);
    ResultInfo_DownloadStatus(const ResultInfo_DownloadStatus&) = default;
    ResultInfo_DownloadStatus& operator=(const ResultInfo_DownloadStatus&) = default;
    ~ResultInfo_DownloadStatus() override;

    void load_xml(const XmlNode& body) override;

    unsigned int get_job_id() const { return job_id_; }
    const std::string& get_job_status() const { return job_status_; }
    const char* get_path() const { return path_.c_str(); }

  private:
    unsigned int job_id_ = 0;
    std::string job_status_;
    std::string path_;
};

// A progress notice of a download job. Whatever the request, it carries
// SERVICE_ID_DOWNLOAD_PROGRESS and the request's number. While waiting the
// sizes are 0; while receiving they are the announced and the received bytes.
class TARNWICK_API ResultInfo_DownloadProgress : public ResultInfo {
  public:
    ResultInfo_DownloadProgress(const RequestInfo& request, RESULT_CODE code);
    ResultInfo_DownloadProgress(const ResultInfo_DownloadProgress&) = default;
    ResultInfo_DownloadProgress& operator=(const ResultInfo_DownloadProgress&) = default;
    ~ResultInfo_DownloadProgress() override;

    // Reads nothing: a notice is built by the library, not by an answer.
    void load_xml(const XmlNode& body) override;

    unsigned int get_total_size() const { return total_size_; }
    void set_total_size(unsigned int size) { total_size_ = size; }
    unsigned int get_progress_size() const { return progress_size_; }
    void set_progress_size(unsigned int size) { progress_size_ = size; }
    DAWNLOAD_STATUS get_download_status() const { return download_status_; }
    void set_download_status(DAWNLOAD_STATUS status) { download_status_ = status; }

  private:
    unsigned int total_size_ = 0;
    unsigned int progress_size_ = 0;
    DAWNLOAD_STATUS download_status_ = DAWNLOAD_STATUS_WAITING;
};

// The final result of a download or preview. Made for "finishDownload"
// (whose body is not read), then filled by the download job from the
// request (set_request_info) and with the path of the file it wrote.
class TARNWICK_API ResultInfo_Download : public ResultInfo {
  public:
    ResultInfo_Download(const RequestInfo& request, RESULT_CODE code);
    ResultInfo_Download(const ResultInfo_Download&) = default;
    ResultInfo_Download& operator=(const ResultInfo_Download&) = default;
    ~ResultInfo_Download() override;

    void load_xml(const XmlNode& body) override;

    BOX_TYPE get_box_type() const { return box_path_.get_type(); }
    const char* get_box_no() const { return box_path_.get_no(); }
    const BoxPath& get_box_path() const { return box_path_; }
    IMAGE_TYPE get_image_type() const { return image_type_; }
    const char* get_doc_name() const { return doc_name_.c_str(); }
    unsigned int get_page_no() const { return page_no_; }
    // Empty when no file was written.
    const char* get_local_file_path() const { return local_file_path_.c_str(); }

    // Takes the service id (download or preview) and the request's "BoxKind",
    // "BoxNumber", "ImageType", "DocumentName" and "PageNo" (leading decimal
    // digits; none give 0). A missing parameter counts as the empty text.
    void set_request_info(const RequestInfo& request);
    // A null text stores the empty path.
    void set_local_file_path(const char* path);

    // The local file of a download: dir + "/" + BoxKind_BoxNumber_
    // DocumentName_PageNo.ImageType from the request's parameters, where the
    // image type "JPG" is stored under the extension "TIFF". A null or empty
    // dir stands for ".".
    static std::string get_download_path(const char* dir, const RequestInfo& request);

  private:
    void set_box_type(BOX_TYPE type) { box_path_.set_type(type); }
    void set_box_no(const char* no) { box_path_.set_no(no); }
    void set_box_path(const BoxPath& path);
    void set_image_type(IMAGE_TYPE type) { image_type_ = type; }
    void set_doc_name(const char* name);
    void set_page_no(unsigned int page) { page_no_ = page; }

    std::string local_file_path_;
    BoxPath box_path_;
    IMAGE_TYPE image_type_ = IMAGE_TYPE_UNKNOWN;
    std::string doc_name_;
    unsigned int page_no_ = 0;
};

// The answer to one "getThumbnail" call, read from "THUMBNAIL": the box and
// document (as ResultInfo_DocInfo reads them) and the decoded image.
//
// The result owns its image. get_image_size() never exceeds the bytes
// decoded into it: a device "ImageSize" that promises more is cut to what was
// decoded (with a WARN line). Without "ImageSize" (or with 0) the size is the
// decoder's count, which includes one terminating zero byte. Copies take their
// own copy of the image and of the document record.
class TARNWICK_API ResultInfo_Thumbnail : public ResultInfo_DocInfo {
  public:
    ResultInfo_Thumbnail(const RequestInfo& request, RESULT_CODE code);
    ResultInfo_Thumbnail(const ResultInfo_Thumbnail& other);
    ResultInfo_Thumbnail& operator=(const ResultInfo_Thumbnail& other);
    ~ResultInfo_Thumbnail() override;

    // Starts from no image, then reads box, document and the "Image" element
    // ("ImageData", "ImageSize", "ImageType" in any order; when there is no
    // "Image", those elements directly under "THUMBNAIL").
    void load_xml(const XmlNode& body) override;

    // The image bytes; null when there is none.
    const unsigned char* get_image() const { return image_data_.get(); }
    unsigned int get_image_size() const { return image_size_; }
    IMAGE_TYPE get_image_type() const { return image_type_; }
    // The file the image was last saved to; empty until a save succeeded.
    const char* get_local_file_path() const { return local_file_path_.c_str(); }

    // Writes the image to dir + "/" + BoxKind_BoxNumber_DocumentName.ImageType
    // (from the answer; "unknown" without a recognised type), replacing a file
    // of that name. False, with an ERR line and an empty local file path, when
    // there is no image, no document record to name the file after, or the
    // file cannot be written. A null or empty dir stands for ".". The file is
    // never written through a symbolic link (or other planted entry) at its
    // name; when the directory or the file fails, the result itself is marked
    // with the local file error (RESULT_CODE_CLIENT_ERROR, fault string
    // "Local File-ERROR", the local path and the system's reason).
    bool save_image_data(const char* dir);
    // The same into a directory held open (internal: the thumbnail loop opens
    // the download directory once for all the thumbnails of a request).
    bool save_image_data(const LocalDirectory& dir);

  protected:
    using ResultInfo_DocInfo::load_xml;

  private:
    std::string get_filename(const char* dir) const;
    bool save_into(const LocalDirectory& dir);
    // Releases the image: size 0, empty local file path, IMAGE_TYPE_UNKNOWN.
    void remove_image_data();
    void read_image(const XmlNode& image);

    std::string local_file_path_;
    IMAGE_TYPE image_type_ = IMAGE_TYPE_UNKNOWN;
    std::unique_ptr<unsigned char[]> image_data_;
    unsigned int image_held_ = 0;  // bytes decoded into image_data_
    unsigned int image_size_ = 0;
};

}  // namespace tarnwick
