#pragma once

// Makes one file of a document's downloaded pages, as `mfpbox sync` stores
// a document: the one place the page's "whole document" download and sync
// agree on the format.

#include <string>
#include <vector>

#include "tarnwick/record.h"

namespace mfpbox::serve {

// Whether documents of several pages can be joined in this type.
bool can_join(tarnwick::IMAGE_TYPE type);

// Why documents of several pages cannot be joined in this type, for people.
std::string why_not_joined(tarnwick::IMAGE_TYPE type);

// Writes the pages, in order, into the open file out_fd: joined by sync's
// PDF or TIFF joiner, a single JPG or PNG page as it is. False with the
// reason when they cannot be joined.
bool join_pages(tarnwick::IMAGE_TYPE type, const std::vector<std::string>& pages, int out_fd,
                std::string& reason);

}  // namespace mfpbox::serve
