#pragma once

// The state of the emulated device: its settings, users, boxes and documents.
// Every public operation locks the one device mutex, so tests may seed and
// inspect from any thread while the server runs; what they get are copies.
// The SOAP handlers reach the same state through `with_state`, under the same lock.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mfpemu/download.h"
#include "mfpemu/model.h"
#include "mfpemu/mutex.h"

namespace mfpemu {

struct DeviceState;  // the stores, internal to the emulator

// How the device writes its answers, all of them equal in meaning:
// - Literal: plain elements and texts (the default);
// - Encoded: as rpc/encoded SOAP 1.1 stacks write them: every record (an
//   element with children or attributes) sent as a multiRef element of the
//   Body that its place refers to by href="#ID", records within records
//   too, and every value typed by xsi:type (each text as xsd:string, each
//   multiRef by its record's name); faults stay plain;
// - Pieces: every text split by comments and CDATA sections, a fault's
//   detail entry mfp in a namespace of its own beside another entry, and a
//   fault without detail for a method the device does not serve.
// The WSDL is the same for all.
enum class AnswerStyle { Literal, Encoded, Pieces };
// "literal", "encoded", "pieces".
const char* to_text(AnswerStyle style);
// The style a device starts with: Literal, or the one the environment
// variable MFP_EMULATOR_ANSWER_STYLE names, so that a whole test suite can be
// run against another style.
AnswerStyle default_answer_style();

class Device {
  public:
    Device();
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // --- settings
    // When on, every request must carry the UserName (login name) and
    // UserPassword of a known user, or it gets the kAuthenticationFailed fault.
    void set_login_required(bool on);
    bool login_required() const;
    // When not empty, the method element must be in this namespace, or the
    // request gets the kWrongNamespace fault. Empty (the default): any namespace.
    void set_soap_namespace(std::string ns);
    std::string soap_namespace() const;
    // How answers are written (default: default_answer_style(), also after reset).
    void set_answer_style(AnswerStyle style);
    AnswerStyle answer_style() const;
    // Highest box number createBox, modifyBox and getBoxMinNo accept (default 1000).
    void set_max_box_number(std::uint32_t max);
    std::uint32_t max_box_number() const;

    // --- users, answered by getUserList in insertion order
    void add_user(User user);
    std::vector<User> users() const;
    // UserCount answered instead of the number of users (to test a device
    // whose count and list disagree); nullopt: the real number.
    void set_reported_user_count(std::optional<std::uint32_t> count);

    // --- boxes
    // Adds a user or fax box; false when the kind is FaxPolling, the number is not
    // a decimal number from 1 to max_box_number() or is already used by that kind.
    bool add_box(Box box);
    // A copy of the box of that kind and number, or nullopt.
    std::optional<Box> box(BoxKind kind, const std::string& number) const;
    // All user and fax boxes, user boxes first, each kind by number.
    std::vector<Box> boxes() const;
    std::vector<Box> boxes(BoxKind kind) const;
    // Removes the box and its documents; false when there is none.
    bool remove_box(BoxKind kind, const std::string& number);
    PollingBox polling_box() const;
    void set_polling_box(PollingBox box);

    // --- documents. `number` is ignored for BoxKind::FaxPolling.
    // Adds a document at the end of the box's list; false when the box does not
    // exist or the name is empty or already in the box.
    bool add_document(BoxKind kind, const std::string& number, Document doc);
    // Adds `count` generated documents named prefix + "0001", prefix + "0002", ...
    // (at least four digits), with varying page counts and sizes; false (and
    // nothing added) when the box is missing or one of the names is taken.
    bool add_documents(BoxKind kind, const std::string& number, std::size_t count,
                       const std::string& prefix = "doc");
    // The box's documents in list order; empty when the box does not exist.
    std::vector<Document> documents(BoxKind kind, const std::string& number) const;
    std::optional<Document> document(BoxKind kind, const std::string& number,
                                     const std::string& name) const;

    // --- download jobs (download.h). Settings apply to jobs started afterwards.
    // Size of the prepared file of a page whose document has no download_size
    // of its own (default 150000 bytes).
    void set_download_size(std::uint64_t bytes);
    std::uint64_t download_size() const;
    // The JobStatus that "download" answers (default "running"). With "finish"
    // the file is served at once.
    void set_download_start_status(std::string status);
    // The JobStatus texts that the polls of each new job answer, in order; the
    // last one repeats ({"running"} keeps a job running for ever). Default
    // {"finish"}; an empty script answers "finish".
    void set_job_script(std::vector<std::string> statuses);
    // How long each new job takes to prepare its file (default 0): until then
    // from its start, every poll answers "running" without taking a step of
    // the script (the polls are counted as ever), as a slow device does.
    void set_prepare_time(std::chrono::milliseconds time);
    // Every job started so far, ended ones too, by job id.
    std::vector<DownloadJob> download_jobs() const;
    std::optional<DownloadJob> download_job(std::uint32_t id) const;

    // --- thumbnails
    void set_thumbnail_style(ThumbnailStyle style);
    ThumbnailStyle thumbnail_style() const;
    // The image bytes getThumbnail answers now for that document (before
    // base64); nullopt when there is no such document or its picture cannot be made.
    std::optional<std::string> thumbnail_image(BoxKind kind, const std::string& number,
                                               const std::string& name) const;

    // Removes every user, box, document and download job, empties the polling
    // box and restores the default settings.
    void reset();

    // Runs `f` on the stores under the device lock (used by the SOAP handlers).
    void with_state(const std::function<void(DeviceState&)>& f);

  private:
    mutable Mutex mutex_;
    const std::unique_ptr<DeviceState> state_ MFPEMU_PT_GUARDED_BY(mutex_);
};

// Seeds the demonstration device of the mfp-emulator program: three users
// (admin, alice and bob, each with the login name as password), user boxes 1
// "General" (public), 2 "Alice" (private, password "1234") and 10 "Scans"
// (empty), fax box 1 "Incoming", and rendered documents (Document::rendered)
// in user boxes 1 and 2, fax box 1 and the polling box; thumbnails are real
// PNG pictures (seed_demo_settings).
void seed_demo(Device& device);
// The demonstration device's settings alone (thumbnails as rendered "PNG"),
// for a device whose users, boxes and documents come from elsewhere.
void seed_demo_settings(Device& device);

// Large lists for benchmarks.
// Adds `count` users after the existing ones: login names "user0001",
// "user0002", ..., each with its login name as password.
void seed_users(Device& device, std::size_t count);
// The user box that seed_documents fills.
inline constexpr const char* kBulkBoxNumber = "100";
// Adds `count` generated documents "doc0001", ... (Device::add_documents,
// not rendered) to user box kBulkBoxNumber, creating it ("Bulk") when it is
// missing; false (nothing added) when a name is taken.
bool seed_documents(Device& device, std::size_t count);

}  // namespace mfpemu
