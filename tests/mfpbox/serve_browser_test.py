#!/usr/bin/env python3
"""The page of `mfpbox serve` in headless Chromium, as a person uses it.

Usage: serve_browser_test.py MFPBOX OUTPUT_DIR MFP_EMULATOR

The device is mfp-emulator with its demonstration data, preparing each page
for a while (as a real device does), so that a download lasts long enough
for its progress bar to be seen moving.

Checks that the box list appears, that the grid shows one decoded thumbnail
per document, that a download's progress bar moves and the file's bytes are
the device's, that a rename survives a reload, that a remove asks first, and
that a device's refusal shows the command line's hint. A program on another
local port that the browser visits learns nothing that opens the API: what
the browser sends it, replayed to the server, is refused, and its page's
requests to the server change nothing. Screenshots are kept in
OUTPUT_DIR (serve-page.png is the one for people). Every wait is bounded; the
servers stop by themselves when this script dies (their standard input closes).
"""

import http.server
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

try:
    from PIL import Image
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError as missing:
    sys.exit("%s: install Debian's chromium chromium-driver python3-selenium python3-pil "
             "(scripts/deps --test)" % missing)

WAIT = 30  # seconds any one thing in the page may take
MFPBOX, OUT, EMULATOR = sys.argv[1], sys.argv[2], sys.argv[3]
PREPARE_MS = "60"  # per page: 12 pages take several of the page's 150 ms polls
CHECKS = []


def check(ok, what):
    CHECKS.append((bool(ok), what))
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        raise AssertionError(what)


class Device:
    """mfp-emulator as a child, stopped by us or by its own --seconds."""

    def __init__(self):
        self.proc = subprocess.Popen(
            [EMULATOR, "--prepare-ms", PREPARE_MS, "--seconds", "180"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().strip()
        if not line.startswith("listening on "):
            raise RuntimeError("the emulator printed no address: " + self.proc.stderr.read())
        self.address = line[len("listening on "):]

    def stop(self):
        self.proc.terminate()
        try:
            return self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return None


class Serve:
    """mfpbox serve as a child; it ends when our end of its stdin closes."""

    def __init__(self, *args):
        self.proc = subprocess.Popen(
            [MFPBOX, *args, "serve", "--until-stdin-closes", "--seconds", "170"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.url = self.proc.stdout.readline().strip()
        if not self.url.startswith("http://127.0.0.1:") or "/#token=" not in self.url:
            raise RuntimeError("serve printed no address: " + self.proc.stderr.read())
        self.base, self.token = self.url.split("/#token=")

    def stop(self):
        self.proc.stdin.close()
        try:
            return self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return None


def start_browser(download_dir, profile_dir):
    options = webdriver.ChromeOptions()
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile_dir, "--window-size=1280,900"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses root
    options.binary_location = shutil.which("chromium") or "chromium"
    options.add_experimental_option("prefs", {
        "download.default_directory": download_dir, "download.prompt_for_download": False})
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": download_dir})
    driver.set_script_timeout(WAIT)
    return driver


def wait_for(driver, condition, what):
    try:
        return WebDriverWait(driver, WAIT, poll_frequency=0.05).until(lambda d: condition(d))
    except Exception:  # pylint: disable=broad-except
        check(False, what + " (timed out)")
    return None


def fetch_json(driver, path):
    """GET through the page, with the token it keeps."""
    return driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "const headers = {'X-Mfpbox-Token': sessionStorage.getItem('mfpbox-token')};"
        "fetch(arguments[0], {headers}).then(r => r.json().then(j => done({status: r.status, body: j})))"
        ".catch(e => done({status: 0, body: String(e)}));", path)


def screenshot(driver, name):
    path = os.path.join(OUT, name)
    driver.save_screenshot(path)
    with Image.open(path) as image:
        colours = image.convert("RGB").getcolors(maxcolors=1 << 16)
        distinct = len(colours) if colours else 1 << 16
    check(distinct >= 8, "%s is not blank (%d colours)" % (name, distinct))
    return path


def wait_for_download(directory, name):
    """The finished file (Chromium writes NAME.crdownload, then renames)."""
    path = os.path.join(directory, name)
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        if os.path.exists(path) and not os.path.exists(path + ".crdownload"):
            with open(path, "rb") as f:
                return f.read()
        time.sleep(0.05)
    check(False, "%s was downloaded (found: %s)" % (name, os.listdir(directory)))
    return b""


def expected_page(device, page, kind):
    """The bytes the device behind serve gives for the page, fetched by the command line.

    That device, not another: the pictures are drawn once per process and
    cached, and the text's antialiasing may differ between processes."""
    with tempfile.TemporaryDirectory() as tmp:
        out = subprocess.run([MFPBOX, "-d", device, "--json", "get", "user/1", "report", "--page",
                              str(page), "--type", kind, "-o", tmp],
                             capture_output=True, text=True, timeout=WAIT, check=True).stdout
        with open(json.loads(out)["files"][0]["path"], "rb") as f:
            return f.read()


def boxes_and_grid(driver, serve):
    driver.get(serve.url)
    wait_for(driver, lambda d: "token" not in d.current_url and
             d.current_url.startswith(serve.base + "/"),
             "the token leaves the address bar (%s)" % driver.current_url)
    links = wait_for(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "nav a[data-box]"),
                     "the box list appears")
    names = [a.text for a in links]
    check(len(links) == 5 and any("General" in n for n in names) and
          any("Incoming" in n for n in names), "the box list shows every box: %s" % names)
    listing = fetch_json(driver, "/api/documents?box=user/1")["body"]["documents"]

    def all_decoded(d):
        return d.execute_script(
            "const imgs = [...document.querySelectorAll('#documents img')];"
            "return imgs.length === arguments[0] && imgs.every(i => i.complete && i.naturalWidth > 0);",
            len(listing))
    wait_for(driver, all_decoded, "every thumbnail of user/1 decodes")
    cards = driver.find_elements(By.CSS_SELECTOR, "#documents li.card")
    check(len(cards) == len(listing) == 6, "one card per document (%d)" % len(cards))
    check("report" in driver.find_element(By.ID, "documents").text and
          "12 pages" in driver.find_element(By.ID, "documents").text,
          "the grid shows names and page counts")
    screenshot(driver, "serve-page.png")


# The page of a program on another local port: it tries the server's API with
# whatever the browser adds by itself, and says how each try ended.
OTHER_PAGE = """<!DOCTYPE html><title>another port</title><script>
const target = %s;
const tried = [];
async function attempt(what, request) {
  try { const r = await request; tried.push(what + ': ' + r.type + ' ' + r.status); }
  catch (e) { tried.push(what + ': ' + e.name); }
}
(async () => {
  const remove = JSON.stringify({box: 'user/1', names: ['report']});
  await attempt('read', fetch(target + '/api/boxes', {credentials: 'include'}));
  await attempt('picture', fetch(target + '/api/thumbnail?box=user/1&name=report&saved=x',
                                 {mode: 'no-cors', credentials: 'include'}));
  await attempt('remove', fetch(target + '/api/remove', {method: 'POST', mode: 'no-cors',
      credentials: 'include', headers: {'Content-Type': 'text/plain'}, body: remove}));
  await attempt('remove as json', fetch(target + '/api/remove', {method: 'POST',
      credentials: 'include', headers: {'Content-Type': 'application/json'}, body: remove}));
  fetch('/report', {method: 'POST', body: tried.join('\\n')});
})();
</script>"""


class OtherPort:
    """A program on another port of 127.0.0.1 that the browser visits; it
    keeps every request the browser sends it."""

    def __init__(self, target):
        self.seen = []
        self.report = None
        self.reported = threading.Event()
        outer = self
        page = (OTHER_PAGE % json.dumps(target)).encode()

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                outer.seen.append((self.path, dict(self.headers)))
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)

            def do_POST(self):
                outer.seen.append((self.path, dict(self.headers)))
                outer.report = self.rfile.read(int(self.headers.get("Content-Length") or 0))
                self.send_response(204)
                self.end_headers()
                outer.reported.set()

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def replayed(serve, headers, method, path, body=None):
    """The status of a request to serve made with the headers the browser sent elsewhere."""
    request = urllib.request.Request(serve.base + path, data=body, method=method)
    for name, value in headers.items():
        if name.lower() not in ("host", "content-length", "connection", "accept-encoding"):
            request.add_header(name, value)
    if body is not None:
        request.add_header("Content-Type", "application/json")
    try:
        with urllib.request.urlopen(request, timeout=WAIT) as answer:
            return answer.status
    except urllib.error.HTTPError as refused:
        return refused.code


def another_port(driver, serve):
    other = OtherPort(serve.base)
    try:
        driver.get(other.url)
        check(other.reported.wait(WAIT), "the page of another port ran its tries")
        print("     its tries: %s" % other.report.decode().replace("\n", "; "), flush=True)
    finally:
        other.stop()
    sent = json.dumps(other.seen)
    check(serve.token not in sent, "the browser sent the token to no other port")
    headers = other.seen[0][1]
    body = json.dumps({"box": "user/1", "names": ["report"]}).encode()
    codes = [replayed(serve, headers, "GET", "/api/boxes"),
             replayed(serve, headers, "GET", "/api/thumbnail?box=user/1&name=report&saved=x"),
             replayed(serve, headers, "POST", "/api/remove", body)]
    check(codes == [403, 403, 403],
          "what the browser sent to the other port opens nothing: %s (cookie: %r)" %
          (codes, headers.get("Cookie")))
    driver.get(serve.base + "/")
    wait_for(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#documents li.card"),
             "the page comes back with the token it kept")
    names = [d["document_name"] for d in
             fetch_json(driver, "/api/documents?box=user/1")["body"]["documents"]]
    check("report" in names and len(names) == 6, "nothing was removed: %s" % names)


def open_document(driver, name):
    link = wait_for(driver, lambda d: d.find_element(
        By.CSS_SELECTOR, "li.card[data-document='%s'] a" % name), "the card of " + name)
    # By keyboard: focus the card's link and press Enter.
    driver.execute_script("arguments[0].focus()", link)
    link.send_keys(Keys.ENTER)
    wait_for(driver, lambda d: d.find_elements(By.ID, "document-name") and
             d.find_element(By.ID, "document-name").text == name, "the document " + name + " opens")


def download_with_progress(driver, downloads):
    open_document(driver, "report")
    pages = driver.find_elements(By.CSS_SELECTOR, "#pages li.page")
    check(len(pages) == 12, "the document shows its 12 pages")
    wait_for(driver, lambda d: d.execute_script(
        "const i = document.querySelector('#pages img'); return i.complete && i.naturalWidth > 0;"),
        "the first page's preview decodes")
    screenshot(driver, "serve-document.png")

    # The whole document as PDF: the bar must move through several values.
    driver.find_element(By.ID, "download-type").send_keys("PDF")
    driver.find_element(By.ID, "download-document").click()
    seen = []
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        value, done = driver.execute_script(
            "const p = document.getElementById('progress'); return [p.value, p.dataset.done || ''];")
        if not seen or seen[-1] != value:
            seen.append(value)
        if done:
            break
    moving = [v for v in seen if 0 < v < 1]
    check(len(moving) >= 3 and moving == sorted(moving) and seen[-1] == 1,
          "the progress bar moves: %s" % seen)
    pdf = wait_for_download(downloads, "report.pdf")
    check(pdf.startswith(b"%PDF"), "the whole document arrives as a PDF")
    with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
        f.write(pdf)
        f.flush()
        info = subprocess.run(["pdfinfo", f.name], capture_output=True, text=True, timeout=WAIT)
    check("Pages:           12" in info.stdout, "the PDF has the document's 12 pages")

    # One page as PNG: the device's own bytes.
    driver.find_element(By.ID, "download-type").send_keys("PNG")
    driver.find_element(By.ID, "download-page-2").click()
    got = wait_for_download(downloads, "report_2.png")
    device = fetch_json(driver, "/api/device")["body"]["device"]
    check(got == expected_page(device, 2, "png"),
          "page 2's bytes are the emulator's (%d bytes)" % len(got))


def rename_and_remove(driver):
    driver.find_element(By.ID, "rename").click()
    field = driver.find_element(By.ID, "name-input")
    field.clear()
    field.send_keys("report-renamed")
    driver.find_element(By.ID, "name-ok").click()
    wait_for(driver, lambda d: "report-renamed" in d.current_url, "the page follows the rename")
    driver.refresh()
    wait_for(driver, lambda d: d.find_elements(By.ID, "document-name") and
             d.find_element(By.ID, "document-name").text == "report-renamed",
             "after a reload the document has its new name")

    driver.find_element(By.ID, "remove").click()
    check(driver.execute_script("return document.getElementById('confirm-dialog').open"),
          "remove asks first")
    check("report-renamed" in driver.find_element(By.ID, "confirm-text").text,
          "the question names the document")
    driver.find_element(By.CSS_SELECTOR, "#confirm-dialog button[value='cancel']").click()
    check(fetch_json(driver, "/api/document?box=user/1&name=report-renamed")["status"] == 200,
          "cancelled: the document is still there")
    driver.find_element(By.ID, "remove").click()
    driver.find_element(By.ID, "confirm-ok").click()
    wait_for(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#documents li.card"),
             "back to the box after the remove")
    names = [d["document_name"] for d in
             fetch_json(driver, "/api/documents?box=user/1")["body"]["documents"]]
    check("report-renamed" not in names and len(names) == 5, "removed on the device: %s" % names)


def box_password(driver):
    driver.get(driver.current_url.split("#")[0] + "#/box/user%2F2")
    dialog_open = "return document.getElementById('password-dialog').open"
    wait_for(driver, lambda d: d.execute_script(dialog_open), "a protected box asks its password")
    driver.find_element(By.ID, "password-input").send_keys("9999" + Keys.ENTER)
    wait_for(driver, lambda d: d.execute_script(dialog_open), "a wrong password is asked again")
    driver.find_element(By.CSS_SELECTOR, "#password-dialog button[value='cancel']").click()
    hint = wait_for(driver, lambda d: d.find_element(By.ID, "error-hint").is_displayed() and
                    d.find_element(By.ID, "error-hint").text, "the refusal is shown")
    cli = subprocess.run([MFPBOX, "--emulator", "docs", "user/2"], capture_output=True, text=True,
                         timeout=WAIT)
    said = hint.replace("What to do: ", "")
    check(said and said in cli.stderr, "the page's hint is the command line's: %r" % said)
    driver.refresh()
    wait_for(driver, lambda d: d.execute_script(dialog_open), "asked again after a reload")
    driver.find_element(By.ID, "password-input").send_keys("1234" + Keys.ENTER)
    wait_for(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#documents li.card"),
             "the right password opens the box")


def narrow_window(driver):
    driver.set_window_size(420, 900)
    layout = driver.execute_script(
        "const n = document.querySelector('nav').getBoundingClientRect();"
        "const m = document.querySelector('main').getBoundingClientRect();"
        "return [n.bottom, m.top, document.documentElement.scrollWidth, window.innerWidth];")
    check(layout[0] <= layout[1] + 1 and layout[2] <= layout[3],
          "on a narrow window the boxes stand above the documents, nothing wider: %s" % layout)
    screenshot(driver, "serve-narrow.png")
    driver.set_window_size(1280, 900)


def unreachable_device(driver):
    with socket.socket() as s:  # a port that nothing listens on once closed
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    serve = Serve("-d", "127.0.0.1:%d" % port)
    try:
        driver.get(serve.url)
        hint = wait_for(driver, lambda d: d.find_element(By.ID, "error-hint").is_displayed() and
                        d.find_element(By.ID, "error-hint").text, "an unreachable device is shown")
        check("-d HOST" in hint, "its hint says what to give: %r" % hint)
        screenshot(driver, "serve-unreachable.png")
    finally:
        check(serve.stop() == 0, "the second server stops with exit 0")


def out_of_time(signum, frame):
    raise TimeoutError("the browser test ran out of time")


def main():
    # The whole script, whatever hangs; raised so that the browser and the
    # servers are still stopped on the way out.
    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(170)
    os.makedirs(OUT, exist_ok=True)
    downloads = tempfile.mkdtemp(prefix="serve-downloads-")
    profile = tempfile.mkdtemp(prefix="serve-chromium-")
    device = Device()
    serve = Serve("-d", device.address)
    driver = None
    try:
        driver = start_browser(downloads, profile)
        boxes_and_grid(driver, serve)
        another_port(driver, serve)
        download_with_progress(driver, downloads)
        rename_and_remove(driver)
        box_password(driver)
        narrow_window(driver)
        unreachable_device(driver)
    finally:
        if driver is not None:
            driver.quit()
        code = serve.stop()
        device.stop()
        shutil.rmtree(downloads, ignore_errors=True)
        shutil.rmtree(profile, ignore_errors=True)
    check(code == 0, "serve stops with exit 0 when its input closes")
    failed = sum(1 for ok, _ in CHECKS if not ok)
    print("%d passed, %d failed" % (len(CHECKS) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (AssertionError, TimeoutError) as e:
        if isinstance(e, TimeoutError):
            check_failed = (False, str(e))
            CHECKS.append(check_failed)
            print("FAIL " + str(e))
        failed = sum(1 for ok, _ in CHECKS if not ok)
        print("%d passed, %d failed" % (len(CHECKS) - failed, failed))
        sys.exit(1)
