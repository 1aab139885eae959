#!/usr/bin/env python3
"""A plain, slow reimplementation of analyze-repo's report, to check outputs against.

Usage: reference.py -c CONFIG -p PLUGIN_DIR [-r REPO] [-f table|json]
       reference.py -c CONFIG -p PLUGIN_DIR [-r REPO] --generation-list

It walks the checkout twice, reads every recipe line by line and prints the
table or the JSON report exactly as analyze-repo does. With --generation-list
it prints only the names of the packages a --generate run would write, one a
line. Everything is handled as bytes, so names and texts that are not UTF-8
come out the way the tool writes them.
"""

import argparse
import errno
import os
import re
import stat
import sys
import tomllib

HOST = b"github.com"
HOST_RE = rb"github\.com"

# RE2's \s is ASCII white space without the vertical tab: spelled out here,
# since Python's \s also takes \v.
VERSION_RE = re.compile(rb"""version=['"]?([^'"]+)['"]?""")
DESC_RE = re.compile(rb"""desc=['"]?([^'"]+)['"]?""")
HOMEPAGE_RE = re.compile(rb"""homepage=['"]?([^'"]+)['"]?""")
URL_RE = re.compile(rb"""https://[^ \t\n\f\r"']+""")
ASSIGNMENT_RE = re.compile(rb"([A-Za-z_][A-Za-z0-9_]*)=")
NAME_RE = re.compile(rb"[A-Za-z_][A-Za-z0-9_]*")
VERSION_VAR_RE = re.compile(rb"\$\{version\}|\$version(?![A-Za-z0-9_])")
REPO_PART_RE = re.compile(rb"[A-Za-z0-9_.-]*")
PLAIN_VERSION_RE = re.compile(rb"[0-9]+(?:\.[0-9]+)*\Z")

# Unicode White_Space, as UTF-8. str.strip() would also take \x1c-\x1f.
WHITE_SPACE = [c.encode("utf-8") for c in
               "\t\n\v\f\r \u0085\u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005"
               "\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000"]


class WalkError(Exception):
    pass


FIRST_BYTES = frozenset(ws[0] for ws in WHITE_SPACE)
LAST_BYTES = frozenset(ws[-1] for ws in WHITE_SPACE)


def trim(line):
    if not line or (line[0] not in FIRST_BYTES and line[-1] not in LAST_BYTES):
        return line
    changed = True
    while changed and line:
        changed = False
        for ws in WHITE_SPACE:
            if line.startswith(ws):
                line = line[len(ws):]
                changed = True
                break
    changed = True
    while changed and line:
        changed = False
        for ws in WHITE_SPACE:
            if line.endswith(ws):
                line = line[: -len(ws)]
                changed = True
                break
    return line


def clean(path):
    if path == b"":
        return b"."
    rooted = path.startswith(b"/")
    parts = []
    for seg in path.split(b"/"):
        if seg in (b"", b"."):
            continue
        if seg == b"..":
            if parts and parts[-1] != b"..":
                parts.pop()
            elif not rooted:
                parts.append(b"..")
            continue
        parts.append(seg)
    out = b"/".join(parts)
    if rooted:
        out = b"/" + out
    return out or b"."


def join(*parts):
    parts = [p for p in parts if p]
    return clean(b"/".join(parts)) if parts else b""


def base_name(path):
    if path == b"":
        return b"."
    path = path.rstrip(b"/")
    if path == b"":
        return b"/"
    return path.rsplit(b"/", 1)[-1]


def dir_name(path):
    i = path.rfind(b"/")
    return clean(path[: i + 1]) if i >= 0 else b"."


def package_name(recipe_path):
    return base_name(dir_name(recipe_path))


def inside(target, directory):
    return target == directory or target.startswith(directory.rstrip(b"/") + b"/")


def read_file(path, checkout):
    """The recipe's bytes, or the error text the tool gives. Only regular files
    are opened; a link only when it leads inside the (resolved) checkout."""
    shown = path.decode("utf-8", "surrogateescape")
    try:
        st = os.lstat(path)
        if stat.S_ISLNK(st.st_mode):
            target = os.path.realpath(path, strict=True)
            if not inside(target, checkout):
                return None, "open %s: link leads outside the checkout" % shown
            st = os.stat(target)
    except OSError as e:
        return None, "open %s: %s" % (shown, os.strerror(e.errno))
    if stat.S_ISDIR(st.st_mode):
        return None, "read %s: %s" % (shown, os.strerror(21))
    if not stat.S_ISREG(st.st_mode):
        return None, "open %s: not a regular file" % shown
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY)
    except OSError as e:
        return None, "open %s: %s" % (shown, os.strerror(e.errno))
    try:
        chunks = []
        while True:
            try:
                chunk = os.read(fd, 1 << 20)
            except OSError as e:
                return None, "read %s: %s" % (shown, os.strerror(e.errno))
            if not chunk:
                break
            chunks.append(chunk)
        return b"".join(chunks), None
    finally:
        os.close(fd)


def one_word(value):
    """(value, literal) of a value that is one word, or None."""
    if len(value) >= 2 and value[:1] == b"'" and value[-1:] == b"'":
        v = value[1:-1]
        return None if b"'" in v else (v, True)
    if len(value) >= 2 and value[:1] == b'"' and value[-1:] == b'"':
        v = value[1:-1]
        return None if (b'"' in v or b"`" in v or b"$(" in v) else (v, False)
    if any(ch in b" \t\n\v\f\r'\"`(" for ch in value):
        return None
    return (value, False)


def simple_value(value):
    """(value, literal) of a one-word value, which a comment may follow (blanks, "#",
    anything): the first run of blanks before a "#" that leaves one word. Or None."""
    word = one_word(value)
    for i in range(len(value)):
        if word is not None:
            break
        if value[i] in b" \t" and (i == 0 or value[i - 1] not in b" \t"):
            j = i
            while j < len(value) and value[j] in b" \t":
                j += 1
            if value[j:j + 1] == b"#":
                word = one_word(value[:i])
    return word


LIMIT = 4096  # a text whose expansion would be longer stays as written
LEVELS = 8    # values expanded in turn at most this deep; a form is a reference


def find_unescaped(text, i, ch):
    while i < len(text):
        if text[i] == 0x5C:
            i += 2
        elif text[i] == ch:
            return i
        else:
            i += 1
    return -1


def reference_at(text, i):
    """(end, name, op, pattern, replacement) of what the "$" at i starts, or None.
    op is b"" for $NAME and ${NAME}; for a substring, b":" with what follows it as pattern."""
    braced = text[i + 1:i + 2] == b"{"
    m = NAME_RE.match(text, i + (2 if braced else 1))
    if not m:
        return None
    name, e = m.group(0), m.end()
    if not braced:
        return e, name, b"", b"", b""
    for op in (b"}", b"^}", b"^^}", b",}", b",,}"):
        if text.startswith(op, e):
            return e + len(op), name, op[:-1], b"", b""
    # ":" followed by "-", "=", "+", "?" gives a default or alternative value, and "${NAME:}"
    # is no form: the "$" stands for itself there.
    substring = text[e:e + 1] == b":" and text[e + 1:e + 2] not in (b"", b"-", b"=", b"+", b"?", b"}")
    if text[e:e + 1] not in (b"#", b"%", b"/") and not substring:
        return None
    close = find_unescaped(text, e + 1, ord("}"))
    if close < 0:
        return None
    body = text[e:close]
    if any(ch in body for ch in b"$'\"`"):
        return None
    if substring:
        return close + 1, name, b":", body[1:], b""
    op = next(op for op in (b"##", b"%%", b"//", b"/#", b"/%", b"#", b"%", b"/") if body.startswith(op))
    body = body[len(op):]
    pattern, replacement = body, b""
    if op[:1] == b"/":
        slash = find_unescaped(body, 0, ord("/"))
        if slash >= 0:
            pattern, replacement = body[:slash], body[slash + 1:]
    return close + 1, name, op, pattern, replacement


SUBSTRING_NUMBER_RE = re.compile(rb"[ \t]*(?:(-?(?:0|[1-9][0-9]*))|\((-?(?:0|[1-9][0-9]*))\))")


def substring_numbers(body):
    """(offset, length or None) of "${NAME:body}", each wrapped to 64 bits as bash's
    arithmetic does; None when the reader leaves the form alone."""
    def number(t):
        m = SUBSTRING_NUMBER_RE.fullmatch(t)
        if not m:
            return None
        n = int(m.group(1) or m.group(2)) % 2**64
        return n - 2**64 if n >= 2**63 else n
    offset_text, colon, length_text = body.partition(b":")
    offset = 0 if colon and not offset_text else number(offset_text)
    length = number(length_text) if colon else None
    if offset is None or (colon and length is None):
        return None
    return offset, length


REFUSED = object()  # a form that refuses its value, as bash does: it stays as written


def substring_of(body, value):
    offset, length = substring_numbers(body)
    s, v = characters(value)
    n = len(v)
    start = offset + n if offset < 0 else offset
    if start < 0 or start > n:
        return b""
    if length is None:
        stop = n
    elif length < 0:
        stop = n + length
        if stop < start:
            return REFUSED
    else:
        stop = min(n, start + length)
    return s[start:stop].encode("utf-8", "surrogateescape")


def characters(b):
    """The characters of b (a byte outside UTF-8 being one) and their values: the code
    point, or 0x110000 plus the byte."""
    s = b.decode("utf-8", "surrogateescape")
    return s, [0x110000 + ord(c) - 0xDC00 if 0xDC80 <= ord(c) <= 0xDCFF else ord(c) for c in s]


def shell_pattern(pattern):
    """A list of pieces, None for "*", or (negated, ranges); None when the reader leaves
    the pattern alone (an unclosed "[", a class)."""
    _, v = characters(pattern)
    at = lambda k, c: k < len(v) and v[k] == ord(c)
    opens_class = lambda k: at(k, "[") and (at(k + 1, ":") or at(k + 1, ".") or at(k + 1, "="))
    pieces, i = [], 0
    while i < len(v):
        if at(i, "*"):
            pieces.append(None)
            i += 1
        elif at(i, "?"):
            pieces.append((True, []))
            i += 1
        elif at(i, "["):
            j, negated, ranges = i + 1, False, []
            if at(j, "!") or at(j, "^"):
                negated, j = True, j + 1
            while True:
                if j >= len(v) or opens_class(j):
                    return None
                if at(j, "]") and ranges:
                    break
                if at(j, "\\") and j + 1 < len(v):
                    j += 1
                lo = hi = v[j]
                j += 1
                if at(j, "-") and j + 1 < len(v) and not at(j + 1, "]"):
                    j += 1
                    if opens_class(j):
                        return None
                    if at(j, "\\") and j + 1 < len(v):
                        j += 1
                    hi = v[j]
                    j += 1
                ranges.append((lo, hi))
            pieces.append((negated, ranges))
            i = j + 1
        else:
            if at(i, "\\") and i + 1 < len(v):
                i += 1
            pieces.append((False, [(v[i], v[i])]))
            i += 1
    return pieces


def matches(piece, c):
    negated, ranges = piece
    return not ranges or (any(lo <= c <= hi for lo, hi in ranges) != negated)


def match_ends(pieces, v, want):
    """For each start, the end of the longest or shortest match there, or of one that
    reaches the end ("whole"); -1 for none."""
    n = len(v)
    row = [i if want != "whole" or i == n else -1 for i in range(n + 1)]
    for piece in reversed(pieces):
        new = [-1] * (n + 1)
        for i in range(n, -1, -1):
            if piece is None:
                a, b = row[i], new[i + 1] if i < n else -1
                new[i] = b if a < 0 else a if b < 0 else (min(a, b) if want == "shortest" else max(a, b))
            elif i < n and matches(piece, v[i]):
                new[i] = row[i + 1]
        row = new
    return row


def replacement_of(replacement, match):
    out, i = bytearray(), 0
    while i < len(replacement):
        if replacement[i] == 0x5C and i + 1 < len(replacement):
            out.append(replacement[i + 1])
            i += 2
            continue
        out += match if replacement[i] == ord("&") else replacement[i:i + 1]
        i += 1
    return bytes(out)


def apply_form(op, pattern, replacement, value):
    if op == b":":
        return substring_of(pattern, value)
    if op in (b"^", b"^^", b",", b",,"):
        n = len(value) if len(op) == 2 else min(1, len(value))
        head = value[:n].upper() if op[:1] == b"^" else value[:n].lower()
        return head + value[n:]
    s, v = characters(value)
    pieces = shell_pattern(pattern)
    part = lambda a, b: s[a:b].encode("utf-8", "surrogateescape")
    n = len(v)
    if op in (b"#", b"##"):
        e = match_ends(pieces, v, "shortest" if op == b"#" else "longest")[0]
        return part(max(e, 0), n)
    whole = [i for i, e in enumerate(match_ends(pieces, v, "whole")) if e >= 0]
    if op in (b"%", b"%%"):
        return value if not whole else part(0, whole[-1] if op == b"%" else whole[0])
    if op == b"/%":
        return value if not whole else part(0, whole[0]) + replacement_of(replacement, part(whole[0], n))
    longest = match_ends(pieces, v, "longest")
    if op == b"/#":
        e = longest[0]
        return value if e < 0 else replacement_of(replacement, part(0, e)) + part(e, n)
    if not pattern:
        return value
    out, i = bytearray(), 0
    if n == 0 and longest[0] >= 0:
        return replacement_of(replacement, b"")
    while i < n:
        e = longest[i]
        if e > i:
            out += replacement_of(replacement, part(i, e))
            if op == b"/":
                return bytes(out) + part(e, n)
            i = e
        else:
            out += part(i, i + 1)
            i += 1
        if len(out) > LIMIT:
            break
    return bytes(out)


class Expander:
    """The simple variables of one recipe put into its texts: "$NAME", "${NAME}" and the
    forms of "${NAME...}" of each but "version", values in turn eight levels deep, each
    value and form worked out once per level; a text whose expansion, the value a form
    applies to or whose form's result would pass LIMIT bytes stays as written."""

    def __init__(self, variables):
        self.variables = variables
        self.values = {}
        self.forms = {}

    def expanded(self, text):
        if b"$" not in text:
            return text
        out, replaced = self.text(text, 0)
        return out if out is not None and replaced else text

    def text(self, text, level):
        out, i, replaced = bytearray(), 0, False
        while True:
            j = text.find(b"$", i)
            out += text[i:] if j < 0 else text[i:j]
            if len(out) > LIMIT:
                return None, replaced
            if j < 0:
                return bytes(out), replaced
            r = reference_at(text, j)
            if (r is None or r[1] == b"version" or r[1] not in self.variables or
                    (r[2][:1] in (b"#", b"%", b"/") and shell_pattern(r[3]) is None) or
                    (r[2] == b":" and substring_numbers(r[3]) is None)):
                out += b"$"
                i = j + 1
                continue
            piece = self.value(r[1], level + 1) if not r[2] else self.form(text[j:r[0]], r, level + 1)
            if piece is REFUSED:
                out += b"$"
                i = j + 1
                continue
            if piece is None:
                return None, replaced
            out += piece
            replaced = True
            i = r[0]

    def value(self, name, level):
        value, literal = self.variables[name]
        if level == LEVELS or literal:
            return value if len(value) <= LIMIT else None
        if (name, level) not in self.values:
            self.values[(name, level)] = self.text(value, level)[0]
        return self.values[(name, level)]

    def form(self, spelled, r, level):
        if (spelled, level) not in self.forms:
            value = self.value(r[1], level)
            result = None if value is None else apply_form(r[2], r[3], r[4], value)
            if result is not None and result is not REFUSED and len(result) > LIMIT:
                result = None
            self.forms[(spelled, level)] = result
        return self.forms[(spelled, level)]


def repository_of(address):
    """(owner/name, is a .git name, offset past the name) or None."""
    if not address.startswith(b"https://"):
        return None
    slash = address.find(b"/", 8)
    if slash < 0 or address[8:slash] not in (HOST, b"codeload." + HOST):
        return None
    owner = REPO_PART_RE.match(address, slash + 1).group(0)
    at = slash + 1 + len(owner)
    if not owner or address[at:at + 1] != b"/":
        return None
    name = REPO_PART_RE.match(address, at + 1).group(0)
    end = at + 1 + len(name)
    if address[end:end + 1] in (b"$", b"{"):
        return None
    git = name.endswith(b".git")
    if git:
        name = name[:-4]
    if not name:
        return None
    return owner + b"/" + name, git, end


def is_download_address(address):
    repo = repository_of(address)
    if repo is None or repo[1] or b"#" in address:
        return False
    versions = [m.start() for m in VERSION_VAR_RE.finditer(address)]
    dollars = [i for i, ch in enumerate(address) if ch == ord("$")]
    return bool(versions) and dollars == versions


def is_release_address(address, repo):
    """The release path right after owner and name, and no clone's name."""
    return not repo[1] and address[repo[2]:].startswith(b"/releases/download/")


def is_clone_address(address):
    """A download address but for being a git clone ("#", or a .git name)."""
    repo = repository_of(address)
    if repo is None or not (repo[1] or b"#" in address):
        return False
    versions = [m.start() for m in VERSION_VAR_RE.finditer(address)]
    dollars = [i for i, ch in enumerate(address) if ch == ord("$")]
    return bool(versions) and dollars == versions


def tag_prefix(address):
    v = VERSION_VAR_RE.search(address).start()
    repo = repository_of(address)
    if repo and is_release_address(address, repo):
        start = repo[2] + len(b"/releases/download/")
    else:
        start = address.rfind(b"/", 0, v) + 1
    return address[start:v]


def parse_recipe(name, data, with_homepage):
    info = {"Name": name, "Version": b"", "Sources": [], "Description": b"", "Homepage": b"",
            "DownloadAddress": b"", "SourceRepository": b"", "HomepageRepository": b"",
            "CloneAddress": False}
    variables = {}
    lines = [trim(raw) for raw in data.split(b"\n")]
    for line in lines:
        if line.startswith(b"version="):
            m = VERSION_RE.search(line)
            if m:
                info["Version"] = m.group(1)
        if HOST in line or b"https://" in line:
            info["Sources"].extend(URL_RE.findall(line))
        if line.startswith(b"desc="):
            m = DESC_RE.search(line)
            if m:
                info["Description"] = m.group(1)
        if with_homepage and line.startswith(b"homepage="):
            m = HOMEPAGE_RE.search(line)
            if m:
                info["Homepage"] = m.group(1)
        m = ASSIGNMENT_RE.match(line)
        if m:
            value = simple_value(line[m.end():])
            if value is not None:
                variables[m.group(1)] = value
    if not with_homepage:
        return info
    expander = Expander(variables)
    for line in lines:
        for address in URL_RE.findall(expander.expanded(line)):
            address = address.split(b")")[0]
            if is_download_address(address):
                info["DownloadAddress"] = address
                break
            if is_clone_address(address):
                info["CloneAddress"] = True
        if info["DownloadAddress"]:
            break
    for src in info["Sources"]:
        repo = repository_of(expander.expanded(src))
        if repo:
            info["SourceRepository"] = repo[0]
            break
    repo = repository_of(expander.expanded(info["Homepage"]))
    info["HomepageRepository"] = repo[0] if repo else b""
    return info


def detect_binary(name, pkg):
    if b"telegram" in name:
        pkg["AssetPattern"] = rb"tsetup\..*\.tar\.xz"
        pkg["URLTemplate"] = (b"https://" + HOST +
                              b"/telegramdesktop/tdesktop/releases/download/{tag}/tsetup.{version}.tar.xz")
    elif b"discord" in name:
        pkg["AssetPattern"] = rb".*\.tar\.gz$"
    elif b"obsidian" in name:
        pkg["AssetPattern"] = rb".*\.AppImage$"
    elif b"electron" in name:
        pkg["AssetPattern"] = rb".*-linux-x64\.zip$"
    elif b"code" in name:
        pkg["AssetPattern"] = rb".*\.tar\.gz$"
    else:
        pkg["AssetPattern"] = rb".*linux.*\.(tar\.gz|tar\.xz|zip|AppImage)$"


def detect_type(name, info):
    pkg = dict(info)
    pkg.update(GitHubRepo=b"", PackageType=b"unknown", AssetPattern=b"", URLTemplate=b"", VersionPrefix=b"")
    download = info["DownloadAddress"]
    pkg["GitHubRepo"] = (repository_of(download)[0] if download else
                         info["SourceRepository"] or info["HomepageRepository"])
    if pkg["GitHubRepo"]:
        pkg["PackageType"] = b"github_release"
    if name.endswith(b"-bin"):
        detect_binary(name, pkg)
    elif name.endswith(b"-git"):
        pkg["PackageType"] = b"git_commits"
    else:
        pkg["URLTemplate"] = (VERSION_VAR_RE.sub(b"{version}", download) if download else
                              b"https://" + HOST + b"/{repo}/archive/{tag}.tar.gz")
        if name == b"md4c":
            pkg["VersionPrefix"] = b"release-"
        elif name == b"steamcmd":
            pkg["PackageType"] = b"http_lastmodified"
    if download:
        pkg["VersionPrefix"] = tag_prefix(download)
    return pkg


def release_addresses(pkg):
    seen = set()
    for src in pkg["Sources"]:
        address = src.split(b")")[0]
        repo = repository_of(address)
        if (repo and is_release_address(address, repo) and
                repo[0].lower() == pkg["GitHubRepo"].lower()):
            seen.add(address)
    return len(seen)


def valid_utf8(b):
    try:
        b.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


REASON_WORDS = {
    "version_not_plain": "версия не из чисел через точку",
    "not_utf8": "имя или адрес не в UTF-8",
    "git_clone": "сборка из git, нет архива с версией",
    "no_download_address": "нет адреса загрузки с версией",
    "no_release_address": "нет адреса релиза этого репозитория",
    "several_release_addresses": "несколько адресов релиза",
}


def manual_reason(pkg, repo):
    """The first rule that keeps a github_release package from a plugin, or None."""
    if not PLAIN_VERSION_RE.match(pkg["Version"]):
        return "version_not_plain"
    carried = (pkg["Name"], repo, pkg["GitHubRepo"], pkg["DownloadAddress"], pkg["AssetPattern"],
               pkg["VersionPrefix"])
    if not all(valid_utf8(t) for t in carried):
        return "not_utf8"
    name = pkg["Name"]
    if not name.endswith(b"-bin") and not name.endswith(b"-git") and not pkg["DownloadAddress"]:
        return "git_clone" if pkg["CloneAddress"] else "no_download_address"
    if pkg["URLTemplate"]:
        return None
    count = release_addresses(pkg)
    return None if count == 1 else "no_release_address" if count == 0 else "several_release_addresses"


def can_generate(pkg, repo):
    return (bool(pkg["GitHubRepo"]) and pkg["PackageType"] == b"github_release" and
            manual_reason(pkg, repo) is None)


def walk(root, visit):
    """Depth first, a directory before its contents, names in byte order, links below the root not followed."""
    text = root.decode("utf-8", "surrogateescape")
    try:
        st = os.lstat(root)
    except OSError as e:
        raise WalkError("lstat %s: %s" % (text, os.strerror(e.errno)))
    if stat.S_ISLNK(st.st_mode):
        try:
            st = os.stat(root)
        except OSError as e:
            raise WalkError("open %s: %s" % (text, os.strerror(e.errno)))
    if not stat.S_ISDIR(st.st_mode):
        raise WalkError("open %s: %s" % (text, os.strerror(errno.ENOTDIR)))

    def entry(path, name):
        try:
            st = os.lstat(path)
        except OSError as e:
            raise WalkError("lstat %s: %s" % (path.decode("utf-8", "surrogateescape"), os.strerror(e.errno)))
        visit(path, name)
        if stat.S_ISDIR(st.st_mode):
            try:
                names = sorted(os.listdir(path))
            except OSError as e:
                raise WalkError("open %s: %s" % (path.decode("utf-8", "surrogateescape"), os.strerror(e.errno)))
            for child in names:
                entry(join(path, child), child)
    entry(root, base_name(root))


def scan(base, repo, plugins, out):
    checkout = join(base, repo)
    try:
        os.stat(checkout if checkout else b".")
    except FileNotFoundError:
        raise WalkError("repository directory not found: %s" % checkout.decode("utf-8", "surrogateescape"))
    except OSError:
        pass
    found = []
    resolved = os.path.realpath(checkout if checkout else b".")

    def visit(path, name):
        if name != b"vyr.sh":
            return
        pkg = package_name(path)
        if pkg in plugins:
            return
        data, err = read_file(path, resolved)
        if err is not None:
            out.write(b"Warning: failed to analyze package " + message_text(pkg) + b": " +
                      message_text(err.encode("utf-8", "surrogateescape")) + b"\n")
            return
        detected = detect_type(pkg, parse_recipe(pkg, data, True))
        if detected["GitHubRepo"]:
            found.append(detected)

    walk(checkout, visit)
    return found


def plugin_set(plugins_dir):
    """Every name listed; none where the directory does not exist. Any other failure is an OSError."""
    try:
        names = os.listdir(plugins_dir or b".")
    except FileNotFoundError:
        return set()
    return {n[: -len(b".star")] for n in names if n.endswith(b".star")}


def build_report(base, repo, plugins, found):
    rows, generation = [], []
    for pkg in found:
        can = can_generate(pkg, repo)
        row = {k: pkg[k] for k in ("Version", "GitHubRepo", "Sources", "Description", "Homepage", "PackageType")}
        row.update(PackageName=pkg["Name"], HasPlugin=pkg["Name"] in plugins, PluginGenerated=can)
        row["Reason"] = (manual_reason(pkg, repo) if pkg["PackageType"] == b"github_release" and
                         not row["HasPlugin"] else None)
        rows.append(row)
        if not row["HasPlugin"] and can:
            generation.append(pkg)
    names = {r["PackageName"] for r in rows}
    checkout = join(base, repo)
    resolved = os.path.realpath(checkout if checkout else b".")

    def visit(path, name):
        if name != b"vyr.sh":
            return
        pkg = package_name(path)
        if pkg not in plugins or pkg in names:
            return
        data, err = read_file(path, resolved)
        info = parse_recipe(pkg, data, False) if err is None else parse_recipe(pkg, b"", False)
        rows.append({"PackageName": pkg, "Version": info["Version"], "GitHubRepo": b"",
                     "Sources": info["Sources"], "Description": info["Description"], "Homepage": b"",
                     "PackageType": b"has_plugin", "HasPlugin": True, "PluginGenerated": False,
                     "Reason": None})
        names.add(pkg)

    try:
        walk(checkout, visit)
    except WalkError:
        pass
    return rows, generation


def json_string(b):
    out = ['"']
    for ch in b.decode("utf-8", "surrogateescape"):
        o = ord(ch)
        if 0xDC80 <= o <= 0xDCFF:
            out.append("\\ufffd")  # a byte that is not UTF-8
        elif ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif ch in "\b\f\n\r\t":
            out.append({"\b": "\\b", "\f": "\\f", "\n": "\\n", "\r": "\\r", "\t": "\\t"}[ch])
        elif o < 0x20 or ch in "<>&" or o in (0x2028, 0x2029):
            out.append("\\u%04x" % o)
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def render_json(rows):
    if not rows:
        return b"null\n"
    objs = []
    for r in rows:
        fields = ['    "package_name": ' + json_string(r["PackageName"]),
                  '    "version": ' + json_string(r["Version"])]
        if r["GitHubRepo"]:
            fields.append('    "github_repo": ' + json_string(r["GitHubRepo"]))
        if r["Sources"]:
            items = ",\n".join("      " + json_string(s) for s in r["Sources"])
            fields.append('    "sources": [\n' + items + "\n    ]")
        if r["Description"]:
            fields.append('    "description": ' + json_string(r["Description"]))
        if r["Homepage"]:
            fields.append('    "homepage": ' + json_string(r["Homepage"]))
        fields.append('    "package_type": ' + json_string(r["PackageType"]))
        fields.append('    "has_plugin": ' + ("true" if r["HasPlugin"] else "false"))
        fields.append('    "can_generate_plugin": ' + ("true" if r["PluginGenerated"] else "false"))
        if r["Reason"]:
            fields.append('    "manual_reason": ' + json_string(r["Reason"].encode()))
        objs.append("  {\n" + ",\n".join(fields) + "\n  }")
    return ("[\n" + ",\n".join(objs) + "\n]\n").encode("utf-8")


def message_text(b):
    """C0 controls, DEL and invalid bytes as \\xNN, C1 controls (U+0080-U+009F) as \\u00NN."""
    out = []
    for ch in b.decode("utf-8", "surrogateescape"):  # an invalid byte is one surrogate
        c = ord(ch)
        if c < 0x20 or c == 0x7F:
            out.append("\\x%02x" % c)
        elif 0x80 <= c <= 0x9F:
            out.append("\\u%04x" % c)
        elif 0xDC80 <= c <= 0xDCFF:
            out.append("\\x%02x" % (c - 0xDC00))
        else:
            out.append(ch)
    return "".join(out).encode("utf-8")


def padded(name, width=25):
    name = message_text(name)
    count = len(name.decode("utf-8", "surrogateescape"))  # one per code point or stray byte
    return name + b" " * max(0, width - count)


def render_table(rows, generation):
    u = lambda s: s.encode("utf-8")
    rule = u("─" * 81 + "\n")
    out = [u("📊 Анализ репозитория\n"), u("═" * 83 + "\n")]
    with_plugin = sum(1 for r in rows if r["HasPlugin"])
    without = len(rows) - with_plugin
    out.append(u("📦 Всего пакетов: %d\n" % len(rows)))
    out.append(u("✅ С плагинами: %d\n" % with_plugin))
    out.append(u("❌ Без плагинов: %d\n" % without))
    out.append(u("🤖 Можно сгенерировать: %d\n" % len(generation)))
    if generation:
        out += [u("\n🎯 Пакеты для автогенерации:\n"), rule]
        for pkg in generation:
            out.append(u("📦 ") + padded(pkg["Name"]) + u(" │ ") + message_text(pkg["GitHubRepo"]) + b"\n")
        out.append(u("\n💡 Запустите с флагом --generate для создания плагинов\n"))
    if len(generation) < without:
        out += [u("\n\u26a0\ufe0f  Пакеты требующие ручной настройки:\n"), rule]
        for r in rows:
            if not r["HasPlugin"] and not r["PluginGenerated"]:
                kind = r["PackageType"] + (u(": " + REASON_WORDS[r["Reason"]]) if r["Reason"] else b"")
                out.append(u("📦 ") + padded(r["PackageName"]) + u(" │ ") + message_text(kind) + b"\n")
    return b"".join(out)


def repos_base_dir(doc):
    if "reposBaseDir" in doc:
        value = doc["reposBaseDir"]
    else:
        value = next((v for k, v in doc.items() if k.lower() == "reposbasedir"), "")
    if not isinstance(value, str):
        raise ValueError("reposBaseDir is not a string")
    return os.fsencode(value)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0], allow_abbrev=False)
    ap.add_argument("-c", "--config", default="/etc/vyr-updater/config.toml")
    ap.add_argument("-p", "--plugin-dir", default="/etc/vyr-updater/plugins")
    ap.add_argument("-r", "--repo", default="vyr-repo")
    ap.add_argument("-f", "--format", default="table")
    ap.add_argument("--generation-list", action="store_true")
    args = ap.parse_args()
    out = sys.stdout.buffer
    try:
        with open(args.config, "rb") as f:
            base = repos_base_dir(tomllib.load(f))
    except (OSError, ValueError, tomllib.TOMLDecodeError) as e:
        out.write(("Error reading config file: %s\n" % e).encode())
        return 1
    repo, plugins_dir = os.fsencode(args.repo), os.fsencode(args.plugin_dir)
    log = open(os.devnull, "wb") if args.generation_list else out
    try:
        plugins = plugin_set(plugins_dir)
    except OSError as e:
        out.write(b"Error reading plugin directory: open " +
                  message_text(os.path.normpath(plugins_dir or b".")) + b": " +
                  os.strerror(e.errno).encode() + b"\n")
        return 1
    try:
        found = scan(base, repo, plugins, log)
    except WalkError as e:
        out.write(b"Error scanning repository: " +
                  message_text(str(e).encode("utf-8", "surrogateescape")) + b"\n")
        return 1
    rows, generation = build_report(base, repo, plugins, found)
    if args.generation_list:
        out.write(b"".join(pkg["Name"] + b"\n" for pkg in generation))
    elif args.format == "json":
        out.write(render_json(rows))
    else:
        out.write(render_table(rows, generation))
    return 0


if __name__ == "__main__":
    sys.setrecursionlimit(100000)
    sys.exit(main())
