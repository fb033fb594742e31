#pragma once

// Joins one-page (or more) PDF files into one PDF, in order, with qpdf.

#include <string>
#include <vector>

namespace mfpbox::sync {

// Writes the pages of every file of `pages`, in order, into the open file
// `out_fd` (left open, not synced). False with the reason when a file is not
// a PDF qpdf can read or the output cannot be written.
bool join_pdf(const std::vector<std::string>& pages, int out_fd, std::string& reason);

}  // namespace mfpbox::sync
