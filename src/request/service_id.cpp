/*
 * Maps a service id to the SOAP method name by using the id's value as a position in a fixed
 * table. RequestInfo's constructor takes its method name from here. Ids without a method, and
 * values outside the table, give the empty text, never null.
 */
#include "tarnwick/request.h"

namespace tarnwick {

const char* get_soap_method_name(SERVICE_ID id) {
    // The order of the rows is the mapping: a row inserted or removed in the middle shifts the
    // names of all later ids.
    static const char* const METHODS[] = {
        "",                    // 0: no service
        "getBoxList",          // SERVICE_ID_BOX_GET_LIST
        "getBoxAttribute",     // SERVICE_ID_BOX_GET_INFO
        "createBox",           // SERVICE_ID_BOX_CREATE
        "getBoxMinNo",         // SERVICE_ID_BOX_GET_MIN_NO
        "modifyBox",           // SERVICE_ID_BOX_MODIFY
        "modifyFaxSendBox",    // SERVICE_ID_FAX_SEND_BOX_MODIFY
        "removeBox",           // SERVICE_ID_BOX_REMOVE
        "getDocList",          // SERVICE_ID_DOC_GET_LIST
        "getDocAttribute",     // SERVICE_ID_DOC_GET_INFO
        "modifyDocAttribute",  // SERVICE_ID_DOC_MODIFY
        "copyDoc",             // SERVICE_ID_DOC_COPY
        "moveDoc",             // SERVICE_ID_DOC_MOVE
        "removeDoc",           // SERVICE_ID_DOC_REMOVE
        "removeDocAll",        // SERVICE_ID_DOC_REMOVE_ALL
        "getUserList",         // SERVICE_ID_USER_GET_LIST
        "download",            // SERVICE_ID_DOC_DOWNLOAD
        "download",            // SERVICE_ID_DOC_GET_PREVIEW
        "getThumbnail",        // SERVICE_ID_DOC_GET_THUMBNAIL
        "",                    // SERVICE_ID_DOWNLOAD_PROGRESS
        "getDownloadStatus",   // SERVICE_ID_GET_DOWNLOAD_STATUS
        "finishDownload",      // SERVICE_ID_FINISH_DOWNLOAD
    };
    constexpr int COUNT = static_cast<int>(sizeof METHODS / sizeof METHODS[0]);
    const int index = static_cast<int>(id);
    // With 22 rows the positions run from 0 to 21, so -1 and 22 both give the empty text.
    return index >= 0 && index < COUNT ? METHODS[index] : "";
}

}  // namespace tarnwick
