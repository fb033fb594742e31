#pragma once

// The values the library exchanges with the device's box service: the
// enumerations with their wire texts, the box records and the document records.
//
// Every record has value semantics (copying copies every field) and owns its
// strings. Getters return the stored text, never null; a null text given to a
// constructor or setter is stored as the empty text. Records hold no lock: a
// record belongs to one thread at a time (filled on a worker inside a result,
// read by the caller after delivery).
//
// Readers (set_box_base_info, set_attributes) report nothing to their caller:
// a missing or unreadable field is logged at ERR ("Not found tag[%s]") and
// keeps its default, so a record may come out partly filled. A missing XML
// node throws ComError (code kInvalidPointer), which the result classes catch.

#include <cstdint>
#include <string>

#include "tarnwick/export.h"
#include "tarnwick/xml_node.h"
#include "tarnwick/xml_parse_util.h"

namespace tarnwick {

// Box kind; wire text in "BoxKind".
enum BOX_TYPE : std::int32_t {
    BOX_TYPE_UNKNOWN = 0,      // "unknown"
    BOX_TYPE_ALL = 1,          // "all"
    BOX_TYPE_USER = 2,         // "user_box"
    BOX_TYPE_FAX = 3,          // "fax_box"
    BOX_TYPE_FAX_POLLING = 4,  // "fax_polling_box"
};

// Box security; wire text in "SecurityOption".
enum SECURITY_MODE : std::int32_t {
    SECURITY_MODE_UNKNOWN = 0,  // "unknown"
    SECURITY_MODE_PRIVATE = 1,  // "private"
    SECURITY_MODE_PUBLIC = 2,   // "public"
};

// Image file format; wire text in "ImageType".
enum IMAGE_TYPE : std::int32_t {
    IMAGE_TYPE_UNKNOWN = 0,  // "unknown"
    IMAGE_TYPE_TIFF = 1,     // "TIFF"
    IMAGE_TYPE_PDF = 2,      // "PDF"
    IMAGE_TYPE_JPG = 3,      // "JPG"
    IMAGE_TYPE_PNG = 4,      // "PNG"
};

// Colour of a stored document; read from "Color", never written.
enum COLOR_MODE : std::int32_t {
    COLOR_MODE_UNKNOWN = 0,     // any other text, or no "Color"
    COLOR_MODE_COLOR = 1,       // "color"
    COLOR_MODE_GRAYSCALE = 2,   // "grayscale"
    COLOR_MODE_MONOCHROME = 3,  // "monochrome"
    COLOR_MODE_MIXED = 4,       // "mixed"
};

// Conversions between enumeration values and wire texts. Stateless; any
// thread may call them. Returned texts are constants that live as long as the
// library.
class TARNWICK_API SoapConst {
  public:
    // The wire text of a value; "unknown" for 0 and for any value outside
    // the enumeration.
    static const char* get_box_type_str(BOX_TYPE type);
    static const char* get_security_mode_str(SECURITY_MODE mode);
    static const char* get_image_type_str(IMAGE_TYPE type);

    // The value of a wire text, compared exactly (case-sensitive, untrimmed);
    // 0 for a null, empty or unrecognised text.
    static BOX_TYPE get_box_type(const char* text);
    static IMAGE_TYPE get_image_type(const char* text);

  private:
    static const char* const box_type[5];
    static const char* const security_mode[3];
    static const char* const image_type[5];
};

// ---------------------------------------------------------------------------
// Box records

// The address of a box in a response: kind and number.
class TARNWICK_API BoxPath {
  public:
    BoxPath();  // BOX_TYPE_USER, empty number
    explicit BoxPath(BOX_TYPE type, const char* no = nullptr);
    BoxPath(const BoxPath& other);
    BoxPath& operator=(const BoxPath& other);
    virtual ~BoxPath();

    BOX_TYPE get_type() const { return type_; }
    void set_type(BOX_TYPE type) { type_ = type; }
    const char* get_no() const { return no_.c_str(); }
    void set_no(const std::string& no) { no_ = no; }
    void set_no(const char* no);
    // Wire text of the kind ("unknown" for a value outside BOX_TYPE).
    const char* get_type_str() const;

    // Reads kind and number from the attributes "BoxKind" and "BoxNumber" of a
    // "BoxBaseInfo" element. Both change together or not at all: a wrong
    // element name, a missing attribute (logged at ERR) or a kind other than
    // user_box, fax_box or fax_polling_box (silent) leaves the path as it was.
    void set_box_base_info(const XmlNode& node);

    // "<BoxPath> (Type[kind text] BoxNo[number])"
    std::string toString() const;

    // Same kind and same number text (exact).
    bool operator==(const BoxPath& other) const;
    // Both the kind and the number text (byte order) are lower. A pair where
    // only one of the two is lower is neither less nor greater.
    bool operator<(const BoxPath& other) const;

  private:
    BOX_TYPE type_ = BOX_TYPE_USER;
    std::string no_;
};

// How the caller names a box in a request: kind, number and password.
// Has no toString, so the password never reaches a text.
class TARNWICK_API BoxHandle {
  public:
    BoxHandle();  // BOX_TYPE_USER, empty number and password
    explicit BoxHandle(BOX_TYPE type, const char* no = nullptr, const char* pass = nullptr);

    BOX_TYPE get_type() const { return type_; }
    void set_type(BOX_TYPE type) { type_ = type; }
    const char* get_no() const { return no_.c_str(); }
    void set_no(const char* no);
    const char* get_pass() const { return pass_.c_str(); }
    void set_pass(const char* pass);
    const char* get_type_str() const;

  private:
    BOX_TYPE type_ = BOX_TYPE_USER;
    std::string no_;
    std::string pass_;
};

// The attributes of one box: the common base of BoxInfo and FaxSendBoxInfo.
// Holds the box's path; comparisons look at the path only.
class TARNWICK_API BaseBoxInfo {
  public:
    BaseBoxInfo();
    explicit BaseBoxInfo(const BoxPath& path);
    BaseBoxInfo(const BaseBoxInfo& other);
    BaseBoxInfo& operator=(const BaseBoxInfo& other);
    virtual ~BaseBoxInfo();

    // Reads the element's simple children into a string map and hands it to
    // reflect_attributes.
    virtual void set_attributes(const XmlNode& node);

  protected:
    // Takes the record's fields from the map of child name to child text.
    virtual void reflect_attributes(const StringMap& map) = 0;

  public:
    virtual std::string toString() const = 0;

    // The box's path, read-only; set_type, set_no and set_box_base_info
    // change it.
    const BoxPath& get_box_path() const { return box_path_; }
    // The stored kind of the path.
    BOX_TYPE get_type() const { return box_path_.get_type(); }
    void set_type(BOX_TYPE type) { box_path_.set_type(type); }
    const char* get_no() const { return box_path_.get_no(); }
    void set_no(const std::string& no) { box_path_.set_no(no); }
    void set_no(const char* no) { box_path_.set_no(no); }
    const char* get_type_str() const { return box_path_.get_type_str(); }
    // The path's BoxPath::set_box_base_info.
    void set_box_base_info(const XmlNode& node) { box_path_.set_box_base_info(node); }

    bool operator==(const BaseBoxInfo& other) const { return box_path_ == other.box_path_; }
    bool operator<(const BaseBoxInfo& other) const { return box_path_ < other.box_path_; }

  private:
    BoxPath box_path_;
};

// A user box or fax box as the device reports it, or as the caller wants it
// created or changed. Children read: "BoxName", "BoxNameKana", "BoxOwnerID",
// "BoxPassword", "SecurityOption", "DiskQuota", "AutoDelete" (preservation
// period), "BoxUsage". A missing text child leaves the text empty; a missing
// number child keeps the number; a missing or unknown security text gives
// SECURITY_MODE_UNKNOWN. change password is set by the caller only.
class TARNWICK_API BoxInfo : public BaseBoxInfo {
  public:
    BoxInfo();
    explicit BoxInfo(const BoxPath& path);
    BoxInfo(const BoxInfo& other);
    BoxInfo& operator=(const BoxInfo& other);
    ~BoxInfo() override;

    const char* get_name() const { return name_.c_str(); }
    void set_name(const char* name);
    const char* get_kana_name() const { return kana_name_.c_str(); }
    void set_kana_name(const char* kana_name);
    const char* get_pass() const { return pass_.c_str(); }
    void set_pass(const char* pass);
    const char* get_owner_id() const { return owner_id_.c_str(); }
    void set_owner_id(const char* owner_id);
    SECURITY_MODE get_security_mode() const { return security_mode_; }
    void set_security_mode(SECURITY_MODE mode) { security_mode_ = mode; }
    const char* get_security_mode_str() const;
    unsigned int get_disk_quota() const { return disk_quota_; }
    void set_disk_quota(unsigned int quota) { disk_quota_ = quota; }
    unsigned int get_preservation_period() const { return preservation_period_; }
    void set_preservation_period(unsigned int period) { preservation_period_ = period; }
    unsigned int get_amount_of_use() const { return amount_of_use_; }
    void set_amount_of_use(unsigned int amount) { amount_of_use_ = amount; }
    bool get_change_password() const { return change_password_; }
    void set_change_password(bool change) { change_password_ = change; }

    // "<BoxInfo> (Type[..] No[..] Name[..] Kana[..] OwnerID[..] BoxPass[****]
    // Delete[..] Security[..] Disk([Quota[..] Amount[..])": the password is
    // always masked.
    std::string toString() const override;

  private:
    void reflect_attributes(const StringMap& map) override;

    std::string name_;
    std::string kana_name_;
    std::string pass_;
    std::string owner_id_;
    SECURITY_MODE security_mode_ = SECURITY_MODE_UNKNOWN;
    unsigned int disk_quota_ = 0;
    unsigned int preservation_period_ = 0;
    unsigned int amount_of_use_ = 0;
    bool change_password_ = false;
};

// The attributes of the fax polling box: its auto delete setting, read from
// "SendAutoDelete" (true only for the exact text "true").
class TARNWICK_API FaxSendBoxInfo : public BaseBoxInfo {
  public:
    FaxSendBoxInfo();
    explicit FaxSendBoxInfo(const BoxPath& path);
    FaxSendBoxInfo(const FaxSendBoxInfo& other);
    FaxSendBoxInfo& operator=(const FaxSendBoxInfo& other);
    ~FaxSendBoxInfo() override;

    void reflect_attributes(const StringMap& map) override;
    // "<FaxSendBoxInfo> (Type[stored kind text] AutoDelete[true|false])"
    std::string toString() const override;
    // Always BOX_TYPE_FAX_POLLING, whatever the path holds. (Through a
    // BaseBoxInfo, get_type gives the stored kind.)
    virtual BOX_TYPE get_type() const;

    bool is_auto_delete() const { return auto_delete_; }
    void set_auto_delete(bool auto_delete) { auto_delete_ = auto_delete; }

  private:
    bool auto_delete_ = false;
};

// One entry of a box list: path (from "BoxBaseInfo"), "BoxName",
// "BoxOwnerID" and "SecurityOption". Comparisons look at the path only.
class TARNWICK_API BoxListInfo {
  public:
    BoxListInfo();
    BoxListInfo(const BoxListInfo& other);
    BoxListInfo& operator=(const BoxListInfo& other);
    virtual ~BoxListInfo();

    const BoxPath& get_box_path() const { return box_path_; }
    BOX_TYPE get_type() const { return box_path_.get_type(); }
    void set_type(BOX_TYPE type) { box_path_.set_type(type); }
    const char* get_no() const { return box_path_.get_no(); }
    void set_no(const std::string& no) { box_path_.set_no(no); }
    void set_no(const char* no) { box_path_.set_no(no); }
    const char* get_type_str() const { return box_path_.get_type_str(); }
    const char* get_name() const { return name_.c_str(); }
    void set_name(const char* name);
    const char* get_owner_id() const { return owner_id_.c_str(); }
    void set_owner_id(const char* owner_id);
    SECURITY_MODE get_security_mode() const { return security_mode_; }
    void set_security_mode(SECURITY_MODE mode) { security_mode_ = mode; }
    const char* get_security_mode_str() const;

    // The path's BoxPath::set_box_base_info.
    void set_box_base_info(const XmlNode& node) { box_path_.set_box_base_info(node); }
    // Reads name, owner id and security mode from the element's children.
    void set_attributes(const XmlNode& node);

    bool operator==(const BoxListInfo& other) const { return box_path_ == other.box_path_; }
    bool operator<(const BoxListInfo& other) const { return box_path_ < other.box_path_; }

    // "<BoxListInfo> (Type[..] No[..] Name[..] OwnerID[..] Security[..])"
    std::string toString() const;

  private:
    friend struct RecordFields;

    void reflect_attributes(const StringMap& map);

    BoxPath box_path_;
    std::string name_;
    std::string owner_id_;
    SECURITY_MODE security_mode_ = SECURITY_MODE_UNKNOWN;
};

// The device's outcome of removing one box; its fields are read and written
// directly.
class TARNWICK_API BoxRemoveResult {
  public:
    BoxRemoveResult();
    BoxRemoveResult(const BoxRemoveResult& other);
    BoxRemoveResult& operator=(const BoxRemoveResult& other);

    // "<BoxRemoveResult> ErrCode[result code] " + box_path.toString()
    std::string toString() const;

    BoxPath box_path;
    std::string result_code;  // the device's result code for this box
};

// ---------------------------------------------------------------------------
// Document records

// The attributes every stored document has. Children read, in order:
// "DocumentName", "PageCount", "Resolution", "DataSize", "SaveDate". A missing
// text child leaves the text empty; a missing number child keeps the number.
// Comparisons look at the name only.
class TARNWICK_API BaseDocInfo {
  public:
    BaseDocInfo();
    BaseDocInfo(const BaseDocInfo& other);
    BaseDocInfo& operator=(const BaseDocInfo& other);
    virtual ~BaseDocInfo();

  protected:
    // Takes the fields from the map of child name to child text; derived
    // records read the base fields first, then their own.
    virtual void reflect_attributes(const StringMap& map);

  public:
    // "<BaseDocInfo> (Name[..] PageCount[..] DataSize[..] Resolution[..]
    // Tiemstamp[..]" (no closing parenthesis).
    virtual std::string toString() const;

    const char* get_name() const { return name_.c_str(); }
    void set_name(const char* name);
    unsigned int get_total_page() const { return total_page_; }
    void set_total_page(unsigned int pages) { total_page_ = pages; }
    const char* get_resolution() const { return resolution_.c_str(); }
    void set_resolution(const char* resolution);
    unsigned int get_data_size() const { return data_size_; }
    void set_data_size(unsigned int size) { data_size_ = size; }
    // The save date as the device writes it.
    const char* get_timestamp() const { return timestamp_.c_str(); }
    void set_timestamp(const char* timestamp);

    // Reads the element's simple children into a string map and hands it to
    // the record's own reflect_attributes.
    void set_attributes(const XmlNode& node);

    bool operator==(const BaseDocInfo& other) const { return name_ == other.name_; }
    bool operator<(const BaseDocInfo& other) const { return name_ < other.name_; }

  private:
    friend struct RecordFields;  // the library's reader of its own record classes

    std::string name_;
    unsigned int total_page_ = 0;
    std::string resolution_;
    unsigned int data_size_ = 0;
    std::string timestamp_;
};

// A document in a user box: adds "Color" (mapped to COLOR_MODE, exact and
// case-sensitive) and "DocumentSize" (page size).
class TARNWICK_API UserDocInfo : public BaseDocInfo {
  public:
    UserDocInfo();
    UserDocInfo(const UserDocInfo& other);
    UserDocInfo& operator=(const UserDocInfo& other);
    ~UserDocInfo() override;

    const char* get_page_size() const { return page_size_.c_str(); }
    void set_page_size(const char* page_size);
    COLOR_MODE get_color_mode() const { return color_mode_; }
    void set_color_mode(COLOR_MODE mode) { color_mode_ = mode; }

    // "<UserDocInfo> " + BaseDocInfo text + " PageSize[..] ColorMode[number]"
    std::string toString() const override;

  protected:
    void reflect_attributes(const StringMap& map) override;

  private:
    friend struct RecordFields;

    std::string page_size_;
    COLOR_MODE color_mode_ = COLOR_MODE_UNKNOWN;
};

// A document in a fax box or the fax polling box: adds "FaxNumber",
// "FaxName" and "IFaxInfo". Its toString is reached through BaseDocInfo.
class TARNWICK_API FaxDocInfo : public BaseDocInfo {
  public:
    FaxDocInfo();
    FaxDocInfo(const FaxDocInfo& other);
    FaxDocInfo& operator=(const FaxDocInfo& other);
    ~FaxDocInfo() override;

    void reflect_attributes(const StringMap& map) override;

    const char* get_fax_number() const { return fax_number_.c_str(); }
    void set_fax_number(const char* number);
    const char* get_fax_name() const { return fax_name_.c_str(); }
    void set_fax_name(const char* name);
    const char* get_ifax_info() const { return ifax_info_.c_str(); }
    void set_ifax_info(const char* info);

  private:
    friend struct RecordFields;

    // "<FaxDocInfo> " + BaseDocInfo text + " Fax(No[..] Name[..]) iFax[..]"
    std::string toString() const override;

    std::string fax_number_;
    std::string fax_name_;
    std::string ifax_info_;
};

// The device's outcome of removing one document; its fields are read and
// written directly.
class TARNWICK_API DocRemoveResult {
  public:
    DocRemoveResult();
    DocRemoveResult(const DocRemoveResult& other);
    DocRemoveResult& operator=(const DocRemoveResult& other);

    // "<DocRemoveResult> ErrCode[result code] DocName[doc name]"
    std::string toString() const;

    std::string doc_name;
    std::string result_code;  // the device's result code for this document
};

}  // namespace tarnwick
