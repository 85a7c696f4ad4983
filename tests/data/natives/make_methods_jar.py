#!/usr/bin/env python3
# Writes methods.jar: one native library entry per zip compression method that the
# natives extraction reads (stored, deflate, bzip2, LZMA, XZ, Zstandard), each holding
# the text "<method> native\n" repeated 200 times. Needs the zstd command.
import bz2, lzma, struct, subprocess, zlib

def lzma_zip(data):
    # Zip's LZMA method: version 9.20, properties length 5, the properties, the raw stream.
    filters = [{"id": lzma.FILTER_LZMA1, "preset": 6}]
    raw = lzma.compress(data, format=lzma.FORMAT_RAW, filters=filters)
    props = lzma._encode_filter_properties(filters[0])
    return struct.pack("<BBH", 9, 20, len(props)) + props + raw

METHODS = [
    ("stored.so", 0, lambda d: d),
    ("deflate.so", 8, lambda d: zlib.compress(d, 9)[2:-4]),
    ("bzip2.so", 12, lambda d: bz2.compress(d)),
    ("lzma.so", 14, lzma_zip),
    ("zstd.so", 93, lambda d: subprocess.run(["zstd", "-q", "-c"], input=d, capture_output=True, check=True).stdout),
    ("xz.so", 95, lambda d: lzma.compress(d, format=lzma.FORMAT_XZ)),
]

out, central = b"", b""
for name, method, pack in METHODS:
    data = (name.split(".")[0] + " native\n").encode() * 200
    body = pack(data)
    crc = zlib.crc32(data)
    flags = 2 if method == 14 else 0  # LZMA: end-of-stream marker present
    version = 63 if method in (93, 95) else 20
    header = struct.pack("<HHHHHIIIHH", version, flags, method, 0, 0x21, crc, len(body), len(data), len(name), 0)
    central += b"PK\x01\x02" + struct.pack("<H", version) + header + struct.pack("<HHHII", 0, 0, 0, 0, len(out)) + name.encode()
    out += b"PK\x03\x04" + header + name.encode() + body
end = struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, len(METHODS), len(METHODS), len(central), len(out), 0)
open("methods.jar", "wb").write(out + central + end)
