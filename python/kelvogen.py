"""kelvogen for Python: a CSS stylesheet in, the kelvo XML document for it
out, through the C interface of the shared library (libkelvogen.so.1) with
ctypes. KELVOGEN_LIBRARY, where set, names the library file to load.

    import kelvogen
    with open("site.css", "rb") as css, open("site.xml", "wb") as out:
        kelvogen.convert_to(css.read(), out.write)

Every function may be called from any number of threads at once."""

import ctypes
import os

__all__ = ["KelvogenError", "convert", "convert_to", "output_path", "version"]

_OK = 0
_OUT_OF_MEMORY = 1
# What the sink returns to stop the conversion when the writer raised.
_WRITER_RAISED = -1

_SINK = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p,
                         ctypes.POINTER(ctypes.c_char), ctypes.c_size_t)


def _load():
    library = ctypes.CDLL(os.environ.get("KELVOGEN_LIBRARY") or "libkelvogen.so.1")
    size_p = ctypes.POINTER(ctypes.c_size_t)
    buffer_p = ctypes.POINTER(ctypes.POINTER(ctypes.c_char))
    for name, arguments in (
            ("kelvogen_convert", [ctypes.c_char_p, ctypes.c_size_t, buffer_p, size_p]),
            ("kelvogen_convert_to_sink",
             [ctypes.c_char_p, ctypes.c_size_t, _SINK, ctypes.c_void_p]),
            ("kelvogen_output_path", [ctypes.c_char_p, ctypes.c_size_t, buffer_p, size_p])):
        getattr(library, name).argtypes = arguments
        getattr(library, name).restype = ctypes.c_int
    library.kelvogen_free.argtypes = [ctypes.POINTER(ctypes.c_char)]
    library.kelvogen_free.restype = None
    library.kelvogen_version.restype = ctypes.c_char_p
    library.kelvogen_strerror.argtypes = [ctypes.c_int]
    library.kelvogen_strerror.restype = ctypes.c_char_p
    return library


_library = _load()


class KelvogenError(Exception):
    """A conversion failed for a reason other than memory."""


def _check(status):
    if status == _OK:
        return
    words = _library.kelvogen_strerror(status).decode()
    if status == _OUT_OF_MEMORY:
        raise MemoryError("kelvogen: " + words)
    raise KelvogenError("kelvogen: " + words)


def _bytes(value, name):
    if not isinstance(value, (bytes, bytearray, memoryview)):
        raise TypeError("kelvogen: %s must be bytes" % name)
    return bytes(value)


def _buffer_call(function, data):
    result = ctypes.POINTER(ctypes.c_char)()
    size = ctypes.c_size_t()
    _check(function(data, len(data), ctypes.byref(result), ctypes.byref(size)))
    try:
        return ctypes.string_at(result, size.value)
    finally:
        _library.kelvogen_free(result)


def convert(stylesheet):
    """Returns the document for the bytes of a stylesheet: exactly the bytes
    the kelvogen program saves, the final line break included. Bytes that are
    not strict UTF-8 are read as Windows-1252. Raises MemoryError when the
    document does not fit in memory."""
    return _buffer_call(_library.kelvogen_convert, _bytes(stylesheet, "the stylesheet"))


def convert_to(stylesheet, write):
    """Calls write with the document convert returns, a piece of bytes at a
    time, so that it need never be held whole. What write raises stops the
    conversion and is raised again."""
    raised = []

    def take(_context, piece, size):
        try:
            write(ctypes.string_at(piece, size))
            return _OK
        except BaseException as error:  # pylint: disable=broad-except
            raised.append(error)
            return _WRITER_RAISED

    data = _bytes(stylesheet, "the stylesheet")
    status = _library.kelvogen_convert_to_sink(data, len(data), _SINK(take), None)
    if raised:
        raise raised[0]
    _check(status)


def output_path(input_path):
    """Returns the path the kelvogen program saves the document for the
    stylesheet at input_path to: the folder part as given, the file name
    lower-cased with each ".css" in any case made ".xml", or with ".xml"
    added when it has none."""
    if not isinstance(input_path, str):
        raise TypeError("kelvogen: the path must be a str")
    return _buffer_call(_library.kelvogen_output_path,
                        input_path.encode("utf-8", "surrogateescape")).decode(
                            "utf-8", "surrogateescape")


def version():
    """Returns the version of the library loaded, as "MAJOR.MINOR.PATCH"."""
    return _library.kelvogen_version().decode()
