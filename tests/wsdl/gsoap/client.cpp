// A client that gSOAP generates from the emulator's WSDL (wsdl2h, soapcpp2,
// built by check_wsdl.py in the build tree) reads the demonstration data;
// it prints what it read, one fact a line, for the check to compare.
//
//   gsoap_client ENDPOINT

#include <cstdio>
#include <string>

#include "BoxServiceBinding.nsmap"
#include "soapBoxServiceBindingProxy.h"

namespace {

// gSOAP writes a value outside the enum as a number into the context's own buffer, so the returned
// text should be used before the context formats anything else.
const char* kind(soap* s, ns1__BoxKind k) { return soap_ns1__BoxKind2s(s, k); }

void print_doc(const ns1__UserDocInfo& d) {
    std::printf("doc %s pages=%u size=%u color=%s\n", d.DocumentName.c_str(), d.PageCount,
                d.DataSize, d.Color.c_str());
}

// The label goes out through stdio and the fault through std::cout, so the flush between them
// keeps the label first. The result is meant to be returned from main as the exit status.
int fail(BoxServiceBindingProxy& proxy, const char* what) {
    std::printf("%s failed: ", what);
    std::fflush(stdout);
    proxy.soap_stream_fault(std::cout);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // A wrong argument count exits with 64, which the caller can tell from the 1 of a failed
    // request.
    if (argc != 2) return 64;
    BoxServiceBindingProxy proxy(argv[1]);
    // The proxy's context manages the memory of the responses it reads, so the pointers followed
    // below stay usable while the proxy lives and its data is not destroyed between requests.
    soap* s = proxy.soap;

    _ns1__getUserList users_in;
    users_in.UserName = "alice";
    users_in.UserPassword = "alice";
    _ns1__getUserListResponse users;
    if (proxy.getUserList(&users_in, users) != SOAP_OK) return fail(proxy, "getUserList");
    std::printf("users %u:", users.USER_USCOREINFO_USCORELIST->UserCount);
    for (const ns1__UserInfo* u : users.USER_USCOREINFO_USCORELIST->UserInfo) {
        std::printf(" %s/%s", u->UserLoginName.c_str(), u->UserName.c_str());
    }
    std::printf("\n");

    _ns1__getBoxList boxes_in;
    boxes_in.BoxKind = ns1__BoxKindFilter__all;
    boxes_in.UserName = "alice";
    boxes_in.UserPassword = "alice";
    _ns1__getBoxListResponse boxes;
    if (proxy.getBoxList(&boxes_in, boxes) != SOAP_OK) return fail(proxy, "getBoxList");
    const ns1__BoxInfoList& list = *boxes.BOX_USCOREINFO_USCORELIST;
    std::printf("boxes %u %u %u\n", list.UserBoxCount, list.FaxRecvBoxCount, list.FaxSendBoxCount);
    for (const ns1__BoxListInfo* b : list.BoxListInfo) {
        // A dash replaces the name when the box came without details, so a box line still has
        // three values after its first word.
        std::printf("box %s %s %s\n", kind(s, b->BoxBaseInfo->BoxKind),
                    b->BoxBaseInfo->BoxNumber.c_str(),
                    b->BoxDetails ? b->BoxDetails->BoxName.c_str() : "-");
    }

    _ns1__getBoxAttribute polling_in;
    polling_in.UserName = "alice";
    polling_in.UserPassword = "alice";
    polling_in.BoxKind = ns1__BoxKind__fax_USCOREpolling_USCOREbox;
    ns1__BoxInfoAnswer polling;
    if (proxy.getBoxAttribute(&polling_in, polling) != SOAP_OK) {
        return fail(proxy, "getBoxAttribute");
    }
    // The answer carries a union, and its tag tells which member was read. FaxSendBoxDetails may
    // be followed only under this tag; under another one the line is not printed at all.
    if (polling.BOX_USCOREINFO->__union_BoxInfo ==
        SOAP_UNION__ns1__union_BoxInfo_FaxSendBoxDetails) {
        std::printf("polling auto delete %s\n",
                    polling.BOX_USCOREINFO->union_BoxInfo.FaxSendBoxDetails->SendAutoDelete
                        ? "true"
                        : "false");
    }

    _ns1__getDocList docs_in;
    docs_in.UserName = "alice";
    docs_in.UserPassword = "alice";
    docs_in.BoxKind = ns1__BoxKind__user_USCOREbox;
    docs_in.BoxNumber = "1";
    _ns1__getDocListResponse docs;
    if (proxy.getDocList(&docs_in, docs) != SOAP_OK) return fail(proxy, "getDocList");
    std::printf("documents %u\n", docs.DOC_USCOREINFO_USCORELIST->DocumentCount);
    for (const ns1__UserDocInfo* d : docs.DOC_USCOREINFO_USCORELIST->UserDocInfo) print_doc(*d);

    // The request's union holds a pointer to this string, not the text itself, so it must outlive
    // both getThumbnail calls, including the refused one at the end.
    std::string letter = "letter";
    _ns1__getThumbnail thumb_in;
    thumb_in.UserName = "alice";
    thumb_in.UserPassword = "alice";
    thumb_in.BoxKind = ns1__BoxKind__user_USCOREbox;
    thumb_in.BoxNumber = "2";
    thumb_in.BoxPassword = "1234";
    // The tag decides which union member gSOAP serialises, so it must be set together with the
    // DocumentName pointer below.
    thumb_in.__union_getThumbnail = SOAP_UNION__ns1__union_getThumbnail_DocumentName;
    thumb_in.union_getThumbnail.DocumentName = &letter;
    _ns1__getThumbnailResponse thumbs;
    if (proxy.getThumbnail(&thumb_in, thumbs) != SOAP_OK) return fail(proxy, "getThumbnail");
    for (const ns1__Thumbnail* t : thumbs.THUMBNAIL) {
        const ns1__Image& image = *t->Image;
        // Compares the decoded byte count with the size the device states. A PNG begins with byte
        // 0x89 and then the letter P, so index 1 is tested, and only after the length check.
        std::printf(
            "thumbnail %s %s bytes=%s %s\n", t->union_Thumbnail.UserDocInfo->DocumentName.c_str(),
            soap_ns1__ImageType2s(s, image.ImageType),
            image.ImageData.__size == static_cast<int>(image.ImageSize) ? "as sized" : "differ",
            image.ImageData.__size > 4 && image.ImageData.__ptr[1] == 'P' ? "PNG" : "?");
    }

    // wsdl2h takes the fault message's unprefixed QName "mfp" for one of the
    // target namespace, while it names an element of no namespace (as sent):
    // the detail is read with namespaces ignored, on a proxy of its own.
    BoxServiceBindingProxy lenient(argv[1], SOAP_XML_IGNORENS);
    // The earlier request is reused with only the box password changed, so a refusal can be put
    // down to that one field.
    thumb_in.BoxPassword = "wrong";
    _ns1__getThumbnailResponse refused;
    if (lenient.getThumbnail(&thumb_in, refused) == SOAP_OK) {
        std::printf("a wrong box password was taken\n");
        return 1;
    }
    // A failed call need not bring a fault or a detail, so each pointer is tested before the next
    // is followed. Without a detail, only the fault code is printed.
    const SOAP_ENV__Detail* detail = lenient.soap->fault ? lenient.soap->fault->detail : nullptr;
    const mfp* device = detail ? detail->ns1__mfp : nullptr;
    std::printf("fault %s", *soap_faultcode(lenient.soap));
    if (device) std::printf(" %d %s", device->errorcode, device->errormsg.c_str());
    std::printf("\n");
    return 0;
}
