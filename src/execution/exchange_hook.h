#pragma once

namespace tarnwick {

class RequestInfo;

// A test's way into the exchange: a function run inside every exchange just
// before the request is posted, on the worker's thread, so that a test can
// make the exchange throw. Null (the default) runs nothing.
namespace exchange_hook {

using Hook = void (*)(const RequestInfo& request);

void set(Hook hook);
void run(const RequestInfo& request);

// The same once a request's procedure has ended, its final result delivered,
// while the worker still handles what it throws.
void set_after(Hook hook);
void run_after(const RequestInfo& request);

}  // namespace exchange_hook
}  // namespace tarnwick
