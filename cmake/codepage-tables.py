#!/usr/bin/env python3
"""Writes the conversions of the code pages 1252 and 936 as the build
machine's iconv (glibc's CP1252 and GBK) makes them, as C++ tables for
logic/platform/WindowsCodecPosix.cpp. The program then converts these code
pages without iconv's modules, which a static build on OpenWrt does not
have, and every Linux build converts them alike.

For each code page: what each byte alone decodes to (0xFFFD where iconv
refuses it), for 936 what each pair of a lead byte (81 to FE) and a trail
byte (40 to FE) decodes to (0 where GBK leaves it unassigned), and, sorted
by the code unit, the bytes iconv encodes each UTF-16 code unit above 7F as.

    codepage-tables.py CodePageTables.inc
"""
import ctypes
import sys

libc = ctypes.CDLL("libc.so.6", use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                       ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_char_p),
                       ctypes.POINTER(ctypes.c_size_t)]
FAILED = ctypes.c_size_t(-1).value


class Converter:
    def __init__(self, to, source):
        self.cd = libc.iconv_open(to.encode(), source.encode())
        if self.cd is None or self.cd == FAILED:
            sys.exit(f"iconv cannot convert {source} to {to}")

    def convert(self, data):
        """The whole of `data` converted, or None when iconv refuses it."""
        libc.iconv(self.cd, None, None, None, None)
        source = ctypes.create_string_buffer(data, len(data))
        out = ctypes.create_string_buffer(16)
        in_ptr = ctypes.c_char_p(ctypes.addressof(source))
        out_ptr = ctypes.c_char_p(ctypes.addressof(out))
        in_left, out_left = ctypes.c_size_t(len(data)), ctypes.c_size_t(16)
        result = libc.iconv(self.cd, ctypes.byref(in_ptr), ctypes.byref(in_left),
                            ctypes.byref(out_ptr), ctypes.byref(out_left))
        if result == FAILED or in_left.value != 0:
            return None
        return out.raw[:16 - out_left.value]


def decoded_unit(decoder, data):
    """The one UTF-16 code unit `data` decodes to, or None."""
    made = decoder.convert(data)
    if made is None or len(made) != 2:
        return None
    return int.from_bytes(made, "little")


def table(name, kind, values, per_line=12):
    lines = [f"constexpr {kind} {name}[] = {{"]
    for at in range(0, len(values), per_line):
        lines.append("    " + " ".join(f"{v}," for v in values[at:at + per_line]))
    lines.append("};")
    return "\n".join(lines)


def code_page(number, charset, pairs):
    decoder, encoder = Converter("UTF-16LE", charset), Converter(charset, "UTF-16LE")
    singles = []
    for byte in range(256):
        unit = decoded_unit(decoder, bytes([byte]))
        singles.append(f"0x{0xFFFD if unit is None else unit:04X}")
    parts = [table(f"kDecode{number}", "char16_t", singles)]
    if pairs:
        units = []
        for lead in range(0x81, 0xFF):
            for trail in range(0x40, 0xFF):
                unit = decoded_unit(decoder, bytes([lead, trail])) if trail != 0x7F else None
                units.append(f"0x{unit or 0:04X}")
        parts.append(table(f"kDecode{number}Pairs", "char16_t", units))
    encodings = []
    for unit in range(0x80, 0x10000):
        if 0xD800 <= unit <= 0xDFFF:
            continue
        made = encoder.convert(unit.to_bytes(2, "little"))
        if made:
            encodings.append(f"{{0x{unit:04X}, 0x{int.from_bytes(made, 'big'):04X}}}")
    parts.append(table(f"kEncode{number}", "EncodedUnit", encodings, 6))
    return "\n\n".join(parts)


def main():
    out = sys.argv[1]
    text = ("// Made by cmake/codepage-tables.py from the build machine's iconv: the\n"
            "// code pages 1252 (CP1252) and 936 (GBK) as iconv converts them.\n\n"
            + code_page(1252, "CP1252", False) + "\n\n" + code_page(936, "GBK", True) + "\n")
    with open(out, "w", encoding="ascii") as f:
        f.write(text)


main()
