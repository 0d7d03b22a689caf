"""The fields of a form sent as multipart/form-data (RFC 7578), read from the
request's whole body at once: each field's content is a view of the body,
never a copy. A transcription's take of ten minutes is 19 MB, sent again
every few seconds while it is dictated; read part by part as it streams in
and held as a file, it would be copied three times and cost each request a
tenth of a second before its sound is looked at."""

import re

_BOUNDARY = re.compile(r'boundary=(?:"([^"]+)"|([^;\s]+))', re.IGNORECASE)
_NAME = re.compile(rb';\s*name\s*=\s*(?:"((?:[^"\\]|\\.)*)"|([^;\s]+))', re.IGNORECASE)
_DISPOSITION = b"content-disposition:"


class FormError(ValueError):
    """The body is not the form its type says; the text says why."""


def boundary_of(content_type):
    """The boundary a multipart form's Content-Type names, as bytes."""
    if not content_type.lower().startswith("multipart/form-data"):
        raise FormError("the request is not a multipart form")
    found = _BOUNDARY.search(content_type)
    if not found:
        raise FormError("the form names no boundary")
    return (found.group(1) or found.group(2)).encode("latin-1")


def fields(body, boundary):
    """The fields of the form in `body` (bytes or a bytearray) whose parts
    `boundary` divides: {name: memoryview of the content}, the first part of
    a name kept."""
    view = memoryview(body)
    delimiter = b"--" + boundary
    if bytes(view[: len(delimiter)]) == delimiter:
        place = len(delimiter)
    else:
        place = body.find(b"\r\n" + delimiter)
        if place < 0:
            raise FormError("the form holds no part")
        place += 2 + len(delimiter)
    found = {}
    while True:
        if bytes(view[place:place + 2]) == b"--":
            return found
        line_end = body.find(b"\r\n", place)
        if line_end < 0:
            raise FormError("the form ends inside a boundary line")
        headers_end = body.find(b"\r\n\r\n", line_end)
        if headers_end < 0:
            raise FormError("a part of the form has no end to its headers")
        content = headers_end + 4
        end = body.find(b"\r\n" + delimiter, content)
        if end < 0:
            raise FormError("a part of the form has no closing boundary")
        name = _name_of(bytes(view[line_end + 2:headers_end]))
        if name is not None and name not in found:
            found[name] = view[content:end]
        place = end + 2 + len(delimiter)


def _name_of(headers):
    """The field name in a part's Content-Disposition header, or None."""
    for line in headers.split(b"\r\n"):
        if line.lower().startswith(_DISPOSITION):
            match = _NAME.search(line)
            if match:
                quoted = match.group(1)
                name = re.sub(rb"\\(.)", rb"\1", quoted) if quoted is not None else match.group(2)
                return name.decode("utf-8", errors="replace")
    return None
