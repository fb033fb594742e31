#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarnwick/export.h"
#include "tarnwick/lock_object.h"

namespace tarnwick {

class Event;
class XmlWriter;

// One value per device service. Requests and results carry it.
enum SERVICE_ID : std::int32_t {
    SERVICE_ID_BOX_GET_LIST = 1,
    SERVICE_ID_BOX_GET_INFO = 2,
    SERVICE_ID_BOX_CREATE = 3,
    SERVICE_ID_BOX_GET_MIN_NO = 4,
    SERVICE_ID_BOX_MODIFY = 5,
    SERVICE_ID_FAX_SEND_BOX_MODIFY = 6,
    SERVICE_ID_BOX_REMOVE = 7,
    SERVICE_ID_DOC_GET_LIST = 8,
    SERVICE_ID_DOC_GET_INFO = 9,
    SERVICE_ID_DOC_MODIFY = 10,
    SERVICE_ID_DOC_COPY = 11,
    SERVICE_ID_DOC_MOVE = 12,
    SERVICE_ID_DOC_REMOVE = 13,
    SERVICE_ID_DOC_REMOVE_ALL = 14,
    SERVICE_ID_USER_GET_LIST = 15,
    SERVICE_ID_DOC_DOWNLOAD = 16,
    SERVICE_ID_DOC_GET_PREVIEW = 17,
    SERVICE_ID_DOC_GET_THUMBNAIL = 18,
    SERVICE_ID_DOWNLOAD_PROGRESS = 19,  // marks progress results; no request, no method
    SERVICE_ID_GET_DOWNLOAD_STATUS = 20,
    SERVICE_ID_FINISH_DOWNLOAD = 21,
};

// The SOAP method a service invokes ("getBoxList" for SERVICE_ID_BOX_GET_LIST);
// "" for SERVICE_ID_DOWNLOAD_PROGRESS and for values outside 1 to 21. Never null.
TARNWICK_API const char* get_soap_method_name(SERVICE_ID id);

// The type a parameter's creator declares. Stored and copied, never written on
// the wire.
enum VARENUM : std::int32_t {
    VT_EMPTY = 0,  // container
    VT_I4 = 3,     // signed number
    VT_BSTR = 8,   // text
    VT_UI4 = 19,   // unsigned number
};

// Hands out request numbers 1, 2, 3, ... and after 2147483647 starts again at
// 1. get_id() may be called from any thread. Not copyable.
class TARNWICK_API RequestID {
  public:
    explicit RequestID(int start = 0);
    RequestID(const RequestID&) = delete;
    RequestID& operator=(const RequestID&) = delete;

    // The next number; always positive.
    int get_id();

  private:
    LockObject lock_;
    int last_ TARNWICK_GUARDED_BY(lock_);
};

// One named SOAP parameter: an element with a text value, or a container of
// child parameters, which it owns. Copies copy the whole tree. Null texts are
// stored as empty texts.
class TARNWICK_API SoapParam {
  public:
    SoapParam(const char* name = nullptr, const char* value = nullptr, VARENUM type = VT_EMPTY);
    // The value is the number in decimal ("%d").
    SoapParam(const char* name, int value, VARENUM type);
    // The value is the number in decimal ("%u").
    SoapParam(const char* name, unsigned int value, VARENUM type);

    // Append a child built as the constructors do; false, adding nothing, when
    // the name is null.
    bool add_child(const char* name, const char* value, VARENUM type);
    bool add_child(const char* name, int value, VARENUM type);
    bool add_child(const char* name, unsigned int value, VARENUM type);
    // Append a copy of the child's tree; false, adding nothing, when its name
    // is empty.
    bool add_child(const SoapParam& child);

    const std::string& get_name() const { return name_; }
    const std::string& get_value() const { return value_; }
    VARENUM get_type() const { return type_; }
    bool has_children() const { return !children_.empty(); }
    const std::vector<SoapParam>& get_array() const { return children_; }

    // Writes the parameter as an unqualified element holding its escaped value
    // and its children, in order, and logs it at INFO as ">>> SEND: " lines: a
    // leaf as one line, a container as its opening line, its children's lines
    // and a closing line. The opening and leaf lines are written whatever the
    // log's filter; the closing line obeys it. A parameter whose name ends in
    // "Password" shows its value as "****" in the log only.
    void write_xml(XmlWriter& writer) const;

  private:
    std::string name_;
    std::string value_;
    VARENUM type_;
    std::vector<SoapParam> children_;
};

// A request: which service, which number, which SOAP method at which
// endpoint, the ordered parameters, and the cancel flag. Built completely on
// the creator's thread before it is queued; afterwards only the cancel flag
// changes, and it may be set from any thread.
class TARNWICK_API RequestInfo {
  public:
    // The method comes from the service id. A server text starting with
    // "http" (case-sensitive) is the whole endpoint; any other text is a device
    // address, giving "http://" + address + "/SOAP/BoxService". Null counts as
    // the empty text.
    RequestInfo(SERVICE_ID id, int req_id, const char* server);
    // Copies every field, the cancel flag and the parameters included.
    RequestInfo(const RequestInfo& other);
    RequestInfo& operator=(const RequestInfo&) = delete;
    virtual ~RequestInfo();

    const std::string& get_soap_method() const { return method_; }
    const char* get_soap_uri() const { return endpoint_.c_str(); }
    int get_req_id() const { return req_id_; }
    SERVICE_ID get_service_id() const { return service_id_; }

    bool is_cancel() const { return cancel_.load(); }
    // Logs "RequestInfo::set_cancel(true|false)" at INFO, then sets the flag.
    void set_cancel(bool cancel);

    // Append a parameter built as SoapParam's constructors do; false, adding
    // nothing, when the name is null. An empty name is accepted.
    bool add_param(const char* name, const char* value, VARENUM type);
    bool add_param(const char* name, int value, VARENUM type);
    bool add_param(const char* name, unsigned int value, VARENUM type);
    // Append a copy of the parameter's tree; false when its name is empty.
    bool add_param(SoapParam param);

    int get_param_count() const { return static_cast<int>(params_.size()); }
    // The parameter at a 0-based position; an index outside 0 to count-1 gives
    // an empty parameter.
    const SoapParam& get_param(int index) const;
    // The first top-level parameter with exactly this name; null when there is
    // none (or name is null).
    const SoapParam* get_param(const char* name) const;

  private:
    static std::string get_boxservice_uri(const char* address);

    std::string method_;
    std::string endpoint_;
    SERVICE_ID service_id_;
    int req_id_;
    std::atomic<bool> cancel_;
    std::vector<SoapParam> params_;
};

// The first-in, first-out list of waiting requests between the application's
// thread (push, cancel) and the workers (pop), with an auto-reset event that
// is signalled while requests wait. The queue owns the requests in it and
// destroys those still waiting when it is destroyed. All operations may be
// called from any thread.
class TARNWICK_API RequestQueue {
  public:
    RequestQueue();
    ~RequestQueue();
    RequestQueue(const RequestQueue&) = delete;
    RequestQueue& operator=(const RequestQueue&) = delete;

    // Takes ownership of the request, appends it and signals the event. A null
    // request is ignored.
    void push(RequestInfo* request);
    // Removes and returns the first request that is not cancelled; the caller
    // owns it. Cancelled requests met on the way are destroyed unperformed.
    // Null when none is left. Re-signals the event while requests remain.
    RequestInfo* pop();
    // Marks the waiting request with this number as cancelled; it stays in the
    // list until a pop reaches it. False when no waiting request has it.
    bool cancel(int req_id);
    // True while the list is not empty, cancelled entries included. Read
    // without the lock: the answer may be stale at once.
    bool has_request() const;
    // The event a worker waits on.
    Event& get_queue_event();
    // Internal: while a worker spins for work (reading has_request()), push
    // leaves the event alone; a worker that ends its spin looks at
    // has_request() again before it waits on the event.
    TARNWICK_HIDDEN void set_worker_spinning(bool spinning);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarnwick
