#pragma once

// Where the files of one command go. The library writes each file into a
// private staging directory inside the output directory (so a file being
// received never stands under its final name); once complete it is moved
// to its place: beside an existing file of that name under a numbered name
// ("report_1-1.PDF", and said so) unless --overwrite asked to replace it
// (by rename: atomic); or, for -o -, copied to standard output. Two files of
// one run never get the same name. The staging directory is locked (flock)
// while its run lives, so the next run into DIR removes the ones that a
// killed run left behind and never one in use.

#include <optional>
#include <string>
#include <vector>

#include "device/page_check.h"

namespace mfpbox {

// Where -o and --output-dir put a command's files, as curl reads them: -o
// FILE names the one file, -o DIR (an existing directory, or a path ending
// in /) and --output-dir DIR the directory, -o - standard output.
struct OutputTarget {
    std::string dir = ".";  // "-" for standard output
    std::string file;       // the one file's name in dir; "" keeps the device's names

    // Throws CommandError (usage) for -o FILE when the command makes several
    // files (one_file false).
    static OutputTarget resolve(const std::string& output, const std::string& output_dir,
                                bool one_file);
};

class OutputFiles {
  public:
    // An existing file of the same name: a numbered name beside it, replaced,
    // or kept (the new file is dropped).
    enum class Clobber { kNumber, kOverwrite, kSkip };

    // dir is the output directory ("-" for standard output), created when
    // missing. Throws CommandError (73) when it cannot be made or written.
    OutputFiles(const std::string& dir, Clobber clobber);
    OutputFiles(const OutputTarget& target, Clobber clobber);
    // Removes the staging directory and whatever is left in it.
    ~OutputFiles();
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;

    // The directory to hand to the library.
    const std::string& staging_dir() const { return staging_; }
    bool to_stdout() const { return to_stdout_; }
    // Whether the command may make one file only (standard output, -o FILE).
    bool one_file() const { return to_stdout_ || !file_.empty(); }
    // What to say when a command would make several files into one.
    std::string one_file_hint() const;

    struct Placed {
        std::string path;      // where it went ("-" for standard output)
        std::string replaced;  // the name taken already, when path is a numbered one
        bool kept = false;     // path existed and was kept; the new file was dropped
    };
    // From now on each file is checked whole as a page of that format
    // before it is placed (get).
    void check_pages_as(PageFormat format) { check_ = format; }

    // Moves a file the library saved in the staging directory to its place.
    // Throws CommandError (73) when it cannot, and (76) for a page that is
    // not whole, of which nothing is kept.
    Placed place(const std::string& saved);

    // Every file placed so far, in order.
    const std::vector<std::string>& placed() const { return placed_; }

  private:
    bool move_to(const std::string& saved, const std::string& target, bool replace) const;
    void copy_to_stdout(const std::string& saved);

    std::string dir_;
    std::string file_;
    std::string staging_;
    int staging_fd_ = -1;  // holds the staging directory's lock
    bool to_stdout_ = false;
    Clobber clobber_;
    std::optional<PageFormat> check_;
    std::vector<std::string> placed_;
};

// Creates dir and its missing parents (as mkdir -p) and checks that files
// can be written into it. Throws CommandError (73).
void make_output_dir(const std::string& dir);

}  // namespace mfpbox
