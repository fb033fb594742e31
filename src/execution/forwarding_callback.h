#pragma once

#include <functional>
#include <utility>

#include "tarnwick/result.h"

namespace tarnwick {

// A Callback that hands every result to a function of the worker's, so that
// code which takes a Callback (the file transfer) delivers through the
// worker's gate like everything else.
class ForwardingCallback : public Callback {
  public:
    explicit ForwardingCallback(std::function<void(ResultInfo&)> deliver)
        : deliver_(std::move(deliver)) {}

    void operator()(ResultInfo& result) const override { deliver_(result); }

  private:
    std::function<void(ResultInfo&)> deliver_;
};

}  // namespace tarnwick
