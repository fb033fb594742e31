#!/usr/bin/env python3
"""The page of `mfpbox serve` in headless Chromium, as a person uses it.

Usage: serve_browser_test.py MFPBOX OUTPUT_DIR MFP_EMULATOR

The device is mfp-emulator with its demonstration data, preparing each page
for a while (as a real device does), so that a download lasts long enough
for its progress bar to be seen moving.

Checks that the box list appears, that the grid shows one decoded thumbnail
per document, that a download's progress bar moves and the file's bytes are
the device's, that a rename survives a reload, that a remove asks first, and
that a device's refusal shows the command line's message. For reading: dates
in the browser's language, a focus ring on every control reached with Tab, a
download's end naming the file saved and dismissable, the box password asked
before "refused" is said, spinners while previews load, a document opening at
its top, hints naming the page's own controls, and a box of 150 documents
filtered, sorted and several of its documents downloaded or removed at once. A program on another
local port that the browser visits learns nothing that opens the API: what
the browser sends it, replayed to the server, is refused, and its page's
requests to the server change nothing. Screenshots are kept in
OUTPUT_DIR (serve-page.png is the one for people). Every wait is bounded; the
servers stop by themselves when this script dies (their standard input closes).
"""

import http.server
import json
import os
import re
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
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError as missing:
    sys.exit("%s: install Debian's chromium chromium-driver python3-selenium python3-pil "
             "(scripts/deps --test)" % missing)

WAIT = 30  # seconds any one thing in the page may take
MFPBOX, OUT, EMULATOR = sys.argv[1], sys.argv[2], sys.argv[3]
PREPARE_MS = "60"  # per page: 12 pages take several of the page's 150 ms polls
BULK = 150  # documents of the generated box user/100
CHECKS = []
ISO_DATE = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d")
OPTION = re.compile(r"(^|[\s(])--?[a-z]")  # a command-line option in a text


def check(ok, what):
    CHECKS.append((bool(ok), what))
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        raise AssertionError(what)


class Device:
    """mfp-emulator as a child, stopped by us or by its own --seconds."""

    def __init__(self):
        self.proc = subprocess.Popen(
            [EMULATOR, "--prepare-ms", PREPARE_MS, "--documents", str(BULK), "--seconds", "290"],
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
            [MFPBOX, *args, "serve", "--until-stdin-closes", "--seconds", "280"],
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
        "download.default_directory": download_dir, "download.prompt_for_download": False,
        # "Download selected" saves several files in a row, which Chromium
        # asks about once per site; this profile has said yes.
        "profile.default_content_setting_values.automatic_downloads": 1})
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": download_dir})
    driver.set_script_timeout(WAIT)
    return driver


def wait_for(driver, condition, what):
    try:
        return WebDriverWait(driver, WAIT, poll_frequency=0.05).until(lambda d: condition(d))
    except Exception:  # pylint: disable=broad-except
        driver.save_screenshot(os.path.join(OUT, "serve-timed-out.png"))  # to see why
        print("     the page at %s: %s" % (driver.current_url, driver.find_element(
            By.TAG_NAME, "body").text[:300].replace("\n", " | ")), flush=True)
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
    check(len(links) == 6 and any("General" in n for n in names) and
          any("Incoming" in n for n in names) and any("Bulk" in n for n in names),
          "the box list shows every box: %s" % names)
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
    # A short window, so that the last row of pages is not fetched yet.
    driver.set_window_size(1280, 400)
    try:
        open_document(driver, "report")
        pages = driver.find_elements(By.CSS_SELECTOR, "#pages li.page")
        check(len(pages) == 12, "the document shows its 12 pages")
        previews_have_spinners(driver)
    finally:
        driver.set_window_size(1280, 900)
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
    download_end_says_where(driver, "report.pdf")
    with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
        f.write(pdf)
        f.flush()
        info = subprocess.run(["pdfinfo", f.name], capture_output=True, text=True, timeout=WAIT)
    check("Pages:           12" in info.stdout, "the PDF has the document's 12 pages")

    # One page as PNG: the device's own bytes.
    driver.find_element(By.ID, "download-type").send_keys("PNG")
    driver.find_element(By.ID, "download-page-2").click()
    got = wait_for_download(downloads, "report_2.png")
    download_end_says_where(driver, "report_2.png", dismiss=False)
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
    asked = driver.find_element(By.ID, "password-text").text
    check("user/2" in asked and not any(w in asked.lower() for w in ("refused", "wrong")),
          "before any password was typed the dialog asks, refusing nothing: %r" % asked)
    screenshot(driver, "serve-password.png")
    driver.find_element(By.ID, "password-input").send_keys("9999" + Keys.ENTER)
    wait_for(driver, lambda d: d.execute_script(dialog_open) and
             "refused" in d.find_element(By.ID, "password-text").text,
             "a wrong password is asked again, saying it was refused")
    check(driver.find_element(By.ID, "password-input").get_attribute("value") == "",
          "the refused password is not kept in the field")
    screenshot(driver, "serve-password-refused.png")
    driver.find_element(By.CSS_SELECTOR, "#password-dialog button[value='cancel']").click()
    hint = wait_for(driver, lambda d: d.find_element(By.ID, "error-hint").is_displayed() and
                    d.find_element(By.ID, "error-hint").text, "the refusal is shown")
    message = driver.find_element(By.ID, "error-message").text
    cli = subprocess.run([MFPBOX, "--emulator", "docs", "user/2"], capture_output=True, text=True,
                         timeout=WAIT)
    check(message and message in cli.stderr, "the page's message is the command line's: %r" % message)
    check("password" in hint and not OPTION.search(hint),
          "its hint names what to do in the page, no option: %r" % hint)
    driver.refresh()
    wait_for(driver, lambda d: d.execute_script(dialog_open), "asked again after a reload")
    driver.find_element(By.ID, "password-input").send_keys("1234" + Keys.ENTER)
    wait_for(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#documents li.card"),
             "the right password opens the box")


def readable_dates(driver):
    """Dates in the browser's language, the device's form kept in datetime."""
    listing = fetch_json(driver, "/api/documents?box=user/1")["body"]["documents"]
    shown = driver.execute_script(
        "return [...document.querySelectorAll('#documents li.card')].map(li =>"
        " [li.dataset.document, li.querySelector('time').dateTime, li.querySelector('time').textContent]);")
    saved = {d["document_name"]: d["save_date"] for d in listing}
    check(shown and all(saved.get(name) == stamp for name, stamp, _ in shown),
          "each card's <time> carries the device's save date: %s" % shown)
    check(all(text and not ISO_DATE.search(text) for _, _, text in shown),
          "no card shows the raw date: %s" % [t for _, _, t in shown])
    january = driver.execute_script(
        "return new Intl.DateTimeFormat(undefined, {month: 'short'}).format(new Date(2024, 0, 3));")
    scan = next(text for name, _, text in shown if name == "scan0003")
    check("2024" in scan and january in scan and "3" in scan,
          "a date of another year is the browser's (%r has %r and 2024)" % (scan, january))
    days = driver.execute_script(
        "const pad = (n) => String(n).padStart(2, '0');"
        "const at = (d) => d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate()) +"
        " 'T09:30:00';"
        "const now = new Date(); const before = new Date(now); before.setDate(now.getDate() - 1);"
        "return [dateText(at(now)), dateText(at(before))];")
    check(days[0].startswith("today ") and "30" in days[0] and
          days[1].startswith("yesterday ") and "30" in days[1],
          "today and yesterday read as such: %s" % days)


def tab_through(driver, limit=80):
    """Presses Tab from the page's top until the focus comes round again; for
    each element reached, whether its ring shows and is not cut off."""
    driver.execute_script("document.activeElement && document.activeElement.blur();"
                          "window.scrollTo(0, 0);")
    body = driver.find_element(By.TAG_NAME, "body")
    body.send_keys(Keys.TAB)
    seen, bad = [], []
    for _ in range(limit):
        ring = driver.execute_script(r"""
          const e = document.activeElement;
          if (!e || e === document.body) return null;
          const s = getComputedStyle(e);
          const width = parseFloat(s.outlineWidth) || 0;
          const reach = width + (parseFloat(s.outlineOffset) || 0);
          const r = e.getBoundingClientRect();
          let cut = '';
          for (let a = e.parentElement; a && a !== document.body; a = a.parentElement) {
            const o = getComputedStyle(a);
            if (o.overflowX === 'visible' && o.overflowY === 'visible') continue;
            const b = a.getBoundingClientRect();
            if (r.left - reach < b.left - 0.5 || r.top - reach < b.top - 0.5 ||
                r.right + reach > b.right + 0.5 || r.bottom + reach > b.bottom + 0.5) {
              cut = a.tagName + '.' + a.className;
            }
          }
          const id = e.id || e.getAttribute('aria-label') || e.textContent.trim().slice(0, 30);
          return [e.tagName + ':' + id, s.outlineStyle !== 'none' && width >= 2, cut,
                  e.matches(':focus-visible')];
        """)
        if ring is None or ring[0] in seen:
            break
        seen.append(ring[0])
        if not ring[1] or ring[2] or not ring[3]:
            bad.append(ring)
        driver.switch_to.active_element.send_keys(Keys.TAB)
    return seen, bad


def focus_rings(driver):
    """Every element reached by Tab shows a ring that nothing cuts off."""
    seen, bad = tab_through(driver)
    check(len(seen) >= 10 and any(s.startswith("A:") for s in seen) and
          any(s.startswith("INPUT:Select") for s in seen),
          "Tab reaches the links, cards and controls of a box: %d elements" % len(seen))
    check(not bad, "each shows its focus ring uncut in the box view: %s" % bad)
    card = driver.find_element(By.CSS_SELECTOR, "li.card[data-document='scan0002'] a")
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", card)
    card.send_keys(Keys.SHIFT + Keys.TAB)  # by keyboard, as a person reaches it
    driver.switch_to.active_element.send_keys(Keys.TAB)
    screenshot(driver, "serve-focus.png")
    open_document(driver, "scan0002")
    seen, bad = tab_through(driver)
    check(len(seen) >= 8 and "SELECT:download-type" in seen and "BUTTON:remove" in seen,
          "Tab reaches the controls of a document: %s" % seen)
    check(not bad, "each shows its focus ring uncut in the document view: %s" % bad)
    driver.get(driver.current_url.split("#")[0] + "#/box/user%2F1")


def previews_have_spinners(driver):
    """A page not fetched yet spins; once it has come the spinner is gone."""
    last = driver.find_element(By.CSS_SELECTOR, "#pages li.page:last-child")
    before = driver.execute_script(
        "const li = arguments[0]; const s = li.querySelector('.spinner');"
        "const i = li.querySelector('img');"
        "return [!!s && s.getBoundingClientRect().width > 0, s ? getComputedStyle(s).animationName : '',"
        " i.complete && i.naturalWidth > 0];", last)
    check(before[0] and before[1] not in ("", "none") and not before[2],
          "page 12, still to come, shows a turning spinner: %s" % before)
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", last)
    screenshot(driver, "serve-preview-loading.png")
    wait_for(driver, lambda d: d.execute_script(
        "const li = arguments[0]; const i = li.querySelector('img');"
        "return i.complete && i.naturalWidth > 0 && !li.querySelector('.spinner');", last),
        "page 12's preview replaces its spinner")
    wait_for(driver, lambda d: d.execute_script(
        "const i = document.querySelector('#pages img'); return i.complete && i.naturalWidth > 0 &&"
        " !document.querySelector('#pages li.page:first-child .spinner');"),
        "page 1, decoded, has no spinner")
    driver.execute_script("window.scrollTo(0, 0)")


def download_end_says_where(driver, name, dismiss=True):
    """The bar's end names the file saved, drops Cancel and can be dismissed."""
    label = wait_for(driver, lambda d: "Saved" in d.find_element(By.ID, "progress-label").text and
                     d.find_element(By.ID, "progress-label").text, "the download's end is said")
    shown = [driver.find_element(By.ID, i).is_displayed()
             for i in ("progress-dismiss", "progress-cancel", "progress")]
    check(name in label and "downloads" in label and shown == [True, False, False],
          "its end names %s and the browser's downloads, with Dismiss only: %r %s" %
          (name, label, shown))
    if dismiss:
        screenshot(driver, "serve-download-done.png")
        driver.find_element(By.ID, "progress-dismiss").click()
        check(not driver.find_element(By.ID, "transfer").is_displayed(), "Dismiss takes it away")


def document_opens_at_top(driver):
    """Opened from far down a box, a document shows its header, not its middle."""
    driver.set_window_size(600, 500)
    try:
        driver.get(driver.current_url.split("#")[0] + "#/box/user%2F1")
        wait_for(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#documents li.card"),
                 "the box is back")
        # Newest first puts report, the oldest, last.
        Select(driver.find_element(By.ID, "sort")).select_by_value("date")
        driver.execute_script("window.scrollTo(0, document.body.scrollHeight)")
        scrolled = driver.execute_script("return window.scrollY")
        check(scrolled > 100 and card_names(driver)[-1] == "report",
              "the box view scrolls down to report (%d px)" % scrolled)
        open_document(driver, "report")
        top = driver.execute_script("return [window.scrollY,"
                                    " document.querySelector('header h1').getBoundingClientRect().top]")
        check(top[0] == 0 and top[1] >= 0, "the document opens at its top: %s" % top)
        screenshot(driver, "serve-document-top.png")
    finally:
        driver.set_window_size(1280, 900)
    driver.back()
    Select(wait_for(driver, lambda d: d.find_element(By.ID, "sort"), "the box is back")
           ).select_by_value("name")
    driver.forward()
    wait_for(driver, lambda d: d.find_elements(By.ID, "rename"), "report opens again")


def name_dialog(driver, button, new_name, to=None):
    driver.find_element(By.ID, button).click()
    if to:
        Select(driver.find_element(By.ID, "name-box")).select_by_value(to)
    field = driver.find_element(By.ID, "name-input")
    field.clear()
    field.send_keys(new_name)
    driver.find_element(By.ID, "name-ok").click()


def own_words(driver):
    """A name in use: the hint names the page's controls, not --overwrite or --as."""
    base = driver.current_url.split("#")[0]
    driver.get(base + "#/doc/user%2F1/scan0001")
    wait_for(driver, lambda d: d.find_elements(By.ID, "copy"), "scan0001 opens")
    name_dialog(driver, "copy", "scan0001", to="user/10")
    wait_for(driver, lambda d: "box/user%2F10" in d.current_url, "the first copy goes to user/10")
    driver.get(base + "#/doc/user%2F1/scan0001")
    wait_for(driver, lambda d: d.find_elements(By.ID, "copy"), "scan0001 opens again")
    name_dialog(driver, "copy", "scan0001", to="user/10")
    hint = wait_for(driver, lambda d: d.find_element(By.ID, "error-hint").is_displayed() and
                    d.find_element(By.ID, "error-hint").text, "the second copy is refused")
    check("Replace a document of that name" in hint and "Name in that box" in hint and
          not OPTION.search(hint), "the copy's hint names the page's controls: %r" % hint)
    screenshot(driver, "serve-own-words.png")
    driver.find_element(By.ID, "error-close").click()
    name_dialog(driver, "rename", "scan0002")
    hint = wait_for(driver, lambda d: d.find_element(By.ID, "error-hint").is_displayed() and
                    d.find_element(By.ID, "error-hint").text, "a rename to a name in use is refused")
    check("another name" in hint and not OPTION.search(hint),
          "the rename's hint names no option: %r" % hint)
    driver.find_element(By.ID, "error-close").click()
    driver.get(base + "#/doc/user%2F1/nosuch")
    hint = wait_for(driver, lambda d: d.find_element(By.ID, "error-hint").is_displayed() and
                    d.find_element(By.ID, "error-hint").text, "a document the box lacks is refused")
    check("choose a document" in hint and "mfpbox" not in hint and not OPTION.search(hint),
          "its hint points at the page, not at mfpbox docs: %r" % hint)
    driver.find_element(By.ID, "error-close").click()


def card_names(driver):
    return driver.execute_script(
        "return [...document.querySelectorAll('#documents li.card')]"
        ".filter(li => !li.hidden).map(li => li.dataset.document);")


def several_documents(driver, downloads):
    """Two documents selected by keyboard, downloaded in one go; two removed."""
    driver.get(driver.current_url.split("#")[0] + "#/box/user%2F1")
    wait_for(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#documents li.card"), "user/1 again")
    check(not driver.find_element(By.ID, "download-selected").is_enabled(),
          "with nothing selected there is nothing to download")
    for name in ("scan0001", "scan0002"):
        driver.find_element(By.CSS_SELECTOR, "li.card[data-document='%s'] .pick" % name).send_keys(
            Keys.SPACE)
    check(driver.find_element(By.ID, "selected-count").text == "2 selected",
          "the page counts the selection: %r" % driver.find_element(By.ID, "selected-count").text)
    screenshot(driver, "serve-selection.png")
    driver.find_element(By.ID, "download-selected").click()
    first = wait_for_download(downloads, "scan0001.pdf")
    second = wait_for_download(downloads, "scan0002.pdf")
    check(first.startswith(b"%PDF") and second.startswith(b"%PDF"),
          "both selected documents arrive as PDFs")
    label = wait_for(driver, lambda d: "saved" in d.find_element(By.ID, "progress-label").text and
                     d.find_element(By.ID, "progress-label").text, "the end of both is said")
    check("2 files" in label and "scan0001.pdf" in label and "scan0002.pdf" in label,
          "the end names both files: %r" % label)
    driver.find_element(By.ID, "progress-dismiss").click()

    driver.find_element(By.ID, "select-none").click()
    for name in ("scan0004", "scan0005"):
        driver.find_element(By.CSS_SELECTOR, "li.card[data-document='%s'] .pick" % name).click()
    driver.find_element(By.ID, "remove-selected").click()
    text = driver.find_element(By.ID, "confirm-text").text
    check(driver.execute_script("return document.getElementById('confirm-dialog').open") and
          "scan0004" in text and "scan0005" in text, "removing the selection asks first: %r" % text)
    driver.find_element(By.ID, "confirm-ok").click()
    wait_for(driver, lambda d: "scan0004" not in card_names(d) and card_names(d),
             "the removed cards go")
    names = [d["document_name"] for d in
             fetch_json(driver, "/api/documents?box=user/1")["body"]["documents"]]
    check("scan0004" not in names and "scan0005" not in names and "scan0003" in names,
          "both removed on the device, the others kept: %s" % names)


def large_box(driver):
    """150 documents: a filter on the name and three orders."""
    driver.get(driver.current_url.split("#")[0] + "#/box/user%2F100")
    wait_for(driver, lambda d: len(d.find_elements(By.CSS_SELECTOR, "#documents li.card")) == BULK,
             "user/100 shows its %d documents" % BULK)
    listing = fetch_json(driver, "/api/documents?box=user/100")["body"]["documents"]
    far = driver.find_element(By.CSS_SELECTOR, "li.card[data-document='doc0150']")
    waiting = driver.execute_script(
        "const li = arguments[0]; const i = li.querySelector('img');"
        "return [!!li.querySelector('.spinner'), i ? i.getAttribute('src') : 'gone'];", far)
    check(waiting == [True, None], "a card far down waits with a spinner, fetching nothing: %s" %
          waiting)
    driver.execute_script("arguments[0].scrollIntoView()", far)
    wait_for(driver, lambda d: d.execute_script(
        "return !arguments[0].querySelector('.spinner')", far), "its thumbnail comes when in sight")
    driver.execute_script("window.scrollTo(0, 0)")
    field = driver.find_element(By.ID, "filter")
    field.send_keys("doc001")
    wanted = [d["document_name"] for d in listing if "doc001" in d["document_name"]]
    check(sorted(card_names(driver)) == sorted(wanted) and len(wanted) == 10 and
          driver.find_element(By.ID, "shown-count").text == "10 of %d shown" % BULK,
          "the filter keeps the names that have it: %s" % card_names(driver))
    screenshot(driver, "serve-large-box.png")
    field.send_keys("zz")
    check(card_names(driver) == [] and driver.find_element(By.ID, "no-match").is_displayed(),
          "a filter nothing matches says so")
    field.send_keys(Keys.BACKSPACE * len("doc001zz"))
    orders = {
        "size": [d["document_name"] for d in sorted(listing, key=lambda d: -int(d["data_size"]))],
        "date": [d["document_name"] for d in
                 sorted(listing, key=lambda d: d["save_date"], reverse=True)],
        "name": sorted(d["document_name"] for d in listing),
    }
    for order, names in orders.items():
        Select(driver.find_element(By.ID, "sort")).select_by_value(order)
        got = card_names(driver)
        # Ties keep no particular order: compare the keys in the order shown.
        key = {"size": "data_size", "date": "save_date", "name": "document_name"}[order]
        by_name = {d["document_name"]: d[key] for d in listing}
        check(len(got) == BULK and [by_name[n] for n in got] == [by_name[n] for n in names],
              "sorted by %s: %s..." % (order, got[:4]))
    Select(driver.find_element(By.ID, "sort")).select_by_value("name")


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
    signal.alarm(270)
    os.makedirs(OUT, exist_ok=True)
    downloads = tempfile.mkdtemp(prefix="serve-downloads-")
    profile = tempfile.mkdtemp(prefix="serve-chromium-")
    device = Device()
    serve = Serve("-d", device.address)
    driver = None
    try:
        driver = start_browser(downloads, profile)
        boxes_and_grid(driver, serve)
        readable_dates(driver)
        focus_rings(driver)
        another_port(driver, serve)
        download_with_progress(driver, downloads)
        document_opens_at_top(driver)
        rename_and_remove(driver)
        own_words(driver)
        several_documents(driver, downloads)
        large_box(driver)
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
