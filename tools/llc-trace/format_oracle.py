#!/usr/bin/env python3
"""An independent reader of trace files, written from docs/trace-format.md
alone, used as an oracle: it decodes a trace file written by the library and
compares every record with what `llc-trace show --json` prints for it.

usage: format_oracle.py LLC_TRACE FILE
       format_oracle.py EMULATOR LLC_TRACE FILE   (a Windows llc-trace under Wine)
"""
import json
import struct
import subprocess
import sys

M1, M2 = 251, 241


def unscramble(stored, n, k):
    out = bytearray()
    o = 0
    while o + 4 <= len(stored) and o + 4 <= n:
        r = n - o
        w = struct.unpack_from("<I", stored, o)[0]
        m = (r + r * 65536) & 0xFFFFFFFF
        out += struct.pack("<I", ~(w ^ m ^ k) & 0xFFFFFFFF)
        o += 4
    while o < len(stored):
        r = n - o
        out.append(~(stored[o] ^ (k % M1) ^ (r % M2)) & 0xFF)
        o += 1
    return bytes(out)


def records(data):
    if len(data) < 12 or data[:4] != b"QLXH":
        raise SystemExit("not a trace file")
    end = struct.unpack_from("<I", data, 8)[0]
    p = 12
    while p < end:
        h = data[p:p + 40]
        if h[:4] != b"QLXD":
            raise SystemExit(f"bad record magic at {p}")
        kind, category, rid, length = h[6], h[7], *struct.unpack_from("<HH", h, 8)
        if length == 0:
            raise SystemExit(f"record length 0 at {p}")
        seq, pid, tid, sec = struct.unpack_from("<HIII", h, 14)
        ms, status, micro16, owner = struct.unpack_from("<HHHI", h, 30)
        micros = ((h[12] >> 4) << 16) | micro16
        stored = data[p + 40:min(p + length, end)]
        yield dict(offset=p, kind=kind, category=category, id=rid, length=length, sequence=seq, pid=pid,
                   tid=tid, seconds=sec, milliseconds=ms, microseconds=micros, status_id=status,
                   owner_tid=owner, data=unscramble(stored, length - 40, ms + seq))
        p += length


def main():
    tool, path = sys.argv[1:-1], sys.argv[-1]
    with open(path, "rb") as f:
        mine = list(records(f.read()))
    shown = [json.loads(line) for line in
             subprocess.run([*tool, "show", "--json", path], check=True, capture_output=True,
                            text=True).stdout.splitlines()]
    if len(mine) != len(shown):
        raise SystemExit(f"{len(mine)} records here, {len(shown)} from llc-trace")
    if not mine:
        raise SystemExit("no records to compare")
    for a, b in zip(mine, shown):
        for key in ("offset", "kind", "category", "id", "length", "sequence", "pid", "tid", "seconds",
                    "milliseconds", "microseconds", "status_id", "owner_tid"):
            if a[key] != b[key]:
                raise SystemExit(f"record at {a['offset']}: {key} {a[key]} != {b[key]}")
        d = a["data"]
        if a["kind"] == 1:
            got = struct.pack("<HH", b["a"], b["b"])
            if "text" in b:
                got += b["text"].encode("latin-1")
            elif "bytes" in b:
                got += bytes.fromhex(b["bytes"])
        elif a["kind"] == 3:
            got = b["text"].encode("latin-1")
        elif a["kind"] == 2 and "error" in b:
            e = b["error"]  # the 68-byte error record, laid out as docs/abi.md gives it
            got = struct.pack("<IIIHH4I6IIB3xI", e["code"], e["record_id"], e["arg1"], e["arg2"],
                              e["arg3"], *e["detail"], *e["ext"], e["thread_id"], e["cancel"],
                              e["status_id"])
        else:
            got = bytes.fromhex(b.get("bytes", ""))
        if got != d:
            raise SystemExit(f"record at {a['offset']}: data {d.hex()} != {got.hex()}")
    print(f"{len(mine)} records agree")


if __name__ == "__main__":
    main()
