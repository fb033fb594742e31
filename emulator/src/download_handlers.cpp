// download, getDownloadStatus, finishDownload: the device's download jobs.

#include "box_access.h"
#include "device_error.h"
#include "generated_files.h"
#include "handler.h"
#include "soap_response.h"

namespace mfpemu {

namespace {

// Shared by download and getDownloadStatus, so both answers have the same shape.
void write_job_info(pugi::xml_node parent, const DownloadJob& job) {
    pugi::xml_node info = parent.append_child("DOWNLOAD_STATUS").append_child("JobInfo");
    add_uint(info, "JobID", job.id);
    add_text(info, "JobStatus", job.status);
    add_text(info, "PATH", job.path);
}

// The user a job is bound to: the login name, on a device that requires one.
std::string job_user(const HandlerContext& ctx) {
    return ctx.state.settings.login_required ? ctx.params.text_or_empty("UserName") : "";
}

// Another user's job is answered as no job at all: its existence is not told.
DownloadJob& active_job(HandlerContext& ctx, std::uint32_t id) {
    DownloadJob* job = ctx.state.jobs.active(id, job_user(ctx));
    if (!job) fail(kJobNotFound, std::to_string(id));
    return *job;
}

// The first check that fails picks the fault, in the order type, box, image type, document, page.
// The job is started after the last of them, so a refused request leaves no job behind.
void download(HandlerContext& ctx) {
    const std::string& type = ctx.params.text("DownloadType");
    if (type != "download" && type != "preview") fail(kInvalidParameter, "DownloadType");
    BoxKey key = opened_box(ctx.state, ctx.params);
    const std::string& image_type = ctx.params.text("ImageType");
    if (!known_image_type(image_type)) fail(kInvalidParameter, "ImageType");
    const std::string& name = ctx.params.text("DocumentName");
    std::uint32_t page = ctx.params.number("PageNo");
    const Document* doc = ctx.state.documents.find(key, name);
    if (!doc) fail(kDocumentNotFound, name);
    // Pages count from 1: a document of 3 pages takes 1 to 3, while 0 and 4 give kPageNotFound.
    if (page == 0 || page > doc->page_count) {
        fail(kPageNotFound, name + " page " + std::to_string(page));
    }

    DownloadJob job;
    job.download_type = type;
    job.box_kind = key.kind;
    job.box_number = display_number(ctx.state, key);
    job.document = name;
    job.page = page;
    job.image_type = image_type;
    job.file = download_file(ctx.state, key, job.box_number, *doc, page, image_type);
    job.script = ctx.state.settings.job_script;
    // A steady clock, so that setting the system time does not change how long the job prepares.
    job.ready_at = std::chrono::steady_clock::now() + ctx.state.settings.prepare_time;
    job.status = ctx.state.settings.start_status;
    job.owner = job_user(ctx);
    // The answer is written from the job that start returns, not from the local one, which has
    // been moved away and was given no id here.
    write_job_info(ctx.out,
                   ctx.state.jobs.start(std::move(job), ctx.state.settings.login_required));
}

void get_download_status(HandlerContext& ctx) {
    DownloadJob& job = active_job(ctx, ctx.params.number("JobID"));
    // Polled before writing, so the answer shows the job as this poll left it.
    JobStore::poll(job);
    write_job_info(ctx.out, job);
}

void finish_download(HandlerContext& ctx) {
    std::uint32_t id = ctx.params.number("JobID");
    const std::string& result = ctx.params.text("JobResult");
    if (result != "finish" && result != "cancel") fail(kInvalidParameter, "JobResult");
    // Looked up after both parameters are read, so a wrong JobResult is refused even when the job
    // does not exist.
    DownloadJob& job = active_job(ctx, id);
    // A cancelled job ends just as a finished one does; job_result alone keeps the difference.
    // Nothing is written to ctx.out, so success is an answer without content.
    job.ended = true;
    job.job_result = result;
}

}  // namespace

void add_download_handlers(HandlerTable& table) {
    table["download"] = &download;
    table["getDownloadStatus"] = &get_download_status;
    table["finishDownload"] = &finish_download;
}

}  // namespace mfpemu
