/*
 * Gathers the pages of several PDFs in one in-memory document, then writes it through a duplicate
 * of the caller's descriptor. The value of index tells the catch block whether a source or the
 * output failed.
 */
#include "device/pdf_joiner.h"

// qpdf 11: no PointerHolder in this code, so none of its transition warnings.
#define POINTERHOLDER_TRANSITION 4
#include <unistd.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <exception>
#include <memory>

namespace mfpbox::sync {

bool join_pdf(const std::vector<std::string>& pages, int out_fd, std::string& reason) {
    std::size_t index = 0;
    try {
        QPDF joined;
        joined.emptyPDF();
        QPDFPageDocumentHelper target(joined);
        // The sources stay open until the writer has copied their streams.
        std::vector<std::unique_ptr<QPDF>> sources;
        for (const std::string& page : pages) {
            // Counted from 1 before the file is opened, so the message names the file's place in
            // the list, not a page inside it.
            ++index;
            auto source = std::make_unique<QPDF>();
            // Only the printing of warnings is turned off; qpdf's recovery stays on, so a damaged
            // file it can repair is still joined.
            source->setSuppressWarnings(true);
            source->processFile(page.c_str());
            for (QPDFPageObjectHelper& p : QPDFPageDocumentHelper(*source).getAllPages()) {
                target.addPage(p, false);
            }
            sources.push_back(std::move(source));
        }
        index = 0;
        // Closing a FILE closes its descriptor too, so the stream gets a duplicate and out_fd
        // stays open for the caller.
        const int fd = dup(out_fd);
        FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        if (file == nullptr) {
            if (fd >= 0) close(fd);
            reason = "cannot write the joined PDF";
            return false;
        }
        // The last argument hands the stream to the writer, which closes it.
        QPDFWriter writer(joined, "joined PDF", file, true);
        writer.write();
        return true;
    } catch (const std::exception& e) {
        reason = index > 0
                     ? "page " + std::to_string(index) + " is not a readable PDF (" + e.what() + ")"
                     : std::string("the joined PDF could not be written (") + e.what() + ")";
        return false;
    }
}

}  // namespace mfpbox::sync
