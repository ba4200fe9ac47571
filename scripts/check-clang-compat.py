#!/usr/bin/env python3
"""Finds code that GCC 12 takes and Debian 12's clang (14) refuses.

`make sanitize` and `make fuzz` build with the machine's clang; `make test`
builds with GCC only. What one compiler takes and the other refuses would
stop those builds on a fresh machine without `make test` noticing, so this
check runs in `make test` and names each place:

- a lambda that uses a structured binding of its enclosing function (C++20
  allows the capture; clang takes it only from version 16). Name the value
  apart (`const auto &c = std::get<0>(...)`) or capture it by an
  init-capture (`[c = c]`).

    check-clang-compat.py [--exclude=FOLDER ...] ROOT [ROOT ...]

Prints one line per place ("file:line: ...") and exits 1 when there is one.
"""

import os
import re
import sys

SOURCE_SUFFIXES = ('.cpp', '.h', '.hpp', '.cc', '.cxx')
SKIPPED_FOLDERS = {'build', '.git'}

BINDING = re.compile(r'\bauto\s*(?:&&|&)?\s*\[\s*([A-Za-z_]\w*(?:\s*,\s*[A-Za-z_]\w*)*)\s*\]\s*(?=[=:{(])')
IDENT = re.compile(r'[A-Za-z_]\w*')


def blank_comments_and_literals(text):
    """The text with comments, string and character literals turned into
    blanks (line breaks kept), so that brackets and names inside them count
    for nothing and line numbers stay."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            out.append(' ' * (j - i))
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            m = re.match(r'R"([^()\\\s]{0,16})\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(')' + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
        elif c in '"\'':
            # A digit separator (1'000) is no character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum() \
                    and re.match(r"[0-9a-fA-FxXbB']", text[i - 1]):
                out.append(' ')
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            j = min(j + 1, n)
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def matching(text, at, open_char, close_char):
    """Index of the bracket closing the one at `at`, or -1."""
    depth = 0
    for j in range(at, len(text)):
        if text[j] == open_char:
            depth += 1
        elif text[j] == close_char:
            depth -= 1
            if depth == 0:
                return j
    return -1


def block_end(text, at):
    """End of the block that holds position `at` (its closing brace)."""
    depth = 0
    for j in range(at, len(text)):
        if text[j] == '{':
            depth += 1
        elif text[j] == '}':
            depth -= 1
            if depth < 0:
                return j
    return len(text)


def binding_scope(text, decl_start, decl_end):
    """Where the names of a structured binding are seen: the body of a
    range-for that declares them, else the rest of the enclosing block."""
    head = text[max(0, decl_start - 200):decl_start]
    m = re.search(r'\bfor\s*\(\s*(?:const\s+)?$', head)
    if m:
        open_paren = text.rfind('(', 0, decl_start)
        close_paren = matching(text, open_paren, '(', ')')
        if close_paren > 0:
            k = close_paren + 1
            while k < len(text) and text[k].isspace():
                k += 1
            if k < len(text) and text[k] == '{':
                return decl_end, matching(text, k, '{', '}')
            return decl_end, text.find(';', k)
    return decl_end, block_end(text, decl_end)


LAMBDA_BEFORE = re.compile(r'(?:[(,={;:?!&|]|\breturn|\bco_return)\s*$')


def lambdas(text, start, end):
    """(capture list, parameters, body, position) of each lambda between
    start and end."""
    j = start
    while True:
        j = text.find('[', j, end)
        if j < 0:
            return
        if text.startswith('[[', j) or not LAMBDA_BEFORE.search(text[max(0, j - 12):j]):
            j += 1
            continue
        close = matching(text, j, '[', ']')
        if close < 0 or close > end:
            return
        k = close + 1
        params = ''
        m = re.match(r'\s*(?:<[^>]*>\s*)?\(', text[k:])
        if m:
            p_open = k + m.end() - 1
            p_close = matching(text, p_open, '(', ')')
            if p_close < 0:
                j = close
                continue
            params = text[p_open + 1:p_close]
            k = p_close + 1
        m = re.match(r'[\s\w:<>,&*\->()]*?\{', text[k:])
        if not m:
            j = close
            continue
        b_open = k + m.end() - 1
        b_close = matching(text, b_open, '{', '}')
        if b_close < 0:
            j = close
            continue
        yield text[j + 1:close], params, text[b_open:b_close + 1], j
        j = close


def uses(body, name):
    return re.search(r'(?<![\w.>:])' + re.escape(name) + r'\b', body) is not None


def check_text(path, text):
    code = blank_comments_and_literals(text)
    found = []
    for m in BINDING.finditer(code):
        names = [x.strip() for x in m.group(1).split(',')]
        scope_start, scope_end = binding_scope(code, m.start(), m.end())
        for capture, params, body, at in lambdas(code, scope_start, scope_end):
            items = [c.strip() for c in capture.split(',') if c.strip()]
            by_default = any(c in ('&', '=') for c in items)
            named = {c.lstrip('&').strip() for c in items if '=' not in c and c not in ('&', '=', 'this', '*this')}
            init_captured = {c.split('=')[0].strip().lstrip('&').strip() for c in items if '=' in c and c != '='}
            own_names = set(IDENT.findall(params)) | init_captured
            for name in names:
                if name in named or (by_default and name not in own_names and uses(body, name)):
                    line = code.count('\n', 0, at) + 1
                    found.append(f'{path}:{line}: lambda uses the structured binding "{name}" of line '
                                 f'{code.count(chr(10), 0, m.start()) + 1} (clang before 16 refuses it: '
                                 f'name the value apart or capture it as [{name} = {name}])')
    return found


def main(args):
    excluded = {os.path.realpath(a.split('=', 1)[1]) for a in args if a.startswith('--exclude=')}
    roots = [a for a in args if not a.startswith('--exclude=')]
    found = []
    for root in roots:
        for folder, subfolders, files in os.walk(root):
            subfolders[:] = sorted(d for d in subfolders
                                   if d not in SKIPPED_FOLDERS and not d.startswith('build')
                                   and os.path.realpath(os.path.join(folder, d)) not in excluded)
            for f in sorted(files):
                if f.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(folder, f)
                    with open(path, encoding='utf-8', errors='replace') as fh:
                        found += check_text(os.path.relpath(path, os.path.dirname(root.rstrip('/'))), fh.read())
    for line in found:
        print(line)
    if not found:
        print('No code that clang 14 refuses.')
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
