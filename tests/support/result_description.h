/*
 * Flattens a result into one string by probing its runtime type. The codes and fault come first
 * for any result, then each dynamic_cast that succeeds appends its own section, and a result that
 * matches none ends after that first line. Only getters are called, so the result must be filled
 * beforehand, as read_by_tree does with load_xml.
 */
#pragma once

#include <sstream>
#include <string>
#include <typeinfo>

#include "tarnwick/result.h"

namespace tarnwick::testing {

// Everything a caller can read of a result, as text: its code and fault,
// its counts and box, each record with its class, a job's state and a
// thumbnail's bytes. Two readers
// agree on an answer when their descriptions are equal.
inline std::string describe(const ResultInfo& result) {
    std::ostringstream out;
    out << "code " << result.get_result_code() << " error " << result.get_error_code() << " ["
        << result.get_error_msg() << "] fault [" << result.get_fault_code() << "]["
        << result.get_fault_string() << "]\n";
    if (const auto* users = dynamic_cast<const ResultInfo_UserList*>(&result)) {
        // The count is written apart from the entries, so a count that disagrees with the list
        // shows in the text.
        out << "users " << users->get_user_count() << '\n';
        for (const UserInfo& user : users->get_list()) out << user.toString() << '\n';
    }
    if (const auto* documents = dynamic_cast<const ResultInfo_DocList*>(&result)) {
        out << "documents " << documents->get_doc_count() << ' '
            << documents->get_box_path().toString() << '\n';
        for (const auto& document : documents->get_list()) {
            // typeid on a reference to the base yields the class of the actual object, so two
            // records with equal toString text but different classes still differ. Entries are
            // dereferenced unchecked and must not be null.
            const BaseDocInfo& record = *document;
            out << typeid(record).name() << ' ' << record.toString() << '\n';
        }
    }
    if (const auto* boxes = dynamic_cast<const ResultInfo_BoxList*>(&result)) {
        out << "boxes " << boxes->get_user_box_count() << ' ' << boxes->get_fax_recv_box_count()
            << ' ' << boxes->get_fax_send_box_count() << '\n';
        for (const BoxListInfo& box : boxes->get_list()) out << box.toString() << '\n';
    }
    if (const auto* box = dynamic_cast<const ResultInfo_BoxInfo*>(&result)) {
        const BaseBoxInfo& record = box->get_base_box_info();
        // The flag prints as 0 or 1, and the record follows even when it is 0.
        out << "box " << box->has_box_info() << ' ' << typeid(record).name() << ' '
            << record.toString() << '\n';
    }
    if (const auto* document = dynamic_cast<const ResultInfo_DocInfo*>(&result)) {
        const BaseDocInfo& record = document->get_doc_info();
        out << "document " << document->get_box_path().toString() << ' ' << typeid(record).name()
            << ' ' << record.toString() << '\n';
    }
    if (const auto* status = dynamic_cast<const ResultInfo_DownloadStatus*>(&result)) {
        out << "job " << status->get_job_id() << " [" << status->get_job_status() << "] ["
            << status->get_path() << "]\n";
    }
    if (const auto* thumbnail = dynamic_cast<const ResultInfo_Thumbnail*>(&result)) {
        out << "image " << thumbnail->get_image_type() << ' ' << thumbnail->get_image_size()
            << " [";
        if (thumbnail->get_image() != nullptr) {
            // write copies exactly the given number of bytes, zero bytes included, where << on a
            // char pointer would stop at the first zero.
            out.write(reinterpret_cast<const char*>(thumbnail->get_image()),
                      thumbnail->get_image_size());
        }
        out << "]\n";
    }
    return out.str();
}

}  // namespace tarnwick::testing
