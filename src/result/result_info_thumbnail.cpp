/*
 * Holds the thumbnail of one document: decodes the base64 image of a THUMBNAIL answer into a
 * buffer it owns and can save that as a local file. load_xml passes the root's children to its
 * overload for node lists, then read_image picks up the bytes, the size and the type. Two sizes
 * are kept: image_held_ counts the decoded bytes, while image_size_ starts from what the answer
 * announces and is capped at the held count when load_xml ends. save_into writes through a staged
 * file and records the local path only after the commit.
 */
#include <cstring>
#include <limits>

#include "platform/local_directory.h"
#include "platform/staged_file.h"
#include "result/base64.h"
#include "result/local_file_error.h"
#include "result/local_file_name.h"
#include "tarnwick/log.h"
#include "tarnwick/result.h"

namespace tarnwick {

namespace {

// Gives the copy a buffer of its own, so that two results do not share one. Null stays null. The
// size has to be the number of bytes the source really holds, because memcpy reads that many.
std::unique_ptr<unsigned char[]> copy_bytes(const unsigned char* data, unsigned int size) {
    if (data == nullptr) {
        return nullptr;
    }
    auto copy = std::make_unique<unsigned char[]>(size);
    std::memcpy(copy.get(), data, size);
    return copy;
}

}  // namespace

ResultInfo_Thumbnail::ResultInfo_Thumbnail(const RequestInfo& request, RESULT_CODE code)
    : ResultInfo_DocInfo(request, code) {}

// The buffer is copied by image_held_, its true length. image_size_ can differ from that, as an
// answer may announce fewer bytes than it carries.
ResultInfo_Thumbnail::ResultInfo_Thumbnail(const ResultInfo_Thumbnail& other)
    : ResultInfo_DocInfo(other),
      local_file_path_(other.local_file_path_),
      image_type_(other.image_type_),
      image_data_(copy_bytes(other.image_data_.get(), other.image_held_)),
      image_held_(other.image_held_),
      image_size_(other.image_size_) {}

ResultInfo_Thumbnail& ResultInfo_Thumbnail::operator=(const ResultInfo_Thumbnail& other) {
    if (this != &other) {
        ResultInfo_DocInfo::operator=(other);
        local_file_path_ = other.local_file_path_;
        image_type_ = other.image_type_;
        // The new buffer is complete before the old one is released. If its allocation throws, the
        // old bytes and both of their sizes still belong together.
        image_data_ = copy_bytes(other.image_data_.get(), other.image_held_);
        image_held_ = other.image_held_;
        image_size_ = other.image_size_;
    }
    return *this;
}

ResultInfo_Thumbnail::~ResultInfo_Thumbnail() { remove_image_data(); }

// Buffer and sizes are reset together, since a size left behind would describe bytes that are
// gone. The path and the type go too, as they belong to the same image.
void ResultInfo_Thumbnail::remove_image_data() {
    image_data_.reset();
    image_held_ = 0;
    image_size_ = 0;
    local_file_path_.clear();
    image_type_ = IMAGE_TYPE_UNKNOWN;
}

void ResultInfo_Thumbnail::load_xml(const XmlNode& body) {
    LogManager::log().puts(Log::FINE, "ResultInfo_Thumbnail::loadXml()");
    read_root(
        body, "THUMBNAIL",
        [this](const XmlNode& root) {
            std::vector<XmlNode> nodes;
            for (XmlNode child = root.first_child(); child; child = child.next_sibling()) {
                nodes.push_back(child);
            }
            load_xml(nodes);
            // Without an "Image" the search gives back the root, whose own
            // children are then read as image elements.
            read_image(search_node(root, "Image"));
        },
        [this] { remove_image_data(); });
    // Whatever the device promised, the size never reaches past the decoded
    // bytes: a reader of get_image() trusts get_image_size().
    if (image_size_ > image_held_) {
        LogManager::log().puts(Log::WARN,
                               "ResultInfo_Thumbnail::loadXml() ImageSize[%u] exceeds the "
                               "decoded data[%u]",
                               image_size_, image_held_);
        // With 4200 bytes decoded, an announced 5000 becomes 4200, while an announced 4000 stays
        // as it is.
        image_size_ = image_held_;
    }
}

// The elements may come in any order. If no size was announced before ImageData, the decoded count
// is used, and an ImageSize that follows replaces it.
void ResultInfo_Thumbnail::read_image(const XmlNode& image) {
    for (XmlNode child = image.first_child(); child; child = child.next_sibling()) {
        const char* name = child.local_name();
        if (std::strcmp(name, "ImageData") == 0) {
            const std::string text = XmlParseUtil::get_str_value_from_simple_type(child);
            // An element without text carries no image, not a lone zero byte.
            const char* data = text.empty() ? nullptr : text.c_str();
            // The decoder writes straight into this buffer, so its size is worked out from the
            // length of the encoded text before decoding starts.
            auto buffer = std::make_unique<unsigned char[]>(base64_buffer_size(text.size()));
            const std::size_t count = base64_decode(data, text.size(), buffer.get());
            if (count == 0) {
                // Nothing decoded means no image: the null pointer is what save_into tests for.
                buffer.reset();
            }
            image_data_ = std::move(buffer);
            // A count too large for unsigned int is capped at the maximum; a plain cast would wrap
            // it to a small number.
            image_held_ = count > std::numeric_limits<unsigned int>::max()
                              ? std::numeric_limits<unsigned int>::max()
                              : static_cast<unsigned int>(count);
            if (image_size_ == 0) {
                image_size_ = image_held_;
            }
        } else if (std::strcmp(name, "ImageSize") == 0) {
            image_size_ = XmlParseUtil::get_uint_value_from_simple_type(child);
        } else if (std::strcmp(name, "ImageType") == 0) {
            image_type_ = SoapConst::get_image_type(
                XmlParseUtil::get_str_value_from_simple_type(child).c_str());
        }
    }
}

// Parts reading user_box, 1, scan0001 and JPG give the name user_box_1_scan0001.JPG, which goes to
// local_file_name together with dir. Thumbnails that agree in all four parts share one file name.
std::string ResultInfo_Thumbnail::get_filename(const char* dir) const {
    std::string name = get_box_path().get_type_str();
    name += '_';
    name += get_box_no();
    name += '_';
    name += get_doc_info().get_name();
    name += '.';
    name += SoapConst::get_image_type_str(image_type_);
    return local_file_name(dir, name);
}

bool ResultInfo_Thumbnail::save_image_data(const char* dir) {
    LogManager::log().puts(Log::FINE, "ResultInfo_Thumbnail::save_image_data(dir[%s])",
                           dir != nullptr ? dir : "(null)");
    // The temporary directory object lives until save_into has returned, so the staged file made
    // in there can rely on it.
    return save_into(LocalDirectory(dir));
}

bool ResultInfo_Thumbnail::save_image_data(const LocalDirectory& dir) {
    LogManager::log().puts(Log::FINE, "ResultInfo_Thumbnail::save_image_data(dir[%s])",
                           dir.path().c_str());
    return save_into(dir);
}

bool ResultInfo_Thumbnail::save_into(const LocalDirectory& dir) {
    Log& log = LogManager::log();
    // Cleared before any check, so that after a failed save the result does not still name the
    // file of an earlier one.
    local_file_path_.clear();
    if (!image_data_ || image_size_ == 0) {
        log.puts(Log::ERR, "ResultInfo_Thumbnail::save_image_data() ... no data");
        return false;
    }
    // Without a record the file could only be named after nothing, and every
    // such thumbnail would overwrite the one before.
    if (!has_doc_info()) {
        log.puts(Log::ERR, "ResultInfo_Thumbnail::save_image_data() ... no document");
        return false;
    }
    const std::string path = get_filename(dir.path().c_str());
    // Cuts the directory and one separator off the path: for "/tmp", four characters long, the
    // name starts at position 5. This relies on local_file_name putting exactly one character
    // between the two; a path shorter than that would make substr throw std::out_of_range.
    const std::string name = path.substr(dir.path().size() + 1);
    log.puts(Log::FINE, "ResultInfo_Thumbnail::save_image_data() file[%s] size[%u]", path.c_str(),
             image_size_);
    // Takes the smaller of the two sizes, so the write stays inside the buffer whatever
    // image_size_ says.
    const unsigned int size = image_size_ < image_held_ ? image_size_ : image_held_;
    // An earlier file of the name stays as it was until the new one is whole.
    StagedFile file(dir);
    std::string where = path;
    std::string reason;
    // The steps depend on their order, and the first failure ends the chain, so commit is reached
    // only after a complete write. Each step is handed where and reason for its report; where
    // starts out as the final path.
    if (!file.open(name, where, reason) ||
        !file.write(reinterpret_cast<const char*>(image_data_.get()), size, where, reason) ||
        !file.commit(where, reason)) {
        // The result says what failed and where; the image stays for the caller.
        const std::string message = where + ": " + reason;
        set_local_file_error(*this, message);
        log.puts(Log::ERR, "ResultInfo_Thumbnail::save_image_data() Local File-ERROR: %.255s",
                 message.c_str());
        log.puts(Log::ERR, "%.255s", reason.c_str());
        return false;
    }
    local_file_path_ = path;
    return true;
}

}  // namespace tarnwick
