#!/usr/bin/env python3
"""Lists the mutable variables at namespace scope in game/ that stand outside a module's state record.

A module keeps what it changes in one record (`struct ...State { ... }; ...State s;`) that its begin
resets by assignment; a loose variable beside it is one more field a reset can forget. Every line
printed is FILE:LINE NAME. With --max N it fails when there are more than N.

A file-local variable (`static`, or in an anonymous namespace) of a record type, whether the record is
defined in the same file or in a header, is such a record; so is any variable of a record the file
itself defines. A scalar, a pointer, a reference or an array of scalars is loose wherever it sits, and
so is an exported variable of a header's record.
"""
import re
import subprocess
import sys
from pathlib import Path

DECL_SKIP = re.compile(
    r'^(constexpr|static_assert|using |typedef |template|struct |class |enum |'
    r'union |namespace|extern |return|#|//|\}|case |default:|public:|private:|friend |inline constexpr|'
    r'static constexpr|static_cast|alignas\(\d+\) constexpr)')


def strip(text):
    """Comments, strings and character literals out, lines kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            i = n if j < 0 else j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append('\n' * text.count('\n', i, j))
            i = j
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def statements(text):
    """Yields (line, statement) for each statement made at namespace scope."""
    for line, stmt, _ in scoped_statements(text):
        yield line, stmt


def scoped_statements(text):
    """Yields (line, statement, whether an anonymous namespace holds it) for each at namespace scope."""
    depth_kinds = []  # 'ns' for a namespace's brace, 'anon' for an anonymous one's, 'x' for any other
    buf, start_line, line = '', None, 1
    pending_ns = False
    for c in text:
        if c == '\n':
            line += 1
        at_ns = all(k != 'x' for k in depth_kinds)
        if c == '{':
            if at_ns:
                head = buf.strip()
                if re.match(r'^(inline\s+)?namespace\s*$', head):
                    depth_kinds.append('anon')
                    buf, start_line = '', None
                    continue
                if re.match(r'^(inline\s+)?namespace\b', head) or head.startswith('extern "'):
                    depth_kinds.append('ns')
                    buf, start_line = '', None
                    continue
            depth_kinds.append('x')
            if at_ns:
                buf += '{'
            continue
        if c == '}':
            kind = depth_kinds.pop() if depth_kinds else 'ns'
            if kind != 'x':
                buf, start_line = '', None
                continue
            if all(k != 'x' for k in depth_kinds):
                buf += '}'
                # a function body or a type's ends the statement unless a declarator or ';' follows
                if re.search(r'\)\s*(const|noexcept|override|->[^{;]*)?\s*\{\}$', re.sub(r'\{[^{}]*\}', '{}', buf)):
                    buf, start_line = '', None
            continue
        if not at_ns:
            continue
        if c == ';':
            if start_line is not None:
                yield start_line, buf.strip(), 'anon' in depth_kinds
            buf, start_line = '', None
            continue
        if start_line is None and not c.isspace():
            start_line = line
        buf += c


def split_top(s):
    """The parts of a statement between its top-level commas (`int a, b = f(1, 2);` has two)."""
    parts, depth, start = [], 0, 0
    for i, c in enumerate(s):
        if c in '([{<':
            depth += 1
        elif c in ')]}' or (c == '>' and s[i - 1:i] != '-'):
            depth -= 1
        elif c == ',' and depth == 0:
            parts.append(s[start:i])
            start = i + 1
    parts.append(s[start:])
    return parts


def variable_names(stmt):
    """Every name a statement declares as a mutable variable; a list of names shares the first's type."""
    first, *rest = split_top(stmt)
    name = is_variable(first)
    if not name or not rest:
        return [name] if name else []
    kind = re.split(r'=|\{', first, 1)[0]
    kind = kind[:kind.rfind(name)].rstrip('*& ')  # the type without the first name's own * or &
    names = [name]
    for part in rest:
        more = is_variable(kind + ' ' + part.strip())
        if more:
            names.append(more)
    return names


def is_variable(stmt):
    s = re.sub(r'\s+', ' ', stmt).strip()
    s = re.sub(r'^((static|inline|thread_local|constinit|alignas\(\d+\)) )+', '', s)
    if not s or DECL_SKIP.match(s) or s.startswith('constexpr'):
        return None
    decl = re.split(r'=|\{', s, 1)[0]
    if '(' in decl and not re.search(r'\(\s*[*&]', decl):  # a function, or a call
        return None
    # T (*gX)(args) and T (&gX)[N] name their variable in the parentheses
    m = re.search(r'\(\s*[*&]\s*(?:const\s+)?([A-Za-z_]\w*)\s*\)', decl) or \
        re.search(r'([A-Za-z_]\w*)\s*(\[[^\]]*\]\s*)*$', decl.strip())
    if not m or len(decl.split()) < 2:
        return None
    if not writable(decl[:m.start(1)]):
        return None
    # A pointer to a hook table the layer above registers is the module's wiring, set once at start-up
    # (and by tests swapping a stand-in in), not state a begin resets.
    if re.match(r'const \w*Hooks\s*\*\s*\w+$', decl.strip()):
        return None
    return m.group(1)


def writable(kind):
    """Whether a declaration of this type (all before the name) can be changed through its name.

    `const T x`, `const T& x`, `T* const p` and `T* const& p` cannot; `const T* p` (the pointer) can."""
    kind = kind.replace('(', ' ').replace(')', ' ').replace('&', ' ').strip()
    if '*' in kind:
        return not re.search(r'\bconst\s*$', kind)  # only a const after the last '*' holds the pointer
    return not re.search(r'\bconst\b', kind)


RECORD = r'\b(?:struct|class)\s+(\w+)\s*(?:final\s*)?\{'


def is_record(stmt, records):
    """Whether a statement declares variables of one of the records by value (arrays of them too)."""
    first, *rest = split_top(re.sub(r'^((static|inline|thread_local|constinit|alignas\(\d+\))\s+)+', '',
                                    stmt.strip()))
    one = r'\s*[A-Za-z_]\w*\s*(\[[^\]]*\]\s*)*'
    m = re.fullmatch(r'\s*(?:::)?(?:\w+::)*(\w+)\s+' + one, re.split(r'=|\{', first, 1)[0])
    return bool(m) and m.group(1) in records and all(re.fullmatch(one, re.split(r'=|\{', p, 1)[0]) for p in rest)


def main():
    top = Path(__file__).resolve().parent.parent
    limit = None
    if len(sys.argv) == 3 and sys.argv[1] == '--max':
        limit = int(sys.argv[2])
    files = subprocess.run(['git', 'ls-files', 'game/*.cpp', 'game/**/*.cpp'], cwd=top, capture_output=True,
                           text=True).stdout.split()
    headers = subprocess.run(['git', 'ls-files', '*.h'], cwd=top, capture_output=True, text=True).stdout.split()
    header_records = set()
    for f in headers:
        header_records.update(re.findall(RECORD, strip((top / f).read_text(errors='replace'))))
    found = []
    for f in sorted(set(files)):
        raw = (top / f).read_text(errors='replace')
        text = strip(raw)
        # preprocessor lines, continuations too, lines kept
        text = re.sub(r'(?m)^[ \t]*#(?:[^\n]*\\\n)*[^\n]*$', lambda m: '\n' * m.group(0).count('\n'), text)
        raw_lines = raw.split('\n')
        records = set(re.findall(RECORD, text))
        for line, stmt, anonymous in scoped_statements(text):
            if is_record(stmt, records) or ((anonymous or re.match(r'(\w+\s+)*static\b', stmt))
                                            and is_record(stmt, header_records)):
                continue
            for name in variable_names(stmt):
                # a variable left out of its record on purpose says why on its line: `// loose: why`
                why = re.search(r'//\s*loose:\s*(.*)$', raw_lines[line - 1])
                found.append(f'{f}:{line} {name}' + (f' ({why.group(1).strip()})' if why else ''))
    for row in found:
        print(row)
    print(f'{len(found)} loose variables at namespace scope in game/')
    if limit is not None and len(found) > limit:
        print(f'more than {limit}: keep a module\'s state in its record', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
