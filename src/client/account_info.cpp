/*
 * Holds the login that requests carry: null texts are stored as empty, and the getters hand out
 * the stored texts only while certification_ is set, otherwise empty ones.
 */
#include "tarnwick/client.h"

namespace tarnwick {

AccountInfo::AccountInfo(bool certification, const char* user, const char* pass)
    : certification_(certification), user_(user ? user : ""), pass_(pass ? pass : "") {}

void AccountInfo::set_user(const char* user) { user_ = user ? user : ""; }

void AccountInfo::set_pass(const char* pass) { pass_ = pass ? pass : ""; }

const char* AccountInfo::get_user() const { return certification_ ? user_.c_str() : ""; }

const char* AccountInfo::get_pass() const { return certification_ ? pass_.c_str() : ""; }

}  // namespace tarnwick
