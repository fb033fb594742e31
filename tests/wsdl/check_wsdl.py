#!/usr/bin/env python3
"""The emulator's WSDL checked by other stacks.

  check_wsdl.py CHECK --emulator PROGRAM --work DIR [--installed WSDL]
                [--node-modules DIR] [--source DIR] [--cxx COMPILER]

CHECK is one of:
  describe  the served WSDL is well-formed XML (xmllint), carries the
            emulator's namespace and address and every operation, and equals
            the installed copy but for those two;
  answers   a node-soap client from the served WSDL calls every operation on
            the demonstration data (tests/wsdl/node/all_operations.js); every
            answer it got validates against the WSDL's types (xmllint
            --schema on the extracted schemas), and a damaged answer does not;
  gsoap     gSOAP's wsdl2h and soapcpp2 generate a client from it, which,
            built against gSOAP's runtime, reads the demonstration data;
  example   the README's node example lists the demonstration boxes.

Each check runs its own mfp-emulator on a free loopback port, bounded by
--seconds, and stops it. A missing tool fails the check.
"""

import argparse
import os
import re
import select
import shutil
import subprocess
import sys
import urllib.request

NAMESPACE = "urn:test:wsdl:boxservice"
DEFAULT_NAMESPACE = "http://www.example.com/mfp/boxservice"
OPERATIONS = [
    "getUserList", "getBoxList", "getBoxAttribute", "createBox", "getBoxMinNo", "modifyBox",
    "modifyFaxSendBox", "removeBox", "getDocList", "getDocAttribute", "modifyDocAttribute",
    "copyDoc", "moveDoc", "removeDoc", "removeDocAll", "download", "getDownloadStatus",
    "finishDownload", "getThumbnail",
]
TIMEOUT = 60


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def tool(name):
    path = shutil.which(name)
    if not path:
        fail(f"{name} is not installed (scripts/deps --test installs it)")
    return path


def run(args, **kwargs):
    """Runs a program to its end; its exit status, stdout and stderr."""
    done = subprocess.run(args, capture_output=True, text=True, timeout=TIMEOUT, **kwargs)
    return done.returncode, done.stdout, done.stderr


class Emulator:
    """mfp-emulator on a free port, stopped on leaving."""

    def __init__(self, program, *options):
        self.process = subprocess.Popen(
            [program, "--port", "0", "--seconds", str(TIMEOUT), *options],
            stdout=subprocess.PIPE, text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], 20)
        line = self.process.stdout.readline() if ready else ""
        match = re.match(r"listening on (\S+)", line)
        if not match:
            self.process.kill()
            fail(f"mfp-emulator did not say where it listens: {line!r}")
        self.address = match.group(1)
        self.endpoint = f"http://{self.address}/SOAP/BoxService"
        self.wsdl_url = self.endpoint + "?wsdl"

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def description(self):
        with urllib.request.urlopen(self.wsdl_url, timeout=TIMEOUT) as answer:
            if answer.status != 200:
                fail(f"GET {self.wsdl_url} answered {answer.status}")
            return answer.read().decode("utf-8")


def xpath(path, expression):
    status, out, err = run([tool("xmllint"), "--xpath", expression, path])
    if status != 0:
        fail(f"xmllint --xpath {expression} {path}: {err.strip()}")
    return out


def any_ns(*steps):
    """An XPath of elements by local name, whatever their namespace."""
    return "".join(f"/*[local-name()='{s}']" for s in steps)


def fetch_description(emulator, work):
    text = emulator.description()
    path = os.path.join(work, "served.wsdl")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    status, _, err = run([tool("xmllint"), "--noout", path])
    if status != 0:
        fail("the served WSDL is not well-formed: " + err)
    return path, text


def extract_schemas(wsdl, work):
    """The WSDL's two schemas, each standing alone: the service's types and the
    fault detail's element of no namespace."""
    paths = []
    for i, name in ((1, "types.xsd"), (2, "fault.xsd")):
        path = os.path.join(work, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(xpath(wsdl, any_ns("definitions", "types", "schema") + f"[{i}]"))
        paths.append(path)
    return paths


def validate(schema, document):
    status, _, err = run([tool("xmllint"), "--noout", "--schema", schema, document])
    return status == 0, err.strip()


def check_describe(args):
    with Emulator(args.emulator, "--namespace", NAMESPACE) as emu:
        wsdl, text = fetch_description(emu, args.work)
    names = xpath(wsdl, "string(/*/@targetNamespace)").strip()
    if names != NAMESPACE:
        fail(f"targetNamespace is {names!r}, not the emulator's {NAMESPACE!r}")
    location = xpath(wsdl, "string(//*[local-name()='address']/@location)").strip()
    if location != emu.endpoint:
        fail(f"soap:address is {location!r}, not the emulator's endpoint {emu.endpoint!r}")
    for op in OPERATIONS:
        for where in ("portType", "binding"):
            found = xpath(wsdl, f"count({any_ns('definitions', where)}/*[@name='{op}'])").strip()
            if found != "1":
                fail(f"{op} is in the {where} {found} times")
        action = xpath(wsdl, f"string({any_ns('definitions', 'binding')}/*[@name='{op}']"
                             "/*[local-name()='operation']/@soapAction)").strip()
        if action != op:
            fail(f"{op} has the soapAction {action!r}")
    ops = xpath(wsdl, f"count({any_ns('definitions', 'portType')}/*)").strip()
    if ops != str(len(OPERATIONS)):
        fail(f"the portType has {ops} operations, not {len(OPERATIONS)}")

    # The installed copy is the same description for the default namespace.
    with open(args.installed, encoding="utf-8") as f:
        installed = f.read()
    with Emulator(args.emulator) as emu:
        default = emu.description()
    if default.replace(emu.endpoint, "http://localhost/SOAP/BoxService") != installed:
        fail(f"{args.installed} differs from the description the emulator serves")
    if f'targetNamespace="{DEFAULT_NAMESPACE}"' not in installed:
        fail("the installed WSDL is not written for " + DEFAULT_NAMESPACE)
    print(f"served WSDL: {len(OPERATIONS)} operations in {NAMESPACE} at {location}")


def node(args, *argv):
    env = dict(os.environ, NODE_PATH=args.node_modules)
    if not os.path.isdir(os.path.join(args.node_modules, "soap")):
        fail(f"node-soap is not installed in {args.node_modules}")
    return run([tool("node"), *argv], env=env)


def check_answers(args):
    answers = os.path.join(args.work, "answers")
    shutil.rmtree(answers, ignore_errors=True)
    os.makedirs(answers)
    client = os.path.join(args.source, "tests", "wsdl", "node", "all_operations.js")
    with Emulator(args.emulator, "--login", "--namespace", NAMESPACE) as emu:
        wsdl, _ = fetch_description(emu, args.work)
        status, out, err = node(args, client, emu.wsdl_url, answers)
    print(out.strip())
    if status != 0:
        fail("the node-soap client failed:\n" + err)
    types, fault = extract_schemas(wsdl, args.work)

    files = sorted(os.listdir(answers))
    called = {re.sub(r"^\d+-|\.xml$", "", f) for f in files}
    missing = set(OPERATIONS) - called
    if missing:
        fail("no answer saved for " + ", ".join(sorted(missing)))
    for name in files:
        path = os.path.join(answers, name)
        if name.endswith("-fault.xml"):
            schema, element = fault, xpath(path, "//*[local-name()='detail']/*")
        else:
            schema, element = types, xpath(path, any_ns("Envelope", "Body") + "/*")
        part = path + ".part"
        with open(part, "w", encoding="utf-8") as f:
            f.write(element)
        ok, err = validate(schema, part)
        if not ok:
            fail(f"the answer {name} does not match its own WSDL:\n{err}")

    # The check can fail: an answer with a count left out, or an attribute
    # renamed, is refused.
    with open(os.path.join(answers, "02-getBoxList.xml.part"), encoding="utf-8") as f:
        good = f.read()
    for damage in (re.sub(r"<UserBoxCount>\d+</UserBoxCount>", "", good),
                   good.replace('BoxKind="fax_box"', 'Kind="fax_box"', 1),
                   good.replace("<SecurityOption>public", "<SecurityOption>open", 1)):
        if damage == good:
            fail("the damaged answer is the same as the answer")
        bad = os.path.join(args.work, "damaged.xml")
        with open(bad, "w", encoding="utf-8") as f:
            f.write(damage)
        ok, _ = validate(types, bad)
        if ok:
            fail("a damaged getBoxList answer validates: the schema checks nothing")
    print(f"{len(files)} answers validate against the WSDL's types")


def check_gsoap(args):
    out_dir = os.path.join(args.work, "gsoap")
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    with Emulator(args.emulator, "--namespace", NAMESPACE) as emu:
        wsdl, _ = fetch_description(emu, args.work)
    header = os.path.join(out_dir, "boxservice.h")
    status, out, err = run([tool("wsdl2h"), "-o", header, wsdl])
    if status != 0 or re.search(r"warning|error", out + err, re.IGNORECASE):
        fail(f"wsdl2h did not take the WSDL cleanly:\n{out}{err}")
    status, out, err = run([tool("soapcpp2"), "-C", "-j", "-x", "-d", out_dir,
                            "-I/usr/share/gsoap/import", header])
    if status != 0 or re.search(r"warning|error", out + err, re.IGNORECASE):
        fail(f"soapcpp2 did not take wsdl2h's header cleanly:\n{out}{err}")
    made = set(os.listdir(out_dir))
    for name in ("soapBoxServiceBindingProxy.h", "soapBoxServiceBindingProxy.cpp", "soapC.cpp"):
        if name not in made:
            fail(f"soapcpp2 made no {name}")
    with open(os.path.join(out_dir, "soapBoxServiceBindingProxy.h"), encoding="utf-8") as f:
        proxy = f.read()
    for op in OPERATIONS:
        if not re.search(rf"\bint {op}\(", proxy):
            fail(f"the generated proxy has no call {op}")

    # The generated client, built against gSOAP's runtime, reads the
    # demonstration data.
    if not os.path.exists("/usr/include/stdsoap2.h"):
        fail("gSOAP's runtime is not installed (libgsoap-dev; scripts/deps --test installs it)")
    program = os.path.join(out_dir, "gsoap_client")
    status, out, err = run([args.cxx or tool("c++"), "-std=c++17", "-I", out_dir,
                            os.path.join(args.source, "tests", "wsdl", "gsoap", "client.cpp"),
                            os.path.join(out_dir, "soapC.cpp"),
                            os.path.join(out_dir, "soapBoxServiceBindingProxy.cpp"),
                            "-lgsoap++", "-o", program])
    if status != 0:
        fail(f"the generated client does not build:\n{out}{err}")
    with Emulator(args.emulator, "--login", "--namespace", NAMESPACE) as emu:
        status, out, err = run([program, emu.endpoint])
    expected = """users 3: admin/Administrator alice/Alice Example bob/Bob Example
boxes 3 1 1
box user_box 1 General
box user_box 2 Alice
box user_box 10 Scans
box fax_box 1 Incoming
box fax_polling_box 0 -
polling auto delete false
documents 6
doc scan0001 pages=2 size=40960 color=grayscale
doc scan0002 pages=3 size=81920 color=monochrome
doc scan0003 pages=1 size=122880 color=mixed
doc scan0004 pages=2 size=163840 color=color
doc scan0005 pages=3 size=204800 color=grayscale
doc report pages=12 size=523001 color=grayscale
thumbnail letter PNG bytes=as sized PNG
fault SOAP-ENV:Server 31 Box password is wrong [user_box 2]
"""
    if status != 0 or out != expected:
        fail(f"the gSOAP client read (status {status}):\n{out}{err}\ninstead of:\n{expected}")
    print(f"gSOAP generated a proxy with all {len(OPERATIONS)} calls; its client read the "
          "demonstration data")


def check_example(args):
    example = os.path.join(args.source, "examples", "node", "boxes.js")
    expected = (
        'user box 1 "General": scan0001 (2 p.), scan0002 (3 p.), scan0003 (1 p.), '
        'scan0004 (2 p.), scan0005 (3 p.), report (12 p.)\n'
        'user box 2 "Alice": private\n'
        'user box 10 "Scans": empty\n')
    # Also with the texts in pieces. (node-soap reads by the literal WSDL's
    # types: rpc/encoded answers, typed and by reference, are not its kind.)
    for style in ("literal", "pieces"):
        with Emulator(args.emulator, "--login", "--answer-style", style) as emu:
            status, out, err = node(args, example, emu.wsdl_url, "alice", "alice")
            refused, _, refusal = node(args, example, emu.wsdl_url, "alice", "wrong")
        if status != 0 or out != expected:
            fail(f"the example printed ({style} answers):\n{out}{err}\ninstead of:\n{expected}")
        if refused != 1 or refusal.strip() != "refused: Authentication failed [alice] (20)":
            fail(f"a wrong password ({style} answers): status {refused}, {refusal!r}")
    print(out.strip())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("check", choices=["describe", "answers", "gsoap", "example"])
    parser.add_argument("--emulator", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--installed")
    parser.add_argument("--node-modules")
    parser.add_argument("--source")
    parser.add_argument("--cxx")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    globals()["check_" + args.check](args)


if __name__ == "__main__":
    main()
