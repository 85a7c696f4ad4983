#!/usr/bin/env python3
# Writes zip64-server-pack.zip: a small server pack in the zip64 form, as Python's zipfile
# writes one when its limits are lowered to 0: every size and every entry position after
# the first lives in the zip64 extra fields (the 32-bit fields hold 0xffffffff), and the
# archive ends with a zip64 end of central directory record and its locator before the
# plain end record, whose counts, size and position are all bits set. One entry is
# deflated, the others stored; "mods/OptiFine_HD_U_I6.jar" is a client-only mod, and the
# archive has a comment. Run it in its own folder.
import zipfile

zipfile.ZIP64_LIMIT = 0
zipfile.ZIP_FILECOUNT_LIMIT = 0

ENTRIES = [
    ("mods/OptiFine_HD_U_I6.jar", b"optifine " * 300, zipfile.ZIP_STORED),
    ("mods/jei-1.20.1.jar", b"jei " * 5000, zipfile.ZIP_DEFLATED),
    ("config/x.toml", b"a = 1\n", zipfile.ZIP_STORED),
    ("server.properties", b"motd=zip64\n", zipfile.ZIP_STORED),
]

with zipfile.ZipFile("zip64-server-pack.zip", "w") as z:
    z.comment = b"zip64 fixture"
    for name, data, method in ENTRIES:
        info = zipfile.ZipInfo(name, date_time=(2024, 1, 2, 3, 4, 6))
        info.compress_type = method
        z.writestr(info, data)

# As writers of large archives do, the plain end record leaves its counts, size and
# position to the zip64 record: all bits set.
data = bytearray(open("zip64-server-pack.zip", "rb").read())
end = data.rindex(b"PK\x05\x06")
data[end + 8:end + 20] = b"\xff\xff\xff\xff" + b"\xff" * 8
open("zip64-server-pack.zip", "wb").write(bytes(data))
