#pragma once

#include <string>

#include "record/field_reader.h"
#include "tarnwick/record.h"
#include "tarnwick/result.h"

namespace tarnwick {

// The fields of the library's own record classes, named once for every
// reader: read straight from their element (or from a one-pass reader), with
// the lines and defaults of their reflect_attributes.
struct RecordFields {
    static void bind(UserInfo& record, FieldReader& reader);
    // False, with nothing bound, for a class of the application's own, whose
    // reflect_attributes is to be used. color takes the "Color" text, which
    // finish turns into the record's mode once the fields are read.
    static bool bind(BaseDocInfo& record, FieldReader& reader, std::string& color);
    static void finish(BaseDocInfo& record, const std::string& color);
    // The same for a class known where the record is made.
    static void bind(UserDocInfo& record, FieldReader& reader, std::string& color);
    static void finish(UserDocInfo& record, const std::string& color);
    static void bind(FaxDocInfo& record, FieldReader& reader, std::string& color);
    static void finish(FaxDocInfo&, const std::string&) {}
    // security takes the "SecurityOption" text, which finish turns into the
    // record's mode.
    static void bind(BoxListInfo& record, FieldReader& reader, std::string& security);
    static void finish(BoxListInfo& record, const std::string& security);
    static BoxPath& box_path(BoxListInfo& record) { return record.box_path_; }

    // bind, read and finish, from the element; false as bind.
    static bool read(BaseDocInfo& record, const XmlNode& node);

    // The map readers that the element readers above replaced; they stay in
    // the binary interface, and are reached here so that they can be checked.
    static void reflect(UserInfo& record, const StringMap& map) { record.reflect_attributes(map); }
    static void reflect(BoxListInfo& record, const StringMap& map) {
        record.reflect_attributes(map);
    }

  private:
    static void bind_base(BaseDocInfo& record, FieldReader& reader);
};

}  // namespace tarnwick
