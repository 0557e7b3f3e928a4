# The recorder that traced-grid-diagram --run starts inside GDB:
#
#   gdb -batch -nx -ex "set logging file /dev/null" -ex "set logging redirect on"
#       -ex "set logging debugredirect on" -ex "set logging enabled on"
#       -x recorder.py --args ./driver
#
# GDB's own messages would otherwise go to the standard output that it shares with the driver
# (set from here, in Python, the redirection does not hold for the messages of a stop).
#
# It watches every write the driver makes and, for each line of standard output that a write
# begins, notes where the line came from: the driver's own source line (the innermost frame of
# the driver's own files), the member of the traced classes that printed it and the line it
# printed from, that object's address and fields, and the elements whose values changed since the
# line before. Standard output is a regular file, shared with GDB; its size at a write says where
# in the output that write begins. The driver's standard output is made unbuffered at its start,
# before any of its code runs, so that every print is a write of its own; the bytes stay the same.
#
# What it is told, through the environment (and then taken out of the driver's):
#   TRACED_GRID_RECORD_FACTS    the file to write the facts to, one JSON object a line
#   TRACED_GRID_RECORD_SOURCES  the directory of the driver's own source files
#
# The facts, one object a line:
#   {"at": offset, "file": name, "line": n, "member": name, "member_file": name,
#    "member_line": n, "object": address, "storage": address, "length": n,
#    "values": [[block, element, value], ...]}
#   (a line the driver printed itself has no member, object, storage or length; "line" is 0
#   when no frame of the driver's is on the stack, as for a static object's destructor at exit)
#   and last {"end": "exit", "status": n}, {"end": "signal", "signal": name, "description":
#   text, "file": name, "line": n}, or {"end": "error", "message": text}.
import json
import os
import re
import struct
import sys

import gdb

FACTS = os.environ.get("TRACED_GRID_RECORD_FACTS", "")
SOURCES = os.path.realpath(os.environ.get("TRACED_GRID_RECORD_SOURCES", "."))
TRACED_FILES = ("arrays.h", "trace_output.h")
CLASSES = ("Array1D::", "Array2D::")
FIELDS = {"Array1D::": ("arr1", "len1"), "Array2D::": ("arr2", "len2")}
ELEMENT = struct.Struct("=i")

facts = open(FACTS, "w", encoding="utf-8")  # pylint: disable=consider-using-with


def note(record):
    facts.write(json.dumps(record, separators=(",", ":")) + "\n")


def setting(command):
    gdb.execute(command, from_tty=False)


# The driver is started as it is, with no shell to read its path. Address-space randomisation is
# off, as gdb has it by default: every recording of a driver puts its objects at the same
# addresses, so a learner who runs it again, after a change elsewhere, finds them where they were.
setting("set startup-with-shell off")
setting("set disable-randomization on")
setting("set breakpoint pending on")
setting("set confirm off")
setting("set pagination off")
setting("unset environment TRACED_GRID_RECORD_FACTS")
setting("unset environment TRACED_GRID_RECORD_SOURCES")


class Files:
    """What each file name that GDB gives stands for: the driver's, the traced classes', or
    neither (the system's headers)."""

    def __init__(self):
        self.kinds = {}

    def kind(self, symtab):
        name = symtab.filename
        known = self.kinds.get(name)
        if known is None:
            full = os.path.realpath(symtab.fullname())
            if os.path.basename(full) in TRACED_FILES:
                known = "traced"
            elif full.startswith(SOURCES + os.sep):
                known = "driver"
            else:
                known = "other"
            self.kinds[name] = known
        return known


FILES = Files()
PROGRAM = gdb.current_progspace().filename


def member_class(frame):
    name = frame.name() or ""
    for prefix in CLASSES:
        if name.startswith(prefix):
            return prefix
    return None


def pointer_at(address):
    """The pointer stored at `address`: a std::unique_ptr holds its pointer first."""
    size = gdb.lookup_type("void").pointer().sizeof
    data = bytes(gdb.selected_inferior().read_memory(address, size))
    return int.from_bytes(data, sys.byteorder)  # the driver runs on this machine


class Blocks:
    """The blocks whose elements the driver can reach: those an access has handed out an element
    of, while their row holds them. Each is read at every line, and what changed is noted."""

    def __init__(self):
        self.seen = {}  # block -> bytes as last noted
        self.row_block = {}  # row -> (block, length)
        self.releasing = []  # blocks given back after the line just noted

    def release_pending(self):
        for block in self.releasing:
            self.seen.pop(block, None)
        self.releasing = []

    def row_line(self, member, row, block, length):
        earlier = self.row_block.get(row)
        if member.endswith("::Setlen") and earlier is not None and earlier[0] != block:
            self.seen.pop(earlier[0], None)  # given back before the line was printed
        if member.endswith("::~Array1D"):
            self.releasing.append(block)
            self.row_block.pop(row, None)
        else:
            self.row_block[row] = (block, length)

    def hand_out(self, block, length):
        if block not in self.seen:
            self.seen[block] = bytes(4 * length)  # a fresh block reads 0

    def changes(self):
        inferior = gdb.selected_inferior()
        values = []
        for block, before in list(self.seen.items()):
            try:
                now = bytes(inferior.read_memory(block, len(before)))
            except gdb.MemoryError:
                del self.seen[block]
                continue
            if now == before:
                continue
            for offset in range(0, len(now), 4):
                if now[offset : offset + 4] != before[offset : offset + 4]:
                    values.append([block, offset // 4, ELEMENT.unpack_from(now, offset)[0]])
            self.seen[block] = now
        return values


BLOCKS = Blocks()


def where(frame):
    """The source of the line a write begins: the driver's frame, and the traced member's."""
    record = {"file": None, "line": 0}
    member = None
    while frame is not None:
        # Frames of the C library and of other shared libraries are passed over before their
        # source lines are looked up, which is most of the cost of a stop.
        if gdb.solib_name(frame.pc()) is not None:
            frame = frame.older()
            continue
        sal = frame.find_sal()
        if sal.symtab is not None and sal.symtab.objfile.filename == PROGRAM:
            kind = FILES.kind(sal.symtab)
            if kind == "traced" and member is None and member_class(frame) is not None:
                member = frame
                record["member"] = frame.name()
                record["member_file"] = sal.symtab.filename
                record["member_line"] = sal.line
            elif kind == "driver":
                record["file"] = sal.symtab.filename
                record["line"] = sal.line
                break
        frame = frame.older()
    return record, member


def object_facts(record, member):
    prefix = member_class(member)
    this = member.read_var("this")
    address = int(this)
    storage_field, length_field = FIELDS[prefix]
    target = this.dereference()
    storage = pointer_at(int(target[storage_field].address))
    length = int(target[length_field])
    record["object"] = address
    record["storage"] = storage
    record["length"] = length
    if prefix == "Array1D::":
        BLOCKS.row_line(record["member"], address, storage, length)
    return prefix, storage, length


def line_facts():
    record, member = where(gdb.newest_frame())
    access = None
    if member is not None:
        prefix, storage, length = object_facts(record, member)
        if prefix == "Array1D::" and record["member"].endswith("::operator[]"):
            index = int(member.read_var("i"))
            if 0 <= index < length:
                BLOCKS.hand_out(storage, length)
                access = (storage, index)
    record["values"] = BLOCKS.changes()
    if access is not None:
        data = bytes(gdb.selected_inferior().read_memory(access[0] + 4 * access[1], 4))
        value = ELEMENT.unpack(data)[0]
        if [access[0], access[1], value] not in record["values"]:
            record["values"].append([access[0], access[1], value])
    return record


class Output:
    """Where the driver's standard output stands, and the facts of the line that is being
    begun."""

    def __init__(self):
        self.pending = None
        self.carried = []
        # Standard output may be open for writing only: it is read through a descriptor of its own.
        self.reader = os.open("/proc/self/fd/1", os.O_RDONLY | os.O_CLOEXEC)

    def size(self):
        return os.fstat(self.reader).st_size

    def at_line_start(self, size):
        return size == 0 or os.pread(self.reader, 1, size - 1) == b"\n"

    def settle(self, size):
        """The write before has ended: its line is noted when it wrote anything."""
        if self.pending is None:
            return
        if size > self.pending["at"]:
            note(self.pending)
        else:
            self.carried = self.pending["values"]  # a write elsewhere, standard error say
        self.pending = None

    def write_begins(self):
        size = self.size()
        self.settle(size)
        if not self.at_line_start(size):
            return
        BLOCKS.release_pending()
        record = {"at": size}
        record.update(line_facts())
        record["values"] = self.carried + record["values"]
        self.carried = []
        self.pending = record


OUTPUT = Output()


class WriteBreakpoint(gdb.Breakpoint):
    def stop(self):
        try:
            OUTPUT.write_begins()
        except Exception as error:  # pylint: disable=broad-except
            note({"end": "error", "message": "recorder: " + repr(error)})
            raise
        return False


def entry_point():
    """The address the driver's own code starts at, once GDB has started it."""
    for line in gdb.execute("info files", to_string=True).splitlines():
        found = re.search(r"Entry point: (0x[0-9a-fA-F]+)", line)
        if found:
            return found.group(1)
    raise gdb.error("the driver's entry point is not known")


def make_output_unbuffered():
    """At the driver's entry point the C library is ready and none of the driver's code has run,
    not even the constructors of its static objects: standard output becomes unbuffered
    (_IONBF, 2) before anything is written to it."""
    gdb.execute("starti", to_string=True)
    gdb.execute("tbreak *" + entry_point(), to_string=True)
    gdb.execute("continue", to_string=True)
    gdb.parse_and_eval("(int)setvbuf(*(void**)&stdout, (char*)0, 2, (unsigned long)0)")


signal_seen = {}


def on_stop(event):
    if isinstance(event, gdb.SignalEvent):
        record, _ = where(gdb.newest_frame())
        signal_seen.clear()
        signal_seen.update(record)
        signal_seen["signal"] = event.stop_signal


def signal_description(name):
    text = gdb.execute("info signals " + name, to_string=True).splitlines()
    for line in text:
        if line.startswith(name):
            return line.split("\t")[-1].strip() if "\t" in line else line.split(None, 4)[-1]
    return name


def finish():
    OUTPUT.settle(OUTPUT.size())
    exit_signal = gdb.convenience_variable("_exitsignal")
    exit_code = gdb.convenience_variable("_exitcode")
    if exit_signal is not None:
        name = signal_seen.get("signal") or str(int(exit_signal))
        note(
            {
                "end": "signal",
                "signal": name,
                "description": signal_description(name),
                "file": signal_seen.get("file"),
                "line": signal_seen.get("line", 0),
            }
        )
    elif exit_code is not None:
        note({"end": "exit", "status": int(exit_code)})
    else:
        note({"end": "error", "message": "the driver did not run to its end"})


def record():
    gdb.events.stop.connect(on_stop)
    make_output_unbuffered()
    WriteBreakpoint("write", internal=True)
    gdb.execute("continue", to_string=True)
    # The driver stops only at a signal: it goes on, to handle it or to end by it.
    while gdb.selected_inferior().pid != 0:
        gdb.execute("continue", to_string=True)
    finish()


try:
    record()
except gdb.error as error:
    note({"end": "error", "message": str(error)})
except Exception as error:  # pylint: disable=broad-except
    note({"end": "error", "message": "recorder: " + repr(error)})
finally:
    facts.close()
