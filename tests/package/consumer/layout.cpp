// Compiled against the installed headers alone: an exported class whose
// members are implementation shows only the pointer to them (and a vtable
// pointer where it has virtual members), so that a change inside the library
// leaves every program's copy of the layout valid. Nothing here runs; the
// build fails when a listed class grows.
#include <tarnwick/tarnwick.h>

#include <memory>

namespace {

constexpr std::size_t kPointer = sizeof(void*);

// The log: its state behind one pointer, the filter word the inline test
// reads included.
static_assert(sizeof(tarnwick::Log) == kPointer, "Log holds more than its implementation pointer");
// The client: its vtable pointer (it has a virtual destructor) and its state.
static_assert(sizeof(tarnwick::MfpSoapClient) == 2 * kPointer,
              "MfpSoapClient holds more than its vtable and implementation pointers");
// A worker: its state is shared with its thread, which may outlive it.
static_assert(sizeof(tarnwick::SoapThread) == sizeof(std::shared_ptr<int>),
              "SoapThread holds more than the shared pointer to its state");
static_assert(sizeof(tarnwick::ThreadControler) == kPointer,
              "ThreadControler holds more than its implementation pointer");
static_assert(sizeof(tarnwick::RequestQueue) == kPointer,
              "RequestQueue holds more than its implementation pointer");
static_assert(sizeof(tarnwick::ProxyInfo) == kPointer,
              "ProxyInfo holds more than its implementation pointer");
static_assert(sizeof(tarnwick::HttpClient) == kPointer,
              "HttpClient holds more than its implementation pointer");
// The ready result window: the vtable pointer of ResultWindow and its state.
static_assert(sizeof(tarnwick::QueuedResultWindow) == 2 * kPointer,
              "QueuedResultWindow holds more than its vtable and state pointers");

}  // namespace
