#pragma once

namespace tarnwick {

// What a file transfer reports while it runs, and the one thing it asks: the
// caller turns the reports into its progress notices and answers from its
// request's cancel flag, so that the transfer knows neither. Sizes past the
// 32-bit range are held at its maximum.
class TransferObserver {
  public:
    virtual ~TransferObserver() = default;

    // A final response arrived and the file is about to be created; total is
    // its Content-Length, 0 when absent. Comes before the first block.
    virtual void receiving(unsigned int total) = 0;
    // A block was written; received is the bytes written so far. What it
    // throws ends the transfer and passes to the transfer's caller.
    virtual void received(unsigned int received) = 0;
    // Asked before each block is written and while the transfer waits for
    // data; true stops the transfer.
    virtual bool cancelled() const = 0;
};

}  // namespace tarnwick
