#include "sync/document_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device/image_type.h"
#include "device/page_check.h"
#include "device/pdf_joiner.h"
#include "device/tiff_joiner.h"
#include "sync/document_store.h"

namespace mfpbox::sync {

namespace {

// "page-001.png": numbered so that the pages sort in order.
std::string page_file(std::size_t page, const std::string& type) {
    char text[40];
    std::snprintf(text, sizeof text, "page-%03zu.%s", page, type.c_str());
    return text;
}

}  // namespace

std::string DocumentWriter::damaged_page(const std::vector<std::string>& pages) const {
    PageFormat format = PageFormat::kPdf;
    if (!page_format_named(type_, format)) return "";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::string wrong = check_page(pages[i], format);
        if (!wrong.empty())
            return "page " + std::to_string(i + 1) + " arrived damaged (" + wrong + ")";
    }
    return "";
}

bool DocumentWriter::make_temp(const std::vector<std::string>& pages, std::string& temp,
                               std::string& failure) const {
    const auto row = image_type_named(type_);
    if (row && !row->joins_pages) {
        if (!store_.create_temp_folder(temp, failure)) return false;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (!store_.move_into(temp, pages[i], page_file(i + 1, type_), failure)) return false;
        }
        return store_.sync_folder(temp, failure);
    }
    int fd = -1;
    if (!store_.create_temp_file(temp, fd, failure)) return false;
    const bool joined = row && row->type == tarnwick::IMAGE_TYPE_TIFF
                            ? join_tiff(pages, fd, failure)
                            : join_pdf(pages, fd, failure);
    const bool synced = joined && fsync(fd) == 0;
    if (joined && !synced) failure = "cannot sync " + store_.path_of(temp);
    close(fd);
    return synced;
}

bool DocumentWriter::rename_into_place(const StoreRequest& request, const std::string& temp,
                                       StoreOutcome& outcome) const {
    // Taken from what was synced to the disk: later passes compare the file
    // in DIR with it before the device's copy goes.
    const auto print = store_.fingerprint(temp, true);
    if (!print) {
        outcome.failure = "cannot read back " + store_.path_of(temp) + ": " + std::strerror(errno);
        return false;
    }
    const std::string base = names_.render(request.fields);
    for (;;) {
        const std::string name = store_.reserve(base);
        // Written before the rename: a crash after it is settled by the
        // next pass's recovery, which finds the file under this name.
        ledger_.begin_store(request.key, name, *print);
        const bool done = store_.commit(temp, name, outcome.failure);
        const int error = errno;
        store_.release(name);
        if (done) {
            ledger_.mark_stored(request.key);
            outcome.path = store_.path_of(name);
            return true;
        }
        // Taken meanwhile by someone else: the next number.
        if (error == EEXIST) continue;
        // Renamed, but the folder could not be synced: the row stays
        // "storing", so the next pass finds the file and keeps it.
        if (!store_.exists(temp) && store_.exists(name)) return false;
        ledger_.forget(request.key);
        return false;
    }
}

StoreOutcome DocumentWriter::store(const StoreRequest& request) const {
    StoreOutcome outcome;
    std::string temp;
    const auto clean_up = [&] {
        if (!outcome.ok && !temp.empty() && store_.exists(temp)) store_.discard(temp);
        for (const std::string& page : request.pages) unlink(page.c_str());
    };
    outcome.failure = damaged_page(request.pages);
    if (!outcome.failure.empty()) {
        outcome.exit = EXIT_PROTOCOL;
        outcome.failure += "; it stays on the device and is fetched again next time";
        clean_up();
        return outcome;
    }
    try {
        outcome.ok = make_temp(request.pages, temp, outcome.failure) &&
                     rename_into_place(request, temp, outcome);
    } catch (...) {
        // A ledger that cannot be written (a full disk) leaves no finished
        // temporary behind.
        clean_up();
        throw;
    }
    clean_up();
    // A failing --exec is reported with the document; the sync goes on.
    if (outcome.ok && exec_.enabled()) exec_.run(outcome.path, outcome.note);
    return outcome;
}

}  // namespace mfpbox::sync
