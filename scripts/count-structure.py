#!/usr/bin/env python3
"""Counts what the state records of game/ still repeat, one figure a subcommand.

  resets        fields a reset, init or begin function sets one by one (`s.a = 0; s.b = -1;`, two or
                more in one function) where one assignment of the record's default would clear them all
  aliases       read-only aliases in game/ headers bound to one field of a record
                (`extern const int32_t& gX;` defined as `... gX = s.x;`); a view of a whole record
                (`extern const RaceShared& gRace;`) is not one, wherever the record sits
  test-setters  setters declared in game/ headers (not a room's testing.h) that only tests, benches and
                fuzz targets call
  uncalled      functions declared in game/ headers that nothing calls; with --known FILE... it also
                lists those whose names none of the files mention
  one-scalar    records in game/ sources that hold one scalar or pointer and nothing else

Every line printed is FILE:LINE NAME; the last is the total. With --max N a subcommand fails when
there are more than N.
"""
import importlib.util
import re
import subprocess
import sys
from pathlib import Path

TOP = Path(__file__).resolve().parent.parent
_spec = importlib.util.spec_from_file_location('count_globals', TOP / 'scripts' / 'count-globals.py')
globals_script = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(globals_script)
strip = globals_script.strip

RESET_NAME = re.compile(r'^(Reset|Init|Begin|Clear|Restart|Forget)')
# What a reset sets a field to: a literal, a constant, an empty value or a default-made record.
RESET_VALUE = re.compile(r'^(-?(0x[0-9A-Fa-f]+|\d+)[uUlL]*|nullptr|true|false|\{\}|-?k\w+|[A-Z][A-Z0-9_]+|\w+\{[^{}]*\}|\w+\(\))$')
CODE_FOLDERS = ['game', 'tests', 'bench', 'fuzz', 'tools', 'carddriver', 'controlpanel', 'launcher', 'platform']
TEST_FOLDERS = ('tests/', 'bench/', 'fuzz/')
KEYWORDS = {'if', 'for', 'while', 'switch', 'return', 'sizeof', 'alignof', 'decltype', 'static_assert',
            'catch', 'defined', 'operator'}


def files(*patterns):
    out = subprocess.run(['git', 'ls-files', *patterns], cwd=TOP, capture_output=True, text=True).stdout.split()
    return sorted(set(out))


def clean(path):
    """The file without comments, strings and preprocessor lines; lines kept."""
    text = strip((TOP / path).read_text(errors='replace'))
    return re.sub(r'(?m)^[ \t]*#(?:[^\n]*\\\n)*[^\n]*$', lambda m: '\n' * m.group(0).count('\n'), text)


def line_of(text, pos):
    return text.count('\n', 0, pos) + 1


def matching(text, pos, open_c, close_c):
    """The index just past the bracket that closes the one at pos."""
    depth = 0
    for i in range(pos, len(text)):
        if text[i] == open_c:
            depth += 1
        elif text[i] == close_c:
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def functions(text):
    """Yields (name, line, body) for every function defined at namespace scope."""
    kinds, buf, i, n = [], '', 0, len(text)
    while i < n:
        c = text[i]
        at_ns = all(k == 'ns' for k in kinds)
        if c == '{' and at_ns:
            head = buf.strip()
            if re.match(r'^(inline\s+)?namespace\b', head) or head.startswith('extern "'):
                kinds.append('ns')
                buf = ''
                i += 1
                continue
            sig = re.sub(r'\s+', ' ', head)
            m = re.search(r'([A-Za-z_]\w*)\s*(\((?:[^()]|\([^()]*\))*\))\s*(const\s*)?(noexcept\s*)?(->[^{;]*)?$', sig)
            if m and '=' not in sig[:m.start()] and m.group(1) not in KEYWORDS and \
                    re.search(r'[\w>*&]\s+[*&]*\s*(\w+::)*$', sig[:m.start(1)]):
                end = matching(text, i, '{', '}')
                yield m.group(1), line_of(text, i - len(buf) + len(buf) - len(buf.lstrip())), text[i:end], i
                buf = ''
                i = end
                continue
            end = matching(text, i, '{', '}')
            buf += text[i:end]
            i = end
            continue
        if c == '}' and at_ns:
            if kinds:
                kinds.pop()
            buf = ''
        elif c == ';' and at_ns:
            buf = ''
        else:
            buf += c
        i += 1


def namespace_names(text):
    """Every variable declared at namespace scope, records too."""
    names = set()
    for _, stmt in globals_script.statements(text):
        names.update(globals_script.variable_names(stmt))
    return names


def count_resets(_args):
    found = []
    for f in files('game/*.cpp', 'game/**/*.cpp'):
        text = clean(f)
        records = namespace_names(text)
        for name, _, body, start in functions(text):
            if not RESET_NAME.match(name):
                continue
            listed = len(found)
            # a local name bound to a record of the file (`State& s = gState;`) stands for it
            bound = {m.group(1) for m in re.finditer(r'\b\w+\s*&\s*(\w+)\s*=\s*(\w+)\s*;', body)
                     if m.group(2) in records}
            names = records | bound
            for m in re.finditer(r'(?m)^[ \t]*((?:[A-Za-z_][\w.\[\]>-]*\s*=\s*)+)([^=;][^;]*);', body):
                value = re.sub(r'\s+', '', m.group(2))
                if not RESET_VALUE.match(value):
                    continue
                for lhs in re.split(r'\s*=\s*', m.group(1).strip())[:-1] if m.group(1).strip().endswith('=') else []:
                    base = re.match(r'(\w+)((?:\.\w+|\[[^\]]*\])+)$', lhs)
                    if base and base.group(1) in names and '.' in base.group(2):
                        found.append(f'{f}:{line_of(text, start + m.start(1))} {lhs} ({name})')
            # `for (T& v : s.field) v = 0;` clears an array field element by element
            for m in re.finditer(r'for\s*\([^:;()]*&\s*(\w+)\s*:\s*((\w+)(?:\.\w+|\[[^\]]*\])+)\s*\)\s*\1\s*=\s*([^;]*);',
                                 body):
                if m.group(3) in names and RESET_VALUE.match(re.sub(r'\s+', '', m.group(4))):
                    found.append(f'{f}:{line_of(text, start + m.start())} {m.group(2)} ({name})')
            if len(found) - listed < 2:
                del found[listed:]  # one field cleared is a step of the function, not a list of resets
    return found, 'fields reset one by one in reset, init and begin functions in game/'


def header_aliases():
    """{name: (file, line)} for each `extern const` declaration in a game/ header."""
    out = {}
    for f in files('game/*.h', 'game/**/*.h'):
        text = clean(f)
        for m in re.finditer(r'(?m)^\s*extern\s+(constinit\s+)?const\b([^;]*);', text):
            for decl in globals_script.split_top(m.group(2)):  # `extern const float &gA, &gB;` has two
                name = re.search(r'\(\s*[*&]\s*(?:const\s+)?([A-Za-z_]\w*)\s*\)', decl) or \
                    re.search(r'([A-Za-z_]\w*)\s*(\[[^\]]*\]\s*)*$', decl.strip())
                if name and '&' in decl and not is_view(decl, name.group(1)):
                    out[name.group(1)] = (f, line_of(text, m.start(2)))
    return out


def record_types():
    """Names of the records (struct or class) game/ headers define."""
    names = set()
    for f in files('game/*.h', 'game/**/*.h'):
        names.update(re.findall(r'\b(?:struct|class)\s+(\w+)\s*(?:final\s*)?\{', clean(f)))
    return names


RECORDS = None


def is_view(decl, name):
    """`extern const RaceShared& gRace;`: a read-only view of a whole record, not an alias of a field."""
    global RECORDS
    if RECORDS is None:
        RECORDS = record_types()
    m = re.fullmatch(r'\s*(?:constinit\s+)?(?:const\s+)?(\w+)\s*&\s*' + name + r'\s*', decl)
    return bool(m) and m.group(1) in RECORDS


def count_aliases(_args):
    declared = header_aliases()
    found = []
    for f in files('game/*.cpp', 'game/**/*.cpp'):
        text = clean(f)
        for m in re.finditer(r'(?m)^(?:constinit\s+)?const\b([^;=]*)=\s*([^;]*);', text):
            decl = m.group(1)
            name = re.search(r'\(\s*[*&]\s*(?:const\s+)?([A-Za-z_]\w*)\s*\)', decl) or \
                re.search(r'([A-Za-z_]\w*)\s*(\[[^\]]*\]\s*)*$', decl.strip())
            value = re.sub(r'\s+', '', m.group(2))
            if name and name.group(1) in declared and re.fullmatch(r'\w+((\.|->)\w+|\[\w+\])*(\.|->)\w+', value):
                hf, hl = declared[name.group(1)]
                found.append(f'{hf}:{hl} {name.group(1)} ({value})')
    return sorted(found), 'read-only aliases of one field in game/ headers'


def header_functions():
    """{name: (file, line)} for each function a game/ header declares (or defines inline)."""
    out = {}
    for f in files('game/*.h', 'game/**/*.h'):
        if f.endswith('/testing.h'):
            continue  # a room's test controls, which only tests include
        text = clean(f)
        for _, stmt in globals_script.statements(text):
            s = re.sub(r'\s+', ' ', stmt)
            m = re.match(r'^(?:(?:inline|static|constexpr|\[\[nodiscard\]\]) )*[\w:<>,]+[\s*&]+(?:const ?[*&]* ?)?'
                         r'([A-Z]\w*)\s*\(', s)
            if m and not s.startswith(('using ', 'typedef ', 'extern ', 'struct ', 'enum ')) and '(*' not in s:
                out.setdefault(m.group(1), (f, line_of(text, text.find(m.group(1)))))
        for name, line, _, _ in functions(text):
            out.setdefault(name, (f, line))
    return out


def uses(names):
    """{name: set of files that use it other than by declaring or defining it}."""
    where = {n: set() for n in names}
    word = re.compile(r'\b[A-Za-z_]\w*\b')
    for f in files(*[f'{d}/*.cpp' for d in CODE_FOLDERS], *[f'{d}/**/*.cpp' for d in CODE_FOLDERS],
                   *[f'{d}/*.h' for d in CODE_FOLDERS], *[f'{d}/**/*.h' for d in CODE_FOLDERS]):
        text = clean(f)
        for line in text.split('\n'):
            for m in word.finditer(line):
                n = m.group(0)
                if n not in where:
                    continue
                before = line[:m.start()]
                # a declaration or a definition: a type before the name at the line's start
                if re.match(r'^(?:(?:inline|static|constexpr|\[\[nodiscard\]\]) )*[\w:<>,]+[\s*&]+(?:const ?[*&]* ?)?$',
                            before) and not re.match(r'^\s*(return|else|case|delete|new|throw|co_\w+)\b', before) and \
                        re.match(r'\s*\(', line[m.end():]):
                    continue
                where[n].add(f)
    return where


def setters():
    """{name: (file, line)} for each setter a game/ header declares: a Set... function whose body is
    one assignment of its parameter (`void SetX(int32_t x) { s.x = x; }`)."""
    declared = header_functions()
    bodies = {}
    for f in files('game/*.cpp', 'game/**/*.cpp', 'game/*.h', 'game/**/*.h'):
        text = clean(f)
        for m in re.finditer(r'\b(Set[A-Z0-9]\w*)\s*\(([^()]*)\)\s*(?:noexcept\s*)?\{([^{}]*)\}', text):
            bodies.setdefault(m.group(1), (m.group(2), m.group(3)))
    out = {}
    for n, where in declared.items():
        if n not in bodies:
            continue
        params, body = bodies[n]
        names = {p.split()[-1].strip('*&') for p in params.split(',') if p.strip() and p.strip() != 'void'}
        m = re.fullmatch(r'\s*[A-Za-z_][\w.\[\]>-]*\s*=\s*([^;=]+);\s*', body)
        if m and names & set(re.findall(r'\w+', m.group(1))):
            out[n] = where
    return out


def count_test_setters(_args):
    found_setters = setters()
    where = uses(found_setters)
    found = []
    for n, (f, line) in sorted(found_setters.items(), key=lambda kv: kv[1]):
        users = where[n]
        if users and all(u.startswith(TEST_FOLDERS) for u in users):
            found.append(f'{f}:{line} {n} ({len(users)} test files)')
    return found, f'of the {len(found_setters)} setters in game/ headers only tests call'


def count_uncalled(args):
    known = ''
    if args[:1] == ['--known']:
        known = '\n'.join(Path(p).read_text(errors='replace') for p in args[1:])
    declared = header_functions()
    where = uses(declared)
    found = []
    for n, (f, line) in sorted(declared.items(), key=lambda kv: kv[1]):
        if where[n]:
            continue
        if known and re.search(r'\b' + re.escape(n) + r'\b', known):
            continue
        found.append(f'{f}:{line} {n}')
    what = 'functions in game/ headers nothing calls'
    return found, what + (' and the given files do not name' if known else '')


SCALAR = re.compile(r'^(?:const\s+)?(?:u?int(8|16|32|64)_t|int|bool|char|float|double|size_t|unsigned|long|'
                    r'short|uintptr_t)\s+\w+$|^[\w:<>]+\s*\*+\s*(const\s*)?\w+$|^[\w:<>]+\s*\(\s*\*\s*\w+\s*\)\s*\(.*\)$')
# A pointer to a hook table the layer above registers is wiring set once at start-up (count-globals.py
# leaves it out for the same reason), not a variable renamed.


def count_one_scalar(_args):
    found = []
    for f in files('game/*.cpp', 'game/**/*.cpp'):
        text = clean(f)
        for m in re.finditer(r'\b(?:struct|class)\s+(\w+)\s*(?:final\s*)?\{', text):
            end = matching(text, m.end() - 1, '{', '}')
            body = text[m.end():end - 1]
            if re.search(r'\w\s*\((?!\s*\*)', re.sub(r'=.*', '', body)):
                continue  # a record with member functions is a type, not a renamed variable
            fields = []
            for stmt in body.split(';'):
                s = re.sub(r'\s+', ' ', stmt).strip()
                if not s or s.startswith(('static ', 'using ', 'friend ', 'enum ', 'struct ')):
                    continue
                fields.extend(globals_script.split_top(re.split(r'=|\{', s, 1)[0]))
            if len(fields) == 1 and SCALAR.match(fields[0].strip()):
                found.append(f'{f}:{line_of(text, m.start())} {m.group(1)} ({fields[0].strip()})')
    return found, 'records in game/ sources that hold one scalar or pointer'


COMMANDS = {'resets': count_resets, 'aliases': count_aliases, 'test-setters': count_test_setters,
            'uncalled': count_uncalled, 'one-scalar': count_one_scalar}


def main():
    args = sys.argv[1:]
    if not args or args[0] not in COMMANDS:
        print(__doc__, file=sys.stderr)
        return 2
    command, args = args[0], args[1:]
    limit = None
    if len(args) >= 2 and args[0] == '--max':
        limit, args = int(args[1]), args[2:]
    found, what = COMMANDS[command](args)
    for row in found:
        print(row)
    print(f'{len(found)} {what}')
    if limit is not None and len(found) > limit:
        print(f'more than {limit}', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
