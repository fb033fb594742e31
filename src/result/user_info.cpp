/*
 * Holds the id, login name, name and kana name of one user and fills them from XML in one of two
 * ways. set_attributes reads straight from the element through a FieldReader, while
 * reflect_attributes takes the values from a StringMap parsed beforehand. The two ways have to
 * agree, so a field added to one belongs in the other as well.
 */
#include <cstdio>
#include <string>

#include "record/field_reader.h"
#include "record/record_fields.h"
#include "tarnwick/result.h"
#include "tarnwick/xml_parse_util.h"

namespace tarnwick {

UserInfo::~UserInfo() = default;

// In these setters null becomes empty text, since assigning a null pointer to a std::string is
// undefined behaviour.
void UserInfo::set_user_id(const char* text) { user_id_ = text ? text : ""; }
void UserInfo::set_user_login_name(const char* text) { user_login_name_ = text ? text : ""; }
void UserInfo::set_user_name(const char* text) { user_name_ = text ? text : ""; }
void UserInfo::set_user_name_kana(const char* text) { user_name_kana_ = text ? text : ""; }

void UserInfo::set_attributes(const XmlNode& node) {
    // Read once per entry of lists that run to thousands: straight from the
    // element, with the lines and defaults of reflect_attributes.
    FieldReader reader;
    // Binding comes first: the reader has to know this record's fields before it reads the
    // element.
    RecordFields::bind(*this, reader);
    reader.read(node);
}

// Each setter looks up its own tag. find_tag empties the string when the map lacks the tag, so a
// record filled a second time keeps no value from the first.
void UserInfo::reflect_attributes(const StringMap& map) {
    set_user_id(map);
    set_user_login_name(map);
    set_user_name(map);
    set_user_name_kana(map);
}

void UserInfo::set_user_id(const StringMap& map) {
    XmlParseUtil::find_tag(map, "UserID", user_id_);
}

void UserInfo::set_user_login_name(const StringMap& map) {
    XmlParseUtil::find_tag(map, "UserLoginName", user_login_name_);
}

void UserInfo::set_user_name(const StringMap& map) {
    XmlParseUtil::find_tag(map, "UserName", user_name_);
}

void UserInfo::set_user_name_kana(const StringMap& map) {
    XmlParseUtil::find_tag(map, "UserNameKana", user_name_kana_);
}

std::string UserInfo::toString() const {
    std::string text = "<UserInfo> ID[";
    text += user_id_;
    text += "] Login[";
    text += user_login_name_;
    text += "] Name[";
    text += user_name_;
    text += "] NameKana[";
    text += user_name_kana_;
    text += "]";
    return text;
}

}  // namespace tarnwick
